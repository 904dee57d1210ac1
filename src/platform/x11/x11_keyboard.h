// The keyboard of an X display as the agent drives it through XTest.

#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/x11_read_fence.h"

namespace inputagent {

/// Finds the key that gives a keysym, binds spare keys to keysyms that the
/// keyboard map lacks, a batch of them in one change of the map, keeps them
/// bound across commands, and gives the map back as it found it.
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

  /// Binds every keysym of `keysyms` that neither the map nor a spare level
  /// gives yet, in one change of the map, and waits until the clients that
  /// keep a copy of the map have fetched the new one; afterwards `type`
  /// finds each of them without a change of its own.  More keysyms than
  /// spare levels: the first of them are bound.
  void prepare(std::span<const unsigned long> keysyms);

  /// The key that gives `keysym`: one of the map at its first level, else
  /// (when allowed) at its shifted level, else a level of a spare key bound
  /// to it.  Nothing when the map has no key for it and it has no spare key.
  std::optional<Key> keyFor(unsigned long keysym, Levels levels);

  /// Presses or releases `code`.
  void press(KeyCode code, bool down);

  /// Presses and releases the key for `keysym` at its level, with Shift
  /// around it when needed; false when no key gives it.
  bool type(unsigned long keysym);

  /// Unbinds every spare key, in one change of the map, once the client that
  /// receives the keys has read the keystrokes made with them.
  void giveBack();

  /// Tells that the display's connection is gone: nothing touches it again.
  void abandon() { fence_.abandon(); }

  /// The socket of the fence's recording, to read between commands; -1
  /// when nothing is recorded.
  int recordingDescriptor() const { return fence_.descriptor(); }
  /// Reads what the recording has brought, without waiting.
  void readRecorded() { fence_.readRecorded(); }

 private:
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

  bool load();
  /// Reads the notices of map changes that have come in (`mode` of
  /// XEventsQueued: QueuedAlready, or QueuedAfterReading to read the
  /// connection first): a change that is not the agent's own makes it read
  /// the map again before the next key.
  void noteMapChanges(int mode);
  /// Whether `event` is a notice of a change of the keyboard map, core or
  /// XKB's (`xkbEvents` points to XKB's first event number, 0 without it).
  static Bool isMapNotice(Display* display, XEvent* event, XPointer xkbEvents);
  /// The key of the map (not a spare one) that gives `keysym`.
  std::optional<Key> mapKey(unsigned long keysym, Levels levels);
  /// Binds `keysyms` (none of them bound yet) to the spare levels least
  /// recently used, leaving alone the levels that carry a keysym of `keep`,
  /// in one change of the map.
  void bind(std::span<const unsigned long> keysyms, Levels levels,
            std::span<const unsigned long> keep);
  /// Waits until the receiving client has read the keystrokes made with
  /// `spares` before they change meaning.
  void settle(std::span<Spare* const> spares);
  /// Writes the map's keys from `first` to `last` to the server in one
  /// request, after setting the spare keys' symbols from their bindings.
  void write(KeyCode first, KeyCode last);
  /// Notes that the next request is a change of the map of the agent's own.
  void noteOwnChange();
  /// The symbols that `code`'s bindings give its two levels.
  void bindings(KeyCode code, KeySym levels[2]) const;
  KeySym& sym(KeyCode code, int index) {
    return syms_[static_cast<size_t>((code - minCode_) * perCode_ + index)];
  }

  Display* display_;
  bool loaded_ = false;
  int minCode_ = 0;
  int maxCode_ = 0;
  int perCode_ = 0;
  std::vector<KeySym> syms_;

  std::vector<Spare> spares_;
  X11ReadFence fence_;
  // Keystrokes made with spare keys so far, and how many of them the
  // receiving client is known to have read.
  uint64_t strokes_ = 0;
  uint64_t read_ = 0;
  // Key events of every kind so far, and how many of them the receiving
  // client is known to have read.
  uint64_t pressed_ = 0;
  uint64_t pressedRead_ = 0;
  KeyCode shift_ = 0;
  bool watching_ = false;
  int xkbEvents_ = 0;
  // The request numbers of the agent's latest own changes of the map.
  std::deque<unsigned long> ownChanges_;
};

}  // namespace inputagent
