#pragma once

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"

namespace inputagent {

// The protocol's commands: each reads its members from the request (a
// member that is missing or of another kind takes its default), carries the
// command out through a plain operation, and builds the reply.

/// "trusted": {"ok":true} when this process may post input, else
/// {"ok":false}.
Reply trustedCommand(const Request& request, Session& session);
/// "secure": whether secure keyboard entry is on.
Reply secureCommand(const Request& request, Session& session);
/// "frontmost": the name and bundle of the application that receives
/// keyboard input; empty texts where the platform gives none.
Reply frontmostCommand(const Request& request, Session& session);
/// "cursor": the pointer's location.
Reply cursorCommand(const Request& request, Session& session);
/// "move": moves the pointer to ("x", "y").
Reply moveCommand(const Request& request, Session& session);
/// "click": "button" ("left"; "right", "middle") at ("x", "y"), "count"
/// pairs, with the modifiers of "mods".
Reply clickCommand(const Request& request, Session& session);
/// "down": presses the left button where the pointer is.
Reply downCommand(const Request& request, Session& session);
/// "up": releases the left button where the pointer is.
Reply upCommand(const Request& request, Session& session);
/// "drag": from ("x1", "y1") to ("x2", "y2") with the left button.
Reply dragCommand(const Request& request, Session& session);
/// "scroll": "amount" steps towards "dir", after a move when there is an
/// "x".
Reply scrollCommand(const Request& request, Session& session);
/// "type": the characters of "text".
Reply typeCommand(const Request& request, Session& session);
/// "key": the combination "text", "repeat" times.
Reply keyCommand(const Request& request, Session& session);
/// "hold": the key named "text" for "duration" seconds.
Reply holdCommand(const Request& request, Session& session);

}  // namespace inputagent
