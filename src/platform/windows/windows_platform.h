// Real input on Windows through SendInput.

#pragma once

#if !defined(_WIN32)
#error "the Windows platform is for Windows"
#endif

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "platform/described_events.h"
#include "platform/platform.h"
#include "platform/windows/windows_completion.h"
#include "platform/windows/windows_keys.h"

namespace inputagent {

class WindowsPlatform : public DescribingPlatform {
 public:
  /// Starts watching for its own events, and releases what it holds when
  /// the console closes or is interrupted.  DPI awareness comes from the
  /// program's manifest, before any code runs.
  WindowsPlatform();
  /// Releases every key and button the agent still holds.
  ~WindowsPlatform() override;

  EventSource* createEventSource() override;
  bool hasKey(CGKeyCode code) override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;

  /// Wheel steps of 120 that one scroll event makes at most on each wheel.
  static constexpr int32_t kMaxWheelSteps = 1000;

  /// Sends the release of every key and button the agent holds, as far as
  /// the system inserted their presses; safe from any thread.
  void releaseEverything();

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
  /// wait for them to come through the hooks unless they may not.  What the
  /// system inserted is recorded: what is held, and the state to confirm.
  void send(std::span<INPUT> inputs, Hooked hooked = Hooked::kAlways);
  /// Records the effect of one inserted input; with the lock held.
  void inserted(const INPUT& input);
  /// Waits for the hooks, then until the pointer and the keys and buttons
  /// the agent changed read as it left them; both bounded.
  void awaitEffect();
  /// Sends again the releases that the system did not insert.
  void retryReleases();

  std::unique_ptr<WindowsSource> source_;
  InputCompletion completion_;
  CGEventFlags held_ = 0;
  // Modifiers that a key pressed now needs for its symbol, beyond those
  // held, and whether it is a dead key; released (and its accent typed)
  // with its key-up.
  CGEventFlags keyModifiers_ = 0;
  bool deadKeyDown_ = false;
  // Whether a key went down since a modifier did.
  bool keyedSinceHeld_ = false;
  SurrogateJoiner joiner_;

  // Guards what follows and every SendInput: the console's handler runs on
  // a thread of its own.
  std::mutex mutex_;
  // Keys and buttons whose press the system inserted and whose release it
  // has not: the input that releases each, by virtual key (buttons by
  // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON).
  std::map<WORD, INPUT> pressed_;
  // Of those, the ones whose release was sent and refused.
  std::set<WORD> owed_;
  // What the last inserted events should leave: each key and button up or
  // down, and the pointer's pixel.
  std::map<WORD, KeyDirection> expectedKeys_;
  std::optional<POINT> expectedPointer_;
  // Whether the agent is ending: nothing more is sent.
  bool ending_ = false;
  // Read-backs in a row that ran out without showing the effect.
  int missedEffects_ = 0;
  // The pixel that the move being sent goes to, when it is on a monitor.
  std::optional<POINT> movingTo_;
  // The last place the pointer was seen or sent to, for "cursor" while the
  // input desktop is not ours.
  std::optional<POINT> lastPointer_;
};

}  // namespace inputagent
