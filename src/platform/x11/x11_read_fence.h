// Sees when the X client that receives the keys has handled the events sent
// to it so far: the agent pings the client's top-level window, or sends it an
// exposure of one pixel, and watches through the RECORD extension for the
// client's answer.

#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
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
///
/// Clients that keep a copy of the map of their own (xkbcommon's, as
/// browsers and newer toolkits use, often on a second connection of the same
/// process) fetch it when they handle the notice, not when they decode the
/// next key, and decode every key with their copy: an answer to the fence
/// proves nothing of that copy.  The fence also watches every client's
/// fetches of the map (core GetKeyboardMapping, XKB GetMap), learns which
/// clients fetch on the notice, and after a change waits for their fetch.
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

  /// Starts watching, before the agent's first change of the map, so that
  /// the clients' fetches that follow it are seen; false without RECORD.
  bool start();

  /// Tells that the agent has just sent a change of the keyboard map: `count`
  /// keys from `first` on.
  void changed(int first, int count) {
    if (recording_ && !lost_) sent_.emplace_back(first, count);
  }

  /// Waits, at most `bound`, until every client that fetches the map when
  /// it gets the notice of a change has fetched it since the agent's last
  /// change.  Which clients do is learnt.  At the first change that the
  /// window receiving the keys sees, the agent asks that window for two
  /// signs behind the notice, one after the other's answer, and takes the
  /// clients that fetched by then: a program whose copy lives on a second
  /// connection handles that connection's notice in the same turn of its
  /// loop as the first sign at the latest.  And any client but the
  /// receiving window's own and the window manager's (which decodes no
  /// typed key) that fetches while the agent waits fetches on the notice,
  /// as no key is sent meanwhile.  A client that lets a wait run out is
  /// not waited for again until it is seen so again.  Clients that fetch
  /// only when they decode a key (Xlib's) cost no wait here.
  Outcome awaitRefresh(std::chrono::milliseconds bound);

  /// Whether the clients behind the window that receives the keys now are
  /// known (see awaitRefresh): a change that teaches them must come when
  /// that window has read every key before it, or a client that fetches
  /// only to decode a key could be taken for one that fetches on the notice.
  bool knows();

  /// Tells that the agent's connection is gone: nothing touches it again.
  void abandon() { lost_ = true; }

  /// The recording connection's socket, on which the server hands on what
  /// every client requests of the watched kinds, also while the agent waits
  /// for a command; -1 when nothing is recorded.
  int descriptor() const;

  /// Handles what the recording has brought so far, without waiting: left
  /// unread between commands, it piles up in the server's memory.
  void readRecorded();

 private:
  enum class Proof { kPing, kExposure };

  /// Asks the client that owns `keys` for a sign; false when it gives none.
  bool ask(Window keys);
  /// Reads what the recording has brought until `done` holds or `deadline`
  /// passes; false when it passed or the connection is gone.
  template <typename Done>
  bool until(std::chrono::steady_clock::time_point deadline, Done done);
  /// Notes a fetch of the map by the client of `base`.
  void fetched(XID base);
  /// The window that receives key events now; None when none does.
  Window keyWindow();
  /// The top-level window of the client that owns `window` when it lists
  /// _NET_WM_PING; else None.
  Window pinged(Window window);
  /// The window of `window`'s client to send an exposure; None when none.
  Window exposed(Window window);
  /// The window manager's check window; None without one.
  Window windowManager();
  /// The window that gets the sign for key window `keys`; None when none.
  Window signWindow(Window keys);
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

  // The ranges of the changes of the map that the agent has sent and the
  // recording has not shown yet; the agent's own client, once seen.
  std::deque<std::pair<int, int>> sent_;
  XID ownBase_ = 0;
  int xkbOpcode_ = 0;
  // Clients by their resource base: whether each fetches the map on the
  // notice, and whether it has fetched since the agent's last change.
  struct Client {
    XID base;
    bool eager = false;
    bool fetched = false;
  };
  std::vector<Client> clients_;
  // Whether awaitRefresh runs, and the resource base of the client whose
  // window gets the keys.
  bool awaiting_ = false;
  XID keyClient_ = 0;
  XID windowManager_ = 0;
  // Windows that have seen a change of the agent's: their clients are known.
  std::vector<Window> learnt_;
};

}  // namespace inputagent
