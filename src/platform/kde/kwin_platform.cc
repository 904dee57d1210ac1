#include "platform/kde/kwin_platform.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>

#include "channel/utf8.h"
#include "platform/kde/kwin_layout.h"
#include "platform/pause.h"
#include "platform/pixels.h"
#include "platform/wayland/desktop_entry.h"
#include "platform/wayland/terminal_names.h"
#include "platform/wayland/wayland_keymap.h"
#include "platform/wayland/wayland_pointer.h"

namespace inputagent {

namespace {

// The characters that are keys even inside pasted text: a paste would put
// them in as characters.
bool isEditingKey(char32_t c) { return c == 0x08 || c == 0x1B || c == 0x7F; }

}  // namespace

class KwinPlatform::KwinSource : public EventSource {};

std::unique_ptr<KwinPlatform> KwinPlatform::connect() {
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::open();
  if (!connection || connection->seat() == nullptr) return nullptr;
  std::unique_ptr<KwinPlatform> platform(
      new KwinPlatform(std::move(connection)));
  if (!platform->input_->exists() || !platform->connection_->roundtrip()) {
    return nullptr;
  }
  return platform;
}

KwinPlatform::KwinPlatform(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
  const uint32_t before = connection_->seatCapabilities();
  input_ = std::make_unique<KwinFakeInput>(*connection_);
  windows_ = std::make_unique<KwinWindows>(*connection_);
  clipboard_ = std::make_unique<KwinClipboard>(*connection_);
  takeUp_.start(before);
}

KwinPlatform::~KwinPlatform() {
  if (usable()) {
    pending_.clear();
    holdKeys(0);
    for (EvdevCode code : std::vector<EvdevCode>(held_)) {
      press(code, KeyDirection::kUp);
    }
    clipboard_->restore();
    connection_->flush();
  }
  clipboard_.reset();
  windows_.reset();
  input_.reset();
}

void KwinPlatform::settle() { takeUp_.settle(connection_.get()); }

EventSource* KwinPlatform::createEventSource() {
  if (!usable()) return nullptr;
  source_ = std::make_unique<KwinSource>();
  return source_.get();
}

bool KwinPlatform::accepts(DescribedEvent::Kind) {
  return usable() && input_->exists();
}

void KwinPlatform::press(EvdevCode code, KeyDirection direction) {
  const auto found = std::find(held_.begin(), held_.end(), code);
  if (direction == KeyDirection::kDown && found == held_.end()) {
    held_.push_back(code);
  }
  if (direction == KeyDirection::kUp && found != held_.end()) {
    held_.erase(found);
  }
  input_->key(code, direction);
}

void KwinPlatform::holdKeys(uint32_t mask) {
  // KWin derives the modifier state from the keys, with its own keymap.
  for (const ModifierKey& key : kModifierKeys) {
    const bool wanted = (mask & key.mask) != 0;
    if (wanted == ((modifiers_ & key.mask) != 0)) continue;
    press(key.code, wanted ? KeyDirection::kDown : KeyDirection::kUp);
    modifiers_ ^= key.mask;
  }
}

void KwinPlatform::holdModifiers(CGEventFlags mask) {
  settle();
  const uint32_t wanted = modifierMask(mask);
  if (wanted != modifiers_) typePending();
  holdKeys(wanted);
}

void KwinPlatform::tap(EvdevCode code, uint32_t modifiers) {
  const uint32_t before = modifiers_;
  holdKeys(modifiers);
  press(code, KeyDirection::kDown);
  press(code, KeyDirection::kUp);
  holdKeys(before);
}

// Requests wait in libwayland's buffer until flushed.
void KwinPlatform::posted() { connection_->flush(); }

void KwinPlatform::moveTo(CGPoint point) {
  std::optional<LayoutBox> box = connection_->outputs().bounds();
  if (!box) return;
  cursor_ = nearestPixelWithin(point, *box);
  input_->moveTo(cursor_);
}

void KwinPlatform::postMouse(const DescribedEvent& event) {
  settle();
  typePending();
  const PointerAction action = pointerAction(event, cursor_);
  if (action.move) moveTo(event.location);
  if (action.button) input_->button(buttonCode(event.button), *action.button);
}

void KwinPlatform::postScroll(const DescribedEvent& event) {
  settle();
  typePending();
  input_->scroll(KwinFakeInput::Axis::kVertical, wheelNotches(event.wheel1));
  input_->scroll(KwinFakeInput::Axis::kHorizontal, wheelNotches(event.wheel2));
}

void KwinPlatform::postKey(const DescribedEvent& event) {
  std::optional<EvdevCode> code = evdevCodeForKeyCode(event.code);
  if (!code) return;
  settle();
  typePending();
  press(*code, event.direction);
}

void KwinPlatform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again.
  if (event.direction != KeyDirection::kDown) return;
  settle();
  std::u32string text = joiner_.join(*event.text);
  // A lone surrogate is no character; nothing types it.
  std::erase_if(text, [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; });
  pending_ += text;
}

