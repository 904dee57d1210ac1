#pragma once

#include <cstdio>
#include <string_view>

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"
#include "platform/platform.h"

namespace inputagent {

/// The answer to one command line, which must be valid UTF-8 (as the line
/// reader makes every line), after every event of it has been posted and
/// processed and every pause has elapsed.
Reply answer(std::string_view line, Session& session);

/// Makes the event source and the key table, then answers every line of `in`
/// on `out`, one reply line each, until `in` ends.  Returns the exit status.
int runAgent(Platform& platform, std::FILE* in, std::FILE* out);

}  // namespace inputagent
