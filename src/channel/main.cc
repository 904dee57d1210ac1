// inputagent: reads one JSON command per line on standard input, carries it
// out as real input or answers it from the system, and writes one JSON reply
// per line on standard output.  "--help" and "--version" are answered;
// every other argument is ignored.

#include <cstdio>
#include <span>

#include "channel/command_line.h"
#include "channel/command_loop.h"
#include "channel/standard_streams.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (std::optional<std::string> text = inputagent::informationFor(
          std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0))) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  inputagent::prepareStandardStreams();
  std::unique_ptr<inputagent::Platform> platform =
      inputagent::makeSystemPlatform();
  return inputagent::runAgent(*platform, stdin, stdout);
}
