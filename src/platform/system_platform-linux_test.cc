// Which input service a Linux agent picks at start, from its environment and
// what answers there.

// GoogleTest first: Xlib defines None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <stdlib.h>
#include <unistd.h>
#include <wayland-server-core.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "fixtures/test_support.h"
#include "fixtures/wayland/wayland_test_compositor.h"
#include "fixtures/x11/x11_test_display.h"
#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

namespace inputagent {
namespace {

/// A Wayland display that offers no globals at all: a compositor without
/// virtual keyboards or pointers, as far as the agent can tell.
class BareCompositor {
 public:
  explicit BareCompositor(const std::string& folder) {
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    display_ = wl_display_create();
    if (wl_display_add_socket(display_, kSocket) != 0) return;
    serving_ = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(display_);
      while (!stop_) {
        wl_event_loop_dispatch(loop, 50);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~BareCompositor() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    // Clients the loop did not see hang up are left behind by
    // wl_display_destroy alone.
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }

  static constexpr const char* kSocket = "bare-0";

 private:
  wl_display* display_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

enum class Chosen { kWayland, kX11, kX11NotTrusted, kHeadless };

Chosen choose() {
  std::unique_ptr<Platform> platform = makeSystemPlatform();
  if (dynamic_cast<WaylandPlatform*>(platform.get())) return Chosen::kWayland;
  if (dynamic_cast<X11Platform*>(platform.get())) {
    // X under a Wayland compositor that the agent cannot drive reaches
    // only Xwayland's windows: never trusted, like X with no server.
    return platform->isProcessTrusted() ? Chosen::kX11 : Chosen::kX11NotTrusted;
  }
  EXPECT_NE(dynamic_cast<HeadlessPlatform*>(platform.get()), nullptr);
  return Chosen::kHeadless;
}

TEST(LinuxPlatformChoiceTest, WaylandWhenOfferedElseX11ElseNone) {
  TestCompositor sway;
  TestDisplay x;
  if (!sway.running() || !x.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sway or Xvfb did not start";
    GTEST_SKIP() << "no compositor or X server";
  }
  // Both compositors' sockets live in sway's runtime folder; no session
  // bus offers GNOME's remote desktop.
  Variable runtime("XDG_RUNTIME_DIR", sway.folder());
  Variable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  BareCompositor bare(sway.folder());
  std::string swaySocket;
  for (const std::string& entry : sway.environment()) {
    if (entry.starts_with("WAYLAND_DISPLAY=")) swaySocket = entry.substr(16);
  }
  ASSERT_FALSE(swaySocket.empty());

  const std::optional<std::string> unset;
  struct Case {
    std::optional<std::string> wayland;
    std::optional<std::string> display;
    Chosen chosen;
  } cases[] = {
      {swaySocket, x.name(), Chosen::kWayland},
      {swaySocket, unset, Chosen::kWayland},
      {BareCompositor::kSocket, x.name(), Chosen::kX11NotTrusted},
      {BareCompositor::kSocket, unset, Chosen::kHeadless},
      {"no-such-socket", x.name(), Chosen::kX11},
      {"", x.name(), Chosen::kX11},
      {unset, x.name(), Chosen::kX11},
      {unset, ":9999", Chosen::kX11NotTrusted},
      {unset, "", Chosen::kHeadless},
      {unset, unset, Chosen::kHeadless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("WAYLAND_DISPLAY=" + c.wayland.value_or("(unset)") +
                 " DISPLAY=" + c.display.value_or("(unset)"));
    Variable wayland("WAYLAND_DISPLAY", c.wayland);
    Variable display("DISPLAY", c.display);
    EXPECT_EQ(choose(), c.chosen);
  }
}

}  // namespace
}  // namespace inputagent
