#pragma once

#include <cstdint>

#include "input/session.h"
#include "platform/platform.h"

namespace inputagent {

/// The pointer's present location, or (0, 0) when the platform gives none.
CGPoint current(Platform& platform);

/// Creates one mouse event, sets its click state to `clicks` and its flags
/// to exactly `mods`, posts it and releases it.  An event the platform
/// declines is skipped in silence.
void mouse(Session& session, CGEventType type, CGPoint location,
           CGMouseButton button = kCGMouseButtonLeft, int64_t clicks = 1, CGEventFlags mods = 0);

/// Moves the pointer to `location`, no button down and no modifiers.
void move(Session& session, CGPoint location);
/// Presses the left button where the pointer is.
void pressLeftButton(Session& session);
/// Releases the left button where the pointer is.
void releaseLeftButton(Session& session);

}  // namespace inputagent
