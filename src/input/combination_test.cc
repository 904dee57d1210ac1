#include "input/combination.h"

#include <gtest/gtest.h>

namespace inputagent {
namespace {

using Pieces = std::vector<std::string>;

TEST(CombinationTest, PlusDividesOnlyAsAWholeCharacter) {
  struct Case {
    const char* text;
    Pieces pieces;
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
    EXPECT_EQ(splitAtPlus(c.text), c.pieces);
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

TEST(CombinationTest, CanonicalFormIsNfc) {
  struct Case {
    const char* text;
    const char* nfc;
  } cases[] = {
      {"tab", "tab"},
      {"\xCD\xBE", ";"},             // GREEK QUESTION MARK.
      {"\xE1\xBF\xAF", "`"},         // GREEK VARIA.
      {"\xE2\x84\xAA", "K"},         // KELVIN SIGN.
      {"\xE2\x84\xAB", "\xC3\x85"},  // ANGSTROM SIGN.
      {"a\xCC\x81", "\xC3\xA1"},     // Composed.
      {"i\xCC\x87", "i\xCC\x87"},    // Nothing to compose with.
      // Marks in canonical order, then composed: e, acute, dot below.
      {"e\xCC\x81\xCC\xA3", "\xE1\xBA\xB9\xCC\x81"},
      // Hangul jamo L V T compose to one syllable.
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(canonicalForm(c.text), c.nfc);
  }
  const std::string nul("a\0e\xCC\x81", 5);
  EXPECT_EQ(canonicalForm(nul), std::string("a\0\xC3\xA9", 4));
}

}  // namespace
}  // namespace inputagent
