#include "platform/wayland/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "channel/utf8.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_time.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

// Characters typed between two flushes: few enough that their requests fit
// in libwayland's buffer, which fails rather than wait when it overflows.
constexpr size_t kFlushEvery = 16;

// How long an X client under Xwayland is given to decode the keys made with
// a keymap before the next one rebinds its keys: Xwayland compiles each
// keymap in tens of milliseconds; a client that lets this pass is taken to
// hang.
constexpr std::chrono::milliseconds kXwaylandBound{5000};

// Whether `next` lacks a binding of `current`.
bool drops(const std::vector<Binding>& current,
           const std::vector<Binding>& next) {
  return std::any_of(current.begin(), current.end(), [&](const Binding& a) {
    return std::none_of(next.begin(), next.end(), [&](const Binding& b) {
      return a.code == b.code && a.keysym == b.keysym;
    });
  });
}

// Chromium decodes a key into one UTF-16 unit (ui::KeyEvent holds a BMP
// character only): a keysym beyond U+FFFF arrives cut to its low 16 bits.
// Text committed by an input method arrives whole.
bool beyondBmp(char32_t c) { return c > 0xFFFF; }

// How long a commit waits for the field to take the keys sent before it:
// while the field keeps reporting its text, up to the longest wait; once it
// has reported nothing for the quiet wait (it shows other text than
// expected, say by a change of its own, or the focus moved), the commit
// goes.
constexpr std::chrono::seconds kQuietTakeWait(1);
constexpr std::chrono::seconds kLongestTakeWait(5);

}  // namespace

WaylandKeyboard::WaylandKeyboard(WaylandConnection& connection)
    : connection_(connection) {
  if (connection_.keyboards() == nullptr || connection_.seat() == nullptr) {
    return;
  }
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      connection_.keyboards(), connection_.seat());
  // A key sent before any keymap is a protocol error.
  if (!upload({})) {
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    keyboard_ = nullptr;
    return;
  }
  inputMethod_ = std::make_unique<WaylandInputMethod>(
      connection_.inputMethods(), connection_.seat());
}

WaylandKeyboard::~WaylandKeyboard() {
  if (keyboard_ == nullptr) return;
  release();
  inputMethod_.reset();
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  connection_.flush();
}

bool WaylandKeyboard::upload(const std::vector<Binding>& extra) {
  // Xwayland keeps every name it is shown as an atom for its whole life: the
  // names come round again, far enough apart that a wait never sees an older
  // keymap of the same name.
  const std::string name = "inputagent-" + std::to_string(++uploads_ % 64);
  const std::string text = keymapText(extra, name);
  const int fd = memfd_create("inputagent-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  // The size sent counts the text's terminating NUL.
  const size_t size = text.size() + 1;
  const char* at = text.c_str();
  for (size_t left = size; left > 0;) {
    const ssize_t written = write(fd, at, left);
    if (written <= 0) {
      close(fd);
      return false;
    }
    at += written;
    left -= static_cast<size_t>(written);
  }
  // libwayland sends a duplicate of the descriptor; ours can go at once.
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                 fd, static_cast<uint32_t>(size));
  close(fd);
  bound_ = extra;
  name_ = name;
  spareTapped_ = false;
  return true;
}

void WaylandKeyboard::settle() {
  if (!spareTapped_ || !xwayland_.keysGoToX()) return;
  // The same bindings again, under a new name: once Xwayland shows that
  // name it has queued every key sent before, and a sign asked of the
  // client then comes behind them.
  if (!upload(bound_)) return;
  connection_.flush();
  xwayland_.wait(name_, kXwaylandBound);
}

void WaylandKeyboard::press(EvdevCode code, KeyDirection direction) {
  if (keyboard_ == nullptr) return;
  inputMethod_->order().forget();
  send(code, direction);
}

