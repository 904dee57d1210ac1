#include "channel/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace inputagent
