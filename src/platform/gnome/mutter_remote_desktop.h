// The remote desktop session of mutter, over its D-Bus interfaces on the
// session bus (org.gnome.Mutter.RemoteDesktop and .ScreenCast): any client
// of the user may start one, with no prompt.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/dbus_connection.h"
#include "platform/gnome/accessibility.h"
#include "platform/gnome/remote_desktop.h"

namespace inputagent {

class MutterRemoteDesktop : public RemoteDesktop {
 public:
  /// Starts a session on the session bus with one screen stream per
  /// monitor, and its clipboard; null when mutter offers none or refuses.
  static std::unique_ptr<MutterRemoteDesktop> start();
  /// The same over `bus`, a connection to the bus where mutter is.
  static std::unique_ptr<MutterRemoteDesktop> start(
      std::unique_ptr<DbusConnection> bus);
  /// Stops the session, giving the seat back its keymap when the agent's
  /// own is in use (mutter keeps a keymap past its session's end): the seat
  /// loses the session's keyboard and pointer.
  ~MutterRemoteDesktop() override;

  bool usable() override;
  void keycode(uint32_t code, KeyDirection direction) override;
  void keysym(uint32_t keysym, KeyDirection direction) override;
  void button(uint32_t code, KeyDirection direction) override;
  void scroll(Axis axis, int32_t steps) override;
  void moveTo(const ScreenStream& stream, double x, double y) override;
  void nudge() override;
  const std::vector<ScreenStream>& streams() override { return streams_; }
  ClipboardContents clipboard() override;
  void ownClipboard(ClipboardContents contents) override;
  void serveClipboard(ClipboardContents contents) override;
  uint64_t clipboardTransfers() override { return transfers_; }
  bool takesKeymaps() override { return takesKeymaps_; }
  bool setKeymap(const std::string& text) override;
  bool resetKeymap() override;
  std::optional<std::string> activeApplication() override;
  std::optional<AccessibleFocus> focus(
      std::chrono::steady_clock::time_point deadline) override;
  bool locked() override;
  void sync() override;
  void waitUntil(std::chrono::steady_clock::time_point deadline) override;
  int eventDescriptor() override;
  void handleEvents() override;

 private:
  explicit MutterRemoteDesktop(std::unique_ptr<DbusConnection> bus)
      : bus_(std::move(bus)) {}
  bool begin();
  /// Calls `member` of the session with arguments appended by `append`;
  /// a failed call ends the session's use.
  template <typename... Arguments>
  bool notify(const char* member, const char* types, Arguments... arguments);
  void ownerChanged(sd_bus_message* message);
  void transfer(sd_bus_message* message);
  bool enableClipboard();
  std::optional<std::string> readClipboard(const std::string& type);

  std::unique_ptr<DbusConnection> bus_;
  std::unique_ptr<Accessibility> accessibility_;
  std::string session_;
  std::string screenCast_;
  std::vector<ScreenStream> streams_;
  bool closed_ = false;
  bool takesKeymaps_ = false;
  // Whether the seat has a keymap that this session set.
  bool keymapSet_ = false;
  // The clipboard as the compositor last told it.
  std::vector<std::string> ownerTypes_;
  bool ownsClipboard_ = false;
  ClipboardContents offered_;
  uint64_t transfers_ = 0;
};

}  // namespace inputagent
