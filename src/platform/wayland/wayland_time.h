// Timestamps of the events that the agent sends to a Wayland compositor.

#pragma once

#include <chrono>
#include <cstdint>

namespace inputagent {

/// Milliseconds on the monotonic clock, wrapping as protocol times do.
inline uint32_t waylandTime() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace inputagent
