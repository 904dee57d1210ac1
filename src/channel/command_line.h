// The two arguments the program answers instead of running.

#pragma once

#include <optional>
#include <span>
#include <string>

namespace inputagent {

/// The text to print, before exiting with status 0, when `arguments` (the
/// program's, without its name) hold "--version" or "--help"; the first of
/// them counts.  Nothing otherwise: every other argument is ignored and the
/// agent runs.
std::optional<std::string> informationFor(
    std::span<const char* const> arguments);

}  // namespace inputagent
