// xkbcommon, loaded only when the agent reads a keymap that the compositor
// hands it (every desktop that runs Wayland has the library).

#pragma once

#include <xkbcommon/xkbcommon.h>

namespace inputagent {

/// The functions of xkbcommon that the agent calls, found by name.
struct Xkb {
  decltype(&xkb_context_new) contextNew;
  decltype(&xkb_context_unref) contextUnref;
  decltype(&xkb_keymap_new_from_buffer) keymapNewFromBuffer;
  decltype(&xkb_keymap_unref) keymapUnref;
  decltype(&xkb_keymap_min_keycode) minKeycode;
  decltype(&xkb_keymap_max_keycode) maxKeycode;
  decltype(&xkb_keymap_num_layouts_for_key) numLayoutsForKey;
  decltype(&xkb_keymap_num_levels_for_key) numLevelsForKey;
  decltype(&xkb_keymap_key_get_syms_by_level) keyGetSymsByLevel;
  decltype(&xkb_keysym_to_utf32) keysymToUtf32;
};

/// Loads libxkbcommon and finds the functions, once; null when it is
/// missing or lacks one.
const Xkb* loadXkb();

}  // namespace inputagent
