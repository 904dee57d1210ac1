// The time that applications need to take up input devices that a seat
// gets anew, shared by the Wayland routes that add the agent's own devices
// to the seat.

#pragma once

#include <chrono>
#include <cstdint>

namespace inputagent {

class WaylandConnection;

/// How long applications get to take up a device that the seat did not have
/// before: each learns it from a capabilities event and asks for its own
/// keyboard or pointer object, and until that request reaches the
/// compositor, what the device sends is lost to it.
class DeviceTakeUp {
 public:
  /// Starts the wait when the seat's capabilities `before` the agent's
  /// devices (WL_SEAT_CAPABILITY_* bits) lacked a keyboard or a pointer.
  void start(uint32_t before);

  /// Before the first event after start(): waits out what is left of the
  /// time, once, then makes a round trip on `connection` (when there is
  /// one), so that what the applications did meanwhile is known.  Nothing
  /// after the first call.
  void settle(WaylandConnection* connection);

 private:
  std::chrono::steady_clock::time_point until_;
};

}  // namespace inputagent
