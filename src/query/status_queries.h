#pragma once

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"

namespace inputagent {

/// "trusted": {"ok":true} when this process may post input, else
/// {"ok":false}.
Reply trustedCommand(const Request& request, Session& session);
/// "secure": whether secure keyboard entry is on.
Reply secureCommand(const Request& request, Session& session);
/// "frontmost": the name and bundle of the application that receives
/// keyboard input; empty texts where the platform gives none.
Reply frontmostCommand(const Request& request, Session& session);

}  // namespace inputagent
