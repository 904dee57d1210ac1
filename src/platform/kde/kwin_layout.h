// The keyboard layout with which KWin reads keys: KWin takes no keymap from
// its clients, so the agent's keys mean what that layout puts on them.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inputagent {

/// A layout and its variant, as xkb names them ("us", "" ; "de", "nodeadkeys").
struct KeyboardLayout {
  std::string layout;
  std::string variant;
  bool operator==(const KeyboardLayout&) const = default;
};

/// The first layout that KDE's keyboard settings (the text of kxkbrc)
/// choose: in group [Layout], when Use=true, the first of LayoutList with
/// the first of VariantList; nothing when they choose none.
std::optional<KeyboardLayout> chosenLayout(std::string_view kxkbrc);

/// Whether KWin reads keys with a plain US layout: the layout that
/// $XDG_CONFIG_HOME/kxkbrc (else ~/.config/kxkbrc) chooses, else
/// XKB_DEFAULT_LAYOUT's first (with XKB_DEFAULT_VARIANT's), else US.
bool kwinLayoutIsUs();

}  // namespace inputagent
