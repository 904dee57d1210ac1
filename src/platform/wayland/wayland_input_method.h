// The agent as the input method of a Wayland seat: the one route by which a
// character beyond U+FFFF reaches applications that decode key events into
// 16-bit units.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wayland/commit_order.h"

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

  /// Inserts `text` at the cursor of the focused text field; false when none
  /// is active.
  bool commit(std::u32string_view text);

  /// Whether the focused text field tells the text around its cursor (a
  /// text-input client may or may not).
  bool tellsText() const { return active() && told_; }
  /// The order of commits and keys, as the focused field's reports tell it.
  CommitOrder& order() { return order_; }

 private:
  static void activate(void* self, zwp_input_method_v2* object);
  static void deactivate(void* self, zwp_input_method_v2* object);
  static void surroundingText(void* self, zwp_input_method_v2* object,
                              const char* text, uint32_t cursor,
                              uint32_t anchor);
  static void done(void* self, zwp_input_method_v2* object);
  static void unavailable(void* self, zwp_input_method_v2* object);

  zwp_input_method_v2* object_ = nullptr;
  // Activation takes effect at the next done event.
  bool pendingActive_ = false;
  bool active_ = false;
  // The number of done events, which each commit must quote.
  uint32_t serial_ = 0;
  // The text before the cursor, as the field told it last: pending until
  // the next done event.
  std::string pendingBeforeCursor_;
  // Whether the field has told its text since it was activated, and whether
  // it told it since the last done event.
  bool pendingTold_ = false;
  bool told_ = false;
  bool reported_ = false;
  CommitOrder order_;
};

}  // namespace inputagent
