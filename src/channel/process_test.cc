// Tests of the built program itself, driven through pipes as a controlling
// application drives it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace inputagent {
namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

/// Runs the agent with `input` on its standard input and collects its
/// output.  With `closeOutputAfter` set, stops reading its output after
/// that many bytes and closes the pipe, as a caller that goes away would.
Outcome runProgram(const std::string& input,
                   std::vector<std::string> arguments = {},
                   size_t closeOutputAfter = SIZE_MAX) {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> argv{const_cast<char*>(INPUTAGENT_BINARY)};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // No display: the agent must not depend on one to answer.
  std::vector<char*> env{const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, INPUTAGENT_BINARY, &actions, nullptr,
                        argv.data(), env.data()),
            0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // Feed and drain at once, so that neither side can block the other.
  signal(SIGPIPE, SIG_IGN);
  Outcome outcome;
  size_t written = 0;
  int inFd = in[1], outFd = out[0], errFd = err[0];
  // A blocking write of more than the pipe has room for would wait for the
  // agent while the agent waits for us to read.
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    poll(fds, 3, -1);
    if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written,
                        std::min<size_t>(input.size() - written, 1 << 16));
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN) || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    for (int i : {1, 2}) {
      int& fd = i == 1 ? outFd : errFd;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[1 << 16];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) (i == 1 ? outcome.out : outcome.err).append(buffer, n);
      if (n <= 0 || (i == 1 && outcome.out.size() >= closeOutputAfter)) {
        close(fd);
        fd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  waitpid(pid, &outcome.status, 0);
  return outcome;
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
