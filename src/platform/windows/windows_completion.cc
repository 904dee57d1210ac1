#include "platform/windows/windows_completion.h"

#include <atomic>

namespace inputagent {

namespace {

// Hook procedures get no context of their own; the one instance a process
// has is reached through this.
std::atomic<InputCompletion*> instance{nullptr};

// The upper half of a tag marks the agent's own events; the lower half
// numbers them.  Other programs' events and physical input carry other
// values (mostly 0).
constexpr uint64_t kMark = 0x1A9E7000ull << 32;
constexpr uint64_t kMarkMask = 0xFFFFFFFFull << 32;
static_assert(sizeof(ULONG_PTR) == 8, "tags need a 64-bit dwExtraInfo");

// Whether event number `a` comes at or after `b`, across the wrap of the
// 32-bit count.
bool atOrAfter(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b) >= 0;
}

}  // namespace

InputCompletion::InputCompletion() {
  InputCompletion* expected = nullptr;
  if (!instance.compare_exchange_strong(expected, this)) return;
  thread_ = std::thread([this] { run(); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(5), [this] { return started_; });
}

InputCompletion::~InputCompletion() {
  if (thread_.joinable()) {
    // The thread may not have made its queue yet; retry until it takes the
    // message, for a while.
    bool told = false;
    for (int attempt = 0; attempt < 5000 && !told; ++attempt) {
      DWORD id = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_) id = threadId_;
      }
      told = id != 0 && PostThreadMessageW(id, WM_QUIT, 0, 0);
      if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (told) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  InputCompletion* self = this;
  instance.compare_exchange_strong(self, nullptr);
}

namespace {

// The thread message that asks the hook thread to install its hooks, with
// kAfresh as its wParam to remove them first.
constexpr UINT kInstallHooks = WM_APP + 1;
constexpr WPARAM kAfresh = 1;

// Milliseconds that the hooks stay at least after the last command let them
// go; they go within twice that.
constexpr UINT kLinger = 500;

}  // namespace

void InputCompletion::run() {
  // A thread has a message queue only once it asks for a message.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadId_ = GetCurrentThreadId();
    started_ = true;
  }
  changed_.notify_all();
  HINSTANCE module = GetModuleHandleW(nullptr);
  HHOOK mouse = nullptr;
  HHOOK keyboard = nullptr;
  UINT_PTR linger = 0;
  auto remove = [&] {
    if (mouse != nullptr) UnhookWindowsHookEx(mouse);
    if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
    mouse = keyboard = nullptr;
  };
  // The system calls low-level hooks through this thread's message loop;
  // it does nothing else, so no hook call waits long.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd != nullptr) {
      DispatchMessageW(&message);
      continue;
    }
    switch (message.message) {
      case kInstallHooks:
        // Windows removes a hook that was too slow without telling: one
        // that stopped seeing the agent's events is installed afresh.
        if (message.wParam == kAfresh) remove();
        if (mouse == nullptr) {
          mouse = SetWindowsHookExW(WH_MOUSE_LL, onMouse, module, 0);
        }
        if (keyboard == nullptr) {
          keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, onKeyboard, module, 0);
        }
        // Looks every while whether commands still come: one timer for as
        // long as the hooks stay, so that a command costs no message.
        if (linger == 0) linger = SetTimer(nullptr, 0, kLinger, nullptr);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          watching_ = mouse != nullptr && keyboard != nullptr;
          installed_ = true;
        }
        changed_.notify_all();
        break;
      case WM_TIMER: {
        // Removed once no command has wanted them for a while: commands
        // that follow each other closely keep them, without the cost of
        // installing them again each time.
        if (message.wParam != linger) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (armed_ || std::chrono::steady_clock::now() - disarmed_ <
                          std::chrono::milliseconds(kLinger)) {
          break;
        }
        KillTimer(nullptr, linger);
        linger = 0;
        remove();
        watching_ = false;
        installed_ = false;
        break;
      }
      default:
        break;
    }
  }
  if (linger != 0) KillTimer(nullptr, linger);
  remove();
}

void InputCompletion::arm() {
  DWORD id = 0;
  bool afresh = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    if (!started_ || (installed_ && !stale_)) return;
    afresh = stale_;
    stale_ = false;
    installed_ = false;
    id = threadId_;
  }
  if (!PostThreadMessageW(id, kInstallHooks, afresh ? kAfresh : 0, 0)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(2), [&] { return installed_; });
}

void InputCompletion::disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  disarmed_ = std::chrono::steady_clock::now();
}

ULONG_PTR InputCompletion::tag() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<ULONG_PTR>(kMark | next_++);
}

void InputCompletion::accepted(ULONG_PTR tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t number = static_cast<uint32_t>(tag) + 1;
  if (atOrAfter(number, accepted_)) accepted_ = number;
}

void InputCompletion::seen(ULONG_PTR extraInfo) {
  if ((static_cast<uint64_t>(extraInfo) & kMarkMask) != kMark) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t number = static_cast<uint32_t>(extraInfo) + 1;
    if (atOrAfter(number, seen_)) seen_ = number;
  }
  changed_.notify_all();
}

void InputCompletion::waitUntilTaken(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!watching_) return;
  auto caughtUp = [this] { return atOrAfter(seen_, accepted_); };
  if (timeouts_ >= kGiveUpAfter) {
    // The hooks stopped seeing the agent's events (Windows discards them, or
    // calls the hooks no more): waiting would only slow every command.
    if (caughtUp()) timeouts_ = 0;
    return;
  }
  if (changed_.wait_for(lock, bound, caughtUp)) {
    timeouts_ = 0;
  } else if (++timeouts_ == kGiveUpAfter) {
    stale_ = true;
  }
}

LRESULT CALLBACK InputCompletion::onMouse(int code, WPARAM wParam,
                                          LPARAM lParam) {
  InputCompletion* self = instance.load();
  if (code == HC_ACTION && self != nullptr) {
    self->seen(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->dwExtraInfo);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK InputCompletion::onKeyboard(int code, WPARAM wParam,
                                             LPARAM lParam) {
  InputCompletion* self = instance.load();
  if (code == HC_ACTION && self != nullptr) {
    self->seen(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->dwExtraInfo);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace inputagent
