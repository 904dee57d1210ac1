// inputagent: reads one JSON command per line on standard input, carries it
// out as real input or answers it from the system, and writes one JSON reply
// per line on standard output.  Arguments are ignored.

#include <cstdio>

#include "channel/command_loop.h"
#include "channel/standard_streams.h"
#include "platform/platform.h"

int main() {
  inputagent::prepareStandardStreams();
  std::unique_ptr<inputagent::Platform> platform =
      inputagent::makeSystemPlatform();
  return inputagent::runAgent(*platform, stdin, stdout);
}
