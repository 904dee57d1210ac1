// The keyboard of an X display as the agent drives it through XTest.

#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x11_read_fence.h"

namespace inputagent {

/// Finds the key that gives a keysym, binds spare keys to keysyms that the
/// keyboard map lacks, and gives the map back as it found it.
class X11Keyboard {
 public:
  explicit X11Keyboard(Display* display) : display_(display), fence_(display) {}
  ~X11Keyboard();

  /// Whether the key is pressed with Shift to give its keysym.
  enum class Level { kFirst, kShifted };
  struct Key {
    KeyCode code;
    Level level;
  };

  /// Whether a key found may need Shift to give its keysym.
  enum class Levels { kFirstOrShifted, kFirstOnly };

  /// The key that gives `keysym`: one of the map at its first level, else
  /// (when allowed) at its shifted level, else a level of a spare key bound
  /// to it.  Nothing when the map has no key for it and it has no spare key.
  std::optional<Key> keyFor(unsigned long keysym, Levels levels);

  /// Presses or releases `code`.
  void press(KeyCode code, bool down);

  /// Presses and releases the key for `keysym` at its level, with Shift
  /// around it when needed; false when no key gives it.
  bool type(unsigned long keysym);

  /// Unbinds every spare key bound since the last call, once the client that
  /// receives the keys has read the keystrokes made with them.
  void restore();

  /// Tells that the display's connection is gone: nothing touches it again.
  void abandon() { fence_.abandon(); }

  /// Forgets the map read from the server; the next look-up reads it again.
  void forgetMap() { loaded_ = false; }

 private:
  bool load();
  std::optional<Key> bindSpare(unsigned long keysym, Levels levels);
  KeySym& sym(KeyCode code, int index) {
    return syms_[static_cast<size_t>((code - minCode_) * perCode_ + index)];
  }

  Display* display_;
  bool loaded_ = false;
  int minCode_ = 0;
  int maxCode_ = 0;
  int perCode_ = 0;
  std::vector<KeySym> syms_;

  // The two levels of every spare key (one with no keysym at all in the map
  // as found), each bound to a keysym or not, and when each was last
  // pressed: a level changes meaning only once the receiving client has read
  // what it meant.
  struct Spare {
    KeyCode code;
    Level level;
    unsigned long keysym = 0;  // 0: unbound.
    std::chrono::steady_clock::time_point lastUsed;
    uint64_t lastStroke = 0;  // The number of its last keystroke; 0: none.
  };
  /// Waits until the receiving client has read the keystrokes made with
  /// `spare` before it changes meaning.
  void settle(const Spare& spare);
  /// Writes the bindings of `code`'s two levels to the server's map.
  void writeBindings(KeyCode code);

  std::vector<Spare> spares_;
  X11ReadFence fence_;
  // Keystrokes made with spare keys so far, and how many of them the
  // receiving client is known to have read.
  uint64_t strokes_ = 0;
  uint64_t read_ = 0;
  bool bound_ = false;
  KeyCode shift_ = 0;
};

}  // namespace inputagent
