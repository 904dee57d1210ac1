#include "platform/x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/pause.h"

namespace inputagent {

namespace {

// How long the receiving client may take to read the keystrokes made with a
// bound key before that key changes meaning anyway, and how long clients
// that keep a copy of the map may take to fetch a changed one.  Xlib
// fetches the map when it decodes a key that follows a notice of change,
// and fetches the map as the server has it then: a key rebound before a
// busy client got there types the wrong character, or none.
constexpr std::chrono::milliseconds kReadBound(5000);

// How long clients that give no sign of reading get before a bound key
// changes meaning.
constexpr std::chrono::microseconds kRebindSettle(100000);

bool contains(std::span<const unsigned long> keysyms, unsigned long keysym) {
  return std::find(keysyms.begin(), keysyms.end(), keysym) != keysyms.end();
}

}  // namespace

X11Keyboard::~X11Keyboard() = default;

Bool X11Keyboard::isMapNotice(Display*, XEvent* event, XPointer xkbEvents) {
  const int base = *reinterpret_cast<int*>(xkbEvents);
  return event->type == MappingNotify ||
         (base != 0 && event->type == base &&
          reinterpret_cast<XkbAnyEvent*>(event)->xkb_type == XkbMapNotify);
}

bool X11Keyboard::load() {
  if (!watching_) {
    // Xlib asks for XKB's notices only once it decodes a key itself, and the
    // server then sends a client of XKB no core notices: the agent asks for
    // the notices of changed symbols.
    watching_ = true;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkbEvents_, &error, &major,
                          &minor)) {
      XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbMapNotify,
                            XkbKeySymsMask, XkbKeySymsMask);
    } else {
      xkbEvents_ = 0;
    }
  }
  noteMapChanges(QueuedAlready);
  if (loaded_) return true;
  XDisplayKeycodes(display_, &minCode_, &maxCode_);
  int count = maxCode_ - minCode_ + 1;
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_),
                                    count, &perCode);
  if (map == nullptr || perCode <= 0) return false;
  std::vector<KeySym> found(map, map + count * perCode);
  XFree(map);

  // A spare key keeps its bindings when the server's map still gives them
  // (the map was read again after another client changed other keys); a
  // key that someone else bound meanwhile is no spare key any more, and a
  // bound key that someone else cleared is a spare key again, unbound.  A
  // level keeps its last keystroke either way: it may still be unread.
  std::vector<Spare> spares;
  for (int code = minCode_; code <= maxCode_; ++code) {
    auto keyCode = static_cast<KeyCode>(code);
    auto at = [&](int index) {
      return found[static_cast<size_t>((code - minCode_) * perCode + index)];
    };
    std::vector<Spare> old;
    for (const Spare& spare : spares_) {
      if (spare.code == keyCode) old.push_back(spare);
    }
    KeySym levels[2] = {NoSymbol, NoSymbol};
    if (!old.empty()) bindings(keyCode, levels);
    const bool ours = levels[0] != NoSymbol && perCode >= 2 &&
                      at(0) == levels[0] && at(1) == levels[1];
    bool empty = true;
    for (int i = 0; i < perCode; ++i) empty &= at(i) == NoSymbol;
    if (ours) {
      spares.insert(spares.end(), old.begin(), old.end());
      continue;
    }
    if (!empty || perCode < 2) continue;
    for (Level level : {Level::kFirst, Level::kShifted}) {
      Spare spare{keyCode, level, 0, {}, 0};
      for (const Spare& before : old) {
        if (before.level == level) {
          spare.lastUsed = before.lastUsed;
          spare.lastStroke = before.lastStroke;
        }
      }
      spares.push_back(spare);
    }
  }
  perCode_ = perCode;
  syms_ = std::move(found);
  spares_ = std::move(spares);
  shift_ = 0;
  loaded_ = true;
  return true;
}

void X11Keyboard::noteMapChanges(int mode) {
  // Every client gets notices of each change of the map, the agent too
  // (XKB sends one for each keyboard device); a notice that the agent's own
  // change did not cause means that the bindings it remembers may be stale.
  // The server stamps an event with the number of the request of ours it
  // handled last: the notices of our change carry that change's.
  auto drain = [&] {
    XEvent event;
    while (XCheckIfEvent(display_, &event, isMapNotice,
                         reinterpret_cast<XPointer>(&xkbEvents_))) {
      if (event.type == MappingNotify &&
          event.xmapping.request == MappingModifier) {
        continue;
      }
      if (std::find(ownChanges_.begin(), ownChanges_.end(),
                    event.xany.serial) == ownChanges_.end()) {
        loaded_ = false;
      }
    }
  };
  drain();
  // Only an empty queue makes Xlib read what the server has sent.
  if (mode != QueuedAlready && XEventsQueued(display_, mode) > 0) drain();
}

