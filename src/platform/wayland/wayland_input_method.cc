#include "platform/wayland/wayland_input_method.h"

#include <wayland-client.h>

#include <string>

#include "input-method-unstable-v2-client-protocol.h"

namespace inputagent {

namespace {

void ignoreSurroundingText(void*, zwp_input_method_v2*, const char*, uint32_t,
                           uint32_t) {}
void ignoreTextChangeCause(void*, zwp_input_method_v2*, uint32_t) {}
void ignoreContentType(void*, zwp_input_method_v2*, uint32_t, uint32_t) {}

}  // namespace

WaylandInputMethod::WaylandInputMethod(zwp_input_method_manager_v2* manager,
                                       wl_seat* seat) {
  if (manager == nullptr || seat == nullptr) return;
  static constexpr zwp_input_method_v2_listener kListener = {
      .activate = activate,
      .deactivate = deactivate,
      .surrounding_text = ignoreSurroundingText,
      .text_change_cause = ignoreTextChangeCause,
      .content_type = ignoreContentType,
      .done = done,
      .unavailable = unavailable,
  };
  object_ = zwp_input_method_manager_v2_get_input_method(manager, seat);
  zwp_input_method_v2_add_listener(object_, &kListener, this);
}

WaylandInputMethod::~WaylandInputMethod() {
  if (object_ != nullptr) zwp_input_method_v2_destroy(object_);
}

bool WaylandInputMethod::commit(std::string_view utf8) {
  if (!active()) return false;
  const std::string text(utf8);
  zwp_input_method_v2_commit_string(object_, text.c_str());
  zwp_input_method_v2_commit(object_, serial_);
  return true;
}

void WaylandInputMethod::activate(void* self, zwp_input_method_v2*) {
  static_cast<WaylandInputMethod*>(self)->pendingActive_ = true;
}

void WaylandInputMethod::deactivate(void* self, zwp_input_method_v2*) {
  static_cast<WaylandInputMethod*>(self)->pendingActive_ = false;
}

void WaylandInputMethod::done(void* self, zwp_input_method_v2*) {
  auto* method = static_cast<WaylandInputMethod*>(self);
  method->active_ = method->pendingActive_;
  ++method->serial_;
}

void WaylandInputMethod::unavailable(void* self, zwp_input_method_v2* object) {
  // Another program is the seat's input method: the object is inert, and
  // goes.
  auto* method = static_cast<WaylandInputMethod*>(self);
  zwp_input_method_v2_destroy(object);
  method->object_ = nullptr;
  method->active_ = false;
}

}  // namespace inputagent
