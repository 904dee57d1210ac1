// Knowing when Windows has taken the events that the agent posted.

#pragma once

#if !defined(_WIN32)
#error "input completion through low-level hooks is for Windows"
#endif

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace inputagent {

/// Tags every event the agent posts and watches for the tags to come
/// through the system's low-level keyboard and mouse hooks.
///
/// SendInput only puts events into the system's input stream; it returns
/// before the system has handled them.  The raw input thread calls every
/// low-level hook with each event, injected ones included, before it routes
/// the event to a window's queue, and passes the event's dwExtraInfo on.  So
/// once a hook on our own thread has seen the tag of the last event posted,
/// the system has taken every event before it, in order: the pointer is
/// where the last move put it, and a window's queue has the keys.  That is
/// the signal a reply waits for.  Events that the system discards (the
/// secure desktop, windows of higher integrity) never come through; waits
/// are bounded so the agent carries on.
class InputCompletion {
 public:
  /// Starts the hook thread and installs both hooks; waits for that, boundedly.
  InputCompletion();
  /// Removes the hooks and ends the thread.
  ~InputCompletion();
  InputCompletion(const InputCompletion&) = delete;
  InputCompletion& operator=(const InputCompletion&) = delete;

  /// Whether the hooks are in place; without them waits return at once.
  bool watching() const { return watching_; }

  /// The dwExtraInfo for the next event to post; successive calls number the
  /// events in order.
  ULONG_PTR tag();

  /// Records that the system accepted the events up to and including `tag`.
  void accepted(ULONG_PTR tag);

  /// Returns once the hooks have seen every accepted event, or after
  /// `bound`, whichever comes first.
  void waitUntilTaken(std::chrono::milliseconds bound);

 private:
  static LRESULT CALLBACK onMouse(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK onKeyboard(int code, WPARAM wParam, LPARAM lParam);
  void run();
  void seen(ULONG_PTR extraInfo);

  std::thread thread_;
  DWORD threadId_ = 0;
  bool watching_ = false;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t next_ = 0;      // The number of the next event to post.
  uint32_t accepted_ = 0;  // One past the last accepted event.
  uint32_t seen_ = 0;      // One past the last event the hooks saw.
};

}  // namespace inputagent
