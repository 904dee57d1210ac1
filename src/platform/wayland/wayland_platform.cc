#include "platform/wayland/wayland_platform.h"

#include <wayland-client.h>

#include <cmath>
#include <string>

#include "platform/pause.h"
#include "platform/pixels.h"
#include "platform/wayland/desktop_entry.h"
#include "platform/wayland/wayland_keymap.h"

namespace inputagent {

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
  takeUp_.start(before);
}

WaylandPlatform::~WaylandPlatform() {
  // Devices go before the connection that carries them.
  keyboard_.reset();
  pointer_.reset();
}

void WaylandPlatform::settle() { takeUp_.settle(connection_.get()); }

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
  const PointerAction action = pointerAction(event, cursor_);
  if (action.move) moveTo(event.location);
  if (action.button) {
    pointer_->button(buttonCode(event.button),
                     *action.button == KeyDirection::kDown);
  }
}

void WaylandPlatform::postScroll(const DescribedEvent& event) {
  settle();
  pointer_->scroll(WaylandPointer::Axis::kVertical, wheelNotches(event.wheel1));
  pointer_->scroll(WaylandPointer::Axis::kHorizontal,
                   wheelNotches(event.wheel2));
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
