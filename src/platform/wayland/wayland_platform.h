// Real input on a Wayland compositor that offers virtual keyboards and
// pointers (wlroots-based ones: sway, Hyprland, river, ...).

#pragma once

#include <chrono>
#include <memory>

#include "platform/described_events.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_keyboard.h"
#include "platform/wayland/wayland_pointer.h"

namespace inputagent {

class WaylandPlatform : public DescribingPlatform {
 public:
  /// Connects to the compositor that WAYLAND_DISPLAY names and makes the
  /// agent's keyboard and pointer there; null when there is no compositor
  /// or it lacks either device.
  static std::unique_ptr<WaylandPlatform> connect();
  ~WaylandPlatform() override;

  EventSource* createEventSource() override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;
  int eventDescriptor() override;
  void handleEvents() override;

  /// Wheel notches that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelNotches = 1000;

 private:
  class WaylandSource;

  explicit WaylandPlatform(std::unique_ptr<WaylandConnection> connection);
  bool accepts(DescribedEvent::Kind kind) override;
  void holdModifiers(CGEventFlags mask) override;
  void postMouse(const DescribedEvent& event) override;
  void postScroll(const DescribedEvent& event) override;
  void postKey(const DescribedEvent& event) override;
  void typeText(const DescribedEvent& event) override;
  void posted() override;
  bool usable() { return connection_->usable(); }
  void moveTo(CGPoint point);
  /// Waits, before the first event after start, until applications have
  /// had time to take up devices that the seat lacked until the agent's.
  void settle();

  std::unique_ptr<WaylandConnection> connection_;
  std::unique_ptr<WaylandPointer> pointer_;
  std::unique_ptr<WaylandKeyboard> keyboard_;
  std::chrono::steady_clock::time_point settled_;
  std::unique_ptr<WaylandSource> source_;
  // No protocol tells a client where the pointer is: this is where the agent
  // last moved it.
  CGPoint cursor_;
  SurrogateJoiner joiner_;
};

}  // namespace inputagent
