// Real input on a Wayland compositor that offers virtual keyboards and
// pointers (wlroots-based ones: sway, Hyprland, river, ...).

#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_keyboard.h"
#include "platform/wayland/wayland_pointer.h"

namespace inputagent {

class WaylandPlatform : public Platform {
 public:
  /// Connects to the compositor that WAYLAND_DISPLAY names and makes the
  /// agent's keyboard and pointer there; null when there is no compositor
  /// or it lacks either device.
  static std::unique_ptr<WaylandPlatform> connect();
  ~WaylandPlatform() override;

  EventSource* createEventSource() override;
  EventRef createMouseEvent(EventSource* source, CGEventType type, CGPoint location,
                            CGMouseButton button) override;
  EventRef createKeyboardEvent(EventSource* source, CGKeyCode code,
                               KeyDirection direction) override;
  EventRef createScrollWheelEvent(EventSource* source, int32_t wheel1, int32_t wheel2) override;
  void setClickState(Event& event, int64_t clickState) override;
  void setFlags(Event& event, CGEventFlags flags) override;
  void setUnicodeString(Event& event, std::u16string_view units) override;
  void post(Event& event) override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;

  /// Wheel notches that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelNotches = 1000;

 private:
  class WaylandEvent;
  class WaylandSource;

  explicit WaylandPlatform(std::unique_ptr<WaylandConnection> connection);
  bool usable() { return connection_->usable(); }
  void postMouse(const WaylandEvent& event);
  void postScroll(const WaylandEvent& event);
  void postKey(const WaylandEvent& event);
  void typeText(const WaylandEvent& event);
  void moveTo(CGPoint point);

  std::unique_ptr<WaylandConnection> connection_;
  std::unique_ptr<WaylandKeyboard> keyboard_;
  std::unique_ptr<WaylandPointer> pointer_;
  std::unique_ptr<WaylandSource> source_;
  // No protocol tells a client where the pointer is: this is where the agent
  // last moved it.
  CGPoint cursor_;
  // A high surrogate that ended one typed chunk, waiting for the low one
  // that starts the next.
  char16_t pendingHigh_ = 0;
};

}  // namespace inputagent
