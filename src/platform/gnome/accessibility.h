// The application in front, as the accessibility bus tells it: mutter's own
// introspection (org.gnome.Shell.Introspect) refuses ordinary clients, and
// the toolkits (GTK, Qt, browsers) register every application's frames on
// the accessibility bus with their states.

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/dbus/dbus_connection.h"

namespace inputagent {

/// ATSPI_ROLE_TERMINAL: a terminal's text grid (VTE's, in every terminal
/// built on it).
constexpr uint32_t kTerminalRole = 60;

/// What has the keyboard focus, as the accessibility bus tells it.
struct AccessibleFocus {
  /// The name of the application whose frame is active.
  std::string application;
  /// The role (ATSPI_ROLE_...) of the object that has the focus in that
  /// frame; nothing when no object there tells that it has it.
  std::optional<uint32_t> role;
};

class Accessibility {
 public:
  /// Finds the accessibility bus through `session` when first asked.
  explicit Accessibility(DbusConnection& session) : session_(session) {}

  /// The name of the application whose frame is active; nothing when none
  /// is, or when there is no accessibility bus.
  std::optional<std::string> activeApplication();

  /// The application whose frame is active and the role of what has the
  /// focus in it, asked until `deadline` at most; nothing when no frame is
  /// active, or no answer came in time.
  std::optional<AccessibleFocus> focus(
      std::chrono::steady_clock::time_point deadline);

 private:
  using Object = std::pair<std::string, std::string>;

  bool connect(std::chrono::steady_clock::time_point deadline);
  /// The active frame and the application that holds it.
  std::optional<std::pair<Object, Object>> activeFrame(
      std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> name(
      const Object& object, std::chrono::steady_clock::time_point deadline);

  DbusConnection& session_;
  std::unique_ptr<DbusConnection> bus_;
};

}  // namespace inputagent
