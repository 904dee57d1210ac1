#include "platform/headless_platform.h"

#include "platform/pause.h"

namespace inputagent {

void HeadlessPlatform::sleep(uint32_t microseconds) { pauseFor(microseconds); }

}  // namespace inputagent
