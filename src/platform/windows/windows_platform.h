// Real input on Windows through SendInput.

#pragma once

#if !defined(_WIN32)
#error "the Windows platform is for Windows"
#endif

#include <windows.h>

#include <memory>
#include <span>
#include <string>

#include "platform/described_events.h"
#include "platform/platform.h"
#include "platform/windows/windows_completion.h"
#include "platform/windows/windows_keys.h"

namespace inputagent {

class WindowsPlatform : public DescribingPlatform {
 public:
  /// Makes the process aware of each monitor's DPI, so that coordinates are
  /// the desktop's physical pixels, and starts watching for its own events.
  WindowsPlatform();
  ~WindowsPlatform() override;

  EventSource* createEventSource() override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;

  /// Wheel steps of 120 that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelSteps = 1000;

 private:
  class WindowsSource;

  bool accepts(DescribedEvent::Kind kind) override;
  void holdModifiers(CGEventFlags mask) override;
  void postMouse(const DescribedEvent& event) override;
  void postScroll(const DescribedEvent& event) override;
  void postKey(const DescribedEvent& event) override;
  void typeText(const DescribedEvent& event) override;

  /// Whether the system calls the low-level hooks for an event.
  enum class Hooked {
    kAlways,
    kMaybe,  // A move to where the pointer already is: Wine drops it.
  };

  /// Sends `inputs` in one SendInput, each tagged as the agent's own; replies
  /// wait for them to come through the hooks unless they may not.
  void send(std::span<INPUT> inputs, Hooked hooked = Hooked::kAlways);

  std::unique_ptr<WindowsSource> source_;
  InputCompletion completion_;
  CGEventFlags held_ = 0;
  // Whether a key went down since Alt or the Windows key did.
  bool keyedSinceHeld_ = false;
  SurrogateJoiner joiner_;
};

}  // namespace inputagent
