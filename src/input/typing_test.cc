#include "input/typing.h"

#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using TypingTest = AgentTest;

/// The calls of typing `units`, chunk by chunk.
Calls typed(std::u16string_view units) {
  Calls expected;
  for (size_t at = 0; at < units.size(); at += 16) {
    std::u16string_view chunk = units.substr(at, 16);
    expected = calls({expected, unicodeEvent(KeyDirection::kDown, chunk),
                      unicodeEvent(KeyDirection::kUp, chunk), pause(12000)});
  }
  return calls({expected, {"finish"}});
}

TEST_F(TypingTest, TextTravelsInChunksOfSixteenUnits) {
  struct Case {
    const char* text;
    std::u16string units;
    size_t chunks;
  } cases[] = {
      {"", u"", 0},
      {"hello", u"hello", 1},
      {"abcdefghijklmnop", u"abcdefghijklmnop", 1},
      {"abcdefghijklmnopq", u"abcdefghijklmnopq", 2},
      {"0123456789012345678901234567890123456789",
       u"0123456789012345678901234567890123456789", 3},
      // 15 units and an emoji: the pair is divided between two chunks.
      {"abcdefghijklmno\xF0\x9F\x98\x80", u"abcdefghijklmno\U0001F600", 2},
      // A new line and a tab travel inside the string like any other unit.
      {"a\\nb\\tc", u"a\nb\tc", 1},
      // Escaped NUL and a combining mark cut at the boundary.
      {"\\u0000bcdefghijklmn\\u00e9e\\u0301",
       std::u16string(u"\0bcdefghijklmn\u00e9e\u0301", 17), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(std::string(R"({"cmd":"type","text":")") + c.text + "\"}"),
              R"({"ok":true})");
    EXPECT_EQ(platform.calls(), typed(c.units));
  }
  EXPECT_EQ(platform.now(), (0 + 1 + 1 + 2 + 3 + 2 + 1 + 2) * 12000u);
}

TEST_F(TypingTest, CarriageReturnAndLineFeedAreOneLineBreak) {
  // Text copied on Windows ends its lines with CR LF: one Return each, not
  // two.  Every other carriage return stays.
  struct Case {
    const char* text;
    std::u16string units;
  } cases[] = {
      {"a\\r\\nb", u"a\nb"},
      {"a\\rb", u"a\rb"},
      {"a\\nb", u"a\nb"},
      {"a\\r\\r\\nb", u"a\r\nb"},
      {"a\\n\\rb", u"a\n\rb"},
      {"a\\r\\n\\r\\nb", u"a\n\nb"},
      {"\\r\\n", u"\n"},
      {"a\\r", u"a\r"},
      {"\\r\\r", u"\r\r"},
      // Across a chunk boundary: the pair is still one break.
      {"abcdefghijklmno\\r\\np", u"abcdefghijklmno\np"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(std::string(R"({"cmd":"type","text":")") + c.text + "\"}"),
              R"({"ok":true})");
    EXPECT_EQ(platform.calls(), typed(c.units));
  }
}

TEST_F(TypingTest, TheSplitPairIsHighSurrogateThenLowSurrogate) {
  run("{\"cmd\":\"type\",\"text\":\"abcdefghijklmno\\ud83d\\ude00\"}");
  EXPECT_EQ(platform.calls()[1],
            RecordingPlatform::unicodeLine(u"abcdefghijklmno\xD83D"));
  EXPECT_EQ(platform.calls()[10], RecordingPlatform::unicodeLine(u"\xDE00"));
}

TEST_F(TypingTest, ATextOfAnotherKindTypesNothing) {
  for (const char* line : {R"({"cmd":"type"})", R"({"cmd":"type","text":5})",
                           R"({"cmd":"type","text":["a"]})"}) {
    EXPECT_EQ(run(line), R"({"ok":true})");
    EXPECT_EQ(platform.calls(), (Calls{"finish"}));
  }
}

TEST_F(TypingTest, ADeclinedKeyDownKeepsItsKeyUp) {
  platform.eventCreation = RecordingPlatform::Creation::kDecline;
  run(R"({"cmd":"type","text":"hi"})");
  EXPECT_EQ(
      platform.calls(),
      (Calls{RecordingPlatform::keyLine(0, KeyDirection::kDown) + " declined",
             RecordingPlatform::keyLine(0, KeyDirection::kUp) + " declined",
             "sleep 12000", "finish"}));
}

}  // namespace
}  // namespace inputagent
