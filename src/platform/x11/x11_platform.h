// Real input on an X display through the XTest extension.

#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/described_events.h"
#include "platform/platform.h"
#include "platform/x11/x11_keyboard.h"

namespace inputagent {

class X11Platform : public DescribingPlatform {
 public:
  /// What X input reaches on this desktop.
  enum class Reach {
    kDesktop,
    /// The display is Xwayland's under a Wayland session: the session's own
    /// windows never see the input, so the process is not trusted.
    kXwaylandOnly,
  };

  /// Connects to the display that DISPLAY names; without one, every event is
  /// declined and the process is not trusted.
  explicit X11Platform(Reach reach = Reach::kDesktop);
  ~X11Platform() override;

  EventSource* createEventSource() override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;
  int eventDescriptor() override;
  void handleEvents() override;

  /// Wheel clicks that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelClicks = 1000;

 private:
  class X11Source;

  bool accepts(DescribedEvent::Kind kind) override;
  void holdModifiers(CGEventFlags mask) override;
  void postMouse(const DescribedEvent& event) override;
  void postScroll(const DescribedEvent& event) override;
  void postKey(const DescribedEvent& event) override;
  void typeText(const DescribedEvent& event) override;

  /// Whether the display can still be used.
  bool usable() const { return display_ != nullptr && !lost_; }
  Reach reach_;
  static void onConnectionLost(Display* display, void* platform);
  /// Switches Caps Lock off until the command is done, when it is on.
  void switchCapsLockOff();
  void clickButton(unsigned int button, int32_t clicks);

  Display* display_ = nullptr;
  bool lost_ = false;
  bool hasXTest_ = false;
  std::unique_ptr<X11Source> source_;
  std::unique_ptr<X11Keyboard> keyboard_;
  CGEventFlags held_ = 0;
  SurrogateJoiner joiner_;
  // Caps Lock, found on and switched off for keys, to be switched on again
  // when the command is done.
  bool capsLockOff_ = false;
};

}  // namespace inputagent
