// The system platform of a Linux build: the X display that DISPLAY names.

#if defined(__APPLE__)
#error "the X11 platform is for systems whose desktop is X11"
#endif

#include "platform/x11_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<X11Platform>();
}

}  // namespace inputagent
