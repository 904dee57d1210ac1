#include "input/combination.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>
#include <string>
#include <vector>

namespace inputagent {
namespace {

TEST(CombinationTest, PlusDividesOnlyAsAWholeCharacter) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {}},
      {"cmd+shift+a", {"cmd", "shift", "a"}},
      {"+a++b+", {"a", "b"}},
      {" + ", {" ", " "}},
      // A combining mark, a joiner or a variation selector after "+" makes
      // one character with it.
      {"+\xCC\x81", {"+\xCC\x81"}},
      {"cmd+\xCC\x81+a", {"cmd+\xCC\x81", "a"}},
      {"cmd+\xE2\x80\x8D+a", {"cmd+\xE2\x80\x8D", "a"}},
      {"+\xEF\xB8\x8F+a", {"+\xEF\xB8\x8F", "a"}},
      // A prepended concatenation mark joins the "+" after it.
      {"\xD8\x80+a", {"\xD8\x80+a"}},
      // CR LF is one character; a control divides from the "+" beside it.
      {"\r\n+a", {"\r\n", "a"}},
      {"\t+a", {"\t", "a"}},
      // An emoji ZWJ sequence (woman, joiner, laptop) and a flag (two
      // regional indicators) are whole pieces.
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB+a",
       {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "a"}},
      {"cmd+\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8+\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
       {"cmd", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8",
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}},
      // Hangul conjoining jamo (L V) stay together; "+" still divides them
      // from a trailing jamo.
      {"\xE1\x84\x80\xE1\x85\xA1+\xE1\x86\xA8",
       {"\xE1\x84\x80\xE1\x85\xA1", "\xE1\x86\xA8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const Pieces pieces = splitAtPlus(c.text);
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces);
  }
}

std::string toUtf8(std::u32string_view characters) {
  std::string out;
  for (char32_t c : characters) {
    utf8proc_uint8_t bytes[4];
    const auto n =
        utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return out;
}

// The pieces by walking every extended grapheme cluster of `text` from the
// start, the plain reading of the rule.
std::vector<std::string> piecesByWalkingClusters(std::u32string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  auto addCluster = [&](std::u32string_view cluster) {
    if (cluster == U"+") {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += toUtf8(cluster);
    }
  };
  utf8proc_int32_t state = 0;
  size_t start = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (utf8proc_grapheme_break_stateful(
            static_cast<utf8proc_int32_t>(text[i - 1]),
            static_cast<utf8proc_int32_t>(text[i]), &state)) {
      addCluster(text.substr(start, i - start));
      start = i;
    }
  }
  if (!text.empty()) addCluster(text.substr(start));
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

TEST(CombinationTest, PlusDividesAsWalkingEveryClusterWould) {
  // Characters of every class that the cluster rules treat apart: controls,
  // CR and LF, prepended marks, combining and spacing marks, the joiner,
  // emoji, regional indicators, Hangul jamo and syllables.
  const char32_t palette[] = {
      U'+',    U'+',    U'+',    U'a',   U'\r',  U'\n',   U'\t',
      0x0600,  0x0301,  0x0903,  0x200D, 0xFE0F, 0x1F469, 0x1F4BB,
      0x1F1FA, 0x1F1F8, 0x1100,  0x1161, 0x11A8, 0xAC00,  0xAC01,
      0x00E9,  0x6F22,  0x1F3FB, 0x0E33, 0x05D0, 0x00AD,
  };
  std::mt19937 random(15);
  std::uniform_int_distribution<size_t> pick(0, std::size(palette) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int i = 0; i < 50000; ++i) {
    std::u32string text;
    for (int n = length(random); n > 0; --n) text += palette[pick(random)];
    const std::string utf8 = toUtf8(text);
    const Pieces pieces = splitAtPlus(utf8);
    ASSERT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()),
              piecesByWalkingClusters(text))
        << testing::PrintToString(utf8);
  }
}

TEST(CombinationTest, LowerCasingIsFullAndLocaleIndependent) {
  struct Case {
    const char* text;
    const char* lower;
  } cases[] = {
      {"Cmd+SHIFT+Z", "cmd+shift+z"},
      {"\xE2\x84\xAA", "k"},             // KELVIN SIGN.
      {"\xE2\x84\xAB", "\xC3\xA5"},      // ANGSTROM SIGN to a-ring.
      {"\xC4\xB0", "i\xCC\x87"},         // The one multi-character case.
      {"I", "i"},                        // No Turkish dotless i.
      {"\xE1\xBA\x9E", "\xC3\x9F"},      // CAPITAL SHARP S.
      {"\xC7\x85", "\xC7\x86"},          // Title-case DZ with caron.
      {"\xEF\xBC\xB3", "\xEF\xBD\x93"},  // FULLWIDTH S.
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // DESERET LONG I, 4 bytes.
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // Greek.
      {"\xE2\x80\x8D\xF0\x9F\x98\x80", "\xE2\x80\x8D\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lowerCase(c.text), c.lower);
  }
  const std::string nul("A\0B", 3);
  EXPECT_EQ(lowerCase(nul), std::string("a\0b", 3));
}

TEST(CombinationTest, AsciiEquivalentIsTheCanonicalOne) {
  struct Case {
    std::string text;
    std::optional<std::string> ascii;
  } cases[] = {
      {"tab", "tab"},
      {"", ""},
      {"\xCD\xBE", ";"},      // GREEK QUESTION MARK.
      {"\xE1\xBF\xAF", "`"},  // GREEK VARIA.
      {"\xE2\x84\xAA", "K"},  // KELVIN SIGN.
      {"a\xCD\xBE", "a;"},
      {std::string("a\0\xCD\xBE", 4), std::string("a\0;", 3)},
      {"\xE2\x84\xAB", std::nullopt},  // ANGSTROM SIGN is A-ring.
      {"a\xCC\x81", std::nullopt},     // Composes to a-acute.
      {"i\xCC\x87", std::nullopt},     // Nothing to compose with.
      {"\xC3\xA9", std::nullopt},
      // Hangul jamo L V T compose to one syllable.
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(asciiEquivalent(c.text), c.ascii);
  }
  // Longer than any key name, and than a short text's buffer.
  std::string questions;
  for (int i = 0; i < 200; ++i) questions += "\xCD\xBE";
  EXPECT_EQ(asciiEquivalent(questions), std::string(200, ';'));
  EXPECT_EQ(asciiEquivalent(questions + "\xC3\xA9"), std::nullopt);
}

}  // namespace
}  // namespace inputagent
