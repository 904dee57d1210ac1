// What the GNOME platform asks of mutter's remote desktop: one session for
// the agent's life, its virtual keyboard and pointer, the screen streams that
// place absolute motion, and the session's clipboard.  An interface, so that
// the platform's choices are tested against a recording double as well as
// against a real mutter.

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnome/accessibility.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_outputs.h"

namespace inputagent {

/// One monitor's screen stream: absolute motion is given in its own
/// coordinates, from the top left of `box` in the layout.
struct ScreenStream {
  std::string path;
  LayoutBox box;
};

/// Clipboard contents by MIME type, in the order the owner offers them:
/// applications take the first type they can read.
using ClipboardContents = std::vector<std::pair<std::string, std::string>>;

class RemoteDesktop {
 public:
  virtual ~RemoteDesktop() = default;

  /// Whether the session still runs: false for good once it closed or the
  /// bus connection broke.
  virtual bool usable() = 0;

  /// A key by its evdev code.
  virtual void keycode(uint32_t code, KeyDirection direction) = 0;
  /// A key by its keysym, which the compositor finds in its current layout
  /// (with the level's modifiers); a keysym absent there is dropped.
  virtual void keysym(uint32_t keysym, KeyDirection direction) = 0;
  /// A pointer button by its evdev code (BTN_LEFT ...).
  virtual void button(uint32_t code, KeyDirection direction) = 0;
  /// Which wheel turns.
  enum class Axis : uint32_t { kVertical = 0, kHorizontal = 1 };
  /// Turns a wheel `steps` notches; positive is down or right.
  virtual void scroll(Axis axis, int32_t steps) = 0;
  /// Moves the pointer to (`x`, `y`) of `stream`.
  virtual void moveTo(const ScreenStream& stream, double x, double y) = 0;
  /// Moves the pointer by no distance.
  virtual void nudge() = 0;
  /// The streams, one per monitor.
  virtual const std::vector<ScreenStream>& streams() = 0;

  /// The clipboard's contents of every type its owner offers, read from
  /// it (a type that cannot be read in time is left out); empty when the
  /// clipboard is.
  virtual ClipboardContents clipboard() = 0;
  /// Makes this session the clipboard's owner, offering the types of
  /// `contents` (not empty) and serving them to every application that asks,
  /// until another owner takes over.
  virtual void ownClipboard(ClipboardContents contents) = 0;
  /// Serves `contents` from now on, for the types offered already: a type
  /// that `contents` lacks is refused.  The offer stays as it is, so that no
  /// application sees a new clipboard.
  virtual void serveClipboard(ClipboardContents contents) = 0;
  /// How many requests for the clipboard's contents this session has served.
  virtual uint64_t clipboardTransfers() = 0;

  /// Whether the session takes a keymap of the agent's own.
  virtual bool takesKeymaps() = 0;
  /// Makes `text` (an xkb keymap, format xkb_v1) the seat's keymap, for
  /// every keyboard of the seat (the user's own too), until resetKeymap();
  /// returns once keys pressed after it are read with it; false when
  /// refused.
  virtual bool setKeymap(const std::string& text) = 0;
  /// Gives the seat back the keymap that the desktop's settings choose (the
  /// user's input source, at the layout it was on); false when refused.
  virtual bool resetKeymap() = 0;

  /// The name of the application in front, as the accessibility bus tells
  /// it; nothing when none is known.
  virtual std::optional<std::string> activeApplication() = 0;
  /// The application in front and the role of what has the focus in it,
  /// as the accessibility bus tells them, asked until `deadline` at most;
  /// nothing when none is known in time.
  virtual std::optional<AccessibleFocus> focus(
      std::chrono::steady_clock::time_point deadline) = 0;

  /// Whether the screen shield is up (the session locked or its lock
  /// screen shown); false when no shell tells.
  virtual bool locked() = 0;

  /// Returns once the compositor has handled every request made so far.
  virtual void sync() = 0;
  /// Waits until the compositor sends something, at most until `deadline`,
  /// and handles it.
  virtual void waitUntil(std::chrono::steady_clock::time_point deadline) = 0;
  /// The descriptor that becomes readable when the compositor sends
  /// something between commands; -1 when there is none.
  virtual int eventDescriptor() = 0;
  /// Handles what the compositor sent, without waiting.
  virtual void handleEvents() = 0;
};

}  // namespace inputagent
