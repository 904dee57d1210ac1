#include "platform/wayland/wayland_platform.h"

#include <linux/input-event-codes.h>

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

bool WaylandPlatform::accepts(DescribedEvent::Kind kind) {
  if (!usable()) return false;
  return kind == DescribedEvent::Kind::kKey ? keyboard_->exists()
                                            : pointer_->exists();
}

void WaylandPlatform::holdModifiers(CGEventFlags mask) {
  keyboard_->holdModifiers(modifierMask(mask));
}

// Requests wait in libwayland's buffer until flushed.
void WaylandPlatform::posted() { connection_->flush(); }

void WaylandPlatform::moveTo(CGPoint point) {
  std::optional<LayoutBox> box = connection_->outputs().bounds();
  if (!box) return;
  cursor_ = pointer_->moveTo(point, *box);
}

void WaylandPlatform::postMouse(const DescribedEvent& event) {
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
  keyboard_->press(*code, event.direction);
}

void WaylandPlatform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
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

}  // namespace inputagent
