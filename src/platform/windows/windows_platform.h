// Real input on Windows through SendInput.

#pragma once

#if !defined(_WIN32)
#error "the Windows platform is for Windows"
#endif

#include <windows.h>

#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/windows/windows_completion.h"
#include "platform/windows/windows_keys.h"

namespace inputagent {

class WindowsPlatform : public Platform {
 public:
  /// Makes the process aware of each monitor's DPI, so that coordinates are
  /// the desktop's physical pixels, and starts watching for its own events.
  WindowsPlatform();
  ~WindowsPlatform() override;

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

  /// Wheel steps of 120 that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelSteps = 1000;

 private:
  class WindowsEvent;
  class WindowsSource;

  /// Whether the system calls the low-level hooks for an event.
  enum class Hooked {
    kAlways,
    kMaybe,  // A move to where the pointer already is: Wine drops it.
  };

  /// Sends `inputs` in one SendInput, each tagged as the agent's own; replies
  /// wait for them to come through the hooks unless they may not.
  void send(std::span<INPUT> inputs, Hooked hooked = Hooked::kAlways);
  /// Presses and releases modifier keys so that exactly `mask` is held.
  void holdModifiers(CGEventFlags mask);
  void postMouse(const WindowsEvent& event);
  void postScroll(const WindowsEvent& event);
  void postKey(const WindowsEvent& event);
  void typeText(const WindowsEvent& event);

  std::unique_ptr<WindowsSource> source_;
  InputCompletion completion_;
  CGEventFlags held_ = 0;
  // Whether a key went down since Alt or the Windows key did.
  bool keyedSinceHeld_ = false;
  // A high surrogate that ended one typed chunk, waiting for the low one
  // that starts the next.
  char16_t pendingHigh_ = 0;
};

}  // namespace inputagent
