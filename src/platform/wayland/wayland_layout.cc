#include "platform/wayland/wayland_layout.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/xkb_library.h"

namespace inputagent {

namespace {

// Levels 1 to 4 of a key: the compositors that press a key for a keysym
// hold Shift, AltGr or both for them.
constexpr xkb_level_index_t kLevels = 4;

bool keypad(xkb_keysym_t keysym) {
  return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

}  // namespace

WaylandLayout::WaylandLayout(WaylandConnection& connection) {
  if (connection.seat() == nullptr || loadXkb() == nullptr) return;
  static constexpr wl_keyboard_listener kListener = {
      .keymap = keymap,
      .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
      .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
      .key = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
      .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t,
                      uint32_t, uint32_t) {},
      .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
  };
  keyboard_ = wl_seat_get_keyboard(connection.seat());
  wl_keyboard_add_listener(keyboard_, &kListener, this);
}

WaylandLayout::~WaylandLayout() {
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
}

void WaylandLayout::keymap(void* data, wl_keyboard*, uint32_t format,
                           int32_t fd, uint32_t size) {
  auto* self = static_cast<WaylandLayout*>(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      self->read(static_cast<const char*>(text), size);
      munmap(text, size);
    }
  }
  close(fd);
}

void WaylandLayout::read(const char* text, size_t size) {
  const Xkb* xkb = loadXkb();
  if (xkb == nullptr) return;
  xkb_context* context = xkb->contextNew(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return;
  // The size counts a terminating NUL, which the parser must not see.
  while (size > 0 && text[size - 1] == '\0') --size;
  xkb_keymap* keymap =
      xkb->keymapNewFromBuffer(context, text, size, XKB_KEYMAP_FORMAT_TEXT_V1,
                               XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap != nullptr) {
    keysyms_.clear();
    for (xkb_keycode_t key = xkb->minKeycode(keymap);
         key <= xkb->maxKeycode(keymap); ++key) {
      if (xkb->numLayoutsForKey(keymap, key) == 0) continue;
      const xkb_level_index_t levels =
          std::min(xkb->numLevelsForKey(keymap, key, 0), kLevels);
      for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb->keyGetSymsByLevel(keymap, key, 0, level, &syms) != 1 ||
            keypad(syms[0])) {
          continue;
        }
        const char32_t c = xkb->keysymToUtf32(syms[0]);
        if (c < 0x20 || c == 0x7F) continue;
        // The first key and level that gives the character wins.
        keysyms_.emplace(c, syms[0]);
      }
    }
    known_ = true;
    xkb->keymapUnref(keymap);
  }
  xkb->contextUnref(context);
}

std::optional<uint32_t> WaylandLayout::keysymFor(char32_t c) const {
  auto found = keysyms_.find(c);
  if (found == keysyms_.end()) return std::nullopt;
  return found->second;
}

}  // namespace inputagent
