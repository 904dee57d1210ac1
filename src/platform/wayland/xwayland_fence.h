// Sees when an X client under Xwayland has decoded the keys that the agent's
// virtual keyboard sent it, before a spare key changes meaning.

#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// Xlib's header defines names such as None and Bool as macros: it stays out
// of this header, which the Wayland keyboard's users include.
struct _XDisplay;

namespace inputagent {

class X11ReadFence;

/// Xwayland compiles every keymap the compositor hands on as soon as it
/// reads it, while the keys read before it still wait in its input queue,
/// and an X client decodes a key with the map in force when it reads the
/// key, not when the key was sent.  A keymap that rebinds a spare key must
/// come only when the X client that gets the keys has decoded those made
/// with the old binding.  This watches Xwayland as an X client of its own,
/// on the display that DISPLAY names, opened at the first question.
class XwaylandFence {
 public:
  XwaylandFence();
  ~XwaylandFence();
  XwaylandFence(const XwaylandFence&) = delete;
  XwaylandFence& operator=(const XwaylandFence&) = delete;

  /// Whether the keys go to an X window now: Xwayland gives the X input
  /// focus to a window only while the compositor's keyboard focus is on
  /// one of its surfaces.  False without a display, and after a keymap
  /// never showed there.
  bool keysGoToX();

  /// Waits, at most `bound`, until Xwayland has taken the keymap whose
  /// keycodes are named `name` (it has then queued every key sent before
  /// it), and then until the X client that gets the keys has handled every
  /// event before the wait.  False when either is not seen.
  bool wait(const std::string& name, std::chrono::milliseconds bound);

 private:
  /// Opens the display once; false when there is none.
  bool open();
  static void onConnectionLost(_XDisplay* display, void* fence);

  _XDisplay* display_ = nullptr;
  bool opened_ = false;
  bool lost_ = false;
  // Whether a keymap the agent uploaded never showed on the display.
  bool foreign_ = false;
  // The newest process when a look for Xwayland last found none.
  std::optional<std::string> lookedAt_;
  std::unique_ptr<X11ReadFence> fence_;
};

}  // namespace inputagent
