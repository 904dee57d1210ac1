#include "platform/pause.h"

#include <chrono>
#include <thread>

namespace inputagent {

void pauseFor(uint32_t microseconds) {
  if (microseconds == 0) return;
  // sleep_until resumes after an interrupted sleep until the deadline has
  // really passed; a relative usleep() would come back early on a signal.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                std::chrono::microseconds(microseconds));
}

}  // namespace inputagent
