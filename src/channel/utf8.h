#pragma once

#include <string>
#include <string_view>

namespace inputagent {

/// Whether `bytes` are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

/// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one
/// replacement for each maximal subpart (the Unicode recommended practice:
/// the longest start of a well-formed sequence, or else one byte).
std::string toValidUtf8(std::string_view bytes);

/// Appends character `c` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t c);

/// Character `c` in UTF-8.
std::string utf8(char32_t c);

/// `text` in UTF-8.
std::string utf8(std::u32string_view text);

}  // namespace inputagent
