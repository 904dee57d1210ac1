#include "platform/x11_keyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/pause.h"

namespace inputagent {

namespace {

// How long clients get to read the keystrokes made with a bound key before
// that key changes meaning.  A client decodes a key press with the map as it
// reads it when it handles the press, so a key rebound too early types the
// wrong character.
constexpr uint32_t kRebindSettle = 20000;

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

  // Keys that are bound now keep their binding across map reloads.
  std::vector<Spare> spares;
  for (int code = minCode_; code <= maxCode_; ++code) {
    auto keyCode = static_cast<KeyCode>(code);
    auto bound =
        std::find_if(spares_.begin(), spares_.end(),
                     [&](const Spare& s) { return s.code == keyCode; });
    if (bound != spares_.end() && bound->keysym != 0) {
      spares.push_back(*bound);
      continue;
    }
    bool empty = true;
    for (int i = 0; i < perCode_; ++i) empty &= sym(keyCode, i) == NoSymbol;
    if (empty) spares.push_back({keyCode});
  }
  spares_ = std::move(spares);
  shift_ = 0;
  loaded_ = true;
  return true;
}

std::optional<X11Keyboard::Key> X11Keyboard::keyFor(unsigned long keysym) {
  if (!load()) return std::nullopt;
  for (Spare& spare : spares_) {
    if (spare.keysym == keysym) {
      spare.lastUsed = epoch_;
      return Key{spare.code, Level::kFirst};
    }
  }
  // The first group's first two levels: the plain and the shifted symbol.
  // Other levels and groups need modifier states that the agent does not
  // set up; a spare key gives those characters exactly instead.
  for (int index : {0, 1}) {
    if (index >= perCode_) break;
    for (int code = minCode_; code <= maxCode_; ++code) {
      if (sym(static_cast<KeyCode>(code), index) == keysym) {
        return Key{static_cast<KeyCode>(code),
                   index == 0 ? Level::kFirst : Level::kShifted};
      }
    }
  }
  std::optional<KeyCode> spare = bindSpare(keysym);
  if (!spare) return std::nullopt;
  return Key{*spare, Level::kFirst};
}

std::optional<KeyCode> X11Keyboard::bindSpare(unsigned long keysym) {
  if (spares_.empty()) return std::nullopt;
  // The key least recently pressed; when every key was pressed since the
  // last pause, wait for the clients before one of them changes meaning.
  auto oldest = std::min_element(
      spares_.begin(), spares_.end(),
      [](const Spare& a, const Spare& b) { return a.lastUsed < b.lastUsed; });
  if (oldest->keysym != 0 && oldest->lastUsed >= epoch_) {
    XSync(display_, False);
    pauseFor(kRebindSettle);
    pausePassed();
  }
  // The same symbol at both levels, so that a held Shift cannot change it.
  KeySym both[2] = {keysym, keysym};
  XChangeKeyboardMapping(display_, oldest->code, 2, both, 1);
  for (int i = 0; i < perCode_; ++i) {
    sym(oldest->code, i) = i < 2 ? keysym : NoSymbol;
  }
  oldest->keysym = keysym;
  oldest->lastUsed = epoch_;
  bound_ = true;
  return oldest->code;
}

void X11Keyboard::press(KeyCode code, bool down) {
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
}

bool X11Keyboard::type(unsigned long keysym) {
  std::optional<Key> key = keyFor(keysym);
  if (!key) return false;
  if (key->level == Level::kShifted) {
    if (shift_ == 0) {
      std::optional<Key> shift = keyFor(XK_Shift_L);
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

void X11Keyboard::restore() {
  if (!bound_) return;
  XSync(display_, False);
  pauseFor(kRebindSettle);
  std::vector<KeySym> none(static_cast<size_t>(perCode_), NoSymbol);
  for (Spare& spare : spares_) {
    if (spare.keysym == 0) continue;
    XChangeKeyboardMapping(display_, spare.code, perCode_, none.data(), 1);
    for (int i = 0; i < perCode_; ++i) sym(spare.code, i) = NoSymbol;
    spare.keysym = 0;
  }
  bound_ = false;
}

}  // namespace inputagent
