// inputagent: reads one JSON command per line on standard input, carries it
// out as real input or answers it from the system, and writes one JSON reply
// per line on standard output.  Arguments are ignored.

#include <csignal>
#include <cstdio>

#include "channel/command_loop.h"
#include "platform/platform.h"

int main() {
  // A controlling application that closes our output early must not end the
  // agent; writes then fail quietly and input is still read to its end.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<inputagent::Platform> platform =
      inputagent::makeSystemPlatform();
  return inputagent::runAgent(*platform, stdin, stdout);
}
