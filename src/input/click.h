#pragma once

#include <cstdint>
#include <string_view>

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"

namespace inputagent {

/// Moves the pointer to `location`, then presses and releases the button
/// that `button` names ("right", "middle", anything else the left) `count`
/// times, at least once; the i-th pair carries click state i and `mods`.
void click(Session& session, CGPoint location, std::string_view button, int64_t count,
           CGEventFlags mods);

/// "click".
Reply clickCommand(const Request& request, Session& session);
/// "drag": presses the left button at ("x1", "y1"), moves to ("x2", "y2") in
/// twelve even steps, and releases there.
Reply dragCommand(const Request& request, Session& session);

/// Microseconds after the move of a click, before its first press.
inline constexpr uint32_t kClickSettle = 30000;
/// Microseconds after every press-and-release pair of a click.
inline constexpr uint32_t kClickGap = 40000;
/// Microseconds after every dragged step.
inline constexpr uint32_t kDragStep = 15000;
/// How many dragged events carry the pointer from start to end.
inline constexpr int kDragSteps = 12;

}  // namespace inputagent
