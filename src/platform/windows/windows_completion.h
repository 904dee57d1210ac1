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
/// are bounded so the agent carries on, and after several waits in a row
/// that ran out, the agent stops waiting for the hooks until they catch up.
///
/// A hook only says that an event is about to be applied: the caller checks
/// the effect itself where the system shows it.  The hooks are installed
/// only while commands post and wait (armed, then disarmed, and removed
/// half a second after the last command): every low-level hook slows every
/// input event of the whole desktop, and Windows silently drops a hook that
/// answers too slowly, which a hook kept for hours risks.
class InputCompletion {
 public:
  /// Starts the hook thread, with no hooks yet; waits for it, boundedly.
  InputCompletion();
  /// Removes the hooks and ends the thread.
  ~InputCompletion();
  InputCompletion(const InputCompletion&) = delete;
  InputCompletion& operator=(const InputCompletion&) = delete;

  /// Installs both hooks unless they are in place (afresh after kGiveUpAfter
  /// waits in a row ran out); returns once they are (or could not be),
  /// boundedly.  Events posted after it come through them.
  void arm();
  /// Lets the hooks go: they are removed unless armed again within half a
  /// second (the hook thread looks twice a second).  Returns at once.
  void disarm();

  /// The dwExtraInfo for the next event to post; successive calls number the
  /// events in order.
  ULONG_PTR tag();

  /// Records that the system accepted the events up to and including `tag`.
  void accepted(ULONG_PTR tag);

  /// Returns once the hooks have seen every accepted event, or after
  /// `bound`, whichever comes first; at once when the hooks are not in
  /// place, or after kGiveUpAfter waits in a row ran out and they have not
  /// caught up since.
  void waitUntilTaken(std::chrono::milliseconds bound);

  /// Waits in a row that ran out, after which the agent stops waiting.
  static constexpr int kGiveUpAfter = 3;

 private:
  static LRESULT CALLBACK onMouse(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK onKeyboard(int code, WPARAM wParam, LPARAM lParam);
  void run();
  void seen(ULONG_PTR extraInfo);

  std::thread thread_;
  DWORD threadId_ = 0;
  bool started_ = false;
  bool armed_ = false;      // A command wants the hooks.
  bool installed_ = false;  // The hook thread holds (or tried) the hooks.
  std::chrono::steady_clock::time_point disarmed_;  // When armed_ last fell.
  bool watching_ = false;                           // Both hooks are installed.
  int timeouts_ = 0;    // Waits in a row that ran out.
  bool stale_ = false;  // The hooks are to be installed afresh.
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t next_ = 0;      // The number of the next event to post.
  uint32_t accepted_ = 0;  // One past the last accepted event.
  uint32_t seen_ = 0;      // One past the last event the hooks saw.
};

}  // namespace inputagent
