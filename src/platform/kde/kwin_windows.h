// The windows that KWin lists through its window management protocol, and
// the one that has the keyboard focus.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace inputagent {

class WaylandConnection;

/// What KWin tells of a window.
struct KwinWindow {
  std::string appId;
  std::string title;
  /// 0 when unknown.
  uint32_t pid = 0;
};

/// Follows every window's app id, title, process and state for the agent's
/// life: KWin lists the windows once the manager is bound and tells every
/// change after, so the events are read as they come (during commands and
/// between them), as a compositor drops a client whose events pile up.
/// KWin shows the manager's global only to executables whose desktop entry
/// asks for it.
class KwinWindows {
 public:
  /// Binds the manager; does nothing when KWin does not offer it.
  explicit KwinWindows(WaylandConnection& connection);
  ~KwinWindows();
  KwinWindows(const KwinWindows&) = delete;
  KwinWindows& operator=(const KwinWindows&) = delete;

  /// Whether KWin lists its windows to the agent.
  bool exists() const { return manager_ != nullptr; }

  /// The window that has the keyboard focus, as last told; nothing when
  /// none has it or none are listed.
  std::optional<KwinWindow> active() const;

  /// Whether a window was announced whose state KWin has not told yet: its
  /// state comes one round trip after the announcement.
  bool announcing() const;

 private:
  struct Window;
  void add(uint32_t id, const char* uuid);

  org_kde_plasma_window_management* manager_ = nullptr;
  std::vector<uint32_t> known_;
  std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace inputagent
