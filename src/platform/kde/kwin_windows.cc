#include "platform/kde/kwin_windows.h"

#include <wayland-client.h>

#include <algorithm>

#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/wayland_connection.h"

namespace inputagent {

namespace {

// The version whose events the listeners below know.
constexpr uint32_t kVersion = 16;

}  // namespace

struct KwinWindows::Window {
  KwinWindows* owner = nullptr;
  org_kde_plasma_window* window = nullptr;
  KwinWindow told;
  bool active = false;
  bool described = false;

  ~Window() { org_kde_plasma_window_destroy(window); }
};

KwinWindows::KwinWindows(WaylandConnection& connection) {
  manager_ =
      static_cast<org_kde_plasma_window_management*>(connection.bindGlobal(
          org_kde_plasma_window_management_interface, kVersion));
  if (manager_ == nullptr) return;
  // Every event needs a handler: libwayland aborts on one it lacks.
  static constexpr org_kde_plasma_window_management_listener kListener = {
      .show_desktop_changed = [](void*, org_kde_plasma_window_management*,
                                 uint32_t) {},
      .window =
          [](void* data, org_kde_plasma_window_management*, uint32_t id) {
            static_cast<KwinWindows*>(data)->add(id, nullptr);
          },
      .stacking_order_changed = [](void*, org_kde_plasma_window_management*,
                                   wl_array*) {},
      .stacking_order_uuid_changed =
          [](void*, org_kde_plasma_window_management*, const char*) {},
      .window_with_uuid =
          [](void* data, org_kde_plasma_window_management*, uint32_t id,
             const char* uuid) {
            static_cast<KwinWindows*>(data)->add(id, uuid);
          },
  };
  org_kde_plasma_window_management_add_listener(manager_, &kListener, this);
}

KwinWindows::~KwinWindows() {
  windows_.clear();
  // The manager has no destructor request: it goes with the connection.
  if (manager_ != nullptr) org_kde_plasma_window_management_destroy(manager_);
}

void KwinWindows::add(uint32_t id, const char* uuid) {
  // Newer versions announce a window by both events.
  if (std::find(known_.begin(), known_.end(), id) != known_.end()) return;
  known_.push_back(id);
  static constexpr org_kde_plasma_window_listener kWindowListener = {
      .title_changed =
          [](void* data, org_kde_plasma_window*, const char* title) {
            static_cast<Window*>(data)->told.title = title;
          },
      .app_id_changed =
          [](void* data, org_kde_plasma_window*, const char* appId) {
            static_cast<Window*>(data)->told.appId = appId;
          },
      .state_changed =
          [](void* data, org_kde_plasma_window*, uint32_t flags) {
            static_cast<Window*>(data)->active =
                (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
          },
      .virtual_desktop_changed = [](void*, org_kde_plasma_window*, int32_t) {},
      .themed_icon_name_changed = [](void*, org_kde_plasma_window*,
                                     const char*) {},
      .unmapped =
          [](void* data, org_kde_plasma_window*) {
            auto* w = static_cast<Window*>(data);
            KwinWindows* owner = w->owner;
            std::erase_if(owner->windows_,
                          [w](const auto& each) { return each.get() == w; });
          },
      .initial_state =
          [](void* data, org_kde_plasma_window*) {
            static_cast<Window*>(data)->described = true;
          },
      .parent_window = [](void*, org_kde_plasma_window*,
                          org_kde_plasma_window*) {},
      .geometry = [](void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t,
                     uint32_t) {},
      .icon_changed = [](void*, org_kde_plasma_window*) {},
      .pid_changed =
          [](void* data, org_kde_plasma_window*, uint32_t pid) {
            static_cast<Window*>(data)->told.pid = pid;
          },
      .virtual_desktop_entered = [](void*, org_kde_plasma_window*,
                                    const char*) {},
      .virtual_desktop_left = [](void*, org_kde_plasma_window*, const char*) {},
      .application_menu = [](void*, org_kde_plasma_window*, const char*,
                             const char*) {},
      .activity_entered = [](void*, org_kde_plasma_window*, const char*) {},
      .activity_left = [](void*, org_kde_plasma_window*, const char*) {},
      .resource_name_changed = [](void*, org_kde_plasma_window*,
                                  const char*) {},
  };
  auto window = std::make_unique<Window>();
  window->owner = this;
  window->window =
      uuid != nullptr
          ? org_kde_plasma_window_management_get_window_by_uuid(manager_, uuid)
          : org_kde_plasma_window_management_get_window(manager_, id);
  org_kde_plasma_window_add_listener(window->window, &kWindowListener,
                                     window.get());
  windows_.push_back(std::move(window));
}

bool KwinWindows::announcing() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const auto& window) { return !window->described; });
}

std::optional<KwinWindow> KwinWindows::active() const {
  for (const auto& window : windows_) {
    if (window->active) return window->told;
  }
  return std::nullopt;
}

}  // namespace inputagent
