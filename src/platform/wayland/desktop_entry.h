// The names that desktop entries give applications.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inputagent {

/// The `Name=` of the desktop entry `<id>.desktop` in the `applications`
/// folder of the first XDG data folder that has one: XDG_DATA_HOME (else
/// ~/.local/share), then each of XDG_DATA_DIRS (else /usr/local/share and
/// /usr/share).  Nothing when no entry has a name, or `id` is no file name.
std::optional<std::string> desktopEntryName(std::string_view id);

}  // namespace inputagent