void KwinPlatform::typePending() {
  if (pending_.empty()) return;
  const std::u32string text = std::move(pending_);
  pending_.clear();
  // KWin takes no keymap from a client: keys give what KWin's own layout
  // puts on them.  With a US layout, a text that its keys type goes as
  // keys; any other text is pasted whole, for pieces pasted between keys
  // could arrive out of order (an application reads a paste after the keys
  // behind it).
  const bool keys =
      kwinLayoutIsUs() && std::all_of(text.begin(), text.end(), [](char32_t c) {
        return usKeyFor(c).has_value() || !characterKeysym(c).has_value();
      });
  if (keys) {
    for (char32_t c : text) {
      if (std::optional<UsKey> key = usKeyFor(c)) {
        tap(key->code, key->level == Level::kShifted ? modifiers_ | kModShift
                                                     : modifiers_);
      }
    }
    return;
  }
  std::u32string run;
  for (char32_t c : text) {
    if (isEditingKey(c)) {
      paste(run);
      run.clear();
      if (std::optional<UsKey> key = usKeyFor(c)) tap(key->code, modifiers_);
    } else if (c == U'\r') {
      run += U'\n';
    } else if (c == U'\n' || c == U'\t' || characterKeysym(c)) {
      run += c;
    }
  }
  paste(run);
}

void KwinPlatform::paste(const std::u32string& text) {
  if (text.empty()) return;
  if (!clipboard_->offer(utf8(text))) return;
  std::optional<KwinWindow> front = windows_->active();
  const bool terminal = front && isTerminalName(front->appId);
  tap(KEY_V, kModControl | (terminal ? kModShift : 0));
  connection_->flush();
  // The clipboard goes back to the user's content only once the window has
  // taken the text.
  clipboard_->waitTaken();
}

std::optional<CGPoint> KwinPlatform::location() {
  if (!usable()) return std::nullopt;
  return cursor_;
}

void KwinPlatform::sleep(uint32_t microseconds) {
  connection_->flush();
  pauseFor(microseconds);
}

void KwinPlatform::finish() {
  if (!usable()) return;
  typePending();
  joiner_.reset();
  holdKeys(0);
  for (EvdevCode code : std::vector<EvdevCode>(held_)) {
    press(code, KeyDirection::kUp);
  }
  clipboard_->restore();
  // Posted is not handled: the round trip returns once KWin has handled
  // every request of the command and sent the events they caused.
  connection_->roundtrip();
}

bool KwinPlatform::isProcessTrusted() {
  return connection_->roundtrip() && input_->exists();
}

// Whether the screen is locked is told over D-Bus only
// (org.freedesktop.ScreenSaver), which this layer does not speak.
bool KwinPlatform::isSecureEventInputEnabled() { return false; }

std::optional<FrontmostApplication> KwinPlatform::frontmostApplication() {
  // The changes of focus that KWin has told are read first, and the state
  // of windows that it announced meanwhile.
  if (!connection_->roundtrip()) return std::nullopt;
  if (windows_->announcing() && !connection_->roundtrip()) return std::nullopt;
  std::optional<KwinWindow> window = windows_->active();
  if (!window) return std::nullopt;
  FrontmostApplication application;
  application.bundle = window->appId;
  application.name = desktopEntryName(window->appId);
  if (!application.name) application.name = window->appId;
  return application;
}

int KwinPlatform::eventDescriptor() { return connection_->descriptor(); }

void KwinPlatform::handleEvents() {
  if (usable()) connection_->readEvents();
}

}  // namespace inputagent
