// The system platform of a Linux build, chosen at start: a Wayland
// compositor that offers virtual keyboards and pointers, else KWin's fake
// input, else the X display that DISPLAY names, else none.

#if !defined(__linux__)
#error "the Linux platform chooser is for Linux"
#endif

#include <cstdlib>

#include "platform/headless_platform.h"
#include "platform/kde/kwin_platform.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

namespace inputagent {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
  // Nothing of Wayland is touched without a compositor to talk to.
  if (isSet("WAYLAND_DISPLAY")) {
    if (std::unique_ptr<Platform> wayland = WaylandPlatform::connect()) {
      return wayland;
    }
    if (std::unique_ptr<Platform> kwin = KwinPlatform::connect()) return kwin;
  }
  if (isSet("DISPLAY")) return std::make_unique<X11Platform>();
  return std::make_unique<HeadlessPlatform>();
}

}  // namespace inputagent
