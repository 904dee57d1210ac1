// Tests of the built program itself, driven through pipes as a controlling
// application drives it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/child_process.h"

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
  Outcome outcome = runProgram("", {"-v", "--verbose"});
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, "");
}

TEST(ProcessTest, AnswersVersionAndHelpAndIgnoresOtherArguments) {
  const std::regex version("inputagent [0-9]+\\.[0-9]+\\.[0-9]+\n");
  const std::string unknown = "{\"error\":\"unknown command\"}\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string startsWith;  // "": the version line.
  } cases[] = {
      {{"--version"}, ""},
      {{"-q", "--version", "--help"}, ""},
      {{"--help"}, "usage: inputagent\n"},
      {{"--help", "--version"}, "usage: inputagent\n"},
      {{"--versions"}, unknown},
      {{"-h", "version", "--Version"}, unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // The input is read only when the agent runs.
    Outcome outcome = runProgram("{\"cmd\":\"nope\"}\n", c.arguments);
    expectCleanExit(outcome);
    if (c.startsWith.empty()) {
      EXPECT_TRUE(std::regex_match(outcome.out, version)) << outcome.out;
    } else {
      EXPECT_TRUE(outcome.out.starts_with(c.startsWith)) << outcome.out;
    }
  }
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

TEST(ProcessTest, RandomBytesGetOneReplyALine) {
  std::mt19937 random(20261216);
  std::string input;
  const int lines = 3000;
  for (int i = 0; i < lines; ++i) {
    const size_t length = random() % 200;
    for (size_t j = 0; j < length; ++j) {
      char c = static_cast<char>(random() % 256);
      input += c == '\n' ? ' ' : c;
    }
    // Some lines start like a request, to get past the first byte.
    if (i % 3 == 0) input.insert(input.size() - length, "{\"cmd\":\"");
    input += '\n';
  }
  Outcome outcome = runProgram(input);
  expectCleanExit(outcome);
  EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), lines);
}

TEST(ProcessTest, ExtremeNumbersInEveryNumericMember) {
  const char* extremes[] = {"1e400",
                            "-1e400",
                            "1e-400",
                            "-0",
                            "-0.0e-0",
                            "9223372036854775808",
                            "-9223372036854775809",
                            "1.7976931348623157e308",
                            "4.9e-324",
                            "123456789012345678901234567890e99999999",
                            "-0.000000000000000000001e-99999999"};
  // Requests that pause stay short here: no display means the events are
  // declined, but pauses are real.
  const char* requests[] = {
      R"({"cmd":"move","x":N,"y":N})",
      R"({"cmd":"click","x":N,"y":N,"count":1})",
      R"({"cmd":"drag","x1":N,"y1":N,"x2":N,"y2":N})",
      R"({"cmd":"scroll","x":N,"y":N,"amount":N})",
      R"({"cmd":"key","text":"nokey","repeat":N})",
      R"({"cmd":"hold","text":"nokey","duration":N})",
      R"({"cmd":"type","text":N})",
  };
  std::string input, expected;
  for (const char* value : extremes) {
    for (std::string request : requests) {
      for (size_t at; (at = request.find('N')) != std::string::npos;) {
        request.replace(at, 1, value);
      }
      input += request + "\n";
      expected += request.find("nokey") == std::string::npos ? "{\"ok\":true}\n"
                  : request.find("hold") != std::string::npos
                      ? "{\"error\":\"Unknown key\"}\n"
                      : "{\"error\":\"Unknown key: nokey\"}\n";
    }
  }
  Outcome outcome = runProgram(input);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, expected);
}

TEST(ProcessTest, EscapedNulsTravelAndComeBack) {
  Outcome outcome = runProgram(
      "{\"cmd\":\"key\",\"text\":\"a\\u0000b\"}\n"
      "{\"cmd\":\"cur\\u0000sor\"}\n"
      "{\"cmd\":\"type\",\"text\":\"\\u0000\"}\n");
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out,
            "{\"error\":\"Unknown key: a\\u0000b\"}\n"
            "{\"error\":\"unknown command\"}\n"
            "{\"ok\":true}\n");
}

TEST(ProcessTest, ACallerThatStopsReadingDoesNotKillTheAgent) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "{\"cmd\":\"secure\"}\n";
  Outcome outcome = runProgram(input, {}, 1);
  expectCleanExit(outcome);
}

}  // namespace
}  // namespace inputagent
