// The system platform of a Linux build, chosen at start: a Wayland
// compositor that offers virtual keyboards and pointers, else KWin's fake
// input, else GNOME's (mutter's remote desktop on the session bus), else the
// X display that DISPLAY names, else none.

#if !defined(__linux__)
#error "the Linux platform chooser is for Linux"
#endif

#include <cstdlib>

#include "platform/gnome/gnome_platform.h"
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
    // The compositor answers for itself first (its own protocols, wlroots'
    // or KWin's): one nested in a GNOME session takes the input meant for
    // its own windows.
    if (std::unique_ptr<Platform> wayland = WaylandPlatform::connect()) {
      return wayland;
    }
    if (std::unique_ptr<Platform> kwin = KwinPlatform::connect()) return kwin;
    if (std::unique_ptr<Platform> gnome = GnomePlatform::connect()) {
      return gnome;
    }
    // Under a Wayland session that the agent cannot drive, X reaches only
    // the windows of Xwayland, not the desktop's own.
    if (isSet("DISPLAY") && WaylandConnection::open()) {
      return std::make_unique<X11Platform>(X11Platform::Reach::kXwaylandOnly);
    }
  }
  if (isSet("DISPLAY")) return std::make_unique<X11Platform>();
  return std::make_unique<HeadlessPlatform>();
}

}  // namespace inputagent
