#include "channel/utf8.h"

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace inputagent {

namespace {

struct Sequence {
  size_t length;  // A whole character, or a maximal subpart.
  bool wellFormed;
};

// The sequence at the start of the `size` bytes at `bytes` (not none), by the
// table of well-formed UTF-8 byte sequences: only the second byte's range
// depends on the first (no overlong forms, no surrogates, nothing past
// U+10FFFF), and every further byte is 80..BF.
Sequence sequenceAt(const char* bytes, size_t size) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first < 0x80) return {1, true};
  size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    trailing = 1;
  } else if (first >= 0xE0 && first <= 0xEF) {
    trailing = 2;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    trailing = 3;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return {1, false};  // 80..C1 and F5..FF never start a character.
  }
  for (size_t i = 1; i <= trailing; ++i) {
    if (i >= size) return {i, false};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < low || byte > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {trailing + 1, true};
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Most command lines are ASCII: eight bytes at a time while no byte has
    // its high bit set.
    uint64_t word;
    if (bytes.size() - i >= sizeof word) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Sequence sequence = sequenceAt(bytes.data() + i, bytes.size() - i);
    if (!sequence.wellFormed) return false;
    i += sequence.length;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    const Sequence sequence = sequenceAt(bytes.data() + i, bytes.size() - i);
    if (sequence.wellFormed) {
      out.append(bytes.substr(i, sequence.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += sequence.length;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t length =
      utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

}  // namespace inputagent
