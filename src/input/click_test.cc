#include "input/click.h"

#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using ClickTest = AgentTest;

/// The calls of a click at `at` with `pairs` press-and-release pairs.
Calls clickCalls(CGPoint at, int64_t pairs, CGEventType down, CGEventType up,
                 CGMouseButton button, CGEventFlags mods) {
  Calls expected = calls({mouseEvent(kCGEventMouseMoved, at), pause(30000)});
  for (int64_t i = 1; i <= pairs; ++i) {
    expected = calls({expected, mouseEvent(down, at, button, i, mods),
                      mouseEvent(up, at, button, i, mods), pause(40000)});
  }
  return calls({expected, {"finish"}});
}

TEST_F(ClickTest, PairsCarryRisingClickStates) {
  struct Case {
    const char* line;
    CGPoint at;
    int64_t pairs;
  } cases[] = {
      {R"({"cmd":"click"})", {0, 0}, 1},
      {R"({"cmd":"click","x":200,"y":120,"count":2})", {200, 120}, 2},
      {R"({"cmd":"click","count":2.0})", {0, 0}, 2},
      {R"({"cmd":"click","count":3})", {0, 0}, 3},
      {R"({"cmd":"click","count":0})", {0, 0}, 1},
      {R"({"cmd":"click","count":-5})", {0, 0}, 1},
      {R"({"cmd":"click","count":2.5})", {0, 0}, 1},
      {R"({"cmd":"click","count":"2"})", {0, 0}, 1},
      {R"({"cmd":"click","count":-9223372036854775808})", {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), R"({"ok":true})");
    EXPECT_EQ(platform.calls(),
              clickCalls(c.at, c.pairs, kCGEventLeftMouseDown,
                         kCGEventLeftMouseUp, kCGMouseButtonLeft, 0));
  }
}

TEST_F(ClickTest, ButtonWordsAreMatchedExactly) {
  struct Case {
    const char* button;
    CGEventType down, up;
    CGMouseButton button_;
  } cases[] = {
      {R"("right")", kCGEventRightMouseDown, kCGEventRightMouseUp,
       kCGMouseButtonRight},
      {R"("middle")", kCGEventOtherMouseDown, kCGEventOtherMouseUp,
       kCGMouseButtonCenter},
      {R"("left")", kCGEventLeftMouseDown, kCGEventLeftMouseUp,
       kCGMouseButtonLeft},
      {R"("Right")", kCGEventLeftMouseDown, kCGEventLeftMouseUp,
       kCGMouseButtonLeft},
      {R"("RIGHT")", kCGEventLeftMouseDown, kCGEventLeftMouseUp,
       kCGMouseButtonLeft},
      {R"("right ")", kCGEventLeftMouseDown, kCGEventLeftMouseUp,
       kCGMouseButtonLeft},
      {"2", kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGMouseButtonLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    run(std::string(R"({"cmd":"click","x":1,"y":2,"button":)") + c.button +
        "}");
    EXPECT_EQ(platform.calls(),
              clickCalls({1, 2}, 1, c.down, c.up, c.button_, 0));
  }
}

TEST_F(ClickTest, ModifiersGoOnPressesAndReleasesButNotOnTheMove) {
  run(R"({"cmd":"click","x":200,"y":120,"count":2,"mods":"cmd"})");
  EXPECT_EQ(platform.calls(),
            clickCalls({200, 120}, 2, kCGEventLeftMouseDown,
                       kCGEventLeftMouseUp, kCGMouseButtonLeft, 0x100000));
  EXPECT_EQ(platform.now(), 30000u + 2 * 40000u);
}

TEST_F(ClickTest, DeclinedEventsKeepEveryPause) {
  platform.eventCreation = RecordingPlatform::Creation::kDecline;
  EXPECT_EQ(run(R"({"cmd":"click","count":3})"), R"({"ok":true})");
  EXPECT_EQ(platform.now(), 150000u);
  EXPECT_EQ(platform.calls().size(), 1 + 1 + 3 * 3 + 1u);
}

/// The calls of a drag through the given dragged points.
Calls dragCalls(CGPoint from, CGPoint to, const std::vector<CGPoint>& steps,
                CGEventFlags mods) {
  Calls expected = calls(
      {mouseEvent(kCGEventMouseMoved, from),
       mouseEvent(kCGEventLeftMouseDown, from, kCGMouseButtonLeft, 1, mods)});
  for (CGPoint step : steps) {
    expected = calls({expected,
                      mouseEvent(kCGEventLeftMouseDragged, step,
                                 kCGMouseButtonLeft, 1, mods),
                      pause(15000)});
  }
  return calls(
      {expected,
       mouseEvent(kCGEventLeftMouseUp, to, kCGMouseButtonLeft, 1, mods),
       {"finish"}});
}

TEST_F(ClickTest, DragStepsEvenlyWithTheButtonHeld) {
  std::vector<CGPoint> steps;
  for (int k = 1; k <= 12; ++k)
    steps.push_back({100.0 + 10 * k, 100.0 + 5 * k});
  EXPECT_EQ(
      run(R"({"cmd":"drag","x1":100,"y1":100,"x2":220,"y2":160,"mods":"shift","button":"right"})"),
      R"({"ok":true})");
  EXPECT_EQ(platform.calls(),
            dragCalls({100, 100}, {220, 160}, steps, 0x20000));
  EXPECT_EQ(platform.now(), 12 * 15000u);
}

TEST_F(ClickTest, DragBackwardsAndWithoutMembers) {
  std::vector<CGPoint> steps;
  for (int k = 1; k <= 12; ++k)
    steps.push_back({220.0 - 10 * k, 160.0 - 5 * k});
  run(R"({"cmd":"drag","x1":220,"y1":160,"x2":100,"y2":100})");
  EXPECT_EQ(platform.calls(), dragCalls({220, 160}, {100, 100}, steps, 0));

  run(R"({"cmd":"drag"})");
  EXPECT_EQ(platform.calls(),
            dragCalls({0, 0}, {0, 0}, std::vector<CGPoint>(12, {0, 0}), 0));
}

TEST_F(ClickTest, DragComputesEachStepAsDifferenceTimesFractionPlusStart) {
  run(R"({"cmd":"drag","x1":0.7,"x2":0.1})");
  const Calls& recorded = platform.calls();
  // The twelfth dragged event and the release that follows its pause.
  const size_t lastStep = recorded.size() - 1 - 5 - 1 - 5;
  EXPECT_EQ(recorded[lastStep],
            RecordingPlatform::mouseLine(kCGEventLeftMouseDragged,
                                         {0.09999999999999998, 0},
                                         kCGMouseButtonLeft));
  EXPECT_EQ(recorded[recorded.size() - 6],
            RecordingPlatform::mouseLine(kCGEventLeftMouseUp, {0.1, 0},
                                         kCGMouseButtonLeft));
}

}  // namespace
}  // namespace inputagent
