#include "channel/utf8.h"

#include <gtest/gtest.h>

namespace inputagent {
namespace {

// "?" in an expected text stands for one U+FFFD.
std::string replaced(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (c == '?') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

TEST(Utf8Test, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string bytes;
    const char* repaired;  // "?" for U+FFFD.
  } cases[] = {
      // Well-formed, at the edges of each length and range.
      {"", ""},
      {"\x7F", "\x7F"},
      {"\xC2\x80", "\xC2\x80"},
      {"\xDF\xBF", "\xDF\xBF"},
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},  // U+D7FF, before the surrogates.
      {"\xEE\x80\x80", "\xEE\x80\x80"},  // U+E000, after them.
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},  // U+FFFF.
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF.
      // Bytes that start nothing: one replacement each.
      {"\x80", "?"},
      {"\xBF\x80", "??"},
      {"\xC0\x80", "??"},  // Overlong NUL.
      {"\xC1\xBF", "??"},
      {"\xF5\x80\x80\x80", "????"},
      {"\xF8\x88\x80\x80\x80", "?????"},  // Old five-byte form.
      {"\xFC\x84\x80\x80\x80\x80", "??????"},
      {"\xFE\xFF", "??"},
      // A second byte outside the first byte's range ends the subpart there.
      {"\xE0\x80\xAF", "???"},  // Overlong three-byte "/".
      {"\xE0\x9F\xBF", "???"},
      {"\xED\xA0\x80", "???"},       // High surrogate.
      {"\xED\xBF\xBF", "???"},       // Low surrogate.
      {"\xF0\x80\x80\xAF", "????"},  // Overlong four-byte "/".
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xF4\x90\x80\x80", "????"},  // U+110000.
      // Truncated sequences are one subpart each, however long.
      {"\xC2", "?"},
      {"\xE2\x82", "?"},
      {"\xF0\x9F\x98", "?"},
      {"\xF0\x9F\x98"
       "a",
       "?a"},
      {"\xE2\x82\xC2\xA2", "?\xC2\xA2"},
      {"\xF1\x80\x80\xE1\x80\xC2", "???"},
      // The example of the Unicode standard's recommended practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a???b?c??d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::string expected = replaced(c.repaired);
    EXPECT_EQ(toValidUtf8(c.bytes), expected);
    EXPECT_EQ(isValidUtf8(c.bytes), expected == c.bytes);
  }
  // NUL is a character like any other.
  const std::string nul("a\0b", 3);
  EXPECT_TRUE(isValidUtf8(nul));
  EXPECT_EQ(toValidUtf8(nul), nul);
}

TEST(Utf8Test, FindsAFaultAnywhereInALongLine) {
  // Long ASCII runs are checked several bytes at a time; a fault or a
  // character must be seen at every offset, the last bytes included.
  for (size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    std::string line(40, 'a');
    line.replace(at, 1, "\xE9");
    EXPECT_FALSE(isValidUtf8(line));
    line.replace(at, 1, "\xC3\xA9");
    EXPECT_TRUE(isValidUtf8(line));
    line.replace(at, 2, "\xF0\x9F\x98");  // Cut short by the line's end.
    EXPECT_FALSE(isValidUtf8(line.substr(0, at + 3)));
  }
}

TEST(Utf8Test, EncodesEachLength) {
  EXPECT_EQ(utf8(U'A'), "A");
  EXPECT_EQ(utf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(utf8(U'\u20AC'), "\xE2\x82\xAC");
  EXPECT_EQ(utf8(U'\U0001F389'), "\xF0\x9F\x8E\x89");
  EXPECT_EQ(utf8(U"a\u00E9\U0001F389"), "a\xC3\xA9\xF0\x9F\x8E\x89");
  EXPECT_TRUE(isValidUtf8(utf8(U"\U0010FFFF\u0000")));
}

}  // namespace
}  // namespace inputagent
