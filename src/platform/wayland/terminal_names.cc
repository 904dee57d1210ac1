#include "platform/wayland/terminal_names.h"

#include <algorithm>
#include <array>
#include <string>

namespace inputagent {

namespace {

constexpr std::array<std::string_view, 22> kTerminals = {
    "org.kde.konsole",
    "konsole",
    "org.kde.yakuake",
    "yakuake",
    "foot",
    "footclient",
    "kitty",
    "alacritty",
    "org.wezfurlong.wezterm",
    "org.gnome.terminal",
    "gnome-terminal",
    "gnome-terminal-server",
    "org.gnome.console",
    "kgx",
    "xterm",
    "terminator",
    "com.gexperts.tilix",
    "tilix",
    "xfce4-terminal",
    "org.xfce.terminal",
    "qterminal",
    "lxterminal",
};

}  // namespace

bool isTerminalName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return std::find(kTerminals.begin(), kTerminals.end(), lower) !=
         kTerminals.end();
}

}  // namespace inputagent
