// The agent as the input method of a Wayland seat: the one route by which a
// character beyond U+FFFF reaches applications that decode key events into
// 16-bit units.

#pragma once

#include <cstdint>
#include <string_view>

struct wl_seat;
struct zwp_input_method_manager_v2;
struct zwp_input_method_v2;

namespace inputagent {

/// The seat's input method, taken at start when no other program holds it,
/// and kept: applications that accept text from an input method (text-input
/// v3: Chromium, GTK, foot, ...) then take committed strings whole.
class WaylandInputMethod {
 public:
  /// Asks to be the input method of `seat`; nothing when `manager` is null.
  WaylandInputMethod(zwp_input_method_manager_v2* manager, wl_seat* seat);
  ~WaylandInputMethod();
  WaylandInputMethod(const WaylandInputMethod&) = delete;
  WaylandInputMethod& operator=(const WaylandInputMethod&) = delete;

  /// Whether the focused window has a text field that takes committed text
  /// now, as of the last events handled.
  bool active() const { return object_ != nullptr && active_; }

  /// Inserts `utf8` at the cursor of the focused text field; false when none
  /// is active.
  bool commit(std::string_view utf8);

 private:
  static void activate(void* self, zwp_input_method_v2* object);
  static void deactivate(void* self, zwp_input_method_v2* object);
  static void done(void* self, zwp_input_method_v2* object);
  static void unavailable(void* self, zwp_input_method_v2* object);

  zwp_input_method_v2* object_ = nullptr;
  // Activation takes effect at the next done event.
  bool pendingActive_ = false;
  bool active_ = false;
  // The number of done events, which each commit must quote.
  uint32_t serial_ = 0;
};

}  // namespace inputagent
