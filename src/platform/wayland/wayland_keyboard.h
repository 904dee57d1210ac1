// The agent's virtual keyboard on a Wayland seat.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/wayland_input_method.h"
#include "platform/wayland/wayland_keymap.h"
#include "platform/wayland/xwayland_fence.h"

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace inputagent {

class WaylandConnection;

/// One virtual keyboard, made once and kept: a seat without a physical
/// keyboard has none until it exists, and applications that see a keyboard
/// appear lose its first keys while they set up for it.
class WaylandKeyboard {
 public:
  /// Makes the keyboard on the connection's seat and gives it the US keymap.
  explicit WaylandKeyboard(WaylandConnection& connection);
  /// Releases every key still held, and removes the keyboard.
  ~WaylandKeyboard();
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  /// Whether the compositor gave a keyboard that has a keymap.
  bool exists() const { return keyboard_ != nullptr; }

  /// Presses or releases the key `code`.
  void press(EvdevCode code, KeyDirection direction);

  /// Presses and releases the modifier keys so that exactly the modifiers of
  /// `mask` (kModShift, kModControl, kModAlt, kModSuper) are held, and tells
  /// the compositor that state.
  void holdModifiers(uint32_t mask);

  /// Types `text`: characters of the US layout on their keys, Shift held
  /// where needed; characters beyond U+FFFF committed through the input
  /// method when the focused window takes text from it, each once the
  /// field shows the keys sent before it; every other
  /// character on a free key, swapping in keymaps that bind them as they are
  /// needed, as few times as the free keys allow.
  void type(std::u32string_view text);

  /// Releases every key still held and gives the keyboard back its US
  /// keymap when another was swapped in.
  void release();

 private:
  /// Uploads the US keymap with `extra` bound; false when it could not be
  /// made.
  bool upload(const std::vector<Binding>& extra);
  /// Before a keymap that drops or moves a binding of the one in use: when
  /// a spare key was pressed since it came and the keys go to an X window,
  /// waits until that window's client has decoded them.
  void settle();
  void tap(EvdevCode code, Level level);
  /// Presses or releases the key `code`, as part of typing.
  void send(EvdevCode code, KeyDirection direction);
  /// Returns once the focused field has taken the keys sent since the last
  /// commit, or shows no more progress towards it.
  void awaitTaken();

  WaylandConnection& connection_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::unique_ptr<WaylandInputMethod> inputMethod_;
  // The characters of the keymap in use beyond the US layout.
  std::vector<Binding> bound_;
  // The name of the keymap in use, new with each upload, and whether a key
  // it binds beyond the US layout was pressed since it came.
  std::string name_;
  uint64_t uploads_ = 0;
  bool spareTapped_ = false;
  XwaylandFence xwayland_;
  std::vector<EvdevCode> held_;
  uint32_t modifiers_ = 0;
};

}  // namespace inputagent
