// Measures the agent's command channel against a trivial line-in, line-out
// program, side by side in one run: lines streamed (one query, and a mix
// with non-ASCII and unknown key names), request/reply round trips, start-up
// to the first reply, and how far a pause overruns; then the agent's size
// stripped, and its memory.
//
//   protocol_bench AGENT TRIVIAL [LINES]

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using inputagent::ChildProcess;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// No display: the channel is measured, not a window system.
ChildProcess start(const std::string& program) {
  return ChildProcess(program, {}, {"PATH=/usr/bin:/bin"});
}

const std::string kQuery = "{\"cmd\":\"cursor\"}\n";

// Requests of several kinds that answer without a pause when there is no
// display: known and unknown key names, ASCII and not (a Kelvin sign, a Greek
// question mark, accented letters, CJK, an emoji sequence).
const std::vector<std::string> kMix = {
    "{\"cmd\":\"cursor\"}\n",
    "{\"cmd\":\"move\",\"x\":12.5,\"y\":-3}\n",
    "{\"cmd\":\"key\",\"text\":\"Cmd+NoSuchKey\"}\n",
    "{\"cmd\":\"key\",\"text\":\"cmd+\xC3\xB1\"}\n",
    "{\"cmd\":\"hold\",\"text\":\"\xE2\x84\xAA\",\"duration\":0}\n",
    "{\"cmd\":\"key\",\"text\":\"ctrl+\\u6f22\\u5b57\"}\n",
    "{\"cmd\":\"hold\",\"text\":\"\xCD\xBE\",\"duration\":0}\n",
    "{\"cmd\":\"scroll\",\"dir\":\"up\",\"amount\":1,"
    "\"mods\":\"Cmd+Shift+\xC3\xA9\"}\n",
    "{\"cmd\":\"key\",\"text\":\"shift+\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
    "\x92\xBB\"}\n",
    "{\"cmd\":\"hold\",\"text\":\"Tab\",\"duration\":0}\n",
};

/// Microseconds per line when `lines` lines, taken in turn from `kinds`, are
/// written without waiting.
double streamed(const std::string& program, int lines,
                const std::vector<std::string>& kinds) {
  std::string input;
  for (int i = 0; i < lines; ++i) input += kinds[i % kinds.size()];
  ChildProcess child = start(program);
  child.send(kQuery);  // Let it start first.
  child.readLine();
  const Clock::time_point begin = Clock::now();
  ChildProcess::Outcome outcome = child.communicate(input);
  const double elapsed = microsecondsSince(begin);
  if (std::count(outcome.out.begin(), outcome.out.end(), '\n') != lines) {
    std::fprintf(stderr, "%s: wrong number of replies\n", program.c_str());
    std::exit(1);
  }
  return elapsed / lines;
}

/// Median microseconds from writing `line` to reading its reply.
double roundTrip(ChildProcess& child, const std::string& line, int times) {
  std::vector<double> samples;
  for (int i = 0; i < times; ++i) {
    const Clock::time_point begin = Clock::now();
    child.send(line);
    child.readLine();
    samples.push_back(microsecondsSince(begin));
  }
  return median(samples);
}

/// Median microseconds from starting the program to its first reply.
double startUp(const std::string& program, int times) {
  std::vector<double> samples;
  for (int i = 0; i < times; ++i) {
    const Clock::time_point begin = Clock::now();
    ChildProcess child = start(program);
    child.send(kQuery);
    child.readLine();
    samples.push_back(microsecondsSince(begin));
    child.closeInput();
    child.wait();
  }
  return median(samples);
}

struct Medians {
  double agent;
  double trivial;
};

/// Measures both programs in alternating rounds and gives the medians, so
/// that whatever else the machine does weighs on both alike.
template <typename Measure>
Medians alternate(Measure&& measure, const std::string& agent,
                  const std::string& trivial) {
  std::vector<double> agentRounds, trivialRounds;
  for (int round = 0; round < 7; ++round) {
    agentRounds.push_back(measure(agent));
    trivialRounds.push_back(measure(trivial));
  }
  return {median(agentRounds), median(trivialRounds)};
}

/// The size of `program` without its symbols and debugging information.
void strippedSize(const std::string& program) {
  char copy[] = "/tmp/protocol_bench.XXXXXX";
  const int fd = mkstemp(copy);
  if (fd < 0) return;
  close(fd);
  ChildProcess strip("/usr/bin/strip", {"-o", copy, program},
                     {"PATH=/usr/bin:/bin"});
  strip.closeInput();
  const int status = strip.wait();
  struct stat info {};
  if (status == 0 && stat(copy, &info) == 0) {
    std::printf("stripped program: %lld bytes (%.2f MiB)\n",
                static_cast<long long>(info.st_size),
                static_cast<double>(info.st_size) / (1 << 20));
  } else {
    std::printf("stripped program: strip failed\n");
  }
  unlink(copy);
}