std::optional<X11Keyboard::Key> X11Keyboard::mapKey(unsigned long keysym,
                                                    Levels levels) {
  // The first group's first two levels: the plain and the shifted symbol.
  // Other levels and groups need modifier states that the agent does not
  // set up; a spare key gives those characters exactly instead.
  for (int index : {0, 1}) {
    if (index >= perCode_ ||
        (index == 1 && levels != Levels::kFirstOrShifted)) {
      break;
    }
    for (int code = minCode_; code <= maxCode_; ++code) {
      const auto keyCode = static_cast<KeyCode>(code);
      if (sym(keyCode, index) != keysym) continue;
      const bool spare =
          std::any_of(spares_.begin(), spares_.end(),
                      [&](const Spare& s) { return s.code == keyCode; });
      if (!spare) {
        return Key{keyCode, index == 0 ? Level::kFirst : Level::kShifted};
      }
    }
  }
  return std::nullopt;
}

void X11Keyboard::prepare(std::span<const unsigned long> keysyms) {
  noteMapChanges(QueuedAfterReading);
  if (!load()) return;
  std::vector<unsigned long> missing;
  for (unsigned long keysym : keysyms) {
    if (contains(missing, keysym)) continue;
    const bool bound =
        std::any_of(spares_.begin(), spares_.end(),
                    [&](const Spare& s) { return s.keysym == keysym; });
    if (bound || mapKey(keysym, Levels::kFirstOrShifted)) continue;
    missing.push_back(keysym);
  }
  if (!missing.empty()) bind(missing, Levels::kFirstOrShifted, keysyms);
}

std::optional<X11Keyboard::Key> X11Keyboard::keyFor(unsigned long keysym,
                                                    Levels levels) {
  if (!load()) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (Spare& spare : spares_) {
      if (spare.keysym == keysym &&
          (levels == Levels::kFirstOrShifted || spare.level == Level::kFirst)) {
        spare.lastUsed = std::chrono::steady_clock::now();
        spare.lastStroke = ++strokes_;
        return Key{spare.code, spare.level};
      }
    }
    if (std::optional<Key> key = mapKey(keysym, levels)) return key;
    if (attempt == 0) {
      const unsigned long one[1] = {keysym};
      bind(one, levels, one);
    }
  }
  return std::nullopt;
}

void X11Keyboard::bind(std::span<const unsigned long> keysyms, Levels levels,
                       std::span<const unsigned long> keep) {
  // The levels least recently pressed, unbound ones first.  Each level of a
  // key carries its own character, so rebinding one leaves what the other
  // means untouched.
  std::vector<Spare*> free;
  for (Spare& spare : spares_) {
    if (levels == Levels::kFirstOnly && spare.level != Level::kFirst) continue;
    if (spare.keysym != 0 && contains(keep, spare.keysym)) continue;
    free.push_back(&spare);
  }
  std::stable_sort(free.begin(), free.end(), [](Spare* a, Spare* b) {
    if ((a->keysym == 0) != (b->keysym == 0)) return a->keysym == 0;
    return a->lastUsed < b->lastUsed;
  });
  free.resize(std::min(free.size(), keysyms.size()));
  if (free.empty()) return;
  fence_.start();
  settle(free);
  if (pressed_ > pressedRead_ && !fence_.knows()) {
    const uint64_t pressed = pressed_;
    if (fence_.wait(kReadBound) == X11ReadFence::Outcome::kRead) {
      pressedRead_ = pressed;
    }
  }
  int first = maxCode_, last = minCode_;
  for (size_t i = 0; i < free.size(); ++i) {
    free[i]->keysym = keysyms[i];
    free[i]->lastUsed = std::chrono::steady_clock::now();
    first = std::min<int>(first, free[i]->code);
    last = std::max<int>(last, free[i]->code);
  }
  write(static_cast<KeyCode>(first), static_cast<KeyCode>(last));
  // Clients that keep a copy of the map (xkbcommon's, as browsers and newer
  // toolkits use) fetch it when they get the notice, not when they decode
  // the next key; their keys wait until they have it.
  fence_.awaitRefresh(kReadBound);
}

void X11Keyboard::bindings(KeyCode code, KeySym levels[2]) const {
  levels[0] = levels[1] = NoSymbol;
  for (const Spare& spare : spares_) {
    if (spare.code == code) {
      levels[spare.level == Level::kFirst ? 0 : 1] = spare.keysym;
    }
  }
  // A lone binding goes on both levels, so that a held Shift cannot
  // change it.
  if (levels[0] == NoSymbol) levels[0] = levels[1];
  if (levels[1] == NoSymbol) levels[1] = levels[0];
}

