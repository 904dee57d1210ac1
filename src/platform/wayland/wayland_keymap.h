// The xkb keymaps that the agent's virtual keyboard on Wayland uploads: a US
// layout whose keys are where a US keyboard has them, and the same layout
// with characters it lacks bound to keycodes it leaves free.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace inputagent {

/// Key codes are Linux evdev codes: the keymap's keycodes are 8 more.
using EvdevCode = uint32_t;

inline constexpr EvdevCode kEvdevLeftShift = 42;
inline constexpr EvdevCode kEvdevLeftControl = 29;
inline constexpr EvdevCode kEvdevLeftAlt = 56;
inline constexpr EvdevCode kEvdevLeftMeta = 125;

/// The keymap's modifier bits, as the modifiers request and wl_keyboard
/// give them: Shift, Control, Mod1 (Alt_L) and Mod4 (Super_L).
inline constexpr uint32_t kModShift = 1u << 0;
inline constexpr uint32_t kModControl = 1u << 2;
inline constexpr uint32_t kModAlt = 1u << 3;
inline constexpr uint32_t kModSuper = 1u << 6;

/// A modifier bit of the keymaps and the left-hand key that holds it.
struct ModifierKey {
  uint32_t mask;
  EvdevCode code;
};
inline constexpr ModifierKey kModifierKeys[] = {
    {kModShift, kEvdevLeftShift},
    {kModControl, kEvdevLeftControl},
    {kModAlt, kEvdevLeftAlt},
    {kModSuper, kEvdevLeftMeta},
};

/// The keymap's modifier bits for an event's modifier flags.
uint32_t modifierMask(CGEventFlags flags);

/// Whether a key of the US layout gives its character with Shift held.
enum class Level { kBase, kShifted };

/// A key of the US layout and the level that gives a character.
struct UsKey {
  EvdevCode code;
  Level level;
};

/// The key that virtual key `code` names on a US keyboard (0 the "a" key, 36
/// Return, 117 Delete, ...); nothing for a code the agent never posts.
std::optional<EvdevCode> evdevCodeForKeyCode(CGKeyCode code);

/// The key of the US layout that types `c`: printable ASCII at its level,
/// line feed and carriage return Return, tab Tab, backspace, escape and
/// delete their keys; nothing for any other character.
std::optional<UsKey> usKeyFor(char32_t c);

/// The keysym that stands for character `c` on a free key: Latin-1 keysyms
/// below U+0100, Unicode keysyms above; nothing for control characters and
/// surrogates, which no key types.
std::optional<uint32_t> characterKeysym(char32_t c);

/// The codes that carry characters the US layout lacks, in the order they
/// are taken: the keys F13 to F24 (183 to 194).  A code must be one that
/// applications know, for some drop keys whose code they cannot name (Chromium
/// decodes a key only through its table of known codes, and X clients under
/// Xwayland read keycodes below 256 only); and one that no application gives
/// a meaning by its code whatever its symbol (Chromium takes the browser and
/// media keys for commands by code).  No PC keyboard has these keys, and no
/// application acts on them.
std::span<const EvdevCode> freeCodes();

/// One character bound to a free key, at its one level.
struct Binding {
  EvdevCode code;
  uint32_t keysym;
};

/// Whether `a` and `b` bind the same characters on the same keys, in the
/// same order.
bool sameBindings(std::span<const Binding> a, std::span<const Binding> b);

/// The key that `bindings` give `keysym`, if any.
std::optional<EvdevCode> boundCode(std::span<const Binding> bindings,
                                   uint32_t keysym);

/// A run of a text and the characters to bind for it.
struct KeymapRun {
  std::vector<Binding> bindings;
  /// Where the run ends in the text.
  size_t end = 0;
};

/// The run of `text` from `start` that one keymap types, as few keymaps
/// apart as the free keys allow: the longest run whose characters that need
/// a key of their own (those that `keysymToBind` gives a keysym) fit on the
/// free keys together with those of `bound`, which keep their keys; when the
/// first of them does not fit, all keys are taken anew.  The run holds at
/// least one character.
KeymapRun nextKeymapRun(
    std::u32string_view text, size_t start, std::span<const Binding> bound,
    const std::function<std::optional<uint32_t>(char32_t)>& keysymToBind);

/// The text of an xkb keymap (format xkb_v1): the US layout, with each of
/// `extra` bound on its code.  Letters give upper case with Shift, the other
/// keys their shifted US symbols; Shift_L, Control_L, Alt_L and Super_L set
/// Shift, Control, Mod1 and Mod4.  `name` names its keycodes, which X
/// clients under Xwayland can read back to tell which keymap is in force.
std::string keymapText(std::span<const Binding> extra,
                       std::string_view name = "inputagent");

}  // namespace inputagent