void WaylandKeyboard::send(EvdevCode code, KeyDirection direction) {
  const bool down = direction == KeyDirection::kDown;
  const auto found = std::find(held_.begin(), held_.end(), code);
  if (down && found == held_.end()) held_.push_back(code);
  if (!down && found != held_.end()) held_.erase(found);
  zwp_virtual_keyboard_v1_key(
      keyboard_, waylandTime(), code,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandKeyboard::holdModifiers(uint32_t mask) {
  if (keyboard_ == nullptr) return;
  for (const ModifierKey& key : kModifierKeys) {
    const bool wanted = (mask & key.mask) != 0;
    if (wanted == ((modifiers_ & key.mask) != 0)) continue;
    send(key.code, wanted ? KeyDirection::kDown : KeyDirection::kUp);
    modifiers_ ^= key.mask;
    // The compositor does not derive the modifier state from a virtual
    // keyboard's keys: each key comes with the state it makes, as a real
    // keyboard's would.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
  }
}

void WaylandKeyboard::tap(EvdevCode code, Level level) {
  const uint32_t before = modifiers_;
  if (level == Level::kShifted) holdModifiers(before | kModShift);
  send(code, KeyDirection::kDown);
  send(code, KeyDirection::kUp);
  if (level == Level::kShifted) holdModifiers(before);
}

void WaylandKeyboard::type(std::u32string_view text) {
  if (keyboard_ == nullptr) return;
  // Whether the focused window takes text from the input method is learnt
  // from the compositor's latest events: the focus may have moved since.
  bool viaInputMethod = false;
  if (std::any_of(text.begin(), text.end(), beyondBmp)) {
    connection_.roundtrip();
    viaInputMethod = inputMethod_->active();
  }
  const auto keysymToBind = [&](char32_t c) -> std::optional<uint32_t> {
    if (usKeyFor(c) || (viaInputMethod && beyondBmp(c))) return std::nullopt;
    return characterKeysym(c);
  };
  size_t start = 0;
  while (start < text.size()) {
    // A key can change meaning at once: the compositor sends the new keymap
    // before the keys that follow, on the same stream.
    KeymapRun run = nextKeymapRun(text, start, bound_, keysymToBind);
    const size_t end = run.end;
    const bool same = sameBindings(run.bindings, bound_);
    if (!same && drops(bound_, run.bindings)) settle();
    if (!same && !upload(run.bindings)) return;
    for (size_t i = start; i < end; ++i) {
      if (std::optional<UsKey> key = usKeyFor(text[i])) {
        tap(key->code, key->level);
        inputMethod_->order().keyed(text[i] == U'\r' ? U'\n' : text[i]);
      } else if (viaInputMethod && beyondBmp(text[i])) {
        awaitTaken();
        inputMethod_->commit(std::u32string_view(&text[i], 1));
      } else if (std::optional<uint32_t> keysym = characterKeysym(text[i])) {
        if (std::optional<EvdevCode> code = boundCode(bound_, *keysym)) {
          tap(*code, Level::kBase);
          spareTapped_ = true;
        }
        inputMethod_->order().keyed(text[i]);
      }
      if ((i - start + 1) % kFlushEvery == 0) connection_.flush();
    }
    connection_.flush();
    start = end;
  }
}

void WaylandKeyboard::awaitTaken() {
  // A field that tells no text gets the commit at once.
  if (!inputMethod_->tellsText() || inputMethod_->order().taken()) return;
  connection_.flush();
  const auto last = std::chrono::steady_clock::now() + kLongestTakeWait;
  auto quiet = std::chrono::steady_clock::now() + kQuietTakeWait;
  uint64_t reports = inputMethod_->order().reports();
  while (inputMethod_->tellsText() && !inputMethod_->order().taken()) {
    if (!connection_.awaitEvents(std::min(quiet, last))) return;
    if (inputMethod_->order().reports() != reports) {
      reports = inputMethod_->order().reports();
      quiet = std::chrono::steady_clock::now() + kQuietTakeWait;
    }
  }
}

void WaylandKeyboard::release() {
  if (keyboard_ == nullptr) return;
  holdModifiers(0);
  while (!held_.empty()) send(held_.back(), KeyDirection::kUp);
  if (!bound_.empty()) {
    settle();
    upload({});
  }
  connection_.flush();
}

}  // namespace inputagent
