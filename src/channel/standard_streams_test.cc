#include "channel/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace inputagent {
namespace {

// A reader that cannot keep up with a non-blocking output: the line must
// still arrive whole, where a write that gave up at the first "try again"
// would cut it short.
TEST(StandardStreamsTest, AWholeLineReachesAFullNonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::FILE* out = fdopen(ends[1], "w");
  ASSERT_NE(out, nullptr);
  const std::string line(1 << 20, 'k');
  std::thread writer([&] {
    writeLine(out, line);
    std::fclose(out);
  });
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<size_t>(n));
    if (received.size() % (64 << 10) < sizeof buffer) usleep(1000);
  }
  writer.join();
  close(ends[0]);
  EXPECT_EQ(received.size(), line.size() + 1);
  EXPECT_EQ(received, line + "\n");
}

std::atomic<int> interruptions{0};
void countInterruption(int) { ++interruptions; }

// A signal whose handler does not restart system calls interrupts a write
// that waits on a full pipe: the line must still arrive whole.
TEST(StandardStreamsTest, AWholeLineSurvivesInterruptedWrites) {
  struct sigaction action = {}, previous = {};
  action.sa_handler = countInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // No SA_RESTART: a waiting write fails with EINTR.
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::FILE* out = fdopen(ends[1], "w");
  ASSERT_NE(out, nullptr);
  const std::string line(static_cast<size_t>(capacity) * 4, 'i');
  std::thread writer([&] {
    writeLine(out, line);
    std::fclose(out);
  });
  // Once the pipe is full the writer waits in write, having written nothing
  // in that call: each signal then makes it fail with EINTR.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int queued = 0;
  while (queued < capacity && std::chrono::steady_clock::now() < deadline) {
    ioctl(ends[0], FIONREAD, &queued);
    usleep(1000);
  }
  ASSERT_EQ(queued, capacity);
  // One signal at a time: a second one sent before the first was handled
  // would merge with it.
  for (int i = 0; i < 5; ++i) {
    const int before = interruptions;
    const auto handled =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pthread_kill(writer.native_handle(), SIGUSR1);
    while (interruptions == before &&
           std::chrono::steady_clock::now() < handled) {
      usleep(1000);
    }
  }
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<size_t>(n));
  }
  writer.join();
  close(ends[0]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(interruptions.load(), 5);
  ASSERT_EQ(received.size(), line.size() + 1);
  EXPECT_TRUE(received == line + "\n");
}

}  // namespace
}  // namespace inputagent
