#pragma once

#include <cstdint>
#include <optional>

#include "input/session.h"

namespace inputagent {

/// Where a scroll turns the wheel; kNone turns nothing.
enum class ScrollDirection { kUp, kDown, kLeft, kRight, kNone };

/// The two wheel values, in lines, of a scroll of `amount` steps towards
/// `direction`: three lines a step.  Values beyond the signed 32-bit range
/// saturate at its limits.
struct Wheels {
  int32_t vertical;
  int32_t horizontal;
};
Wheels wheelsFor(int64_t amount, ScrollDirection direction);

/// Moves the pointer to `moveTo` first when there is one, then posts one
/// scroll-wheel event of `amount` steps towards `direction` carrying `mods`.
void scroll(Session& session, std::optional<CGPoint> moveTo, int64_t amount,
            ScrollDirection direction, CGEventFlags mods);

/// Lines that one step of "amount" turns.
inline constexpr int64_t kLinesPerStep = 3;

}  // namespace inputagent
