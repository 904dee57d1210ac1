#include "platform/gnome/gnome_platform.h"

#include <linux/input-event-codes.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "channel/utf8.h"
#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/pause.h"
#include "platform/pixels.h"
#include "platform/wayland/desktop_entry.h"
#include "platform/wayland/terminal_names.h"
#include "platform/wayland/wayland_keymap.h"
#include "platform/wayland/wayland_pointer.h"

namespace inputagent {

namespace {

// How long a paste waits for mutter's clipboard manager to read the text
// before it sends its keys.
constexpr std::chrono::milliseconds kManagerReadTime(1000);

// How long a paste waits for a further request after the last one: of the
// same paste, or the paste's own after an early read.
constexpr std::chrono::milliseconds kLateRequestTime(150);

// How long the application that pasted has to read the text before the
// clipboard is offered anew.
constexpr std::chrono::milliseconds kRestoreTime(100);

// The one type of a clipboard that the agent empties again.
constexpr const char* kEmptyType = "application/x-inputagent-empty";

// How long the seat may take to gain the session's keyboard.
constexpr std::chrono::milliseconds kKeyboardTime(5000);

// How long a paste may spend asking the accessibility bus what has the
// focus: a walk through a terminal window's objects takes some 30 ms here.
constexpr std::chrono::milliseconds kFocusTime(500);

// The key that holds each modifier flag.
struct FlagKey {
  CGEventFlags flag;
  uint32_t code;
};
constexpr FlagKey kFlagKeys[] = {
    {kCGEventFlagMaskShift, kEvdevLeftShift},
    {kCGEventFlagMaskControl, kEvdevLeftControl},
    {kCGEventFlagMaskAlternate, kEvdevLeftAlt},
    {kCGEventFlagMaskCommand, kEvdevLeftMeta},
};

constexpr CGEventFlags kAllModifiers =
    kCGEventFlagMaskShift | kCGEventFlagMaskControl |
    kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;

// Keys that type control characters, by their evdev codes.
std::optional<uint32_t> controlKey(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r':
      return KEY_ENTER;
    case U'\t':
      return KEY_TAB;
    case U'\b':
      return KEY_BACKSPACE;
    case 0x1B:
      return KEY_ESC;
    case 0x7F:
      return KEY_DELETE;
    default:
      return std::nullopt;
  }
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Terminals paste with Control+Shift+V: Control+V there is a control
// character for the program inside (a literal ^V).  The agent knows a
// terminal by the role of the object that has the keyboard focus, as the
// accessibility bus tells it: VTE's text grid says "terminal" in every GTK 3
// terminal built on it, whatever the application's name (GNOME Terminal,
// Tilix, Terminator, an editor's terminal pane), and a terminal's own
// dialogs and entries, which paste with Control+V, say otherwise.  Where no
// focused object tells its role (GTK 4 before 4.14 gives VTE none and marks
// no widget inside a window as showing, as in GNOME Console 43), the
// application's name decides.  Without an answer in time (no accessibility
// bus, an application that does not register there, a bus that stalls) the
// paste is Control+V.
bool focusIsTerminal(const std::optional<AccessibleFocus>& focus) {
  if (!focus) return false;
  if (focus->role) return *focus->role == kTerminalRole;
  return isTerminalName(focus->application);
}

// The distance from `value` to the range [low, high).
int64_t outside(int64_t value, int64_t low, int64_t high) {
  if (value < low) return low - value;
  if (value >= high) return value - high + 1;
  return 0;
}

}  // namespace

class GnomePlatform::GnomeSource : public EventSource {};

std::unique_ptr<GnomePlatform> GnomePlatform::connect() {
  std::unique_ptr<WaylandConnection> wayland = WaylandConnection::open();
  if (!wayland) return nullptr;
  std::unique_ptr<MutterRemoteDesktop> desktop = MutterRemoteDesktop::start();
  if (!desktop) return nullptr;
  // The keymap route is chosen: it is not yet proven on a mutter that takes
  // keymaps.
  const char* keymap = std::getenv("INPUTAGENT_GNOME_KEYMAP");
  const OffLayoutText offLayout =
      keymap != nullptr && std::string_view(keymap) == "1"
          ? OffLayoutText::kOwnKeymap
          : OffLayoutText::kPaste;
  return std::make_unique<GnomePlatform>(std::move(desktop), std::move(wayland),
                                         offLayout);
}

GnomePlatform::GnomePlatform(std::unique_ptr<RemoteDesktop> desktop,
                             std::unique_ptr<WaylandConnection> wayland,
                             OffLayoutText offLayout)
    : desktop_(std::move(desktop)),
      wayland_(std::move(wayland)),
      offLayout_(offLayout) {
  makeDevices();
  if (!wayland_) return;
  // The compositor hands its keymap to each keyboard object, once the seat
  // has a keyboard: the session's, which the seat gains shortly after the
  // session starts.  (Mutter 43 crashes when a keyboard object is asked for
  // before the seat has one.)
  const auto deadline = std::chrono::steady_clock::now() + kKeyboardTime;
  while (wayland_->roundtrip() &&
         (wayland_->seatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    pauseFor(10000);
  }
  if ((wayland_->seatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD) == 0) {
    return;
  }
  layout_ = std::make_unique<WaylandLayout>(*wayland_);
  wayland_->roundtrip();
}

GnomePlatform::GnomePlatform(std::unique_ptr<RemoteDesktop> desktop,
                             std::unique_ptr<WaylandLayout> layout,
                             OffLayoutText offLayout)
    : desktop_(std::move(desktop)),
      layout_(std::move(layout)),
      offLayout_(offLayout) {
  makeDevices();
}

void GnomePlatform::makeDevices() {
  // A seat with no devices of its own gains a keyboard and a pointer with
  // the session.
  takeUp_.start(0);
  // Mutter makes the session's keyboard and pointer with their first
  // events (it refuses a release of a key that is not down): a tap of Shift
  // alone, which GNOME binds to nothing, and a motion of no distance.
  desktop_->keycode(kEvdevLeftShift, KeyDirection::kDown);
  desktop_->keycode(kEvdevLeftShift, KeyDirection::kUp);
  desktop_->nudge();
}

GnomePlatform::~GnomePlatform() {
  if (watched_ >= 0) close(watched_);
  layout_.reset();
  desktop_.reset();
}

bool GnomePlatform::usable() {
  if (wayland_ && !wayland_->usable()) return false;
  return desktop_->usable();
}

void GnomePlatform::settle() { takeUp_.settle(wayland_.get()); }

EventSource* GnomePlatform::createEventSource() {
  if (!usable()) return nullptr;
  source_ = std::make_unique<GnomeSource>();
  return source_.get();
}

bool GnomePlatform::accepts(DescribedEvent::Kind) { return usable(); }

void GnomePlatform::holdModifiers(CGEventFlags mask) {
  settle();
  // The agent's keymap, if in, stays for the rest of the text: it has the
  // modifiers on the keys of the user's.
  paste();
  mask &= kAllModifiers;
  if (mask == modifiers_) return;
  for (const FlagKey& key : kFlagKeys) {
    const bool want = (mask & key.flag) != 0;
    const bool have = (modifiers_ & key.flag) != 0;
    if (want == have) continue;
    desktop_->keycode(key.code, want ? KeyDirection::kDown : KeyDirection::kUp);
  }
  modifiers_ = static_cast<uint32_t>(mask);
}

void GnomePlatform::moveTo(CGPoint point) {
  const std::vector<ScreenStream>& streams = desktop_->streams();
  if (streams.empty()) return;
  const auto x =
      static_cast<int64_t>(std::clamp(nearestWhole(point.x), -1e15, 1e15));
  const auto y =
      static_cast<int64_t>(std::clamp(nearestWhole(point.y), -1e15, 1e15));
  // The monitor that holds the pixel, else the nearest one, where the pixel
  // is taken to its nearest edge.
  const ScreenStream* best = nullptr;
  int64_t bestDistance = 0;
  for (const ScreenStream& stream : streams) {
    const LayoutBox& box = stream.box;
    const int64_t distance = outside(x, box.x, int64_t{box.x} + box.width) +
                             outside(y, box.y, int64_t{box.y} + box.height);
    if (best == nullptr || distance < bestDistance) {
      best = &stream;
      bestDistance = distance;
    }
  }
  const LayoutBox& box = best->box;
  const int64_t onX =
      std::clamp<int64_t>(x, box.x, int64_t{box.x} + box.width - 1);
  const int64_t onY =
      std::clamp<int64_t>(y, box.y, int64_t{box.y} + box.height - 1);
  desktop_->moveTo(*best, static_cast<double>(onX - box.x),
                   static_cast<double>(onY - box.y));
  cursor_ = {static_cast<double>(onX), static_cast<double>(onY)};
}

void GnomePlatform::postMouse(const DescribedEvent& event) {
  settle();
  endText();
  const PointerAction action = pointerAction(event, cursor_);
  if (action.move) moveTo(event.location);
  if (action.button) {
    desktop_->button(buttonCode(event.button), *action.button);
  }
}

void GnomePlatform::postScroll(const DescribedEvent& event) {
  settle();
  endText();
  // One notch is three lines: the wheel values are whole steps of "amount"
  // times three.  Up and left are positive here, negative for mutter.
  auto notches = [](int32_t lines) {
    const int64_t steps = (std::abs(static_cast<int64_t>(lines)) + 1) / 3;
    const auto capped =
        static_cast<int32_t>(std::min<int64_t>(steps, kMaxWheelNotches));
    return lines > 0 ? -capped : capped;
  };
  if (const int32_t steps = notches(event.wheel1); steps != 0) {
    desktop_->scroll(RemoteDesktop::Axis::kVertical, steps);
  }
  if (const int32_t steps = notches(event.wheel2); steps != 0) {
    desktop_->scroll(RemoteDesktop::Axis::kHorizontal, steps);
  }
}

void GnomePlatform::postKey(const DescribedEvent& event) {
  std::optional<EvdevCode> code = evdevCodeForKeyCode(event.code);
  if (!code) return;
  settle();
  endText();
  desktop_->keycode(*code, event.direction);
  if (event.direction == KeyDirection::kDown) {
    held_.push_back(*code);
  } else {
    std::erase(held_, *code);
  }
}

void GnomePlatform::tap(uint32_t code) {
  desktop_->keycode(code, KeyDirection::kDown);
  desktop_->keycode(code, KeyDirection::kUp);
}

std::optional<uint32_t> GnomePlatform::keysymFor(char32_t c) {
  if (!layout_) return std::nullopt;
  return layout_->keysymFor(c);
}

void GnomePlatform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  settle();
  std::u32string text = joiner_.join(*event.text);
  // A lone surrogate is no character; nothing types it.
  std::erase_if(text, [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; });
  // The layout as it is now: the user may have switched it since.
  if (wayland_) wayland_->roundtrip();
  const bool onLayout = std::all_of(text.begin(), text.end(), [&](char32_t c) {
    return controlKey(c) || isControl(c) || keysymFor(c);
  });
  // Once the agent's keymap is in, the rest of the command goes on it: each
  // change of keymap reaches every application.
  if (toPaste_.empty() &&
      (ownKeymap_ || (!onLayout && offLayout_ == OffLayoutText::kOwnKeymap &&
                      desktop_->takesKeymaps()))) {
    const size_t typed = typeOnOwnKeymap(text);
    if (typed == text.size()) return;
    // A keymap refused: the rest is pasted.
    text.erase(0, typed);
    toPaste_ += text;
    return;
  }
  // Once a character goes through the clipboard, the rest of the command
  // goes with it: pasted text and keys are read from two streams, which an
  // application may take in either order.
  if (!onLayout || !toPaste_.empty()) {
    toPaste_ += text;
    return;
  }
  for (char32_t c : text) {
    if (std::optional<uint32_t> code = controlKey(c)) {
      tap(*code);
    } else if (std::optional<uint32_t> keysym = keysymFor(c)) {
      desktop_->keysym(*keysym, KeyDirection::kDown);
      desktop_->keysym(*keysym, KeyDirection::kUp);
    }
  }
}

size_t GnomePlatform::typeOnOwnKeymap(std::u32string_view text) {
  const auto keysymToBind = [](char32_t c) -> std::optional<uint32_t> {
    if (usKeyFor(c)) return std::nullopt;
    return characterKeysym(c);
  };
  size_t start = 0;
  while (start < text.size()) {
    KeymapRun run = nextKeymapRun(
        text, start, ownKeymap_.value_or(std::vector<Binding>{}), keysymToBind);
    // Mutter answers once the seat has the keymap: the keys that follow are
    // read with it.
    if (!ownKeymap_ || !sameBindings(run.bindings, *ownKeymap_)) {
      if (!desktop_->setKeymap(keymapText(run.bindings))) return start;
      ownKeymap_ = std::move(run.bindings);
    }
    for (size_t i = start; i < run.end; ++i) {
      if (std::optional<UsKey> key = usKeyFor(text[i])) {
        const bool shift = key->level == Level::kShifted &&
                           (modifiers_ & kCGEventFlagMaskShift) == 0;
        if (shift) desktop_->keycode(kEvdevLeftShift, KeyDirection::kDown);
        tap(key->code);
        if (shift) desktop_->keycode(kEvdevLeftShift, KeyDirection::kUp);
      } else if (std::optional<uint32_t> keysym = characterKeysym(text[i])) {
        if (std::optional<EvdevCode> code = boundCode(*ownKeymap_, *keysym)) {
          tap(*code);
        }
      }
    }
    start = run.end;
  }
  return start;
}

void GnomePlatform::restoreKeymap() {
  if (!ownKeymap_) return;
  ownKeymap_.reset();
  desktop_->resetKeymap();
}

void GnomePlatform::endText() {
  // Keys typed on the agent's keymap come before a paste that follows them.
  restoreKeymap();
  paste();
}

void GnomePlatform::paste() {
  if (toPaste_.empty()) return;
  std::u32string text;
  text.swap(toPaste_);
  std::erase_if(text, [](char32_t c) {
    return isControl(c) && c != U'\n' && c != U'\t';
  });
  std::string utf8;
  for (char32_t c : text) appendUtf8(utf8, c);
  if (utf8.empty() || !usable()) return;
  const bool terminal = focusIsTerminal(
      desktop_->focus(std::chrono::steady_clock::now() + kFocusTime));
  // The user's clipboard, kept to be given back.
  ClipboardContents saved = desktop_->clipboard();
  // The text under the text types only: an application takes the richest
  // type offered, and one of the user's (GTK's own buffer format, HTML)
  // would paste the user's contents instead of the text.
  ClipboardContents offer;
  for (const char* type : {"text/plain;charset=utf-8", "text/plain",
                           "UTF8_STRING", "STRING", "TEXT"}) {
    offer.emplace_back(type, utf8);
  }
  // Mutter's clipboard manager reads a new clipboard's text at once, to
  // keep it once its owner goes (a window without any clipboard code sees
  // that read too): that request is not the paste's, and the keys wait
  // for it.
  const uint64_t before = desktop_->clipboardTransfers();
  desktop_->ownClipboard(std::move(offer));
  desktop_->sync();
  const auto kept = std::chrono::steady_clock::now() + kManagerReadTime;
  while (usable() && desktop_->clipboardTransfers() == before &&
         std::chrono::steady_clock::now() < kept) {
    desktop_->waitUntil(kept);
  }
  const uint64_t offered = desktop_->clipboardTransfers();
  // Control+V alone (Control+Shift+V in a terminal), with V found on the
  // layout in use; the modifiers that the command holds are held again
  // after it.
  const CGEventFlags held = modifiers_;
  for (const FlagKey& key : kFlagKeys) {
    if ((held & key.flag) != 0) desktop_->keycode(key.code, KeyDirection::kUp);
  }
  desktop_->keycode(kEvdevLeftControl, KeyDirection::kDown);
  if (terminal) desktop_->keycode(kEvdevLeftShift, KeyDirection::kDown);
  if (std::optional<uint32_t> v = keysymFor(U'v')) {
    desktop_->keysym(*v, KeyDirection::kDown);
    desktop_->keysym(*v, KeyDirection::kUp);
  } else {
    tap(KEY_V);
  }
  if (terminal) desktop_->keycode(kEvdevLeftShift, KeyDirection::kUp);
  desktop_->keycode(kEvdevLeftControl, KeyDirection::kUp);
  for (const FlagKey& key : kFlagKeys) {
    if ((held & key.flag) != 0) {
      desktop_->keycode(key.code, KeyDirection::kDown);
    }
  }
  // The application asks for the text when it handles the keys; the
  // clipboard is given back only once it has been served.
  const auto deadline = std::chrono::steady_clock::now() + kPasteTime;
  while (usable() && desktop_->clipboardTransfers() == offered &&
         std::chrono::steady_clock::now() < deadline) {
    desktop_->waitUntil(deadline);
  }
  // The text is served until the requests stop: a paste may make several
  // (Chromium reads the text twice, a few milliseconds apart, and pastes
  // what the last read gave), and where no read came before the keys (a
  // mutter without the clipboard manager), the one served may be an early
  // read that came late, with the paste's own still to come.  They come
  // soon after, or never.
  auto quiet = std::chrono::steady_clock::now() + kLateRequestTime;
  while (usable() && std::chrono::steady_clock::now() < quiet) {
    const uint64_t served = desktop_->clipboardTransfers();
    desktop_->waitUntil(quiet);
    if (desktop_->clipboardTransfers() != served) {
      quiet = std::chrono::steady_clock::now() + kLateRequestTime;
    }
  }
  // Later requests get the user's contents at once, in the types the user's
  // clipboard has.  A new offer of all of them waits a little: GTK drops a
  // paste that it is still reading when the clipboard changes, and it keeps
  // what it read of an offer, so that without a new one its next paste
  // would be the agent's text again.
  desktop_->serveClipboard(saved);
  const auto settled = std::chrono::steady_clock::now() + kRestoreTime;
  while (usable() && std::chrono::steady_clock::now() < settled) {
    desktop_->waitUntil(settled);
  }
  // Mutter refuses an offer of no types, and a session that gives the
  // clipboard up (DisableClipboard) is told of no later owner, even once it
  // enables the clipboard again: an emptied clipboard is one type of no
  // text, which no application pastes.
  if (saved.empty()) saved.emplace_back(kEmptyType, "");
  desktop_->ownClipboard(std::move(saved));
}

std::optional<CGPoint> GnomePlatform::location() {
  if (!usable()) return std::nullopt;
  return cursor_;
}

void GnomePlatform::sleep(uint32_t microseconds) { pauseFor(microseconds); }

void GnomePlatform::finish() {
  if (!usable()) return;
  endText();
  joiner_.reset();
  for (uint32_t code : held_) desktop_->keycode(code, KeyDirection::kUp);
  held_.clear();
  holdModifiers(0);
  // Mutter handles the calls in order: once this one is answered, every
  // event of the command has gone to the applications.
  desktop_->sync();
  if (wayland_) wayland_->roundtrip();
}

bool GnomePlatform::isProcessTrusted() {
  if (!usable()) return false;
  desktop_->sync();
  return usable();
}

bool GnomePlatform::isSecureEventInputEnabled() {
  return usable() && desktop_->locked();
}

std::optional<FrontmostApplication> GnomePlatform::frontmostApplication() {
  if (!usable()) return std::nullopt;
  std::optional<std::string> name = desktop_->activeApplication();
  if (!name || name->empty()) return std::nullopt;
  FrontmostApplication application;
  application.bundle = *name;
  application.name = desktopEntryName(*name);
  if (!application.name) application.name = *name;
  return application;
}

int GnomePlatform::eventDescriptor() {
  const int bus = desktop_->eventDescriptor();
  if (!wayland_ || !wayland_->usable()) return bus;
  const int compositor = wayland_->descriptor();
  if (bus < 0) return compositor;
  // Both are read between commands: the compositor drops a client that
  // leaves its events unread (each change of keymap reaches the layout's
  // keyboard object), as mutter's bus piles up its signals.  One descriptor
  // watches both.
  if (watched_ < 0) {
    watched_ = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {bus, compositor}) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      if (watched_ >= 0 &&
          epoll_ctl(watched_, EPOLL_CTL_ADD, fd, &event) != 0) {
        close(watched_);
        watched_ = -1;
      }
    }
    if (watched_ < 0) return bus;
  }
  return watched_;
}

void GnomePlatform::handleEvents() {
  desktop_->handleEvents();
  if (wayland_ && wayland_->usable()) wayland_->readEvents();
}

}  // namespace inputagent
