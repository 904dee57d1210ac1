// The toplevel windows of a wlroots compositor, as its foreign toplevel
// manager lists them.

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zwlr_foreign_toplevel_manager_v1;

namespace inputagent {

/// Follows every toplevel's app_id and whether it is activated (has the
/// keyboard focus), for as long as one query takes: a bound manager tells
/// every change of every toplevel, a new title at each key of a window that
/// shows one, and a compositor drops a client that leaves such events
/// unread while it waits for its next command.
class WaylandToplevels {
 public:
  /// Follows the toplevels that `manager`, just bound, lists.
  explicit WaylandToplevels(zwlr_foreign_toplevel_manager_v1* manager);
  /// Lets go of the manager and every toplevel listed.
  ~WaylandToplevels();
  WaylandToplevels(const WaylandToplevels&) = delete;
  WaylandToplevels& operator=(const WaylandToplevels&) = delete;

  /// The app_id of the activated toplevel: nothing when none is activated,
  /// empty when it has none.
  std::optional<std::string> activated() const;

  /// Asks the compositor to stop telling.  A round trip then handles what
  /// it told meanwhile (windows that appeared, listed and let go of too).
  void stop();

 private:
  struct Toplevel;

  zwlr_foreign_toplevel_manager_v1* manager_;
  bool stopped_ = false;  // Asked to stop, or finished by the compositor.
  std::vector<std::unique_ptr<Toplevel>> toplevels_;
};

}  // namespace inputagent
