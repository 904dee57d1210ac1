#include "channel/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace inputagent {
namespace {

std::vector<std::string> linesOf(const std::string& input) {
  std::FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(input.data()),
                                           input.size(), "r");
  std::vector<std::string> lines;
  {
    LineReader reader(in);
    while (std::optional<std::string_view> line = reader.next()) {
      lines.emplace_back(*line);
    }
  }
  std::fclose(in);
  return lines;
}

TEST(LineReaderTest, CutsAtLineFeeds) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string input;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\n", {"a"}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(linesOf(c.input), c.lines);
  }
}

TEST(LineReaderTest, ReplacesIllFormedUtf8ByMaximalSubparts) {
  struct Case {
    std::string input;
    std::string line;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated sequence is one maximal subpart: one replacement.
      {"\xF0\x9F\x98"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      // Surrogates and overlong forms: every byte is its own subpart.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(linesOf(c.input + "\n"), std::vector<std::string>{c.line});
  }
}

TEST(LineReaderTest, HasNoLengthLimit) {
  std::string line(40 << 20, 'x');
  line[12345] = '\xFF';
  std::vector<std::string> lines = linesOf(line + "\nshort\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), line.size() + 2);
  EXPECT_EQ(lines[0].substr(12345, 3), "\xEF\xBF\xBD");
  EXPECT_EQ(lines[1], "short");
}

}  // namespace
}  // namespace inputagent
