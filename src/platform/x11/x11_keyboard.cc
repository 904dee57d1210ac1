#include "platform/x11/x11_keyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/pause.h"

namespace inputagent {

namespace {

// How long the receiving client may take to read the keystrokes made with a
// bound key before that key changes meaning anyway.  Xlib fetches the map
// when it decodes a key that follows a notice of change, and fetches the map
// as the server has it then: a key rebound before a busy client got there
// types the wrong character, or none.
constexpr std::chrono::milliseconds kReadBound(5000);

// How long clients that give no sign of reading get before a bound key
// changes meaning.
constexpr std::chrono::microseconds kRebindSettle(100000);

}  // namespace

X11Keyboard::~X11Keyboard() = default;

bool X11Keyboard::load() {
  if (loaded_) return true;
  XDisplayKeycodes(display_, &minCode_, &maxCode_);
  int count = maxCode_ - minCode_ + 1;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_),
                                    count, &perCode_);
  if (map == nullptr || perCode_ <= 0) return false;
  syms_.assign(map, map + count * perCode_);
  XFree(map);

  // Keys that are bound now keep their bindings across map reloads.
  std::vector<Spare> spares;
  for (int code = minCode_; code <= maxCode_; ++code) {
    auto keyCode = static_cast<KeyCode>(code);
    const size_t before = spares.size();
    for (const Spare& spare : spares_) {
      if (spare.code == keyCode && spare.keysym != 0) {
        for (const Spare& level : spares_) {
          if (level.code == keyCode) spares.push_back(level);
        }
        break;
      }
    }
    if (spares.size() != before) continue;
    bool empty = true;
    for (int i = 0; i < perCode_; ++i) empty &= sym(keyCode, i) == NoSymbol;
    if (empty && perCode_ >= 2) {
      spares.push_back({keyCode, Level::kFirst, 0, {}});
      spares.push_back({keyCode, Level::kShifted, 0, {}});
    }
  }
  spares_ = std::move(spares);
  shift_ = 0;
  loaded_ = true;
  return true;
}

std::optional<X11Keyboard::Key> X11Keyboard::keyFor(unsigned long keysym,
                                                    Levels levels) {
  if (!load()) return std::nullopt;
  const bool shiftedToo = levels == Levels::kFirstOrShifted;
  for (Spare& spare : spares_) {
    if (spare.keysym == keysym &&
        (shiftedToo || spare.level == Level::kFirst)) {
      spare.lastUsed = std::chrono::steady_clock::now();
      spare.lastStroke = ++strokes_;
      return Key{spare.code, spare.level};
    }
  }
  // The first group's first two levels: the plain and the shifted symbol.
  // Other levels and groups need modifier states that the agent does not
  // set up; a spare key gives those characters exactly instead.
  for (int index : {0, 1}) {
    if (index >= perCode_ || (index == 1 && !shiftedToo)) break;
    for (int code = minCode_; code <= maxCode_; ++code) {
      if (sym(static_cast<KeyCode>(code), index) == keysym) {
        return Key{static_cast<KeyCode>(code),
                   index == 0 ? Level::kFirst : Level::kShifted};
      }
    }
  }
  return bindSpare(keysym, levels);
}

std::optional<X11Keyboard::Key> X11Keyboard::bindSpare(unsigned long keysym,
                                                       Levels levels) {
  // The level least recently pressed.  Each level of a key carries its own
  // character, so rebinding one leaves what the other means untouched.
  auto oldest = spares_.end();
  for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
    if (levels == Levels::kFirstOnly && spare->level != Level::kFirst) {
      continue;
    }
    if (oldest == spares_.end() || spare->lastUsed < oldest->lastUsed) {
      oldest = spare;
    }
  }
  if (oldest == spares_.end()) return std::nullopt;
  if (oldest->keysym != 0) settle(*oldest);
  oldest->keysym = keysym;
  oldest->lastUsed = std::chrono::steady_clock::now();
  oldest->lastStroke = ++strokes_;
  writeBindings(oldest->code);
  bound_ = true;
  return Key{oldest->code, oldest->level};
}

void X11Keyboard::writeBindings(KeyCode code) {
  KeySym levels[2] = {NoSymbol, NoSymbol};
  for (const Spare& spare : spares_) {
    if (spare.code == code) {
      levels[spare.level == Level::kFirst ? 0 : 1] = spare.keysym;
    }
  }
  // A lone binding goes on both levels, so that a held Shift cannot
  // change it.
  if (levels[0] == NoSymbol) levels[0] = levels[1];
  if (levels[1] == NoSymbol) levels[1] = levels[0];
  XChangeKeyboardMapping(display_, code, 2, levels, 1);
  for (int i = 0; i < perCode_; ++i)
    sym(code, i) = i < 2 ? levels[i] : NoSymbol;
}

void X11Keyboard::press(KeyCode code, bool down) {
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

void X11Keyboard::settle(const Spare& spare) {
  if (spare.lastStroke <= read_) return;
  // The keystrokes so far all reach the client before the fence's event.
  const uint64_t strokes = strokes_;
  if (fence_.wait(kReadBound) == X11ReadFence::Outcome::kRead) {
    read_ = strokes;
    return;
  }
  XSync(display_, False);
  const auto wait =
      spare.lastUsed + kRebindSettle - std::chrono::steady_clock::now();
  if (wait.count() > 0) {
    pauseFor(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
  }
}

void X11Keyboard::restore() {
  if (!bound_) return;
  auto latest = std::max_element(
      spares_.begin(), spares_.end(),
      [](const Spare& a, const Spare& b) { return a.lastUsed < b.lastUsed; });
  settle(*latest);
  std::vector<KeySym> none(static_cast<size_t>(perCode_), NoSymbol);
  for (Spare& spare : spares_) {
    if (spare.keysym == 0) continue;
    spare.keysym = 0;
    if (sym(spare.code, 0) == NoSymbol) continue;  // Its other level did it.
    XChangeKeyboardMapping(display_, spare.code, perCode_, none.data(), 1);
    for (int i = 0; i < perCode_; ++i) sym(spare.code, i) = NoSymbol;
  }
  bound_ = false;
}

}  // namespace inputagent
