// Real input on KWin (KDE Plasma's compositor) on Wayland, through its own
// protocols: fake input for the pointer and keys, window management for the
// window in front, and the clipboard for text that its layout cannot type.

#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/described_events.h"
#include "platform/kde/kwin_clipboard.h"
#include "platform/kde/kwin_fake_input.h"
#include "platform/kde/kwin_windows.h"
#include "platform/platform.h"
#include "platform/wayland/device_take_up.h"
#include "platform/wayland/wayland_connection.h"

namespace inputagent {

class KwinPlatform : public DescribingPlatform {
 public:
  /// Connects to the compositor that WAYLAND_DISPLAY names; null unless it
  /// offers KWin's fake input to this executable.
  static std::unique_ptr<KwinPlatform> connect();
  ~KwinPlatform() override;

  EventSource* createEventSource() override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;
  int eventDescriptor() override;
  void handleEvents() override;

 private:
  class KwinSource;

  explicit KwinPlatform(std::unique_ptr<WaylandConnection> connection);
  bool accepts(DescribedEvent::Kind kind) override;
  void holdModifiers(CGEventFlags mask) override;
  void postMouse(const DescribedEvent& event) override;
  void postScroll(const DescribedEvent& event) override;
  void postKey(const DescribedEvent& event) override;
  void typeText(const DescribedEvent& event) override;
  void posted() override;
  bool usable() { return connection_->usable(); }

  /// Waits, before the first event after start, until applications have
  /// had time to take up the devices that the seat lacked until the
  /// agent's.
  void settle();
  void press(EvdevCode code, KeyDirection direction);
  /// Holds exactly the modifier keys of `mask` (kModShift, ...).
  void holdKeys(uint32_t mask);
  void tap(EvdevCode code, uint32_t modifiers);
  void moveTo(CGPoint point);
  /// Types the text gathered from the chunks of a command.
  void typePending();
  /// Pastes `text` from the clipboard into the focused window.
  void paste(const std::u32string& text);

  std::unique_ptr<WaylandConnection> connection_;
  std::unique_ptr<KwinFakeInput> input_;
  std::unique_ptr<KwinWindows> windows_;
  std::unique_ptr<KwinClipboard> clipboard_;
  std::unique_ptr<KwinSource> source_;
  DeviceTakeUp takeUp_;
  // KWin tells no client where the pointer is: this is where the agent last
  // moved it.
  CGPoint cursor_;
  std::vector<EvdevCode> held_;
  uint32_t modifiers_ = 0;
  // The text of the command's chunks, typed at once when the command's
  // other events or its end come.
  std::u32string pending_;
  SurrogateJoiner joiner_;
};

}  // namespace inputagent
