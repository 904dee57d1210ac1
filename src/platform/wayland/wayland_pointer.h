// The agent's virtual pointer on a Wayland seat.

#pragma once

#include <cstdint>
#include <optional>

#include "platform/described_events.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_outputs.h"

struct zwlr_virtual_pointer_v1;

namespace inputagent {

class WaylandConnection;

/// Wheel notches that one scroll event makes at most on each wheel.
inline constexpr int32_t kMaxWaylandWheelNotches = 1000;

/// The wheel notches for `lines` of a scroll event (one notch is three
/// lines: the values are whole steps of "amount" times three), at most
/// kMaxWaylandWheelNotches; up and left are positive lines, and negative
/// notches on Wayland.
int32_t wheelNotches(int32_t lines);

/// The Linux code of a mouse button (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE), as
/// every Linux route sends it.
uint32_t buttonCode(CGMouseButton button);

/// What a mouse event asks of a pointer whose position is `cursor`: to be
/// taken to the event's location first (a move is, and a press or release
/// where the pointer is not), then its button pressed or released.
struct PointerAction {
  bool move = false;
  std::optional<KeyDirection> button;
};
PointerAction pointerAction(const DescribedEvent& event, CGPoint cursor);

/// One virtual pointer, made once and kept.  Every event is followed by a
/// frame, which makes the compositor pass it on.
class WaylandPointer {
 public:
  /// Makes the pointer on the connection's seat.
  explicit WaylandPointer(WaylandConnection& connection);
  ~WaylandPointer();
  WaylandPointer(const WaylandPointer&) = delete;
  WaylandPointer& operator=(const WaylandPointer&) = delete;

  /// Whether the compositor gave a pointer.
  bool exists() const { return pointer_ != nullptr; }

  /// Moves to the pixel nearest `point` of the layout, within `box` (the
  /// bounding box of the outputs); gives that pixel.
  CGPoint moveTo(CGPoint point, const LayoutBox& box);

  /// Presses or releases a button (a Linux button code, BTN_LEFT ...).
  void button(uint32_t code, bool down);

  /// Which way a wheel turns.
  enum class Axis { kVertical, kHorizontal };

  /// Turns the wheel of `axis` by `steps` notches, each its own event;
  /// positive steps scroll down or right.
  void scroll(Axis axis, int32_t steps);

 private:
  WaylandConnection& connection_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

}  // namespace inputagent
