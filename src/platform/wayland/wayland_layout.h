// The layout in use on a Wayland seat, as the compositor hands its keymap to
// every client with a keyboard object: which characters it types.

#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

struct wl_keyboard;

namespace inputagent {

class WaylandConnection;

class WaylandLayout {
 public:
  /// Asks for a keyboard object on the connection's seat, which the
  /// compositor sends its keymap to, now and at each change; the seat must
  /// have a keyboard.  Read after a round trip.
  explicit WaylandLayout(WaylandConnection& connection);
  /// A layout that only read() fills.
  WaylandLayout() = default;
  ~WaylandLayout();
  WaylandLayout(const WaylandLayout&) = delete;
  WaylandLayout& operator=(const WaylandLayout&) = delete;

  /// Whether a keymap has been read.
  bool known() const { return known_; }

  /// The keysym that types `c` on a key of the first layout, at one of its
  /// first four levels (with Shift, AltGr, or both); nothing when the
  /// layout lacks it.  Keypad keys and control characters are not counted.
  std::optional<uint32_t> keysymFor(char32_t c) const;

  /// Takes the text of a keymap, as a compositor sends it.
  void read(const char* text, size_t size);

 private:
  static void keymap(void* self, wl_keyboard* keyboard, uint32_t format,
                     int32_t fd, uint32_t size);

  wl_keyboard* keyboard_ = nullptr;
  bool known_ = false;
  std::unordered_map<char32_t, uint32_t> keysyms_;
};

}  // namespace inputagent
