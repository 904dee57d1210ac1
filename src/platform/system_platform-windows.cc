// The system platform of a Windows build: SendInput on the user's desktop.

#if !defined(_WIN32)
#error "the Windows platform is for Windows"
#endif

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/windows_platform.h"

namespace inputagent {

std::unique_ptr<Platform> makeSystemPlatform() {
  // Text mode would turn each reply's LF into CR LF, and drop a CR before
  // an LF of a request line, or a ^Z, before the agent sees them.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  return std::make_unique<WindowsPlatform>();
}

}  // namespace inputagent
