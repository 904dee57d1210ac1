#include "platform/wayland/wayland_toplevels.h"

#include <wayland-client.h>

#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace inputagent {

// Each toplevel's values come in pieces and are applied together at done.
struct WaylandToplevels::Toplevel {
  WaylandToplevels* owner = nullptr;
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  std::string appId;
  bool activated = false;
  std::string pendingAppId;
  bool pendingActivated = false;

  ~Toplevel() { zwlr_foreign_toplevel_handle_v1_destroy(handle); }
};

WaylandToplevels::WaylandToplevels(zwlr_foreign_toplevel_manager_v1* manager)
    : manager_(manager) {
  // Made here, where the lambdas may reach the private members.
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
      .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
      .app_id =
          [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* id) {
            static_cast<Toplevel*>(data)->pendingAppId = id;
          },
      .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*,
                         wl_output*) {},
      .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*,
                         wl_output*) {},
      .state =
          [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            bool activated = false;
            // An array of 32-bit state values.
            const size_t count = states->size / sizeof(uint32_t);
            for (size_t i = 0; i < count; ++i) {
              uint32_t state = 0;
              std::memcpy(&state, static_cast<char*>(states->data) + i * 4, 4);
              activated |=
                  state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
            }
            static_cast<Toplevel*>(data)->pendingActivated = activated;
          },
      .done =
          [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto* t = static_cast<Toplevel*>(data);
            t->appId = t->pendingAppId;
            t->activated = t->pendingActivated;
          },
      .closed =
          [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto* t = static_cast<Toplevel*>(data);
            std::erase_if(t->owner->toplevels_,
                          [t](const auto& each) { return each.get() == t; });
          },
      .parent = [](void*, zwlr_foreign_toplevel_handle_v1*,
                   zwlr_foreign_toplevel_handle_v1*) {},
  };
  static constexpr zwlr_foreign_toplevel_manager_v1_listener kListener = {
      .toplevel =
          [](void* data, zwlr_foreign_toplevel_manager_v1*,
             zwlr_foreign_toplevel_handle_v1* handle) {
            auto* self = static_cast<WaylandToplevels*>(data);
            auto made = std::make_unique<Toplevel>();
            made->owner = self;
            made->handle = handle;
            zwlr_foreign_toplevel_handle_v1_add_listener(
                handle, &kHandleListener, made.get());
            self->toplevels_.push_back(std::move(made));
          },
      .finished =
          [](void* data, zwlr_foreign_toplevel_manager_v1*) {
            static_cast<WaylandToplevels*>(data)->stopped_ = true;
          },
  };
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kListener, this);
}

WaylandToplevels::~WaylandToplevels() {
  toplevels_.clear();
  // The manager has no destructor request: once stopped, the compositor
  // ends it with "finished", and the proxy alone remains to free.  One not
  // stopped would go on sending to a proxy freed here.
  stop();
  zwlr_foreign_toplevel_manager_v1_destroy(manager_);
}

void WaylandToplevels::stop() {
  if (!stopped_) zwlr_foreign_toplevel_manager_v1_stop(manager_);
  stopped_ = true;
}

std::optional<std::string> WaylandToplevels::activated() const {
  for (const auto& toplevel : toplevels_) {
    if (toplevel->activated) return toplevel->appId;
  }
  return std::nullopt;
}

}  // namespace inputagent
