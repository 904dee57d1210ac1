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
/// keyboard focus).
class WaylandToplevels {
 public:
  /// Follows the toplevels that `manager` lists, from now on.
  explicit WaylandToplevels(zwlr_foreign_toplevel_manager_v1* manager);
  ~WaylandToplevels();
  WaylandToplevels(const WaylandToplevels&) = delete;
  WaylandToplevels& operator=(const WaylandToplevels&) = delete;

  /// The app_id of the activated toplevel: nothing when none is activated,
  /// empty when it has none.
  std::optional<std::string> activated() const;

 private:
  struct Toplevel;

  zwlr_foreign_toplevel_manager_v1* manager_;
  std::vector<std::unique_ptr<Toplevel>> toplevels_;
};

}  // namespace inputagent
