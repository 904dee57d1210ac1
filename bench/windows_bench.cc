// Figures of the Windows build under Wine: time per pointer move and per
// typed character, each measured from request to reply, and the size of
// the executable.
//
//   build/windows_bench [moves] [characters]

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fixtures/windows/wine_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
using inputagent::WineDesktop;
using inputagent::WineProgram;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool ask(WineProgram& agent, const std::string& line) {
  return agent.send(line + "\n") &&
         agent.readLine(std::chrono::milliseconds(60000)).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const int moves = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int characters = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string agentPath = INPUTAGENT_WINDOWS_AGENT;
  const std::string receiverPath =
      agentPath.substr(0, agentPath.rfind('/')) + "/inputagent_receiver.exe";

  struct stat info {};
  if (stat(agentPath.c_str(), &info) != 0) {
    std::fprintf(stderr, "no agent at %s\n", agentPath.c_str());
    return 1;
  }
  std::printf("inputagent.exe: %.2f MB (%lld bytes)\n",
              static_cast<double>(info.st_size) / (1024.0 * 1024.0),
              static_cast<long long>(info.st_size));

  WineDesktop desktop;
  if (!desktop.running()) {
    std::fprintf(stderr, "%s\n", desktop.failure().c_str());
    return 1;
  }
  // Typed text goes to a window that reads it, as in real use.
  desktop.launch(receiverPath,
                 {WineDesktop::windowsPath(desktop.path("receiver.log"))},
                 "receiver.out");
  std::this_thread::sleep_for(std::chrono::seconds(2));

  const auto started = Clock::now();
  WineProgram agent(desktop, agentPath, desktop.path("agent.err"));
  if (!ask(agent, R"({"cmd":"cursor"})")) return 1;
  std::printf("start under Wine to first reply: %.0f ms\n",
              seconds(Clock::now() - started) * 1e3);

  auto start = Clock::now();
  for (int i = 0; i < moves; ++i) {
    const int x = 10 + (i * 7) % 1000, y = 10 + (i * 3) % 700;
    if (!ask(agent, R"({"cmd":"move","x":)" + std::to_string(x) + R"(,"y":)" +
                        std::to_string(y) + "}")) {
      return 1;
    }
  }
  std::printf("moves, %d: %.1f us per move\n", moves,
              seconds(Clock::now() - start) * 1e6 / moves);

  // Mixed text: ASCII, accented Latin, CJK.
  const std::string pattern = "abc d\xC3\xA9 \xE6\xBC\xA2";  // 8 characters
  std::string text;
  for (int i = 0; i < characters / 8; ++i) text += pattern;
  const int typed = characters / 8 * 8;
  start = Clock::now();
  if (!ask(agent, R"({"cmd":"type","text":")" + text + "\"}")) return 1;
  const double took = seconds(Clock::now() - start);
  // Each 16-unit chunk is followed by a 12 ms pause: 750 us per character
  // of the basic multilingual plane are the protocol's own.
  const double pauses = (typed + 15) / 16 * 0.012;
  std::printf(
      "typing, %d characters: %.3f s, %.0f us per character, "
      "%.0f us beyond the pauses\n",
      typed, took, took * 1e6 / typed, (took - pauses) * 1e6 / typed);
  agent.closeInput();
  agent.wait(std::chrono::milliseconds(10000));
  return 0;
}
