#include "input/scroll.h"

#include <algorithm>
#include <limits>

#include "input/pointer.h"

namespace inputagent {

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

int32_t saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

}  // namespace

Wheels wheelsFor(int64_t amount, ScrollDirection direction) {
  // Worked on as a signed 32-bit amount; in 64 bits its negation and its
  // triple cannot overflow, and only the wheel values saturate.
  const int64_t a = std::clamp(amount, kInt32Min, kInt32Max);
  int64_t vertical = 0;
  int64_t horizontal = 0;
  switch (direction) {
    case ScrollDirection::kUp:
      vertical = a;
      break;
    case ScrollDirection::kDown:
      vertical = -a;
      break;
    case ScrollDirection::kLeft:
      horizontal = a;
      break;
    case ScrollDirection::kRight:
      horizontal = -a;
      break;
    case ScrollDirection::kNone:
      break;
  }
  return {saturate(kLinesPerStep * vertical),
          saturate(kLinesPerStep * horizontal)};
}

void scroll(Session& session, std::optional<CGPoint> moveTo, int64_t amount,
            ScrollDirection direction, CGEventFlags mods) {
  if (moveTo) move(session, *moveTo);
  const Wheels wheels = wheelsFor(amount, direction);
  EventRef event = session.platform.createScrollWheelEvent(
      session.source, wheels.vertical, wheels.horizontal);
  if (event) {
    session.platform.setFlags(*event, mods);
    session.platform.post(*event);
  }
}

}  // namespace inputagent
