#include "platform/wayland/xkb_library.h"

#include <dlfcn.h>

namespace inputagent {

namespace {

template <typename F>
bool find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const Xkb* load() {
  void* library = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static Xkb f;
  const bool found =
      find(library, "xkb_context_new", f.contextNew) &&
      find(library, "xkb_context_unref", f.contextUnref) &&
      find(library, "xkb_keymap_new_from_buffer", f.keymapNewFromBuffer) &&
      find(library, "xkb_keymap_unref", f.keymapUnref) &&
      find(library, "xkb_keymap_min_keycode", f.minKeycode) &&
      find(library, "xkb_keymap_max_keycode", f.maxKeycode) &&
      find(library, "xkb_keymap_num_layouts_for_key", f.numLayoutsForKey) &&
      find(library, "xkb_keymap_num_levels_for_key", f.numLevelsForKey) &&
      find(library, "xkb_keymap_key_get_syms_by_level", f.keyGetSymsByLevel) &&
      find(library, "xkb_keysym_to_utf32", f.keysymToUtf32);
  // A library that lacks one is left loaded: nothing of it runs.
  return found ? &f : nullptr;
}

}  // namespace

const Xkb* loadXkb() {
  static const Xkb* const loaded = load();
  return loaded;
}

}  // namespace inputagent
