#include "platform/wayland/wayland_platform.h"

#include <linux/input-event-codes.h>

#include <cmath>
#include <string>

#include "platform/pause.h"
#include "platform/wayland/desktop_entry.h"
#include "platform/wayland/wayland_keymap.h"

namespace inputagent {

namespace {

uint32_t buttonCode(CGMouseButton button) {
  switch (button) {
    case kCGMouseButtonRight:
      return BTN_RIGHT;
    case kCGMouseButtonCenter:
      return BTN_MIDDLE;
    default:
      return BTN_LEFT;
  }
}

uint32_t modifierMask(CGEventFlags flags) {
  uint32_t mask = 0;
  if ((flags & kCGEventFlagMaskShift) != 0) mask |= kModShift;
  if ((flags & kCGEventFlagMaskControl) != 0) mask |= kModControl;
  if ((flags & kCGEventFlagMaskAlternate) != 0) mask |= kModAlt;
  if ((flags & kCGEventFlagMaskCommand) != 0) mask |= kModSuper;
  return mask;
}

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

class WaylandPlatform::WaylandSource : public EventSource {};

class WaylandPlatform::WaylandEvent : public Event {
 public:
  enum class Kind { kMouse, kKey, kScroll };
  Kind kind = Kind::kMouse;
  CGEventType type = kCGEventMouseMoved;
  CGPoint location;
  CGMouseButton button = kCGMouseButtonLeft;
  CGKeyCode code = 0;
  KeyDirection direction = KeyDirection::kDown;
  int32_t wheel1 = 0;
  int32_t wheel2 = 0;
  std::optional<CGEventFlags> flags;
  std::optional<std::u16string> text;
};

std::unique_ptr<WaylandPlatform> WaylandPlatform::connect() {
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::open();
  if (!connection || connection->seat() == nullptr ||
      connection->keyboards() == nullptr || connection->pointers() == nullptr) {
    return nullptr;
  }
  std::unique_ptr<WaylandPlatform> platform(
      new WaylandPlatform(std::move(connection)));
  // The compositor may refuse the devices with a protocol error.
  if (!platform->connection_->roundtrip()) return nullptr;
  return platform;
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      keyboard_(std::make_unique<WaylandKeyboard>(*connection_)),
      pointer_(std::make_unique<WaylandPointer>(*connection_)) {}

WaylandPlatform::~WaylandPlatform() {
  // Devices go before the connection that carries them.
  keyboard_.reset();
  pointer_.reset();
}

EventSource* WaylandPlatform::createEventSource() {
  if (!usable()) return nullptr;
  source_ = std::make_unique<WaylandSource>();
  return source_.get();
}

EventRef WaylandPlatform::createMouseEvent(EventSource*, CGEventType type,
                                           CGPoint location,
                                           CGMouseButton button) {
  if (!usable() || !pointer_->exists()) return nullptr;
  auto event = std::make_unique<WaylandEvent>();
  event->kind = WaylandEvent::Kind::kMouse;
  event->type = type;
  event->location = location;
  event->button = button;
  return event;
}

EventRef WaylandPlatform::createKeyboardEvent(EventSource*, CGKeyCode code,
                                              KeyDirection direction) {
  if (!usable() || !keyboard_->exists()) return nullptr;
  auto event = std::make_unique<WaylandEvent>();
  event->kind = WaylandEvent::Kind::kKey;
  event->code = code;
  event->direction = direction;
  return event;
}

EventRef WaylandPlatform::createScrollWheelEvent(EventSource*, int32_t wheel1,
                                                 int32_t wheel2) {
  if (!usable() || !pointer_->exists()) return nullptr;
  auto event = std::make_unique<WaylandEvent>();
  event->kind = WaylandEvent::Kind::kScroll;
  event->wheel1 = wheel1;
  event->wheel2 = wheel2;
  return event;
}

// Wayland has no click count: applications tell a double click by time and
// distance, and the pairs of a click come close enough for that.
void WaylandPlatform::setClickState(Event&, int64_t) {}

void WaylandPlatform::setFlags(Event& event, CGEventFlags flags) {
  static_cast<WaylandEvent&>(event).flags = flags;
}

void WaylandPlatform::setUnicodeString(Event& event,
                                       std::u16string_view units) {
  static_cast<WaylandEvent&>(event).text.emplace(units);
}

void WaylandPlatform::post(Event& generic) {
  if (!usable()) return;
  const auto& event = static_cast<const WaylandEvent&>(generic);
  // A modifier mask is made real by the modifier keys, held down around the
  // event as a keyboard would hold them.
  if (event.flags) keyboard_->holdModifiers(modifierMask(*event.flags));
  switch (event.kind) {
    case WaylandEvent::Kind::kMouse:
      postMouse(event);
      break;
    case WaylandEvent::Kind::kScroll:
      postScroll(event);
      break;
    case WaylandEvent::Kind::kKey:
      if (event.text) {
        typeText(event);
      } else {
        postKey(event);
      }
      break;
  }
  connection_->flush();
}

void WaylandPlatform::moveTo(CGPoint point) {
  std::optional<LayoutBox> box = connection_->outputs().bounds();
  if (!box) return;
  cursor_ = pointer_->moveTo(point, *box);
}

void WaylandPlatform::postMouse(const WaylandEvent& event) {
  const bool moves = event.type == kCGEventMouseMoved ||
                     event.type == kCGEventLeftMouseDragged;
  // A button goes down or up at its event's location; the pointer is taken
  // there first only when it is elsewhere.
  if (moves || std::round(event.location.x) != cursor_.x ||
      std::round(event.location.y) != cursor_.y) {
    moveTo(event.location);
  }
  switch (event.type) {
    case kCGEventLeftMouseDown:
    case kCGEventRightMouseDown:
    case kCGEventOtherMouseDown:
      pointer_->button(buttonCode(event.button), true);
      break;
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp:
      pointer_->button(buttonCode(event.button), false);
      break;
    default:
      break;
  }
}

void WaylandPlatform::postScroll(const WaylandEvent& event) {
  // One notch is three lines: the wheel values are whole steps of "amount"
  // times three.  Up and left are positive here, negative on Wayland.
  auto notches = [](int32_t lines) {
    const int64_t steps = (std::abs(static_cast<int64_t>(lines)) + 1) / 3;
    const auto capped =
        static_cast<int32_t>(std::min<int64_t>(steps, kMaxWheelNotches));
    return lines > 0 ? -capped : capped;
  };
  pointer_->scroll(WaylandPointer::Axis::kVertical, notches(event.wheel1));
  pointer_->scroll(WaylandPointer::Axis::kHorizontal, notches(event.wheel2));
}

void WaylandPlatform::postKey(const WaylandEvent& event) {
  std::optional<EvdevCode> code = evdevCodeForKeyCode(event.code);
  if (!code) return;
  keyboard_->press(*code, event.direction);
}

void WaylandPlatform::typeText(const WaylandEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  std::u16string units;
  if (pendingHigh_ != 0) units.push_back(pendingHigh_);
  pendingHigh_ = 0;
  units += *event.text;
  // A surrogate pair divided between two chunks is joined again.
  if (!units.empty() && isLead(units.back())) {
    pendingHigh_ = units.back();
    units.pop_back();
  }
  std::u32string text;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (isLead(unit) && i + 1 < units.size() && isTrail(units[i + 1])) {
      text.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) +
                     (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else if (!isLead(unit) && !isTrail(unit)) {
      text.push_back(unit);
    }
    // A lone surrogate is no character; nothing types it.
  }
  keyboard_->type(text);
}

std::optional<CGPoint> WaylandPlatform::location() {
  if (!usable()) return std::nullopt;
  return cursor_;
}

void WaylandPlatform::sleep(uint32_t microseconds) {
  // What was posted reaches the compositor before the pause, not after it.
  connection_->flush();
  pauseFor(microseconds);
}

void WaylandPlatform::finish() {
  if (!usable()) return;
  keyboard_->release();
  pendingHigh_ = 0;
  // Posted is not handled: the round trip returns once the compositor has
  // handled every request of the command and sent the events they caused.
  connection_->roundtrip();
}

bool WaylandPlatform::isProcessTrusted() {
  return connection_->roundtrip() && keyboard_->exists() && pointer_->exists();
}

// No protocol tells a client whether another one has grabbed the keyboard
// for a password: virtual keys are then dropped in silence.
bool WaylandPlatform::isSecureEventInputEnabled() { return false; }

std::optional<FrontmostApplication> WaylandPlatform::frontmostApplication() {
  if (!connection_->roundtrip() || connection_->toplevels() == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> appId = connection_->toplevels()->activated();
  if (!appId) return std::nullopt;
  FrontmostApplication application;
  application.bundle = *appId;
  application.name = desktopEntryName(*appId);
  if (!application.name) application.name = *appId;
  return application;
}

}  // namespace inputagent
