#pragma once

#include <cstdint>

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"
#include "platform/platform.h"

namespace inputagent {

/// The pointer's present location, or (0, 0) when the platform gives none.
CGPoint current(Platform& platform);

/// The "x" and "y" members of `request`, each read on its own as a number;
/// 0 for one that is missing or not a number.
CGPoint point(const Request& request);

/// Creates one mouse event, sets its click state to `clicks` and its flags
/// to exactly `mods`, posts it and releases it.  An event the platform
/// declines is skipped in silence.
void mouse(Session& session, CGEventType type, CGPoint location,
           CGMouseButton button = kCGMouseButtonLeft, int64_t clicks = 1, CGEventFlags mods = 0);

/// "cursor": the pointer's location.
Reply cursorCommand(const Request& request, Session& session);
/// "move": moves the pointer to the request's point.
Reply moveCommand(const Request& request, Session& session);
/// "down": presses the left button where the pointer is.
Reply downCommand(const Request& request, Session& session);
/// "up": releases the left button where the pointer is.
Reply upCommand(const Request& request, Session& session);

}  // namespace inputagent
