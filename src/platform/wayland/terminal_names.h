// Terminals by name: they paste with Control+Shift+V, since Control+V there
// is a control character for the program inside.

#pragma once

#include <string_view>

namespace inputagent {

/// Whether `name`, any case, is a known terminal's: its Wayland app id (as
/// KWin lists windows) or the name its toolkit registers it under on the
/// accessibility bus (GTK's program name).
bool isTerminalName(std::string_view name);

}  // namespace inputagent
