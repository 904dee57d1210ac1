#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace inputagent {

/// The modifier mask that `text` names: its words between "+" characters,
/// compared after full lower-casing and without trimming, ORed together.
/// Words it does not know add nothing; an absent text gives 0.
CGEventFlags flags(std::optional<std::string_view> text);

/// The modifier mask of one word that is lower-cased already; 0 for a word
/// that names no modifier.
CGEventFlags flagOfWord(std::string_view word);

}  // namespace inputagent
