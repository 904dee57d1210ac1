#include "platform/wayland/wayland_test_compositor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace inputagent {

namespace {

constexpr uid_t kUser = 65534;

// The compositor's first socket, once it has made one.
std::string socketIn(const std::string& folder) {
  std::string found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.starts_with("wayland-") && !name.ends_with(".lock")) found = name;
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string TestCompositor::unavailable() {
  if (access("/usr/bin/sway", X_OK) != 0) return "sway is not installed";
  if (geteuid() != 0) return "starting sway as another user needs root";
  return "";
}

TestCompositor::TestCompositor(Outputs outputs) {
  if (!unavailable().empty()) return;
  char folder[] = "/tmp/inputagent-wayland-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  folder_ = folder;
  {
    std::ofstream config(folder_ + "/config");
    config << "output HEADLESS-1 resolution 1024x640 position 0 0\n"
              "output HEADLESS-2 resolution 800x600 position 1024 0\n"
              "default_border none\n"
              "focus_follows_mouse no\n"
              "xwayland disable\n";
  }
  if (chown((folder_ + "/config").c_str(), kUser, kUser) != 0 ||
      chown(folder_.c_str(), kUser, kUser) != 0 ||
      chmod(folder_.c_str(), 0700) != 0) {
    return;
  }
  std::string config = folder_ + "/config";
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder_,
                                  "HOME=" + folder_,
                                  "PATH=/usr/bin:/bin",
                                  "WLR_BACKENDS=headless",
                                  "WLR_RENDERER=pixman",
                                  "WLR_LIBINPUT_NO_DEVICES=1",
                                  std::string("WLR_HEADLESS_OUTPUTS=") +
                                      (outputs == Outputs::kTwo ? "2" : "1")};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>("sway"), const_cast<char*>("-c"),
                  config.data(), nullptr};
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // As the unprivileged user, and ended with the tests' process however
    // that ends: a parent-death signal set before the change of user would
    // be cleared by it.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(null, 2) < 0 || setgroups(0, nullptr) != 0 ||
        setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0 ||
        prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
      _exit(127);
    }
    execve("/usr/bin/sway", argv, envp.data());
    _exit(127);
  }
  for (int i = 0; pid_ > 0 && i < 400; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    socket_ = socketIn(folder_);
    if (!socket_.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

TestCompositor::~TestCompositor() {
  kill();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void TestCompositor::kill() {
  socket_.clear();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<std::string> TestCompositor::environment(
    std::vector<std::string> extra) const {
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder_,
                                  "WAYLAND_DISPLAY=" + socket_,
                                  "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace inputagent
