// The system platform of a macOS build.

#ifndef __APPLE__
#error "the macOS platform builds on Apple systems only"
#endif

#include "platform/macos/macos_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<MacPlatform>();
}

}  // namespace inputagent
