// The keyboard of an X display as the agent drives it through XTest.

#pragma once

#include <X11/Xlib.h>

#include <map>
#include <optional>
#include <vector>

namespace inputagent {

/// Finds the key that gives a keysym, binds spare keys to keysyms that the
/// keyboard map lacks, and gives the map back as it found it.
class X11Keyboard {
 public:
  explicit X11Keyboard(Display* display) : display_(display) {}
  ~X11Keyboard();

  /// Whether the key is pressed with Shift to give its keysym.
  enum class Level { kFirst, kShifted };
  struct Key {
    KeyCode code;
    Level level;
  };

  /// The key that gives `keysym`: one of the map at its first level, else at
  /// its shifted level, else a spare key bound to it.  Nothing when the map
  /// has no key for it and no spare key is left.
  std::optional<Key> keyFor(unsigned long keysym);

  /// Presses or releases `code`.
  void press(KeyCode code, bool down);

  /// Presses and releases the key for `keysym` at its level, with Shift
  /// around it when needed; false when no key gives it.
  bool type(unsigned long keysym);

  /// Called after every pause: a client has had the time to read what the
  /// keys bound before it meant, so they may now be bound anew.
  void pausePassed() { ++epoch_; }

  /// Unbinds every spare key bound since the last call, after giving the
  /// clients the time to read the keystrokes made with them.
  void restore();

  /// Forgets the map read from the server; the next look-up reads it again.
  void forgetMap() { loaded_ = false; }

 private:
  bool load();
  std::optional<KeyCode> bindSpare(unsigned long keysym);
  KeySym& sym(KeyCode code, int index) {
    return syms_[static_cast<size_t>((code - minCode_) * perCode_ + index)];
  }

  Display* display_;
  bool loaded_ = false;
  int minCode_ = 0;
  int maxCode_ = 0;
  int perCode_ = 0;
  std::vector<KeySym> syms_;

  // Spare keys (no keysym at all in the map as found) and the pause count
  // at which each was last pressed; a key is bound anew only after a pause.
  struct Spare {
    KeyCode code;
    unsigned long keysym = 0;  // 0: unbound.
    unsigned long lastUsed = 0;
  };
  std::vector<Spare> spares_;
  unsigned long epoch_ = 1;
  bool bound_ = false;
  KeyCode shift_ = 0;
};

}  // namespace inputagent
