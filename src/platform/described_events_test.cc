#include "platform/described_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace inputagent {
namespace {

TEST(SurrogateJoinerTest, JoinsPairsAcrossChunks) {
  struct Case {
    const char* what;
    std::vector<std::u16string> chunks;
    std::u32string characters;
  } cases[] = {
      {"a pair in one chunk", {u"a\U0001F600b"}, U"a\U0001F600b"},
      {"a pair divided", {u"a\xD83D", u"\xDE00z"}, U"a\U0001F600z"},
      {"a lead before a letter", {u"\xD83Dx"}, U"\xD83Dx"},
      {"a lead before the next chunk's letter", {u"\xD83D", u"x"}, U"\xD83Dx"},
      {"a lone trail", {u"\xDE00"}, U"\xDE00"},
      {"two leads", {u"\xD83D\xD83D", u"\xDE00"}, U"\xD83D\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SurrogateJoiner joiner;
    std::u32string characters;
    for (const std::u16string& chunk : c.chunks)
      characters += joiner.join(chunk);
    EXPECT_EQ(characters, c.characters);
  }
}

TEST(SurrogateJoinerTest, ResetForgetsAKeptLead) {
  SurrogateJoiner joiner;
  EXPECT_EQ(joiner.join(u"a\xD83D"), U"a");
  joiner.reset();
  EXPECT_EQ(joiner.join(u"\xDE00"), U"\xDE00");
}

}  // namespace
}  // namespace inputagent