void X11Keyboard::write(KeyCode first, KeyCode last) {
  for (const Spare& spare : spares_) {
    if (spare.code < first || spare.code > last) continue;
    KeySym levels[2];
    bindings(spare.code, levels);
    for (int i = 0; i < perCode_; ++i)
      sym(spare.code, i) = i < 2 ? levels[i] : NoSymbol;
  }
  // One request for the whole range, the keys between the spare ones as
  // they are: every client gets one notice for it, and a window manager
  // grabs its keys again once, not once per key.  Through XKB, which takes
  // each key with its groups and types: the core request would make the
  // keys between over from their core symbols, and the server reads the
  // core list of a key as up to three groups, so a key written back that
  // way gains groups it never had.
  XkbDescPtr xkb =
      XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr || xkb->map == nullptr) {
    // A server without XKB takes the core map as it is: each spare key in a
    // request of its own.
    if (xkb != nullptr) XkbFreeKeyboard(xkb, 0, True);
    for (const Spare& spare : spares_) {
      if (spare.code < first || spare.code > last ||
          spare.level != Level::kFirst) {
        continue;
      }
      noteOwnChange();
      XChangeKeyboardMapping(display_, spare.code, perCode_,
                             &sym(spare.code, 0), 1);
    }
    XFlush(display_);
    return;
  }
  for (const Spare& spare : spares_) {
    if (spare.code < first || spare.code > last ||
        spare.level != Level::kFirst) {
      continue;
    }
    KeySym levels[2];
    bindings(spare.code, levels);
    if (levels[0] == NoSymbol) {
      XkbChangeTypesOfKey(xkb, spare.code, 0, XkbGroup1Mask, nullptr, nullptr);
      continue;
    }
    int types[XkbNumKbdGroups] = {XkbTwoLevelIndex};
    if (XkbChangeTypesOfKey(xkb, spare.code, 1, XkbGroup1Mask, types,
                            nullptr) != Success) {
      continue;
    }
    KeySym* syms = XkbKeySymsPtr(xkb, spare.code);
    syms[0] = levels[0];
    syms[1] = levels[1];
  }
  const int count = last - first + 1;
  XkbMapChangesRec changes{};
  changes.changed = XkbKeySymsMask;
  changes.first_key_sym = first;
  changes.num_key_syms = static_cast<unsigned char>(count);
  noteOwnChange();
  XkbChangeMap(display_, xkb, &changes);
  XkbFreeKeyboard(xkb, 0, True);
  fence_.changed(first, count);
  XFlush(display_);
}

void X11Keyboard::noteOwnChange() {
  ownChanges_.push_back(NextRequest(display_));
  if (ownChanges_.size() > 64) ownChanges_.pop_front();
}

void X11Keyboard::press(KeyCode code, bool down) {
  ++pressed_;
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
}

bool X11Keyboard::type(unsigned long keysym) {
  std::optional<Key> key = keyFor(keysym, Levels::kFirstOrShifted);
  if (!key) return false;
  if (key->level == Level::kShifted) {
    if (shift_ == 0) {
      std::optional<Key> shift = keyFor(XK_Shift_L, Levels::kFirstOnly);
      if (!shift) return false;
      shift_ = shift->code;
    }
    press(shift_, true);
  }
  press(key->code, true);
  press(key->code, false);
  if (key->level == Level::kShifted) press(shift_, false);
  return true;
}

void X11Keyboard::settle(std::span<Spare* const> spares) {
  const Spare* latest = nullptr;
  for (const Spare* spare : spares) {
    if (spare->lastStroke > read_ &&
        (latest == nullptr || spare->lastUsed > latest->lastUsed)) {
      latest = spare;
    }
  }
  if (latest == nullptr) return;
  // The keystrokes so far all reach the client before the fence's event.
  const uint64_t strokes = strokes_;
  const uint64_t pressed = pressed_;
  if (fence_.wait(kReadBound) == X11ReadFence::Outcome::kRead) {
    read_ = strokes;
    pressedRead_ = pressed;
    return;
  }
  XSync(display_, False);
  const auto wait =
      latest->lastUsed + kRebindSettle - std::chrono::steady_clock::now();
  if (wait.count() > 0) {
    pauseFor(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
  }
}

void X11Keyboard::giveBack() {
  const bool bound = std::any_of(spares_.begin(), spares_.end(),
                                 [](const Spare& s) { return s.keysym != 0; });
  if (!bound) return;
  noteMapChanges(QueuedAfterReading);
  if (!load()) return;
  std::vector<Spare*> ours;
  int first = maxCode_, last = minCode_;
  for (Spare& spare : spares_) {
    if (spare.keysym == 0) continue;
    ours.push_back(&spare);
    first = std::min<int>(first, spare.code);
    last = std::max<int>(last, spare.code);
  }
  if (ours.empty()) return;
  settle(ours);
  for (Spare* spare : ours) spare->keysym = 0;
  write(static_cast<KeyCode>(first), static_cast<KeyCode>(last));
  XSync(display_, False);
}

}  // namespace inputagent
