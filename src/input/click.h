#pragma once

#include <cstdint>

#include "input/session.h"

namespace inputagent {

/// Moves the pointer to `location`, then presses and releases `button`
/// `count` times, at least once; the i-th pair carries click state i and
/// `mods`.
void click(Session& session, CGPoint location, CGMouseButton button, int64_t count,
           CGEventFlags mods);

/// Presses the left button at `start`, moves to `end` in twelve even steps,
/// and releases there; every event but the first move carries `mods`.
void drag(Session& session, CGPoint start, CGPoint end, CGEventFlags mods);

/// Microseconds after the move of a click, before its first press.
inline constexpr uint32_t kClickSettle = 30000;
/// Microseconds after every press-and-release pair of a click.
inline constexpr uint32_t kClickGap = 40000;
/// Microseconds after every dragged step.
inline constexpr uint32_t kDragStep = 15000;
/// How many dragged events carry the pointer from start to end.
inline constexpr int kDragSteps = 12;

}  // namespace inputagent
