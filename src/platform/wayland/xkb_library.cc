#include "platform/wayland/xkb_library.h"

#include <dlfcn.h>

#include "platform/loaded_library.h"

namespace inputagent {

namespace {

const Xkb* load() {
  void* library = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static Xkb f;
  const bool found =
      findFunction(library, "xkb_context_new", f.contextNew) &&
      findFunction(library, "xkb_context_unref", f.contextUnref) &&
      findFunction(library, "xkb_keymap_new_from_buffer",
                   f.keymapNewFromBuffer) &&
      findFunction(library, "xkb_keymap_unref", f.keymapUnref) &&
      findFunction(library, "xkb_keymap_min_keycode", f.minKeycode) &&
      findFunction(library, "xkb_keymap_max_keycode", f.maxKeycode) &&
      findFunction(library, "xkb_keymap_num_layouts_for_key",
                   f.numLayoutsForKey) &&
      findFunction(library, "xkb_keymap_num_levels_for_key",
                   f.numLevelsForKey) &&
      findFunction(library, "xkb_keymap_key_get_syms_by_level",
                   f.keyGetSymsByLevel) &&
      findFunction(library, "xkb_keysym_to_utf32", f.keysymToUtf32);
  // A library that lacks one is left loaded: nothing of it runs.
  return found ? &f : nullptr;
}

}  // namespace

const Xkb* loadXkb() {
  static const Xkb* const loaded = load();
  return loaded;
}

}  // namespace inputagent
