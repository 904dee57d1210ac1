#include "platform/x11/x11_test_display.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace inputagent {

TestDisplay::TestDisplay() {
  // The server picks a free display number itself and tells it on a pipe,
  // so that tests running side by side never share a server.
  int numberPipe[2];
  if (pipe(numberPipe) != 0) return;
  std::vector<std::string> args = {"Xvfb",     "-displayfd", "3",
                                   "-screen",  "0",          "1280x800x24",
                                   "-noreset", "-nolisten",  "tcp"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The read end may be fd 3 itself: close it before the write end goes
  // there.
  posix_spawn_file_actions_addclose(&actions, numberPipe[0]);
  posix_spawn_file_actions_adddup2(&actions, numberPipe[1], 3);
  // A process group of its own: when a process of ours exits and leaves our
  // group orphaned, the kernel continues every stopped member of it, and the
  // tests stop the server on purpose.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&pid_, "Xvfb", &actions, &attributes, argv.data(),
                   environ) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(numberPipe[1]);
  std::string number;
  char c;
  while (pid_ > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(numberPipe[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
}

TestDisplay::~TestDisplay() { kill(); }

void TestDisplay::kill() {
  if (display_ != nullptr) {
    // Closing a connection to a server that is gone would end the process.
    if (pid_ > 0) XCloseDisplay(display_);
    display_ = nullptr;
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

EventRecorder::EventRecorder(const TestDisplay& display)
    : control_(display.display()) {
  data_ = XOpenDisplay(display.name().c_str());
  range_ = XRecordAllocRange();
  range_->device_events.first = KeyPress;
  range_->device_events.last = MotionNotify;
  // GetScreenSaver marks how far the recording has come: only we ask it.
  range_->core_requests.first = X_GetScreenSaver;
  range_->core_requests.last = X_GetScreenSaver;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control_, 0, &clients, 1, &range_, 1);
  XSync(control_, False);
  XRecordEnableContextAsync(data_, context_, receive,
                            reinterpret_cast<XPointer>(this));
}

EventRecorder::~EventRecorder() {
  XRecordDisableContext(control_, context_);
  XSync(control_, False);
  XRecordProcessReplies(data_);
  XRecordFreeContext(control_, context_);
  XFree(range_);
  XCloseDisplay(data_);
}

const std::vector<RecordedEvent>& EventRecorder::events() {
  // The server records our marker after every event it processed before it.
  const unsigned long wanted = markers_ + 1;
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(control_, &timeout, &interval, &blanking, &exposures);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (markers_ < wanted && std::chrono::steady_clock::now() < deadline) {
    XRecordProcessReplies(data_);
    if (markers_ >= wanted) break;
    pollfd ready{ConnectionNumber(data_), POLLIN, 0};
    poll(&ready, 1, 100);
  }
  return events_;
}

void EventRecorder::receive(XPointer pointer, XRecordInterceptData* data) {
  auto* self = reinterpret_cast<EventRecorder*>(pointer);
  if (data->category == XRecordFromClient) {
    ++self->markers_;
  } else if (data->category == XRecordFromServer && data->data_len > 0) {
    const auto* event = reinterpret_cast<const xEvent*>(data->data);
    RecordedEvent recorded{};
    recorded.type = event->u.u.type & 0x7F;
    recorded.detail = event->u.u.detail;
    recorded.x = event->u.keyButtonPointer.rootX;
    recorded.y = event->u.keyButtonPointer.rootY;
    recorded.time = event->u.keyButtonPointer.time;
    if (recorded.type == KeyPress || recorded.type == KeyRelease) {
      KeySym sym = XkbKeycodeToKeysym(
          self->control_, static_cast<KeyCode>(recorded.detail), 0, 0);
      const char* name = XKeysymToString(sym);
      recorded.key = name ? name : "";
      unsigned bit = recorded.key == "Shift_L"     ? ShiftMask
                     : recorded.key == "Control_L" ? ControlMask
                     : recorded.key == "Alt_L"     ? Mod1Mask
                     : recorded.key == "Super_L"   ? Mod4Mask
                                                   : 0;
      if (recorded.type == KeyPress)
        self->modifiers_ |= bit;
      else
        self->modifiers_ &= ~bit;
    }
    recorded.modifiers = self->modifiers_;
    self->events_.push_back(recorded);
  }
  XRecordFreeData(data);
}

}  // namespace inputagent
