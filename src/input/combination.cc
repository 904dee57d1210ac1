#include "input/combination.h"

#include <utf8proc.h>

#include <cstdlib>

namespace inputagent {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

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
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return out;
  }
  out.reserve(text.size());
  while (!text.empty()) {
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

std::vector<std::string> splitAtPlus(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  auto endPiece = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };
  auto addCluster = [&](std::string_view cluster) {
    if (cluster == "+") {
      endPiece();
    } else {
      piece.append(cluster);
    }
  };
  if (isAscii(text)) {
    // In ASCII every character is a cluster of its own (CR LF apart), and a
    // "+" always divides.
    size_t start = 0;
    for (size_t plus; (plus = text.find('+', start)) != std::string_view::npos;
         start = plus + 1) {
      if (plus > start) pieces.emplace_back(text.substr(start, plus - start));
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
  }
  // Extended grapheme clusters: the state carries what the rules for emoji
  // sequences and regional-indicator pairs need across characters.
  utf8proc_int32_t state = 0;
  size_t clusterStart = 0;
  size_t at = 0;
  char32_t previous = 0;
  while (at < text.size()) {
    const Decoded d = decodeAt(text.substr(at));
    if (at > 0 && utf8proc_grapheme_break_stateful(
                      static_cast<utf8proc_int32_t>(previous),
                      static_cast<utf8proc_int32_t>(d.character), &state)) {
      addCluster(text.substr(clusterStart, at - clusterStart));
      clusterStart = at;
    }
    previous = d.character;
    at += d.length;
  }
  if (at > clusterStart) addCluster(text.substr(clusterStart));
  endPiece();
  return pieces;
}

std::string canonicalForm(std::string_view text) {
  if (isAscii(text)) return std::string(text);  // ASCII is its own NFC.
  utf8proc_uint8_t* normal = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
      static_cast<utf8proc_ssize_t>(text.size()), &normal,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return std::string(text);
  std::string out(reinterpret_cast<const char*>(normal),
                  static_cast<size_t>(n));
  std::free(normal);
  return out;
}

}  // namespace inputagent
