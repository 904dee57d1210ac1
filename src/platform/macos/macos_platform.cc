// Each operation is one direct call of the platform, with the arguments and
// constants of the macOS input service, so that it can be read off against
// the service's documentation.

#ifndef __APPLE__
#error "the macOS platform builds on Apple systems only"
#endif

#include "platform/macos/macos_platform.h"

#include <ApplicationServices/ApplicationServices.h>

#include "platform/pause.h"

namespace inputagent {

namespace {

// The agent's constants are the service's own values.
static_assert(uint32_t{kCGEventLeftMouseDown} ==
              uint32_t{::kCGEventLeftMouseDown});
static_assert(uint32_t{kCGEventLeftMouseUp} == uint32_t{::kCGEventLeftMouseUp});
static_assert(uint32_t{kCGEventRightMouseDown} ==
              uint32_t{::kCGEventRightMouseDown});
static_assert(uint32_t{kCGEventRightMouseUp} ==
              uint32_t{::kCGEventRightMouseUp});
static_assert(uint32_t{kCGEventMouseMoved} == uint32_t{::kCGEventMouseMoved});
static_assert(uint32_t{kCGEventLeftMouseDragged} ==
              uint32_t{::kCGEventLeftMouseDragged});
static_assert(uint32_t{kCGEventOtherMouseDown} ==
              uint32_t{::kCGEventOtherMouseDown});
static_assert(uint32_t{kCGEventOtherMouseUp} ==
              uint32_t{::kCGEventOtherMouseUp});
static_assert(kCGEventFlagMaskShift == uint64_t{::kCGEventFlagMaskShift});
static_assert(kCGEventFlagMaskControl == uint64_t{::kCGEventFlagMaskControl});
static_assert(kCGEventFlagMaskAlternate ==
              uint64_t{::kCGEventFlagMaskAlternate});
static_assert(kCGEventFlagMaskCommand == uint64_t{::kCGEventFlagMaskCommand});
static_assert(uint32_t{kCGMouseButtonLeft} == uint32_t{::kCGMouseButtonLeft});
static_assert(uint32_t{kCGMouseButtonRight} == uint32_t{::kCGMouseButtonRight});
static_assert(uint32_t{kCGMouseButtonCenter} ==
              uint32_t{::kCGMouseButtonCenter});

class MacSource : public EventSource {
 public:
  explicit MacSource(CGEventSourceRef source) : source_(source) {}
  // Never released: the source lives as long as the process.
  CGEventSourceRef get() const { return source_; }

 private:
  CGEventSourceRef source_;
};

class MacEvent : public Event {
 public:
  explicit MacEvent(CGEventRef event) : event_(event) {}
  ~MacEvent() override { CFRelease(event_); }
  CGEventRef get() const { return event_; }

 private:
  CGEventRef event_;
};

CGEventSourceRef sourceOf(EventSource* source) {
  return source != nullptr ? static_cast<MacSource*>(source)->get() : nullptr;
}

CGEventRef eventOf(Event& event) { return static_cast<MacEvent&>(event).get(); }

EventRef wrap(CGEventRef event) {
  if (event == nullptr) return nullptr;
  return std::make_unique<MacEvent>(event);
}

}  // namespace

EventSource* MacPlatform::createEventSource() {
  CGEventSourceRef source =
      CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  if (source == nullptr) return nullptr;
  source_ = std::make_unique<MacSource>(source);
  return source_.get();
}

EventRef MacPlatform::createMouseEvent(EventSource* source, CGEventType type,
                                       CGPoint location, CGMouseButton button) {
  return wrap(CGEventCreateMouseEvent(
      sourceOf(source), static_cast<::CGEventType>(type),
      ::CGPoint{location.x, location.y}, static_cast<::CGMouseButton>(button)));
}

EventRef MacPlatform::createKeyboardEvent(EventSource* source, CGKeyCode code,
                                          KeyDirection direction) {
  return wrap(CGEventCreateKeyboardEvent(sourceOf(source), code,
                                         direction == KeyDirection::kDown));
}

EventRef MacPlatform::createScrollWheelEvent(EventSource* source,
                                             int32_t wheel1, int32_t wheel2) {
  return wrap(CGEventCreateScrollWheelEvent2(
      sourceOf(source), kCGScrollEventUnitLine, 2, wheel1, wheel2, 0));
}

void MacPlatform::setClickState(Event& event, int64_t clickState) {
  CGEventSetIntegerValueField(eventOf(event), kCGMouseEventClickState,
                              clickState);
}

void MacPlatform::setFlags(Event& event, CGEventFlags flags) {
  CGEventSetFlags(eventOf(event), static_cast<::CGEventFlags>(flags));
}

void MacPlatform::setUnicodeString(Event& event, std::u16string_view units) {
  static_assert(sizeof(UniChar) == sizeof(char16_t));
  CGEventKeyboardSetUnicodeString(
      eventOf(event), units.size(),
      reinterpret_cast<const UniChar*>(units.data()));
}

void MacPlatform::post(Event& event) {
  CGEventPost(kCGHIDEventTap, eventOf(event));
}

std::optional<CGPoint> MacPlatform::location() {
  CGEventRef event = CGEventCreate(nullptr);
  if (event == nullptr) return std::nullopt;
  ::CGPoint location = CGEventGetLocation(event);
  CFRelease(event);
  return CGPoint{location.x, location.y};
}

void MacPlatform::sleep(uint32_t microseconds) { pauseFor(microseconds); }

// Posting at the HID tap hands the event to the window server's queue, and
// that is all that posting does: nothing tells the agent when the window
// server takes it from there or when an application receives it, so there is
// nothing here to wait for.  A reply on macOS therefore means that every
// event of the command is in that queue and every pause has elapsed.
void MacPlatform::finish() {}

bool MacPlatform::isProcessTrusted() { return AXIsProcessTrusted() != 0; }

bool MacPlatform::isSecureEventInputEnabled() {
  return askCarbonForSecureEventInput();
}

std::optional<FrontmostApplication> MacPlatform::frontmostApplication() {
  return askWorkspaceForFrontmostApplication();
}

}  // namespace inputagent
