#include "input/scroll.h"

#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using ScrollTest = AgentTest;

Calls scrollEvent(int32_t wheel1, int32_t wheel2, CGEventFlags mods) {
  return {RecordingPlatform::scrollLine(wheel1, wheel2),
          RecordingPlatform::flagsLine(mods), "post", "release"};
}

TEST_F(ScrollTest, DirectionAndAmountMakeTheWheelValues) {
  struct Case {
    const char* members;
    int32_t wheel1, wheel2;
  } cases[] = {
      {"", -9, 0},
      {R"("dir":"up","amount":1)", 3, 0},
      {R"("dir":"left","amount":2)", 0, 6},
      {R"("dir":"right","amount":2)", 0, -6},
      {R"("dir":"up","amount":-1)", -3, 0},
      {R"("amount":0)", 0, 0},
      {R"("dir":"UP")", 0, 0},
      {R"("dir":" up")", 0, 0},
      {R"("dir":5)", -9, 0},
      {R"("amount":"2")", -9, 0},
      {R"("amount":2.5)", -9, 0},
      {R"("amount":2.0)", -6, 0},
      {R"("amount":715827882)", -2147483646, 0},
      {R"("dir":"up","amount":-715827882)", -2147483646, 0},
      // Outside the range the wheels can hold, the values saturate.
      {R"("amount":715827883)", -2147483647 - 1, 0},
      {R"("dir":"up","amount":9223372036854775807)", 2147483647, 0},
      {R"("dir":"down","amount":-9223372036854775808)", 2147483647, 0},
      {R"("dir":"sideways","amount":-9223372036854775808)", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string line = std::string(R"({"cmd":"scroll")") +
                             (*c.members ? "," : "") + c.members + "}";
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), R"({"ok":true})");
    EXPECT_EQ(platform.calls(),
              calls({scrollEvent(c.wheel1, c.wheel2, 0), {"finish"}}));
  }
}

TEST_F(ScrollTest, AnXOfAnyKindMovesThePointerFirst) {
  struct Case {
    const char* members;
    std::optional<CGPoint> move;
  } cases[] = {
      {R"("x":10,"y":20)", CGPoint{10, 20}},
      {R"("x":null)", CGPoint{0, 0}},
      {R"("x":"10","y":4)", CGPoint{0, 4}},
      {R"("x":true,"y":"4")", CGPoint{0, 0}},
      {R"("y":20)", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string line =
        std::string(R"({"cmd":"scroll","mods":"cmd",)") + c.members + "}";
    SCOPED_TRACE(line);
    Calls expected;
    if (c.move) expected = mouseEvent(kCGEventMouseMoved, *c.move);
    EXPECT_EQ(run(line), R"({"ok":true})");
    EXPECT_EQ(platform.calls(),
              calls({expected, scrollEvent(-9, 0, 0x100000), {"finish"}}));
  }
}

TEST_F(ScrollTest, ADeclinedScrollPostsNothingAndSucceeds) {
  platform.eventCreation = RecordingPlatform::Creation::kDecline;
  EXPECT_EQ(run(R"({"cmd":"scroll","x":1})"), R"({"ok":true})");
  EXPECT_EQ(
      platform.calls(),
      (Calls{RecordingPlatform::mouseLine(kCGEventMouseMoved, {1, 0},
                                          kCGMouseButtonLeft) +
                 " declined",
             RecordingPlatform::scrollLine(-9, 0) + " declined", "finish"}));
}

}  // namespace
}  // namespace inputagent
