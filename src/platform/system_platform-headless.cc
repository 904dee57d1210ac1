// The system platform of a build that has no input service to drive.

#include "platform/headless_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<HeadlessPlatform>();
}

}  // namespace inputagent
