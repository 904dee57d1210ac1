#include "input/combination.h"

#include <utf8proc.h>

#include <iterator>
#include <vector>

namespace inputagent {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character at the start of `text` (not empty) and its length in bytes.
// Texts reach here as valid UTF-8; a byte that is not one reads as U+FFFD.
struct Decoded {
  char32_t character;
  size_t length;
};
Decoded decodeAt(std::string_view text) {
  utf8proc_int32_t c = 0;
  const utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &c);
  if (n <= 0 || c < 0) return {kReplacement, 1};
  return {static_cast<char32_t>(c), static_cast<size_t>(n)};
}

// The character that ends at byte `end` (not 0) of `text`.
char32_t characterBefore(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return decodeAt(text.substr(start, end - start)).character;
}

// Whether the extended grapheme cluster rules put a boundary between `first`
// and `second` when nothing comes before them.
bool isBoundary(char32_t first, char32_t second) {
  // Between two ASCII characters there is always one, CR LF apart.
  if (first < 0x80 && second < 0x80) return first != '\r' || second != '\n';
  utf8proc_int32_t state = 0;
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(first),
                                          static_cast<utf8proc_int32_t>(second),
                                          &state);
}

// Whether the "+" at byte `at` of `text` is a user-perceived character of its
// own.  The boundaries on either side of a "+" depend only on the character
// next to it: the rules that look further back (emoji sequences, pairs of
// regional indicators) need an emoji or a regional indicator on both sides,
// and "+" is neither.  So two pair questions decide it exactly, without
// walking the clusters of the whole text.
bool isWholeCharacter(std::string_view text, size_t at) {
  if (at > 0 && !isBoundary(characterBefore(text, at), '+')) return false;
  if (at + 1 < text.size() &&
      !isBoundary('+', decodeAt(text.substr(at + 1)).character)) {
    return false;
  }
  return true;
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

void append(std::string& out, char32_t c) {
  utf8proc_uint8_t encoded[4];
  const utf8proc_ssize_t n =
      utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), encoded);
  out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
}

}  // namespace

std::string lowerCase(std::string_view text) {
  std::string out;
  if (isAscii(text)) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = lowerAscii(text[i]);
    return out;
  }
  out.reserve(text.size());
  while (!text.empty()) {
    const char c = text[0];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += lowerAscii(c);
      text.remove_prefix(1);
      continue;
    }
    const Decoded d = decodeAt(text);
    text.remove_prefix(d.length);
    // Full lower-casing is the per-character mapping plus the unconditional
    // multi-character lower-case mappings of SpecialCasing.txt, and U+0130
    // (to "i" and U+0307 COMBINING DOT ABOVE) is the only one of those
    // (checked against Unicode 15.0's SpecialCasing.txt).  Its conditional
    // mappings (final sigma, and those for Lithuanian, Turkish and Azeri)
    // are left out: key names and modifier words are ASCII, and none of them
    // can make a text equal to one.
    if (d.character == 0x130) {
      out += "i\xCC\x87";
    } else {
      append(out, static_cast<char32_t>(utf8proc_tolower(
                      static_cast<utf8proc_int32_t>(d.character))));
    }
  }
  return out;
}

Pieces splitAtPlus(std::string_view text) {
  Pieces pieces;
  size_t start = 0;
  for (size_t plus = text.find('+'); plus != std::string_view::npos;
       plus = text.find('+', plus + 1)) {
    if (!isWholeCharacter(text, plus)) continue;
    if (plus > start) pieces.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> asciiEquivalent(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  // ASCII is its own canonical decomposition, so a text has an ASCII
  // equivalent exactly when its canonical decomposition is all ASCII, and
  // that is the equivalent; nothing needs composing again.
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto length = static_cast<utf8proc_ssize_t>(text.size());
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
  utf8proc_int32_t onStack[64];
  std::vector<utf8proc_int32_t> onHeap;
  utf8proc_int32_t* characters = onStack;
  utf8proc_ssize_t n =
      utf8proc_decompose(bytes, length, onStack, std::size(onStack), options);
  if (n > static_cast<utf8proc_ssize_t>(std::size(onStack))) {
    onHeap.resize(static_cast<size_t>(n));
    characters = onHeap.data();
    n = utf8proc_decompose(bytes, length, characters, n, options);
  }
  if (n < 0) return std::nullopt;
  std::string ascii(static_cast<size_t>(n), '\0');
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (characters[i] < 0 || characters[i] >= 0x80) return std::nullopt;
    ascii[i] = static_cast<char>(characters[i]);
  }
  return ascii;
}

}  // namespace inputagent
