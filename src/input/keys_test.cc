#include "input/keys.h"

#include <iterator>
#include <utility>

#include "fixtures/test_support.h"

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

TEST(KeyTableTest, EveryNameHasItsKeyCode) {
  // Written from the documented list of names and the virtual key codes of a
  // US keyboard, not from the table under test.
  const std::pair<const char*, CGKeyCode> expected[] = {
      {"a", 0},          {"b", 11},          {"c", 8},
      {"d", 2},          {"e", 14},          {"f", 3},
      {"g", 5},          {"h", 4},           {"i", 34},
      {"j", 38},         {"k", 40},          {"l", 37},
      {"m", 46},         {"n", 45},          {"o", 31},
      {"p", 35},         {"q", 12},          {"r", 15},
      {"s", 1},          {"t", 17},          {"u", 32},
      {"v", 9},          {"w", 13},          {"x", 7},
      {"y", 16},         {"z", 6},           {"0", 29},
      {"1", 18},         {"2", 19},          {"3", 20},
      {"4", 21},         {"5", 23},          {"6", 22},
      {"7", 26},         {"8", 28},          {"9", 25},
      {"=", 24},         {"-", 27},          {"]", 30},
      {"[", 33},         {"'", 39},          {";", 41},
      {"\\", 42},        {",", 43},          {"/", 44},
      {".", 47},         {"`", 50},          {"return", 36},
      {"enter", 36},     {"tab", 48},        {"space", 49},
      {"backspace", 51}, {"delete", 51},     {"forwarddelete", 117},
      {"escape", 53},    {"esc", 53},        {"home", 115},
      {"end", 119},      {"pageup", 116},    {"page_up", 116},
      {"pagedown", 121}, {"page_down", 121}, {"left", 123},
      {"right", 124},    {"down", 125},      {"up", 126},
      {"f1", 122},       {"f2", 120},        {"f3", 99},
      {"f4", 118},       {"f5", 96},         {"f6", 97},
      {"f7", 98},        {"f8", 100},        {"f9", 101},
      {"f10", 109},      {"f11", 103},       {"f12", 111},
  };
  const KeyTable table = KeyTable::build();
  // No name beyond these.
  EXPECT_EQ(table.size(), std::size(expected));
  for (const auto& [name, code] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(table.find(name), code);
  }
}

TEST(KeyTableTest, FindsCanonicalEquivalentsAndNothingElse) {
  const KeyTable table = KeyTable::build();
  struct Case {
    const char* name;
    std::optional<CGKeyCode> code;
  } cases[] = {
      // GREEK QUESTION MARK and GREEK VARIA are canonically ";" and "`".
      {"\xCD\xBE", 41},      {"\xE1\xBF\xAF", 50},    {"A", std::nullopt},
      {"f13", std::nullopt}, {"shift", std::nullopt}, {"", std::nullopt},
      {"a ", std::nullopt},  {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.find(c.name), c.code);
  }
}

TEST_F(KeysTest, UnicodeDecidesWhichKeyANameIs) {
  // Texts are written with JSON escapes.
  struct Case {
    const char* text;
    std::optional<CGKeyCode> code;  // Nothing: an unknown key.
    CGEventFlags mods;
  } cases[] = {
      // KELVIN SIGN lower-cases to "k"; a lower-casing of ASCII letters only
      // would leave it, and its canonical form is "K".
      {"\\u212A", 40, 0},
      {"cmd+\\u212A", 40, 0x100000},
      {"\\u212A+\\u212A", 40, 0},
      // ANGSTROM SIGN is canonically U+00C5 and lower-cases to U+00E5: no
      // key.
      {"\\u212B", std::nullopt, 0},
      // U+0130 lower-cases fully to "i" and U+0307, not to "i".
      {"\\u0130", std::nullopt, 0},
      {"cmd+\\u0130", std::nullopt, 0},
      // GREEK QUESTION MARK is canonically ";".
      {"\\u037E", 41, 0},
      {"SHIFT+\\u037E", 41, 0x20000},
      // A "+" that a combining mark or a joiner follows is no divider: the
      // piece before the key is "cmd+" and a mark, which names no modifier.
      {"cmd+\\u0301+a", 0, 0},
      {"cmd+\\u200D+a", 0, 0},
      {"a+\\u0301", std::nullopt, 0},
      {"+\\u0301", std::nullopt, 0},
      // Emoji sequences and flags are whole pieces, never keys.
      {"\\uD83D\\uDC69\\u200D\\uD83D\\uDCBB+shift+a", 0, 0x20000},
      {"cmd+\\uD83D\\uDC69\\u200D\\uD83D\\uDCBB", std::nullopt, 0},
      {"\\uD83C\\uDDFA\\uD83C\\uDDF8+a", 0, 0},
      {"cmd+\\uD83C\\uDDFA\\uD83C\\uDDF8", std::nullopt, 0},
      // Hangul: conjoining jamo make one syllable, no key.
      {"\\u1100\\u1161+tab", 48, 0},
      {"cmd+\\u1100\\u1161", std::nullopt, 0},
      {"\\uAC00", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::string line =
        std::string(R"({"cmd":"key","text":")") + c.text + "\"}";
    SCOPED_TRACE(line);
    const std::string reply = run(line);
    if (c.code) {
      EXPECT_EQ(reply, R"({"ok":true})");
      EXPECT_EQ(platform.calls(), pressed(*c.code, c.mods, 1));
    } else {
      EXPECT_TRUE(reply.starts_with(R"({"error":"Unknown key: )")) << reply;
      EXPECT_EQ(platform.calls(), (Calls{"finish"}));
    }
  }
}

TEST_F(KeysTest, HoldFindsItsKeyByFullLowerCasing) {
  struct Case {
    const char* text;
    std::optional<CGKeyCode> code;
  } cases[] = {
      {"\\u212A", 40},  // KELVIN SIGN is "k".
      {"\\u037E", 41},
      {"\\u0130", std::nullopt},
      {"\\u212B", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string line = std::string(R"({"cmd":"hold","text":")") + c.text +
                             R"(","duration":0.5})";
    SCOPED_TRACE(line);
    const std::string reply = run(line);
    if (c.code) {
      EXPECT_EQ(reply, R"({"ok":true})");
      EXPECT_EQ(platform.calls(),
                calls({keyEvent(*c.code, KeyDirection::kDown, std::nullopt),
                       pause(500000),
                       keyEvent(*c.code, KeyDirection::kUp, std::nullopt),
                       {"finish"}}));
    } else {
      EXPECT_EQ(reply, R"({"error":"Unknown key"})");
      EXPECT_EQ(platform.calls(), (Calls{"finish"}));
    }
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

TEST_F(KeysTest, AKeyTheLayoutCannotPressIsUnknown) {
  // A layout without the symbol (no key types "`" on it): the name is
  // answered as unknown and nothing is pressed, not pressed as nothing.
  platform.missingKeys = {50};
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {R"({"cmd":"key","text":"`"})", R"({"error":"Unknown key: `"})"},
      {R"({"cmd":"key","text":"ctrl+`","repeat":3})",
       R"({"error":"Unknown key: ctrl+`"})"},
      {R"({"cmd":"hold","text":"`"})", R"({"error":"Unknown key"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.reply);
    EXPECT_EQ(platform.calls(), (Calls{"finish"}));
  }
  // Every other key is still pressed.
  EXPECT_EQ(run(R"({"cmd":"key","text":"a"})"), R"({"ok":true})");
  EXPECT_EQ(platform.calls(), pressed(0, 0, 1));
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
