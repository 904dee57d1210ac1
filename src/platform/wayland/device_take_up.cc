#include "platform/wayland/device_take_up.h"

#include <wayland-client.h>

#include "platform/pause.h"
#include "platform/wayland/wayland_connection.h"

namespace inputagent {

namespace {

// Chromium answers within milliseconds; the rest is margin for a loaded
// machine.
constexpr std::chrono::milliseconds kTakeUpTime(500);

}  // namespace

void DeviceTakeUp::start(uint32_t before) {
  const uint32_t both =
      WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER;
  if ((before & both) != both) {
    until_ = std::chrono::steady_clock::now() + kTakeUpTime;
  }
}

void DeviceTakeUp::settle(WaylandConnection* connection) {
  if (until_ == std::chrono::steady_clock::time_point()) return;
  const auto left = until_ - std::chrono::steady_clock::now();
  until_ = {};
  if (left > std::chrono::steady_clock::duration::zero()) {
    pauseFor(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
  }
  if (connection != nullptr) connection->roundtrip();
}

}  // namespace inputagent
