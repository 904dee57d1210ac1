// The system platform of a macOS build.

#if !defined(__APPLE__) && !defined(INPUTAGENT_MACOS_SYNTAX_CHECK)
#error "the macOS platform builds on Apple systems only"
#endif

#include "platform/macos_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<MacPlatform>();
}

}  // namespace inputagent
