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

}  // namespace inputagent
