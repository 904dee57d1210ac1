#include "channel/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace inputagent {

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {  // Most command lines are ASCII.
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  std::string out;
  out.reserve(bytes.size() + 8);
  int64_t i = 0;
  while (i < length) {
    // U8_NEXT_OR_FFFD consumes one maximal subpart of an ill-formed sequence
    // and yields U+FFFD for it.
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    char encoded[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(encoded, n, c);
    out.append(encoded, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace inputagent
