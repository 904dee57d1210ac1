// Real input on GNOME's Wayland session, through mutter's remote desktop:
// mutter offers no virtual keyboard or pointer protocol to clients.

#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/described_events.h"
#include "platform/gnome/remote_desktop.h"
#include "platform/platform.h"
#include "platform/wayland/device_take_up.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_keymap.h"
#include "platform/wayland/wayland_layout.h"

namespace inputagent {

/// How a text with characters off the user's layout is typed.
enum class OffLayoutText {
  /// Pasted whole through the session's clipboard.
  kPaste,
  /// On keys of a keymap of the agent's own, which the seat has for the
  /// while (where the session takes one; pasted elsewhere).
  kOwnKeymap,
};

class GnomePlatform : public DescribingPlatform {
 public:
  /// Starts a remote desktop session of the mutter on the session bus,
  /// with the compositor that WAYLAND_DISPLAY names for its layout; null
  /// when either is missing or the session does not start.  Text off the
  /// layout goes on a keymap of the agent's own when
  /// INPUTAGENT_GNOME_KEYMAP=1 and mutter takes one, else through the
  /// clipboard.
  static std::unique_ptr<GnomePlatform> connect();
  /// The platform over `desktop`, reading the layout through `wayland` when
  /// given.
  GnomePlatform(std::unique_ptr<RemoteDesktop> desktop, std::unique_ptr<WaylandConnection> wayland,
                OffLayoutText offLayout = OffLayoutText::kPaste);
  /// The platform over `desktop` with `layout` as the seat's layout, and no
  /// compositor connection of its own.
  GnomePlatform(std::unique_ptr<RemoteDesktop> desktop, std::unique_ptr<WaylandLayout> layout,
                OffLayoutText offLayout = OffLayoutText::kPaste);
  ~GnomePlatform() override;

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
  /// How long a paste may wait for the application to ask for the text.
  static constexpr std::chrono::milliseconds kPasteTime{2000};

 private:
  class GnomeSource;

  bool accepts(DescribedEvent::Kind kind) override;
  void holdModifiers(CGEventFlags mask) override;
  void postMouse(const DescribedEvent& event) override;
  void postScroll(const DescribedEvent& event) override;
  void postKey(const DescribedEvent& event) override;
  void typeText(const DescribedEvent& event) override;
  bool usable();
  /// Makes mutter add the session's keyboard and pointer to the seat.
  void makeDevices();
  void settle();
  void tap(uint32_t code);
  void moveTo(CGPoint point);
  /// The keysym that types `c` on the layout, or nothing.
  std::optional<uint32_t> keysymFor(char32_t c);
  /// Pastes the text kept for pasting, if any, through the clipboard, and
  /// gives the clipboard back its contents.
  void paste();
  /// Types `text` on the US keys and free keys of keymaps of the agent's
  /// own, which the seat keeps until restoreKeymap(); gives how many of its
  /// characters were typed, fewer than all when the session refused a
  /// keymap.
  size_t typeOnOwnKeymap(std::u32string_view text);
  /// Gives the seat back the user's keymap, if the agent's own is in use.
  void restoreKeymap();
  /// Ends the text typed so far before another kind of event, or the
  /// command's end: the paste, or the user's keymap back.
  void endText();

  std::unique_ptr<RemoteDesktop> desktop_;
  std::unique_ptr<WaylandConnection> wayland_;
  std::unique_ptr<WaylandLayout> layout_;
  std::unique_ptr<GnomeSource> source_;
  DeviceTakeUp takeUp_;
  std::vector<uint32_t> held_;
  uint32_t modifiers_ = 0;
  // Text of the command that goes through the clipboard, pasted at once so
  // that it arrives whole and in order.
  std::u32string toPaste_;
  OffLayoutText offLayout_;
  // The characters bound beyond the US layout in the agent's keymap, while
  // the seat has that keymap.
  std::optional<std::vector<Binding>> ownKeymap_;
  CGPoint cursor_;
  // An epoll descriptor that watches the bus and the compositor's socket;
  // -1 until asked for.
  int watched_ = -1;
  SurrogateJoiner joiner_;
};

}  // namespace inputagent
