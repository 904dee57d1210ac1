// The application in front, as the accessibility bus tells it: mutter's own
// introspection (org.gnome.Shell.Introspect) refuses ordinary clients, and
// the toolkits (GTK, Qt, browsers) register every application's frames on
// the accessibility bus with their states.

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/dbus/dbus_connection.h"

namespace inputagent {

class Accessibility {
 public:
  /// Finds the accessibility bus through `session` when first asked.
  explicit Accessibility(DbusConnection& session) : session_(session) {}

  /// The name of the application whose frame is active; nothing when none
  /// is, or when there is no accessibility bus.
  std::optional<std::string> activeApplication();

 private:
  bool connect();

  DbusConnection& session_;
  std::unique_ptr<DbusConnection> bus_;
};

}  // namespace inputagent
