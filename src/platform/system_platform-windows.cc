// The system platform of a Windows build: SendInput on the user's desktop.

#if !defined(_WIN32)
#error "the Windows platform is for Windows"
#endif

#include "platform/windows/windows_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<WindowsPlatform>();
}

}  // namespace inputagent
