#include "input/pointer.h"

#include <cmath>

#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using PointerTest = AgentTest;

TEST_F(PointerTest, CursorReportsTheLocationAsItCame) {
  platform.pointer = CGPoint{-20.5, 1080.25};
  EXPECT_EQ(run(R"({"cmd":"cursor","x":5})"),
            R"({"ok":true,"x":-2.05E1,"y":1.08025E3})");
  EXPECT_EQ(platform.calls(), (Calls{"location", "finish"}));

  platform.pointer = CGPoint{512, 0};
  EXPECT_EQ(run(R"({"cmd":"cursor"})"), R"({"ok":true,"x":512,"y":0})");
}

TEST_F(PointerTest, CursorWithoutALocationAnswersTheOrigin) {
  platform.pointer = std::nullopt;
  EXPECT_EQ(run(R"({"cmd":"cursor"})"), R"({"ok":true,"x":0,"y":0})");
}

TEST_F(PointerTest, MoveReadsEachCoordinateOnItsOwn) {
  struct Case {
    const char* line;
    CGPoint expected;
  } cases[] = {
      {R"({"cmd":"move"})", {0, 0}},
      {R"({"cmd":"move","x":"100","y":50})", {0, 50}},
      {R"({"cmd":"move","x":"100","y":null})", {0, 0}},
      {R"({"cmd":"move","x":-20.5,"y":10000})", {-20.5, 10000}},
      {R"({"x":5,"cmd":"move","y":7,"text":1})", {5, 7}},
      {R"({"cmd":"move","x":[1],"y":{"y":2}})", {0, 0}},
      {R"({"cmd":"move","x":1e400,"y":-1e-400})", {HUGE_VAL, -0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), R"({"ok":true})");
    EXPECT_EQ(platform.calls(),
              calls({mouseEvent(kCGEventMouseMoved, c.expected), {"finish"}}));
  }
}

TEST_F(PointerTest, DownAndUpUseThePointerAndIgnoreTheirMembers) {
  platform.pointer = CGPoint{30, 40};
  EXPECT_EQ(run(R"({"cmd":"down","x":1,"y":2,"button":"right","mods":"cmd"})"),
            R"({"ok":true})");
  EXPECT_EQ(platform.calls(),
            calls({{"location"},
                   mouseEvent(kCGEventLeftMouseDown, {30, 40}),
                   {"finish"}}));

  platform.pointer = std::nullopt;
  EXPECT_EQ(run(R"({"cmd":"up"})"), R"({"ok":true})");
  EXPECT_EQ(platform.calls(), calls({{"location"},
                                     mouseEvent(kCGEventLeftMouseUp, {0, 0}),
                                     {"finish"}}));
}

TEST_F(PointerTest, DeclinedEventsAreSkippedAndStillSucceed) {
  platform.eventCreation = RecordingPlatform::Creation::kDecline;
  EXPECT_EQ(run(R"({"cmd":"move","x":3,"y":4})"), R"({"ok":true})");
  EXPECT_EQ(platform.calls(),
            (Calls{RecordingPlatform::mouseLine(kCGEventMouseMoved, {3, 4},
                                                kCGMouseButtonLeft) +
                       " declined",
                   "finish"}));
}

}  // namespace
}  // namespace inputagent
