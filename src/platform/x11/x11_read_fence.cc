#include "platform/x11/x11_read_fence.h"

#include <X11/Xproto.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace inputagent {

namespace {

int16_t int16(const unsigned char* bytes, bool swapped) {
  uint16_t value;
  std::memcpy(&value, bytes, sizeof value);
  if (swapped) value = static_cast<uint16_t>((value >> 8) | (value << 8));
  return static_cast<int16_t>(value);
}

uint32_t card32(const unsigned char* bytes, bool swapped) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  if (swapped) value = __builtin_bswap32(value);
  return value;
}

bool contains(const std::vector<Window>& windows, Window window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

X11ReadFence::~X11ReadFence() {
  // A connection whose recording still runs answers nothing else, not even
  // the round trip of its closing; it is stopped through the agent's own.
  if (context_ != 0 && !lost_) {
    XRecordDisableContext(display_, context_);
    XRecordFreeContext(display_, context_);
    XSync(display_, False);
    context_ = 0;
  }
  if (data_ != nullptr && !lost_ && context_ == 0) XCloseDisplay(data_);
}

void X11ReadFence::onConnectionLost(Display*, void* fence) {
  static_cast<X11ReadFence*>(fence)->lost_ = true;
}

bool X11ReadFence::start() {
  if (started_) return context_ != 0 && !lost_;
  started_ = true;
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(display_, &major, &minor)) return false;
  data_ = XOpenDisplay(DisplayString(display_));
  if (data_ == nullptr) return false;
  XSetIOErrorExitHandler(data_, onConnectionLost, this);
  // Every client's clearing of an area: few requests, and the answer may
  // come from whichever client owns the window.
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = X_ClearArea;
  range->core_requests.last = X_ClearArea;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(display_, 0, &clients, 1, &range, 1);
  XFree(range);
  // The context must exist before the other connection enables it.
  XSync(display_, False);
  if (context_ == 0 ||
      !XRecordEnableContextAsync(data_, context_, receive,
                                 reinterpret_cast<XPointer>(this))) {
    return false;
  }
  // The recording starts when the server says so.
  XFlush(data_);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!recording_ && !lost_ && std::chrono::steady_clock::now() < deadline) {
    XRecordProcessReplies(data_);
    if (recording_) break;
    pollfd ready{ConnectionNumber(data_), POLLIN, 0};
    poll(&ready, 1, 10);
  }
  return recording_ && !lost_;
}

Window X11ReadFence::receiver() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None) return None;
  const Window root = DefaultRootWindow(display_);
  // Keys go to the window under the pointer when it lies inside the focus
  // window (everywhere, when the focus follows the pointer); else to the
  // focus window itself.
  Window window = focus == PointerRoot ? root : focus;
  for (int depth = 0; depth < 64; ++depth) {
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, window, &rootReturn, &child, &rootX, &rootY,
                       &x, &y, &mask) ||
        child == None) {
      break;
    }
    window = child;
  }
  if (window == root) return None;
  // The exposure goes to that window when its client watches it for
  // exposures, else to the largest child that it watches (a toolkit's shell
  // has the keys, its widget inside shows them).  Never to a parent: that
  // may be another client's, such as a window manager's frame.
  auto watched = [&](Window w, int* area) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, w, &attributes) ||
        attributes.map_state != IsViewable ||
        (attributes.all_event_masks & ExposureMask) == 0 ||
        attributes.width <= 4) {
      return false;
    }
    *area = attributes.width * attributes.height;
    return true;
  };
  int area = 0;
  if (watched(window, &area)) return window;
  Window rootReturn = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &n))
    return None;
  Window best = None;
  int bestArea = 0;
  for (unsigned int i = 0; i < n; ++i) {
    if (watched(children[i], &area) && area > bestArea) {
      best = children[i];
      bestArea = area;
    }
  }
  if (children != nullptr) XFree(children);
  return best;
}

X11ReadFence::Outcome X11ReadFence::wait(std::chrono::milliseconds bound) {
  const Window window = receiver();
  if (window == None || contains(silent_, window) || !start()) {
    return Outcome::kNoSign;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes))
    return Outcome::kNoSign;
  // One pixel of the bottom row, another each time, so that a late answer to
  // an earlier exposure is never taken for this one's.
  window_ = window;
  x_ = attributes.width - 1 - static_cast<int>(count_++ % 4);
  y_ = attributes.height - 1;
  cleared_ = false;
  XEvent exposure{};
  exposure.xexpose.type = Expose;
  exposure.xexpose.window = window;
  exposure.xexpose.x = x_;
  exposure.xexpose.y = y_;
  exposure.xexpose.width = 1;
  exposure.xexpose.height = 1;
  XSendEvent(display_, window, False, ExposureMask, &exposure);
  XFlush(display_);

  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    XRecordProcessReplies(data_);
    if (lost_) return Outcome::kNoSign;
    if (cleared_) {
      if (!contains(answering_, window)) answering_.push_back(window);
      return Outcome::kRead;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      if (!contains(answering_, window)) silent_.push_back(window);
      return Outcome::kTimeout;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd ready{ConnectionNumber(data_), POLLIN, 0};
    if (poll(&ready, 1,
             static_cast<int>(std::min<int64_t>(left.count() + 1, 5))) == 0) {
      // The server hands recorded requests on when it next writes to any
      // client; a round trip of ours makes it write.
      XSync(display_, False);
    }
  }
}

void X11ReadFence::receive(XPointer pointer, XRecordInterceptData* data) {
  auto* self = reinterpret_cast<X11ReadFence*>(pointer);
  if (data->category == XRecordStartOfData) self->recording_ = true;
  // ClearArea: window at byte 4, then x, y, width and height.
  if (data->category == XRecordFromClient && data->data_len >= 4 &&
      data->data[0] == X_ClearArea) {
    const unsigned char* bytes = data->data;
    const bool swapped = data->client_swapped;
    const Window window = card32(bytes + 4, swapped);
    const bool pixel =
        int16(bytes + 12, swapped) == 1 && int16(bytes + 14, swapped) == 1;
    if (pixel && window == self->window_ &&
        int16(bytes + 8, swapped) == self->x_ &&
        int16(bytes + 10, swapped) == self->y_) {
      self->cleared_ = true;
    }
    // A window given up on that answers after all, late, is waited for
    // again next time.
    auto silent = std::find(self->silent_.begin(), self->silent_.end(), window);
    if (pixel && silent != self->silent_.end()) {
      self->silent_.erase(silent);
      self->answering_.push_back(window);
    }
  }
  XRecordFreeData(data);
}

}  // namespace inputagent