/// A figure from the child's /proc status, such as "VmRSS", in kB.
long statusKb(const ChildProcess& child, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

/// Resident memory while the agent answers commands of every kind that does
/// not pause, in batches.
void residentSet(const std::string& agent) {
  const char* kinds[] = {
      "{\"cmd\":\"cursor\"}",
      "{\"cmd\":\"move\",\"x\":12.5,\"y\":-3}",
      "{\"cmd\":\"scroll\",\"x\":1,\"dir\":\"left\",\"mods\":\"cmd+shift\"}",
      "{\"cmd\":\"secure\"}",
      "{\"cmd\":\"frontmost\"}",
      "{\"cmd\":\"trusted\"}",
      "{\"cmd\":\"key\",\"text\":\"Cmd+NoSuchKey\"}",
      "{\"cmd\":\"hold\",\"text\":\"shift\"}",
      "{\"cmd\":\"type\",\"text\":\"\"}",
      "{\"cmd\":\"down\"}",
      "{\"cmd\":\"up\"}",
      "{\"cmd\":\"nope\",\"pad\":[[[{\"a\":[1,2,3]}]]]}",
      "not json at all",
  };
  ChildProcess child = start(agent);
  std::string batch;
  for (int i = 0; i < 100; ++i) batch += std::string(kinds[i % 13]) + "\n";
  std::printf("resident set, commands of every kind without pauses:\n ");
  long sent = 0;
  for (long checkpoint : {1000L, 10000L, 50000L, 100000L, 200000L}) {
    while (sent < checkpoint) {
      child.send(batch);
      for (int i = 0; i < 100; ++i) child.readLine();
      sent += 100;
    }
    std::printf("  after %ld: %ld kB", sent, statusKb(child, "VmRSS"));
  }
  std::printf("\n");

  // One hostile line: 64 MiB of "[".
  const Clock::time_point begin = Clock::now();
  child.send(std::string(64 << 20, '[') + "\n");
  std::optional<std::string> reply = child.readLine();
  const double elapsed = microsecondsSince(begin);
  child.send(batch);
  for (int i = 0; i < 100; ++i) child.readLine();
  std::printf(
      "64 MiB line of '[': %s in %.0f ms; peak resident set %ld kB, %ld kB "
      "after the next commands\n",
      reply.value_or("<none>").c_str(), elapsed / 1000,
      statusKb(child, "VmHWM"), statusKb(child, "VmRSS"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s AGENT TRIVIAL [LINES]\n", argv[0]);
    return 2;
  }
  const std::string agent = argv[1];
  const std::string trivial = argv[2];
  const int lines = argc > 3 ? std::atoi(argv[3]) : 50000;

  // Streamed twice: as the scheduler places the processes, and with this
  // process and its children on one core.  On two cores even the trivial
  // program's own figure can double from one run to the next, with where the
  // kernel wakes each side of the pipes; on one core the figures are the
  // work both sides do for a line, and repeat within a few percent.
  cpu_set_t anyCore;
  sched_getaffinity(0, sizeof anyCore, &anyCore);
  for (const char* placement : {"", ", one core"}) {
    if (*placement != '\0') {
      cpu_set_t oneCore;
      CPU_ZERO(&oneCore);
      CPU_SET(sched_getcpu(), &oneCore);
      sched_setaffinity(0, sizeof oneCore, &oneCore);
    }
    const Medians stream = alternate(
        [&](const std::string& program) {
          return streamed(program, lines, {kQuery});
        },
        agent, trivial);
    std::printf(
        "streamed%s, %d lines: agent %7.2f us/line   trivial %7.2f us/line   "
        "ratio %.2f\n",
        placement, lines, stream.agent, stream.trivial,
        stream.agent / stream.trivial);
    const Medians mix = alternate(
        [&](const std::string& program) {
          return streamed(program, lines, kMix);
        },
        agent, trivial);
    std::printf(
        "streamed mix%s, %d:   agent %7.2f us/line   trivial %7.2f us/line   "
        "ratio %.2f\n",
        placement, lines, mix.agent, mix.trivial, mix.agent / mix.trivial);
  }
  sched_setaffinity(0, sizeof anyCore, &anyCore);

  ChildProcess agentChild = start(agent);
  ChildProcess trivialChild = start(trivial);
  roundTrip(agentChild, kQuery, 1000);  // Warm both up.
  roundTrip(trivialChild, kQuery, 1000);
  const Medians trip = alternate(
      [&](const std::string& program) {
        return roundTrip(program == agent ? agentChild : trivialChild, kQuery,
                         5000);
      },
      agent, trivial);
  std::printf(
      "round trip, median:   agent %7.2f us        trivial %7.2f us        "
      "ratio %.2f\n",
      trip.agent, trip.trivial, trip.agent / trip.trivial);

  const Medians starts = alternate(
      [&](const std::string& program) { return startUp(program, 30); }, agent,
      trivial);
  std::printf(
      "start to first reply: agent %7.0f us        trivial %7.0f us        "
      "ratio %.2f\n",
      starts.agent, starts.trivial, starts.agent / starts.trivial);

  // A 10 ms hold on a key; nothing is posted without a display, but the
  // pause is real.  The overrun is what the round trip takes beyond the
  // pause and beyond a round trip without one.
  const double held = roundTrip(
      agentChild, "{\"cmd\":\"hold\",\"text\":\"a\",\"duration\":0.01}\n", 200);
  std::printf("pause overrun, median: %.0f us past a 10000 us pause\n",
              held - 10000 - trip.agent);

  strippedSize(agent);
  residentSet(agent);
  return 0;
}
