// Measures the agent on a headless KWin (as the end-to-end tests start it,
// with the agent installed and registered): typing 200 mixed characters
// into a GTK text view (pasted whole, the user's clipboard given back after)
// and a move, medians of several runs; each typing run is checked for
// exactness.
//
//   build/kwin_bench [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/utf8.h"
#include "fixtures/child_process.h"
#include "fixtures/gtk/text_probe.h"
#include "fixtures/kde/kwin_test_compositor.h"
#include "fixtures/mixed_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  namespace ia = inputagent;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!ia::KwinTestCompositor::unavailable().empty() ||
      !ia::TextProbe::built()) {
    std::fprintf(stderr, "needs kwin_wayland, root and the GTK probe\n");
    return 2;
  }
  ia::KwinTestCompositor compositor;
  if (!compositor.running()) {
    std::fprintf(stderr, "KWin did not start: %s\n",
                 compositor.failure().c_str());
    return 1;
  }
  ia::ChildProcess agent(compositor.launcher(),
                         compositor.asUser({compositor.agent()}),
                         compositor.environment());
  auto ask = [&agent](const std::string& line) {
    agent.send(line + "\n");
    return agent.readLine().value_or("<no reply>");
  };
  if (ask(R"({"cmd":"trusted"})") != R"({"ok":true})") {
    std::fprintf(stderr, "the agent is not trusted\n");
    return 1;
  }
  ia::TextProbe probe("kwin-bench", compositor.environment());
  if (!probe.shown() || !probe.focused()) return 1;

  std::u32string mixed = ia::mixedText();
  mixed.resize(200);
  const std::string text = ia::utf8(mixed);
  std::vector<double> typing;
  for (int run = 0; run < runs; ++run) {
    if (!probe.clear()) return 1;
    const auto start = Clock::now();
    ask(ia::typeRequest(text));
    typing.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start)
            .count());
    if (probe.textOnceItHolds(text) != text) {
      std::fprintf(stderr, "run %d typed inexactly\n", run + 1);
      return 1;
    }
  }
  std::vector<double> moves;
  for (int run = 0; run < runs * 20; ++run) {
    const auto start = Clock::now();
    ask(R"({"cmd":"move","x":)" + std::to_string(100 + run) + R"(,"y":200})");
    moves.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start)
            .count());
  }
  std::printf("typing 200 mixed characters (pasted): median %.1f ms of %d\n",
              median(typing), runs);
  std::printf("move: median %.2f ms of %d\n", median(moves), runs * 20);
  agent.closeInput();
  agent.wait();
  return 0;
}
