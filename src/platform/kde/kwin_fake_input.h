// KWin's fake input device: pointer, wheel and keys that KWin posts as its
// own, to whichever window has the pointer or the keyboard focus.

#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/wayland/wayland_keymap.h"

struct org_kde_kwin_fake_input;

namespace inputagent {

class WaylandConnection;

/// The agent's fake input device, bound once and kept.  KWin shows its
/// global only to executables whose desktop entry asks for it, and drops
/// every event until the client has authenticated.
class KwinFakeInput {
 public:
  /// Binds the device and authenticates; does nothing when KWin does not
  /// offer it to this executable.
  explicit KwinFakeInput(WaylandConnection& connection);
  ~KwinFakeInput();
  KwinFakeInput(const KwinFakeInput&) = delete;
  KwinFakeInput& operator=(const KwinFakeInput&) = delete;

  /// Whether KWin gave the device (at version 4, with keys and absolute
  /// moves).
  bool exists() const { return input_ != nullptr; }

  /// Moves the pointer to `pixel`, in the layout's coordinates.
  void moveTo(CGPoint pixel);

  /// Presses or releases a button (a Linux button code, BTN_LEFT ...).
  void button(uint32_t code, KeyDirection direction);

  /// Which way a wheel turns.
  enum class Axis { kVertical, kHorizontal };

  /// Turns the wheel of `axis` by `steps` notches, each its own event;
  /// positive steps scroll down or right.
  void scroll(Axis axis, int32_t steps);

  /// Presses or releases the key `code`, read with KWin's own layout.
  void key(EvdevCode code, KeyDirection direction);

 private:
  WaylandConnection& connection_;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace inputagent
