// Tests of the built program itself, driven through pipes as a controlling
// application drives it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace inputagent {
namespace {

using Outcome = ChildProcess::Outcome;

/// Runs the agent over `input`, with no display to reach.
Outcome runProgram(const std::string& input,
                   std::vector<std::string> arguments = {},
                   size_t keepOutput = static_cast<size_t>(-1)) {
  ChildProcess agent(INPUTAGENT_BINARY, std::move(arguments),
                     {"PATH=/usr/bin:/bin"});
  return agent.communicate(input, keepOutput);
}

void expectCleanExit(const Outcome& outcome) {
  EXPECT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(ProcessTest, EmptyInputEndsAtOnceWithNothingWritten) {
  Outcome outcome = runProgram("", {"--help", "-v"});
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, "");
}

TEST(ProcessTest, FramingAndOrderOfReplies) {
  Outcome outcome = runProgram(
      "{\"cmd\":\"nope\"}\r\n"
      "\n"
      "  {\"cmd\":\"key\",\"text\":\"Cmd+NoKey\"}  \n"
      "{\"cmd\":\"hold\"}\n"
      "{\"cmd\":\"secure\"}\n"
      "{\"cmd\":\"type\",\"text\":\"\xFF\"}\n"
      "{\"cmd\":\"key\",\"text\":\"\xC3\"}");
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out,
            "{\"error\":\"unknown command\"}\n"
            "{\"error\":\"bad command\"}\n"
            "{\"error\":\"Unknown key: Cmd+NoKey\"}\n"
            "{\"error\":\"Unknown key\"}\n"
            "{\"ok\":true,\"secure\":false}\n"
            "{\"ok\":true}\n"
            "{\"error\":\"Unknown key: \xEF\xBF\xBD\"}\n");
}

TEST(ProcessTest, HugeAndHostileLinesAreEachAnswered) {
  const std::string pad(64 << 20, 'p');
  Outcome outcome = runProgram(
      "{\"cmd\":\"nope\",\"pad\":\"" + pad + "\"}\n" +
      std::string(64 << 20, '[') + "\n" +
      "{\"cmd\":\"nope\",\"pad\":" + std::string(1 << 20, '[') + "}\n" +
      "{\"cmd\":\"key\",\"text\":\"" + std::string(1 << 20, 'K') + "\"}\n" +
      "{\"cmd\":\"nope\",\"x\":1e999999,\"y\":-" + std::string(100000, '9') +
      "}\n");
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out,
            "{\"error\":\"unknown command\"}\n"
            "{\"error\":\"bad command\"}\n"
            "{\"error\":\"bad command\"}\n"
            "{\"error\":\"Unknown key: " +
                std::string(1 << 20, 'K') +
                "\"}\n"
                "{\"error\":\"unknown command\"}\n");
}

TEST(ProcessTest, ACallerThatStopsReadingDoesNotKillTheAgent) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "{\"cmd\":\"secure\"}\n";
  Outcome outcome = runProgram(input, {}, 1);
  expectCleanExit(outcome);
}

}  // namespace
}  // namespace inputagent
