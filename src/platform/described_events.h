// Events as descriptions, for the input services that take whole actions
// (XTest, the Wayland virtual devices, SendInput) rather than event objects
// that the caller configures and posts.

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace inputagent {

/// One event as the agent configured it, acted on when it is posted.
struct DescribedEvent : Event {
  enum class Kind { kMouse, kKey, kScroll };
  Kind kind = Kind::kMouse;
  CGEventType type = kCGEventMouseMoved;
  CGPoint location;
  CGMouseButton button = kCGMouseButtonLeft;
  CGKeyCode code = 0;
  KeyDirection direction = KeyDirection::kDown;
  int32_t wheel1 = 0;
  int32_t wheel2 = 0;
  /// Absent when the agent set none.
  std::optional<CGEventFlags> flags;
  /// Present on the keyboard events that type text.
  std::optional<std::u16string> text;
};

/// A platform whose events are descriptions: the create and set calls, and
/// the dispatch of a posted event, are made here once for all such
/// platforms; each platform acts on one kind of event at a time.
class DescribingPlatform : public Platform {
 public:
  EventRef createMouseEvent(EventSource* source, CGEventType type, CGPoint location,
                            CGMouseButton button) final;
  EventRef createKeyboardEvent(EventSource* source, CGKeyCode code, KeyDirection direction) final;
  EventRef createScrollWheelEvent(EventSource* source, int32_t wheel1, int32_t wheel2) final;
  /// These systems have no click count: applications tell a double click by
  /// time and distance, and the pairs of a click come close enough for that.
  void setClickState(Event& event, int64_t clickState) final;
  void setFlags(Event& event, CGEventFlags flags) final;
  void setUnicodeString(Event& event, std::u16string_view units) final;
  void post(Event& event) final;

 protected:
  /// Whether events of `kind` can be made and posted now; the others are
  /// declined.
  virtual bool accepts(DescribedEvent::Kind kind) = 0;
  /// Holds down exactly the modifier keys of `mask`.  These services' events
  /// carry no modifier state of their own: applications read the keys that
  /// are down, so an event's mask is made real by the keys, held around it
  /// as a keyboard would hold them.
  virtual void holdModifiers(CGEventFlags mask) = 0;
  virtual void postMouse(const DescribedEvent& event) = 0;
  virtual void postScroll(const DescribedEvent& event) = 0;
  virtual void postKey(const DescribedEvent& event) = 0;
  /// A keyboard event that carries text.
  virtual void typeText(const DescribedEvent& event) = 0;
  /// Called after each posted event.
  virtual void posted() {}
};

/// Joins the surrogate pairs that the chunks of typed text divide.
class SurrogateJoiner {
 public:
  /// The characters of `units`, after a lead unit kept from the call before;
  /// a lead unit that ends `units` is kept for the next call.  A surrogate
  /// that is not half of a pair comes out as itself.
  std::u32string join(std::u16string_view units);
  /// Forgets a kept lead unit.
  void reset() { lead_ = 0; }

 private:
  char16_t lead_ = 0;
};

}  // namespace inputagent
