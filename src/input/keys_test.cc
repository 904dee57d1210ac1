#include "input/keys.h"

#include <set>

#include "test_support.h"

namespace inputagent {
namespace {

using KeysTest = AgentTest;

/// The calls of `presses` presses of `code` with `mods`.
Calls pressed(CGKeyCode code, CGEventFlags mods, int presses) {
  Calls expected;
  for (int i = 0; i < presses; ++i) {
    expected = calls({expected, keyEvent(code, KeyDirection::kDown, mods),
                      keyEvent(code, KeyDirection::kUp, mods), pause(15000)});
  }
  return calls({expected, {"finish"}});
}

TEST(KeyTableTest, HoldsEveryNameOnceAndFindsCanonicalEquivalents) {
  const KeyTable table = KeyTable::build();
  EXPECT_EQ(table.size(), 78u);
  struct Case {
    const char* name;
    std::optional<CGKeyCode> code;
  } cases[] = {
      {"a", 0},
      {"z", 6},
      {"\\", 42},
      {"`", 50},
      {"return", 36},
      {"enter", 36},
      {"delete", 51},
      {"backspace", 51},
      {"forwarddelete", 117},
      {"page_up", 116},
      {"pagedown", 121},
      {"f12", 111},
      {"up", 126},
      {"esc", 53},
      // GREEK QUESTION MARK and GREEK VARIA are canonically ";" and "`".
      {"\xCD\xBE", 41},
      {"\xE1\xBF\xAF", 50},
      {"A", std::nullopt},
      {"f13", std::nullopt},
      {"shift", std::nullopt},
      {"", std::nullopt},
      {"a ", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.find(c.name), c.code);
  }
}

TEST_F(KeysTest, CombinationsPressTheLastPieceWithTheRestAsModifiers) {
  struct Case {
    const char* text;
    CGKeyCode code;
    CGEventFlags mods;
  } cases[] = {
      {"Cmd+Shift+Z", 6, 0x120000},
      {"A", 0, 0},
      {"return", 36, 0},
      {"Enter", 36, 0},
      {"delete", 51, 0},
      {"forwarddelete", 117, 0},
      {"a+", 0, 0},
      {"+a", 0, 0},
      {"cmd++a", 0, 0x100000},
      {"a+b", 11, 0},
      {"ctrl+alt+f5", 96, 0xC0000},
      {"cmd+\xCD\xBE", 41, 0x100000},
      {"shift+\\\\", 42, 0x20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(std::string(R"({"cmd":"key","text":")") + c.text + "\"}"),
              R"({"ok":true})");
    EXPECT_EQ(platform.calls(), pressed(c.code, c.mods, 1));
  }
}

TEST_F(KeysTest, UnknownCombinationsEchoTheTextAndPostNothing) {
  struct Case {
    const char* members;
    const char* reply;
  } cases[] = {
      {"", R"({"error":"Unknown key: "})"},
      {R"(,"text":5)", R"({"error":"Unknown key: "})"},
      {R"(,"text":"")", R"({"error":"Unknown key: "})"},
      {R"(,"text":"+")", R"({"error":"Unknown key: +"})"},
      {R"(,"text":"++")", R"({"error":"Unknown key: ++"})"},
      {R"(,"text":"cmd")", R"({"error":"Unknown key: cmd"})"},
      {R"(,"text":"cmd+shift")", R"({"error":"Unknown key: cmd+shift"})"},
      {R"(,"text":"ctrl+")", R"({"error":"Unknown key: ctrl+"})"},
      {R"(,"text":"Cmd+NoSuchKey ")",
       R"({"error":"Unknown key: Cmd+NoSuchKey "})"},
      {R"(,"text":"a\u0301")", "{\"error\":\"Unknown key: a\xCC\x81\"}"},
      {R"(,"text":"a+\"")", R"({"error":"Unknown key: a+\""})"},
  };
  for (const Case& c : cases) {
    const std::string line = std::string(R"({"cmd":"key")") + c.members + "}";
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), c.reply);
    EXPECT_EQ(platform.calls(), (Calls{"finish"}));
  }
}

TEST_F(KeysTest, RepeatIsClampedToOneHundredPresses) {
  struct Case {
    const char* repeat;
    int presses;
  } cases[] = {{"0", 1},     {"-5", 1},    {"3", 3},
               {"100", 100}, {"250", 100}, {"2.5", 1},
               {"\"4\"", 1}, {"1e300", 1}, {"9223372036854775807", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    run(std::string(R"({"cmd":"key","text":"tab","repeat":)") + c.repeat + "}");
    EXPECT_EQ(platform.calls(), pressed(48, 0, c.presses));
  }
}

TEST_F(KeysTest, ADeclinedKeyDownKeepsItsKeyUpAndPause) {
  platform.eventCreation = RecordingPlatform::Creation::kDecline;
  EXPECT_EQ(run(R"({"cmd":"key","text":"a"})"), R"({"ok":true})");
  EXPECT_EQ(
      platform.calls(),
      (Calls{RecordingPlatform::keyLine(0, KeyDirection::kDown) + " declined",
             RecordingPlatform::keyLine(0, KeyDirection::kUp) + " declined",
             "sleep 15000", "finish"}));
}

TEST_F(KeysTest, HoldKeepsOneKeyDownForTheDuration) {
  struct Case {
    const char* members;
    CGKeyCode code;
    std::optional<uint32_t> hold;
  } cases[] = {
      {R"("text":"A")", 0, 1000000},
      {R"("text":"a","duration":30)", 0, 10000000},
      {R"("text":"a","duration":1e400)", 0, 10000000},
      {R"("text":"a","duration":0.25)", 0, 250000},
      {R"("text":"space","duration":2)", 49, 2000000},
      {R"("text":"a","duration":"2")", 0, 1000000},
      {R"("text":"a","duration":0)", 0, std::nullopt},
      {R"("text":"a","duration":-3)", 0, std::nullopt},
      {R"("text":"a","duration":-1e400)", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string line =
        std::string(R"({"cmd":"hold","mods":"cmd",)") + c.members + "}";
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), R"({"ok":true})");
    Calls pauseCalls;
    if (c.hold) pauseCalls = pause(*c.hold);
    EXPECT_EQ(platform.calls(),
              calls({keyEvent(c.code, KeyDirection::kDown, std::nullopt),
                     pauseCalls,
                     keyEvent(c.code, KeyDirection::kUp, std::nullopt),
                     {"finish"}}));
  }
}

TEST_F(KeysTest, HoldOfNoSingleKeyNameAnswersAtOnce) {
  for (const char* text :
       {R"("shift")", R"("SHIFT")", R"("cmd+a")", R"("")", R"(7)", R"("+")"}) {
    const std::string line =
        std::string(R"({"cmd":"hold","duration":5,"text":)") + text + "}";
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), R"({"error":"Unknown key"})");
    EXPECT_EQ(platform.calls(), (Calls{"finish"}));
  }
  EXPECT_EQ(run(R"({"cmd":"hold"})"), R"({"error":"Unknown key"})");
}

}  // namespace
}  // namespace inputagent
