// Text handling shared by modifier words and key combinations.

#pragma once

#include <boost/container/small_vector.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace inputagent {

/// Whether every byte of `text` is ASCII.
constexpr bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

/// `text` under the full, locale-independent Unicode lower-case mapping
/// (one character may become several: U+0130 gives "i" and U+0307).
std::string lowerCase(std::string_view text);

/// Parts of a text, each a view into it.
using Pieces = boost::container::small_vector<std::string_view, 4>;

/// The pieces of `text` between "+" characters, empty pieces dropped and
/// nothing trimmed.  Only a "+" that is a whole user-perceived character
/// divides: one that a combining mark follows is part of its piece.
Pieces splitAtPlus(std::string_view text);

/// The ASCII text canonically equivalent to `text` (U+037E GREEK QUESTION
/// MARK gives ";"), or nothing when no ASCII text is.  ASCII is unchanged by
/// normalization, so this is `text` in Normalization Form C when that is all
/// ASCII.
std::optional<std::string> asciiEquivalent(std::string_view text);

}  // namespace inputagent
