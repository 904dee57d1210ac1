#include "platform/wayland/wayland_pointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "platform/pixels.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_time.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

// What one notch of a wheel scrolls, in the units of wl_pointer.axis: the
// value a mouse wheel's notch has under libinput.
constexpr double kNotch = 15;

}  // namespace

int32_t wheelNotches(int32_t lines) {
  const int64_t steps = (std::abs(static_cast<int64_t>(lines)) + 1) / 3;
  const auto capped =
      static_cast<int32_t>(std::min<int64_t>(steps, kMaxWaylandWheelNotches));
  return lines > 0 ? -capped : capped;
}

uint32_t buttonCode(CGMouseButton button) {
  switch (button) {
    case kCGMouseButtonRight:
      return BTN_RIGHT;
    case kCGMouseButtonCenter:
      return BTN_MIDDLE;
    default:
      return BTN_LEFT;
  }
}

PointerAction pointerAction(const DescribedEvent& event, CGPoint cursor) {
  PointerAction action;
  // A button goes down or up at its event's location; the pointer is taken
  // there first only when it is elsewhere.
  action.move = event.type == kCGEventMouseMoved ||
                event.type == kCGEventLeftMouseDragged ||
                nearestWhole(event.location.x) != cursor.x ||
                nearestWhole(event.location.y) != cursor.y;
  switch (event.type) {
    case kCGEventLeftMouseDown:
    case kCGEventRightMouseDown:
    case kCGEventOtherMouseDown:
      action.button = KeyDirection::kDown;
      break;
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp:
      action.button = KeyDirection::kUp;
      break;
    default:
      break;
  }
  return action;
}

WaylandPointer::WaylandPointer(WaylandConnection& connection)
    : connection_(connection) {
  if (connection_.pointers() == nullptr || connection_.seat() == nullptr) {
    return;
  }
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
      connection_.pointers(), connection_.seat());
}

WaylandPointer::~WaylandPointer() {
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
}

CGPoint WaylandPointer::moveTo(CGPoint point, const LayoutBox& box) {
  const CGPoint pixel = nearestPixelWithin(point, box);
  const auto x = static_cast<uint32_t>(pixel.x - box.x);
  const auto y = static_cast<uint32_t>(pixel.y - box.y);
  if (pointer_ != nullptr) {
    // The compositor maps x / x_extent across the layout's bounding box.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, waylandTime(), x, y,
                                            static_cast<uint32_t>(box.width),
                                            static_cast<uint32_t>(box.height));
    zwlr_virtual_pointer_v1_frame(pointer_);
    connection_.flush();
  }
  return pixel;
}

void WaylandPointer::button(uint32_t code, bool down) {
  if (pointer_ == nullptr) return;
  zwlr_virtual_pointer_v1_button(pointer_, waylandTime(), code,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED
                                      : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  connection_.flush();
}

void WaylandPointer::scroll(Axis axis, int32_t steps) {
  if (pointer_ == nullptr || steps == 0) return;
  const uint32_t which = axis == Axis::kVertical
                             ? WL_POINTER_AXIS_VERTICAL_SCROLL
                             : WL_POINTER_AXIS_HORIZONTAL_SCROLL;
  const int32_t sign = steps > 0 ? 1 : -1;
  const int64_t count = std::abs(static_cast<int64_t>(steps));
  for (int64_t i = 0; i < count; ++i) {
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer_, waylandTime(), which,
                                          wl_fixed_from_double(sign * kNotch),
                                          sign);
    zwlr_virtual_pointer_v1_frame(pointer_);
    connection_.flush();
  }
}

}  // namespace inputagent
