#pragma once

#include <cstdint>

namespace inputagent {

/// Blocks the calling thread for `microseconds`, measured on the monotonic
/// clock to an absolute deadline, so that neither a signal nor a wall-clock
/// change cuts the pause short or stretches it.
void pauseFor(uint32_t microseconds);

}  // namespace inputagent
