#include "platform/wayland/wayland_platform.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cmath>
#include <string>

#include "platform/pause.h"
#include "platform/pixels.h"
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

// How long applications get to take up a device that the seat did not have
// before: each learns it from a capabilities event and asks for its own
// keyboard or pointer object, and until that request reaches the
// compositor, what the device sends is lost to it.  Chromium answers within
// milliseconds; the rest is margin for a loaded machine.
constexpr std::chrono::milliseconds kTakeUpTime(500);

uint32_t modifierMask(CGEventFlags flags) {
  uint32_t mask = 0;
  if ((flags & kCGEventFlagMaskShift) != 0) mask |= kModShift;
  if ((flags & kCGEventFlagMaskControl) != 0) mask |= kModControl;
  if ((flags & kCGEventFlagMaskAlternate) != 0) mask |= kModAlt;
  if ((flags & kCGEventFlagMaskCommand) != 0) mask |= kModSuper;
  return mask;
}

}  // namespace

class WaylandPlatform::WaylandSource : public EventSource {};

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
    : connection_(std::move(connection)) {
  const uint32_t before = connection_->seatCapabilities();
  // The pointer first: Chromium makes its keyboard object anew at each
  // change of the seat's capabilities, and keys that reach the one it is
  // dropping are lost; this way its keyboard appears with the last change.
  pointer_ = std::make_unique<WaylandPointer>(*connection_);
  keyboard_ = std::make_unique<WaylandKeyboard>(*connection_);
  const uint32_t both =
      WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER;
  if ((before & both) != both) {
    settled_ = std::chrono::steady_clock::now() + kTakeUpTime;
  }
}

WaylandPlatform::~WaylandPlatform() {
  // Devices go before the connection that carries them.
  keyboard_.reset();
  pointer_.reset();
}

void WaylandPlatform::settle() {
  if (settled_ == std::chrono::steady_clock::time_point()) return;
  const auto left = settled_ - std::chrono::steady_clock::now();
  settled_ = {};
  if (left > std::chrono::steady_clock::duration::zero()) {
    pauseFor(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
  }
  // What the applications did meanwhile (a text field that now takes text
  // from the input method) is known before the first event.
  connection_->roundtrip();
}

EventSource* WaylandPlatform::createEventSource() {
  if (!usable()) return nullptr;
  source_ = std::make_unique<WaylandSource>();
  return source_.get();
}

bool WaylandPlatform::accepts(DescribedEvent::Kind kind) {
  if (!usable()) return false;
  return kind == DescribedEvent::Kind::kKey ? keyboard_->exists()
                                            : pointer_->exists();
}

void WaylandPlatform::holdModifiers(CGEventFlags mask) {
  settle();
  keyboard_->holdModifiers(modifierMask(mask));
}

// Requests wait in libwayland's buffer until flushed.
void WaylandPlatform::posted() { connection_->flush(); }

void WaylandPlatform::moveTo(CGPoint point) {
  settle();
  std::optional<LayoutBox> box = connection_->outputs().bounds();
  if (!box) return;
  cursor_ = pointer_->moveTo(point, *box);
}

void WaylandPlatform::postMouse(const DescribedEvent& event) {
  settle();
  const bool moves = event.type == kCGEventMouseMoved ||
                     event.type == kCGEventLeftMouseDragged;
  // A button goes down or up at its event's location; the pointer is taken
  // there first only when it is elsewhere.
  if (moves || nearestWhole(event.location.x) != cursor_.x ||
      nearestWhole(event.location.y) != cursor_.y) {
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

void WaylandPlatform::postScroll(const DescribedEvent& event) {
  settle();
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

void WaylandPlatform::postKey(const DescribedEvent& event) {
  std::optional<EvdevCode> code = evdevCodeForKeyCode(event.code);
  if (!code) return;
  settle();
  keyboard_->press(*code, event.direction);
}

void WaylandPlatform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  settle();
  std::u32string text = joiner_.join(*event.text);
  // A lone surrogate is no character; nothing types it.
  std::erase_if(text, [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; });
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
  joiner_.reset();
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
  std::optional<std::string> appId = connection_->activatedToplevel();
  if (!appId) return std::nullopt;
  FrontmostApplication application;
  application.bundle = *appId;
  application.name = desktopEntryName(*appId);
  if (!application.name) application.name = *appId;
  return application;
}

// Between commands the compositor still sends events: to the input method
// the agent holds, its activation at each change of focus.  Left unread,
// events pile up in the socket, and a compositor drops a client whose
// socket is full.
int WaylandPlatform::eventDescriptor() { return connection_->descriptor(); }

void WaylandPlatform::handleEvents() { connection_->readEvents(); }

}  // namespace inputagent
