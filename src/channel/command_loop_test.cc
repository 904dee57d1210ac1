#include "channel/command_loop.h"

#include <cstdio>
#include <cstdlib>

#include "channel/request.h"
#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using CommandLoopTest = AgentTest;

TEST_F(CommandLoopTest, BadAndUnknownCommandsTouchNothing) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"", R"({"error":"bad command"})"},
      {"  ", R"({"error":"bad command"})"},
      {"{}", R"({"error":"bad command"})"},
      {R"("cursor")", R"({"error":"bad command"})"},
      {R"({"cmd":"cursor"} {})", R"({"error":"bad command"})"},
      {R"({"cmd":""})", R"({"error":"unknown command"})"},
      {R"({"cmd":"Cursor"})", R"({"error":"unknown command"})"},
      {R"({"cmd":"CURSOR"})", R"({"error":"unknown command"})"},
      {R"({"cmd":"cursor "})", R"({"error":"unknown command"})"},
      {R"({"cmd":"Move"})", R"({"error":"unknown command"})"},
      {R"({"cmd":"keys"})", R"({"error":"unknown command"})"},
      {R"({"cmd":"move\u0000"})", R"({"error":"unknown command"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.reply);
    EXPECT_EQ(platform.calls(), Calls{});
  }
}

TEST_F(CommandLoopTest, NestingBeyondTheLimitIsABadCommand) {
  auto nested = [](size_t depth) {
    return R"({"cmd":"nope","pad":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(run(nested(Request::kMaxDepth)), R"({"error":"unknown command"})");
  EXPECT_EQ(run(nested(Request::kMaxDepth + 1)), R"({"error":"bad command"})");
  EXPECT_EQ(run(R"({"cmd":"cursor"})"), R"({"ok":true,"x":0,"y":0})");
}

TEST_F(CommandLoopTest, EveryNameReachesItsHandler) {
  struct Case {
    const char* name;
    const char* firstCall;
  } cases[] = {
      {"trusted", "isProcessTrusted"},
      {"secure", "isSecureEventInputEnabled"},
      {"frontmost", "frontmostApplication"},
      {"cursor", "location"},
      {"move", "mouse type=5 at=(0,0) button=0"},
      {"click", "mouse type=5 at=(0,0) button=0"},
      {"down", "location"},
      {"up", "location"},
      {"drag", "mouse type=5 at=(0,0) button=0"},
      {"scroll", "scroll lines wheel1=-9 wheel2=0 wheel3=0"},
      {"type", "finish"},
      {"key", "finish"},
      {"hold", "finish"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string(R"({"cmd":")") + c.name + "\"}");
    ASSERT_FALSE(platform.calls().empty());
    EXPECT_EQ(platform.calls().front(), c.firstCall);
    EXPECT_EQ(platform.calls().back(), "finish");
  }
}

/// Runs a whole agent over `input`; gives what it wrote.
std::string runWhole(RecordingPlatform& platform, const std::string& input) {
  std::FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(input.data()),
                                           input.size(), "r");
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(runAgent(platform, in, out), 0);
  std::fclose(in);
  std::fclose(out);
  std::string written(text, size);
  std::free(text);
  return written;
}

TEST(RunAgentTest, AnswersEveryLineInOrder) {
  RecordingPlatform platform;
  platform.pointer = CGPoint{7, 8};
  EXPECT_EQ(runWhole(platform,
                     "{\"cmd\":\"cursor\"}\n"
                     "nonsense\n"
                     "\n"
                     "{\"cmd\":\"nope\"}\r\n"
                     "{\"cmd\":\"key\",\"text\":\"Nope\"}\n"
                     "{\"cmd\":\"type\",\"text\":\"long enough to pause\"}\n"
                     "{\"cmd\":\"cursor\"}"),
            "{\"ok\":true,\"x\":7,\"y\":8}\n"
            "{\"error\":\"bad command\"}\n"
            "{\"error\":\"bad command\"}\n"
            "{\"error\":\"unknown command\"}\n"
            "{\"error\":\"Unknown key: Nope\"}\n"
            "{\"ok\":true}\n"
            "{\"ok\":true,\"x\":7,\"y\":8}\n");
  EXPECT_EQ(platform.calls().front(), "createEventSource");
  EXPECT_EQ(platform.now(), 2 * 12000u);
}

TEST(RunAgentTest, StartsWithoutASourceAndMakesEventsWithoutOne) {
  RecordingPlatform platform;
  platform.sourceCreation = RecordingPlatform::Creation::kDecline;
  EXPECT_EQ(runWhole(platform, "{\"cmd\":\"move\",\"x\":1}\n"),
            "{\"ok\":true}\n");
  EXPECT_EQ(platform.calls()[1],
            RecordingPlatform::mouseLine(kCGEventMouseMoved, {1, 0},
                                         kCGMouseButtonLeft) +
                " sourceless");
}

TEST(RunAgentTest, EmptyInputWritesNothing) {
  RecordingPlatform platform;
  EXPECT_EQ(runWhole(platform, ""), "");
  EXPECT_EQ(platform.calls(), (Calls{"createEventSource"}));
}

TEST(RunAgentTest, ADownIsNeverReleasedForIt) {
  RecordingPlatform platform;
  runWhole(platform, "{\"cmd\":\"down\"}\n");
  EXPECT_EQ(platform.calls(), calls({{"createEventSource", "location"},
                                     mouseEvent(kCGEventLeftMouseDown, {0, 0}),
                                     {"finish"}}));
}

}  // namespace
}  // namespace inputagent
