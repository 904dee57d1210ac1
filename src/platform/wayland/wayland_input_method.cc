#include "platform/wayland/wayland_input_method.h"

#include <wayland-client.h>

#include <string>

#include "channel/utf8.h"
#include "input-method-unstable-v2-client-protocol.h"

namespace inputagent {

namespace {

void ignoreTextChangeCause(void*, zwp_input_method_v2*, uint32_t) {}
void ignoreContentType(void*, zwp_input_method_v2*, uint32_t, uint32_t) {}

}  // namespace

WaylandInputMethod::WaylandInputMethod(zwp_input_method_manager_v2* manager,
                                       wl_seat* seat) {
  if (manager == nullptr || seat == nullptr) return;
  static constexpr zwp_input_method_v2_listener kListener = {
      .activate = activate,
      .deactivate = deactivate,
      .surrounding_text = surroundingText,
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

bool WaylandInputMethod::commit(std::u32string_view text) {
  if (!active()) return false;
  zwp_input_method_v2_commit_string(object_, utf8(text).c_str());
  zwp_input_method_v2_commit(object_, serial_);
  order_.committed(text);
  return true;
}

void WaylandInputMethod::activate(void* self, zwp_input_method_v2*) {
  auto* method = static_cast<WaylandInputMethod*>(self);
  method->pendingActive_ = true;
  // A field activated anew tells its text anew, if it tells it at all.
  method->pendingTold_ = false;
}

void WaylandInputMethod::surroundingText(void* self, zwp_input_method_v2*,
                                         const char* text, uint32_t cursor,
                                         uint32_t) {
  auto* method = static_cast<WaylandInputMethod*>(self);
  // The cursor is a byte offset into the text.
  const std::string_view told(text);
  method->pendingBeforeCursor_ =
      told.substr(0, std::min<size_t>(cursor, told.size()));
  method->pendingTold_ = true;
  method->reported_ = true;
}

void WaylandInputMethod::deactivate(void* self, zwp_input_method_v2*) {
  static_cast<WaylandInputMethod*>(self)->pendingActive_ = false;
}

void WaylandInputMethod::done(void* self, zwp_input_method_v2*) {
  auto* method = static_cast<WaylandInputMethod*>(self);
  method->active_ = method->pendingActive_;
  ++method->serial_;
  method->told_ = method->pendingTold_;
  if (method->reported_) {
    // A report that repeats the last one counts too: the field made it
    // after handling something.
    method->order_.reported(method->pendingBeforeCursor_);
    method->reported_ = false;
  }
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
