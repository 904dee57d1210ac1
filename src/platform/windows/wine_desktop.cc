#include "platform/windows/wine_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace inputagent {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Waits for `pid` to end, at most `bound`; its wait status.
std::optional<int> waitFor(pid_t pid, milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Ends a process and every process of its session: with `signal` first
// (Xvfb removes its lock file on SIGTERM), then for good.
void stop(pid_t pid, int signal = SIGKILL) {
  if (pid <= 0) return;
  kill(-pid, signal);
  kill(pid, signal);
  if (waitFor(pid, milliseconds(5000))) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitFor(pid, milliseconds(5000));
}

// Spawns `command` in a session of its own (so it has no terminal), with
// standard input from `in`, output to `out`, errors to `err`, and `extra`
// as descriptor 3 when given.  Every other descriptor of ours is
// close-on-exec.
pid_t spawnWith(std::vector<std::string> command, std::vector<std::string> env,
                int in, int out, int err, int extra = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (extra >= 0) posix_spawn_file_actions_adddup2(&actions, extra, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv = pointers(command);
  std::vector<char*> envp = pointers(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                   envp.data()) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

WineDesktop::WineDesktop() {
  char pattern[] = "/tmp/inputagent-wine-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    failure_ = "cannot make a directory under /tmp";
    return;
  }
  directory_ = pattern;

  // A display of our own among :60 to :69.  Xvfb writes the number to
  // descriptor 3 once it accepts clients, and exits at once when another
  // server holds the number.
  const std::string size =
      std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  for (int number = 60; number < 70 && xvfb_ <= 0; ++number) {
    const std::string name = ":" + std::to_string(number);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) break;
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(path("xvfb.log").c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = spawnWith({"Xvfb", name, "-displayfd", "3", "-screen",
                                 "0", size, "-nolisten", "tcp", "-noreset"},
                                environment(), in, out, out, ready[1]);
    close(in);
    close(out);
    close(ready[1]);
    std::string told;
    pollfd readable{ready[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&readable, 1, 10000) == 1 &&
           read(ready[0], &c, 1) == 1 && c != '\n') {
      told += c;
    }
    close(ready[0]);
    if (!told.empty()) {
      xvfb_ = pid;
      display_ = name;
    } else {
      stop(pid, SIGTERM);
    }
  }
  if (xvfb_ <= 0) {
    failure_ = "no Xvfb on a free display from :60 to :69";
    return;
  }
  // Should this process end without its destructors running (killed at a
  // time limit), a watchdog in a session of its own stops the Wine server
  // and Xvfb and removes the prefix.
  watchdog_ =
      spawn({"sh", "-c",
             "while kill -0 " + std::to_string(getpid()) +
                 " 2>/dev/null; do sleep 1; done; wineserver -k; kill " +
                 std::to_string(xvfb_) + "; rm -rf '" + directory_ + "'"},
            "watchdog.log");
  // The server first, kept running between programs, then the boot that
  // fills the prefix and starts Wine's services.  The server needs the
  // prefix's directory to exist.
  if (mkdir(path("prefix").c_str(), 0755) != 0 ||
      !run({"wineserver", "-p"}, "wineserver.log", std::chrono::seconds(30)) ||
      !run({"wineboot", "--init"}, "wineboot.log", std::chrono::seconds(120))) {
    failure_ = "the Wine prefix did not boot; see " + directory_;
  }
}

WineDesktop::~WineDesktop() {
  stop(watchdog_);
  for (pid_t pid : launched_) stop(pid);
  if (xvfb_ > 0 || !directory_.empty()) {
    run({"wineserver", "-k"}, "wineserver-kill.log", std::chrono::seconds(20));
  }
  stop(xvfb_, SIGTERM);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::vector<std::string> WineDesktop::environment() const {
  const char* path = std::getenv("PATH");
  return {"DISPLAY=" + display_,
          "WINEPREFIX=" + directory_ + "/prefix",
          "WINEARCH=win64",
          "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=",
          "HOME=" + directory_,
          "LANG=C.UTF-8",
          std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
}

std::string WineDesktop::path(const std::string& name) const {
  return directory_ + "/" + name;
}

std::string WineDesktop::windowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

pid_t WineDesktop::spawn(std::vector<std::string> command,
                         const std::string& log) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out =
      open(path(log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_t pid = -1;
  if (in >= 0 && out >= 0) {
    pid = spawnWith(std::move(command), environment(), in, out, out);
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return pid;
}

bool WineDesktop::run(std::vector<std::string> command, const std::string& log,
                      std::chrono::seconds bound) {
  const pid_t pid = spawn(std::move(command), log);
  if (pid <= 0) return false;
  std::optional<int> status = waitFor(pid, bound);
  if (!status) {
    stop(pid);
    return false;
  }
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void WineDesktop::launch(const std::string& program,
                         std::vector<std::string> arguments,
                         const std::string& log) {
  std::vector<std::string> command{"wine", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(std::move(command), log);
  if (pid > 0) launched_.push_back(pid);
}

WineProgram::WineProgram(const WineDesktop& desktop, const std::string& program,
                         const std::string& errorLog) {
  // A reader that has gone must not end the tests.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const int err =
      open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = spawnWith({"wine", program}, desktop.environment(), in[0], out[1],
                   err >= 0 ? err : out[1]);
  close(in[0]);
  close(out[1]);
  if (err >= 0) close(err);
  in_ = in[1];
  out_ = out[0];
}

WineProgram::~WineProgram() {
  closeInput();
  closeOutput();
  stop(pid_);
}

bool WineProgram::send(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        write(in_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> WineProgram::readLine(milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd readable{out_, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void WineProgram::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void WineProgram::closeOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

std::optional<int> WineProgram::wait(milliseconds bound) {
  if (pid_ <= 0) return std::nullopt;
  std::optional<int> status = waitFor(pid_, bound);
  if (status) pid_ = -1;
  return status;
}

}  // namespace inputagent
