#include "channel/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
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

// While it waits for a line, the reader hands the watched descriptor's
// events over as they come; the descriptor to watch is asked for at each
// wait (a platform may start watching only after some command), and one
// whose writer has gone, which would wake the reader for ever, is watched
// no more.
TEST(LineReaderTest, HandsOverTheWatchedEventsWhileItWaits) {
  int input[2];
  int events[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(events), 0);
  ASSERT_EQ(write(input[1], "first\n", 6), 6);
  std::FILE* in = fdopen(input[0], "r");
  std::atomic<int> watched = -1;
  std::atomic<int> calls = 0;
  std::string handed;
  LineReader reader(in, Watch{[&] { return watched.load(); },
                              [&] {
                                char byte;
                                if (read(events[0], &byte, 1) == 1) {
                                  handed += byte;
                                }
                                ++calls;
                              }});
  // Not watched yet: the byte waits.
  ASSERT_EQ(write(events[1], "e", 1), 1);
  EXPECT_EQ(reader.next(), "first");
  EXPECT_EQ(calls, 0);
  watched = events[0];
  std::thread writer([&] {
    const auto waitFor = [&](int count) {
      while (calls < count) std::this_thread::yield();
    };
    waitFor(1);
    close(events[1]);
    waitFor(2);
    EXPECT_EQ(write(input[1], "line\n", 5), 5);
    close(input[1]);
  });
  EXPECT_EQ(reader.next(), "line");
  EXPECT_EQ(reader.next(), std::nullopt);
  writer.join();
  EXPECT_EQ(handed, "e");
  EXPECT_EQ(calls, 2);
  std::fclose(in);
  close(events[0]);
}

}  // namespace
}  // namespace inputagent
