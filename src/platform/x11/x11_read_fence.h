// Sees when the X client that receives the keys has handled the events sent
// to it so far: the agent pings the client's top-level window, or sends it an
// exposure of one pixel, and watches through the RECORD extension for the
// client's answer.

#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace inputagent {

/// Tells when the client that receives keystrokes has handled every event
/// sent to it before, so that a spare key changes meaning only once the
/// keystrokes made with its old meaning are decoded.
///
/// A client handles its events in order, so a message sent after the keys
/// reaches it behind them.  A client whose top-level window lists
/// _NET_WM_PING in WM_PROTOCOLS (the toolkits do) answers a ping by sending
/// it on to the root window; other windows get an exposure of one pixel,
/// which a client such as xterm answers by clearing exactly that pixel.
/// Either answer means every key is decoded.  A fetch of the keyboard map
/// proves nothing of the kind: Xlib notes a map change when it reads the
/// notice, ahead of the keys still queued before it, and fetches the map when
/// it decodes the next of them.  Nor does the order of the fetches: Xt skips
/// the rebuild for notices already covered by one.
class X11ReadFence {
 public:
  /// Watches through `display`, the agent's own connection; a second
  /// connection for the recording is opened at the first wait.
  explicit X11ReadFence(Display* display) : display_(display) {}
  ~X11ReadFence();
  X11ReadFence(const X11ReadFence&) = delete;
  X11ReadFence& operator=(const X11ReadFence&) = delete;

  enum class Outcome {
    kRead,     // The receiving client has handled every earlier event.
    kNoSign,   // It gives no such sign (or there is no RECORD): not known.
    kTimeout,  // It gave none within the bound.
  };

  /// Waits, at most `bound`, until the client that receives key events now
  /// has handled every event sent to it before the call.  A window that has
  /// never answered and lets a wait time out is not waited for again, unless
  /// it answers later after all.
  Outcome wait(std::chrono::milliseconds bound);

  /// Tells that the agent's connection is gone: nothing touches it again.
  void abandon() { lost_ = true; }

 private:
  enum class Proof { kPing, kExposure };

  bool start();
  /// The window that receives key events now; None when none does.
  Window keyWindow();
  /// The top-level window of the client that owns `window` when it lists
  /// _NET_WM_PING; else None.
  Window pinged(Window window);
  /// The window of `window`'s client to send an exposure; None when none.
  Window exposed(Window window);
  void ping(Window window);
  /// Sends the exposure; false when the window is gone.
  bool expose(Window window);
  static void receive(XPointer self, XRecordInterceptData* data);
  void answered(Window window);
  static void onConnectionLost(Display* display, void* fence);

  Display* display_;
  Display* data_ = nullptr;
  bool started_ = false;
  bool recording_ = false;
  bool lost_ = false;
  XRecordContext context_ = 0;
  Atom protocols_ = None, pingAtom_ = None, state_ = None;

  // The answer being waited for: a ping's stamp, or an exposure's pixel.
  Proof proof_ = Proof::kExposure;
  Window window_ = None;
  int x_ = 0, y_ = 0;
  uint32_t stamp_ = 0;
  bool answered_ = false;
  unsigned long count_ = 0;

  // Windows that answer, and windows that once did not.
  std::vector<Window> answering_;
  std::vector<Window> silent_;
};

}  // namespace inputagent
