// Measures typing into Chromium on a virtual display with openbox: the 500
// characters of the end-to-end tests, against the pause floor (the
// protocol's 12 ms after each chunk of 16 UTF-16 units), medians of several
// runs, each checked for exactness; with the keyboard map changes and read
// fence signs each run cost, and the window manager's processor time.
//
//   build/x11_chromium_bench [AGENT] [RUNS]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/chromium/chromium_page.h"
#include "fixtures/mixed_text.h"
#include "fixtures/x11/x11_test_display.h"
#include "fixtures/x11/x11_window_manager.h"
#include "input/typing.h"

namespace {

long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stoll(field);
  }
  return ticks;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  namespace ia = inputagent;
  const std::string agentPath = argc > 1 ? argv[1] : "build/inputagent";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (!ia::ChromiumPage::installed() || !ia::WindowManager::installed()) {
    std::fprintf(stderr, "needs chromium and openbox\n");
    return 2;
  }
  ia::TestDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 2;
  }
  ia::WindowManager windowManager(display);
  ia::ChromiumPage page(ia::ChromiumPage::Platform::kX11,
                        {"DISPLAY=" + display.name()});
  if (!windowManager.running() || !page.ready()) {
    std::fprintf(stderr, "no page: %s\n", page.error().c_str());
    return 1;
  }
  ia::EventRecorder recorder(display);
  ia::ChildProcess agent(agentPath, {}, {"DISPLAY=" + display.name()});

  const std::u32string characters = ia::mixedText();
  const std::string text = ia::utf8(characters);
  const std::string line = ia::typeRequest(text) + "\n";
  size_t units = 0;
  for (char32_t c : characters) units += c > 0xFFFF ? 2 : 1;
  const double floor = static_cast<double>((units + ia::kTypeChunkUnits - 1) /
                                           ia::kTypeChunkUnits) *
                       ia::kTypeChunk / 1e6;

  std::vector<double> times;
  std::vector<int> changes, signs;
  std::vector<long long> wm, wmLate;
  int exact = 0;
  const long hertz = sysconf(_SC_CLK_TCK);
  for (int run = 0; run < runs; ++run) {
    page.clear();
    const int changesBefore = recorder.mapChanges();
    const int signsBefore = recorder.pings();
    const long long wmBefore = cpuTicks(windowManager.pid());
    const auto start = std::chrono::steady_clock::now();
    agent.send(line);
    if (agent.readLine() != R"({"ok":true})") {
      std::fprintf(stderr, "no reply\n");
      return 1;
    }
    const auto replied = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double>(replied - start).count());
    exact += page.textOnceItHolds(text) == text;
    // The window manager's share: all it used from the request until two
    // seconds after the reply, and what of it came in the second second.
    std::this_thread::sleep_until(replied + std::chrono::seconds(1));
    const long long second = cpuTicks(windowManager.pid());
    std::this_thread::sleep_until(replied + std::chrono::seconds(2));
    const long long after = cpuTicks(windowManager.pid());
    wm.push_back(after - wmBefore);
    wmLate.push_back(after - second);
    changes.push_back(recorder.mapChanges() - changesBefore);
    signs.push_back(recorder.pings() - signsBefore);
  }
  const double typing = median(times);
  std::printf(
      "typing into Chromium, 500 characters:   agent %.3f s (%d of %d exact)"
      "   pause floor %.3f s   ratio %.2f\n",
      typing, exact, runs, floor, typing / floor);
  std::printf(
      "   per run: %d keyboard map changes, %d fence signs;"
      " openbox %.2f s of processor time, %.2f s of it in the second"
      " second after the reply\n",
      median(changes), median(signs),
      static_cast<double>(median(wm)) / static_cast<double>(hertz),
      static_cast<double>(median(wmLate)) / static_cast<double>(hertz));
  return exact == runs ? 0 : 1;
}
