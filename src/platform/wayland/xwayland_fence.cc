#include "platform/wayland/xwayland_fence.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/x11_read_fence.h"

namespace inputagent {

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

// The number the kernel gave the newest process (of this process's
// namespace): it changes whenever a process starts.  Nothing where it cannot
// be read.
std::optional<std::string> newestProcess() {
  std::ifstream file("/proc/sys/kernel/ns_last_pid");
  std::string number;
  if (!std::getline(file, number)) return std::nullopt;
  return number;
}

// Whether a process named Xwayland runs: a read of every process's name, a
// few milliseconds on a desktop.
bool xwaylandRunning() {
  std::error_code failed;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc", failed)) {
    const std::string pid = entry.path().filename();
    if (pid.empty() ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (std::getline(comm, command) && command == "Xwayland") return true;
  }
  return false;
}
int ignoreConnectionError(Display*) { return 0; }

// Xwayland runs xkbcomp for each keymap: a few tens of milliseconds.
constexpr std::chrono::milliseconds kPollEvery{1};

}  // namespace

XwaylandFence::XwaylandFence() = default;

XwaylandFence::~XwaylandFence() {
  fence_.reset();
  if (display_ != nullptr && !lost_) XCloseDisplay(display_);
}

void XwaylandFence::onConnectionLost(Display*, void* fence) {
  // Returning instead of exiting leaves the display marked dead; it is never
  // touched again.
  static_cast<XwaylandFence*>(fence)->lost_ = true;
}

bool XwaylandFence::open() {
  if (opened_) return display_ != nullptr && !lost_;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  // A compositor may start Xwayland only when an X client first connects:
  // connecting would start it for nothing.  With no Xwayland running, no
  // window of it gets the keys; it is looked for again at the next wait.
  // No Xwayland can have started unless some process has since the last
  // look found none.
  const std::optional<std::string> newest = newestProcess();
  if (newest && newest == lookedAt_) return false;
  if (!xwaylandRunning()) {
    lookedAt_ = newest;
    return false;
  }
  opened_ = true;
  XSetErrorHandler(ignoreError);
  XSetIOErrorHandler(ignoreConnectionError);
  display_ = XOpenDisplay(name);
  if (display_ == nullptr) return false;
  XSetIOErrorExitHandler(display_, onConnectionLost, this);
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion,
      minor = XkbMinorVersion;
  if (!XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor)) {
    return false;
  }
  fence_ = std::make_unique<X11ReadFence>(display_);
  return true;
}

bool XwaylandFence::keysGoToX() {
  if (foreign_ || !open()) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return !lost_ && !foreign_ && focus != None && focus != PointerRoot;
}

bool XwaylandFence::wait(const std::string& name,
                         std::chrono::milliseconds bound) {
  if (!open()) return false;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const Atom wanted = XInternAtom(display_, name.c_str(), False);
  XkbDescPtr desc = XkbAllocKeyboard();
  if (desc == nullptr) return false;
  desc->device_spec = XkbUseCoreKbd;
  Atom shown = None;
  while (!lost_) {
    if (XkbGetNames(display_, XkbKeycodesNameMask, desc) == Success &&
        desc->names != nullptr) {
      shown = desc->names->keycodes;
    }
    if (shown == wanted || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  XkbFreeKeyboard(desc, 0, True);
  if (lost_) return false;
  if (shown != wanted) {
    // A display that shows none of the agent's keymaps is not the
    // compositor's Xwayland (DISPLAY names another server): it is not
    // waited for again.  One merely slow is.
    char* text = shown == None ? nullptr : XGetAtomName(display_, shown);
    foreign_ = text == nullptr || std::string(text).rfind("inputagent", 0) != 0;
    if (text != nullptr) XFree(text);
    return false;
  }
  // Xwayland hands its queued keys on before it handles the next request:
  // the sign asked for now reaches the client behind them.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return fence_->wait(std::max(left, std::chrono::milliseconds(0))) ==
         X11ReadFence::Outcome::kRead;
}

}  // namespace inputagent
