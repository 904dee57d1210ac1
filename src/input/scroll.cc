#include "input/scroll.h"

#include <algorithm>
#include <limits>

#include "input/modifier_flags.h"
#include "input/pointer.h"

namespace inputagent {

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

int32_t saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

}  // namespace

Wheels wheelsFor(int64_t amount, std::string_view direction) {
  // Worked on as a signed 32-bit amount; in 64 bits its negation and its
  // triple cannot overflow, and only the wheel values saturate.
  const int64_t a = std::clamp(amount, kInt32Min, kInt32Max);
  int64_t vertical = 0;
  int64_t horizontal = 0;
  if (direction == "up") {
    vertical = a;
  } else if (direction == "down") {
    vertical = -a;
  } else if (direction == "left") {
    horizontal = a;
  } else if (direction == "right") {
    horizontal = -a;
  }
  return {saturate(kLinesPerStep * vertical),
          saturate(kLinesPerStep * horizontal)};
}

Reply scrollCommand(const Request& request, Session& session) {
  if (request.has("x")) mouse(session, kCGEventMouseMoved, point(request));
  const int64_t amount = request.integer("amount", 3);
  const std::string_view direction = request.text("dir", "down");
  const Wheels wheels = wheelsFor(amount, direction);
  EventRef event = session.platform.createScrollWheelEvent(
      session.source, wheels.vertical, wheels.horizontal);
  if (event) {
    session.platform.setFlags(*event, flags(request.text("mods")));
    session.platform.post(*event);
  }
  return Reply::success();
}

}  // namespace inputagent
