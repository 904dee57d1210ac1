// Text handling shared by modifier words and key combinations.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inputagent {

/// `text` under the full, locale-independent Unicode lower-case mapping
/// (one character may become several: U+0130 gives "i" and U+0307).
std::string lowerCase(std::string_view text);

/// The pieces of `text` between "+" characters, empty pieces dropped and
/// nothing trimmed.  Only a "+" that is a whole user-perceived character
/// divides: one that a combining mark follows is part of its piece.
std::vector<std::string> splitAtPlus(std::string_view text);

/// `text` in Normalization Form C, so that canonically equivalent texts
/// compare equal byte for byte.
std::string canonicalForm(std::string_view text);

}  // namespace inputagent
