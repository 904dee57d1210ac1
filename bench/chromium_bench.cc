// Measures typing into Chromium: the 500 characters of the end-to-end
// tests, against the pause floor (the protocol's 12 ms after each chunk of
// 16 UTF-16 units), medians of several runs, each checked for exactness.
// On a virtual X display with openbox, with the keyboard map changes and
// read fence signs each run cost, and the window manager's processor time;
// or on a headless sway.
//
//   build/chromium_bench x11|wayland [AGENT] [RUNS]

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
#include "fixtures/wayland/wayland_test_compositor.h"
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

/// The 500 characters' request, and their pause floor in seconds.
struct Text {
  std::string text;
  std::string line;
  double floor = 0;
};

Text mixedText() {
  namespace ia = inputagent;
  const std::u32string characters = ia::mixedText();
  Text text;
  text.text = ia::utf8(characters);
  text.line = ia::typeRequest(text.text) + "\n";
  size_t units = 0;
  for (char32_t c : characters) units += c > 0xFFFF ? 2 : 1;
  text.floor = static_cast<double>((units + ia::kTypeChunkUnits - 1) /
                                   ia::kTypeChunkUnits) *
               ia::kTypeChunk / 1e6;
  return text;
}

/// Sends the text to `agent` once; the seconds until the reply, or a
/// negative number when none came.
double typeOnce(inputagent::ChildProcess& agent, const Text& text) {
  const auto start = std::chrono::steady_clock::now();
  agent.send(text.line);
  if (agent.readLine() != R"({"ok":true})") return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void printTyping(const std::vector<double>& times, int exact, int runs,
                 const Text& text) {
  const double typing = median(times);
  std::printf(
      "typing into Chromium, 500 characters:   agent %.3f s (%d of %d exact)"
      "   pause floor %.3f s   ratio %.2f\n",
      typing, exact, runs, text.floor, typing / text.floor);
}

int onX11(const std::string& agentPath, int runs) {
  namespace ia = inputagent;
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

  const Text text = mixedText();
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
    const double time = typeOnce(agent, text);
    const auto replied = std::chrono::steady_clock::now();
    if (time < 0) {
      std::fprintf(stderr, "no reply\n");
      return 1;
    }
    times.push_back(time);
    exact += page.textOnceItHolds(text.text) == text.text;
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
  printTyping(times, exact, runs, text);
  std::printf(
      "   per run: %d keyboard map changes, %d fence signs;"
      " openbox %.2f s of processor time, %.2f s of it in the second"
      " second after the reply\n",
      median(changes), median(signs),
      static_cast<double>(median(wm)) / static_cast<double>(hertz),
      static_cast<double>(median(wmLate)) / static_cast<double>(hertz));
  return exact == runs ? 0 : 1;
}

int onWayland(const std::string& agentPath, int runs) {
  namespace ia = inputagent;
  if (!ia::ChromiumPage::installed()) {
    std::fprintf(stderr, "needs chromium\n");
    return 2;
  }
  ia::TestCompositor compositor;
  if (!compositor.running()) {
    std::fprintf(stderr, "no compositor: %s\n",
                 ia::TestCompositor::unavailable().c_str());
    return 2;
  }
  // The agent first: until its keyboard exists the seat has none, and a
  // window made before would have nothing to give it the focus.
  ia::ChildProcess agent(agentPath, {}, compositor.environment());
  agent.send(R"({"cmd":"trusted"})"
             "\n");
  if (agent.readLine() != R"({"ok":true})") {
    std::fprintf(stderr, "the agent is not trusted\n");
    return 1;
  }
  ia::ChromiumPage page(ia::ChromiumPage::Platform::kWayland,
                        compositor.environment());
  if (!page.ready()) {
    std::fprintf(stderr, "no page: %s\n", page.error().c_str());
    return 1;
  }
  const Text text = mixedText();
  std::vector<double> times;
  int exact = 0;
  for (int run = 0; run < runs; ++run) {
    page.clear();
    const double time = typeOnce(agent, text);
    if (time < 0) {
      std::fprintf(stderr, "no reply\n");
      return 1;
    }
    times.push_back(time);
    exact += page.textOnceItHolds(text.text) == text.text;
  }
  printTyping(times, exact, runs, text);
  return exact == runs ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string platform = argc > 1 ? argv[1] : "";
  const std::string agentPath = argc > 2 ? argv[2] : "build/inputagent";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  if (platform == "x11") return onX11(agentPath, runs);
  if (platform == "wayland") return onWayland(agentPath, runs);
  std::fprintf(stderr, "usage: chromium_bench x11|wayland [AGENT] [RUNS]\n");
  return 2;
}
