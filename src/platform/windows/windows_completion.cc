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

void InputCompletion::run() {
  // A thread has a message queue only once it asks for a message.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  HINSTANCE module = GetModuleHandleW(nullptr);
  HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, onMouse, module, 0);
  HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, onKeyboard, module, 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadId_ = GetCurrentThreadId();
    watching_ = mouse != nullptr && keyboard != nullptr;
    started_ = true;
  }
  changed_.notify_all();
  // The system calls low-level hooks through this thread's message loop;
  // it does nothing else, so no hook call waits long.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  if (mouse != nullptr) UnhookWindowsHookEx(mouse);
  if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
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
  if (!watching_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, bound,
                    [this] { return atOrAfter(seen_, accepted_); });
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
