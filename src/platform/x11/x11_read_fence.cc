#include "platform/x11/x11_read_fence.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/extensions/XKBproto.h>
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

// The bits of a resource identifier that are the client's own; the others
// are its client's resource base.  Xlib keeps the mask from the connection
// set-up in a field that Xlib.h names private4.
XID resourceMask(Display* display) {
  return reinterpret_cast<_XPrivDisplay>(display)->private4;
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
  protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  pingAtom_ = XInternAtom(display_, "_NET_WM_PING", False);
  state_ = XInternAtom(display_, "WM_STATE", False);
  data_ = XOpenDisplay(DisplayString(display_));
  if (data_ == nullptr) return false;
  XSetIOErrorExitHandler(data_, onConnectionLost, this);
  // Every client's clearing of an area and sending of an event: few
  // requests, and the answer may come from whichever client owns the window.
  // And every change and fetch of the keyboard map, core or XKB.
  int event = 0, error = 0;
  XQueryExtension(display_, "XKEYBOARD", &xkbOpcode_, &event, &error);
  XRecordRange* ranges[4] = {XRecordAllocRange(), XRecordAllocRange(),
                             XRecordAllocRange(), XRecordAllocRange()};
  ranges[0]->core_requests.first = X_ClearArea;
  ranges[0]->core_requests.last = X_ClearArea;
  ranges[1]->core_requests.first = X_SendEvent;
  ranges[1]->core_requests.last = X_SendEvent;
  ranges[2]->core_requests.first = X_GetKeyboardMapping;
  ranges[2]->core_requests.last = X_GetKeyboardMapping;
  const int rangeCount = xkbOpcode_ != 0 ? 4 : 3;
  ranges[3]->ext_requests.ext_major.first =
      static_cast<unsigned char>(xkbOpcode_);
  ranges[3]->ext_requests.ext_major.last =
      static_cast<unsigned char>(xkbOpcode_);
  ranges[3]->ext_requests.ext_minor.first = X_kbGetMap;
  ranges[3]->ext_requests.ext_minor.last = X_kbSetMap;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(display_, 0, &clients, 1, ranges, rangeCount);
  for (XRecordRange* range : ranges) XFree(range);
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
  // Stamps that another run of the agent is unlikely to have used.
  stamp_ = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
  return recording_ && !lost_;
}

Window X11ReadFence::keyWindow() {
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
  return window == root ? None : window;
}

Window X11ReadFence::pinged(Window window) {
  // The client's top-level window is the nearest one, from the key window
  // up, that carries WM_PROTOCOLS or the window manager's WM_STATE; never a
  // window manager's frame around it, which lies further up.
  for (int depth = 0; depth < 64 && window != None; ++depth) {
    int count = 0;
    Atom* protocols = nullptr;
    if (XGetWMProtocols(display_, window, &protocols, &count)) {
      const bool pings = std::find(protocols, protocols + count, pingAtom_) !=
                         protocols + count;
      XFree(protocols);
      return pings ? window : None;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    const bool managed =
        XGetWindowProperty(display_, window, state_, 0, 0, False,
                           AnyPropertyType, &type, &format, &items, &after,
                           &value) == Success &&
        type != None;
    if (value != nullptr) XFree(value);
    if (managed) return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &n))
      return None;
    if (children != nullptr) XFree(children);
    window = parent == root ? None : parent;
  }
  return None;
}

Window X11ReadFence::exposed(Window window) {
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

void X11ReadFence::ping(Window window) {
  // A stamp of its own for each ping, so that a late answer to an earlier
  // one is never taken for this one's.
  ++stamp_;
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = protocols_;
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(pingAtom_);
  message.xclient.data.l[1] = static_cast<long>(stamp_);
  message.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display_, window, False, NoEventMask, &message);
}

bool X11ReadFence::expose(Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  // One pixel of the bottom row, another each time, so that a late answer to
  // an earlier exposure is never taken for this one's.
  x_ = attributes.width - 1 - static_cast<int>(count_++ % 4);
  y_ = attributes.height - 1;
  XEvent exposure{};
  exposure.xexpose.type = Expose;
  exposure.xexpose.window = window;
  exposure.xexpose.x = x_;
  exposure.xexpose.y = y_;
  exposure.xexpose.width = 1;
  exposure.xexpose.height = 1;
  XSendEvent(display_, window, False, ExposureMask, &exposure);
  return true;
}

bool X11ReadFence::ask(Window keys) {
  // A ping first: toolkits answer it, while they repaint on their own
  // schedule instead of clearing an exposed area.
  Window window = pinged(keys);
  proof_ = window != None ? Proof::kPing : Proof::kExposure;
  if (window == None) window = exposed(keys);
  if (window == None || contains(silent_, window)) return false;
  window_ = window;
  answered_ = false;
  if (proof_ == Proof::kPing) {
    ping(window);
  } else if (!expose(window)) {
    return false;
  }
  XFlush(display_);
  return true;
}

int X11ReadFence::descriptor() const {
  return recording_ && !lost_ ? ConnectionNumber(data_) : -1;
}

void X11ReadFence::readRecorded() {
  if (recording_ && !lost_) XRecordProcessReplies(data_);
}

template <typename Done>
bool X11ReadFence::until(std::chrono::steady_clock::time_point deadline,
                         Done done) {
  for (;;) {
    XRecordProcessReplies(data_);
    if (lost_) return false;
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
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

X11ReadFence::Outcome X11ReadFence::wait(std::chrono::milliseconds bound) {
  const Window keys = keyWindow();
  if (keys == None || !start() || !ask(keys)) return Outcome::kNoSign;
  const Window window = window_;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  if (until(deadline, [&] { return answered_; })) {
    if (!contains(answering_, window)) answering_.push_back(window);
    return Outcome::kRead;
  }
  if (lost_) return Outcome::kNoSign;
  if (!contains(answering_, window)) silent_.push_back(window);
  return Outcome::kTimeout;
}

Window X11ReadFence::signWindow(Window keys) {
  Window window = keys == None ? None : pinged(keys);
  if (window == None && keys != None) window = exposed(keys);
  return window;
}

bool X11ReadFence::knows() {
  const Window window = signWindow(keyWindow());
  return window == None || contains(learnt_, window);
}

Window X11ReadFence::windowManager() {
  // The window manager names a window of its own on the root window.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return None;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window window = None;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) {
      window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
  }
  return window;
}

X11ReadFence::Outcome X11ReadFence::awaitRefresh(
    std::chrono::milliseconds bound) {
  if (!start()) return Outcome::kNoSign;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The change itself first: fetches before it have the old map.
  if (!until(deadline, [&] { return sent_.empty(); })) {
    // Not seen: not waited for again.
    sent_.clear();
    return lost_ ? Outcome::kNoSign : Outcome::kTimeout;
  }
  // A window that has seen no change of the agent's yet, and has read every
  // key before the change: the clients that fetch the map before it has
  // answered a sign sent after the one that followed the notice fetch on the
  // notice.  A program whose copy of the map lives on a second connection
  // may handle that connection's notice only after the first connection's
  // events that were ready with it: the second sign comes after that.
  const Window keys = keyWindow();
  const Window top = signWindow(keys);
  // Any other client that fetches now, before the keys, fetches on the
  // notice: the keys go to the window's client only.
  keyClient_ = keys & ~resourceMask(display_);
  windowManager_ = windowManager() & ~resourceMask(display_);
  awaiting_ = true;
  if (top != None && !contains(learnt_, top)) {
    learnt_.push_back(top);
    for (int sign = 0; sign < 2 && ask(keys); ++sign) {
      const Window window = window_;
      if (!until(deadline, [&] { return answered_; })) {
        if (!lost_ && !contains(answering_, window)) silent_.push_back(window);
        break;
      }
      if (!contains(answering_, window)) answering_.push_back(window);
    }
    for (Client& client : clients_) client.eager |= client.fetched;
  }
  auto refreshed = [&] {
    return std::all_of(clients_.begin(), clients_.end(),
                       [](const Client& c) { return !c.eager || c.fetched; });
  };
  const bool done = until(deadline, refreshed);
  awaiting_ = false;
  if (done) return Outcome::kRead;
  if (lost_) return Outcome::kNoSign;
  // A client that has not fetched in time is hung, or fetches no more on
  // the notice: it is not waited for again until it does.
  for (Client& client : clients_) {
    if (client.eager && !client.fetched) client.eager = false;
  }
  return Outcome::kTimeout;
}

void X11ReadFence::fetched(XID base) {
  if (base == ownBase_) return;
  auto client = std::find_if(clients_.begin(), clients_.end(),
                             [&](const Client& c) { return c.base == base; });
  if (client == clients_.end()) {
    clients_.push_back({base});
    client = clients_.end() - 1;
  }
  if (awaiting_ && sent_.empty() && base != keyClient_ &&
      base != windowManager_) {
    client->eager = true;
  }
  client->fetched = true;
}

void X11ReadFence::answered(Window window) {
  // A window given up on that answers after all, late, is waited for again
  // next time.
  auto silent = std::find(silent_.begin(), silent_.end(), window);
  if (silent != silent_.end()) {
    silent_.erase(silent);
    answering_.push_back(window);
  }
}

void X11ReadFence::receive(XPointer pointer, XRecordInterceptData* data) {
  auto* self = reinterpret_cast<X11ReadFence*>(pointer);
  if (data->category == XRecordStartOfData) self->recording_ = true;
  const unsigned char* bytes = data->data;
  const bool swapped = data->client_swapped;
  // ClearArea: window at byte 4, then x, y, width and height.
  if (data->category == XRecordFromClient && data->data_len >= 4 &&
      bytes[0] == X_ClearArea) {
    const Window window = card32(bytes + 4, swapped);
    const bool pixel =
        int16(bytes + 12, swapped) == 1 && int16(bytes + 14, swapped) == 1;
    if (pixel && self->proof_ == Proof::kExposure && window == self->window_ &&
        int16(bytes + 8, swapped) == self->x_ &&
        int16(bytes + 10, swapped) == self->y_) {
      self->answered_ = true;
    }
    if (pixel) self->answered(window);
  }
  // SendEvent: destination at byte 4, the event from byte 12.  A client
  // message has its window at 16, its type at 20 and its data from 24.  A
  // ping goes to the window it names in data.l[2]; the answer goes to the
  // root window, and older clients may not keep data.l[2]: the stamp in
  // data.l[1] tells it.
  if (data->category == XRecordFromClient && data->data_len >= 11 &&
      bytes[0] == X_SendEvent && (bytes[12] & 0x7F) == ClientMessage &&
      bytes[13] == 32 && card32(bytes + 20, swapped) == self->protocols_ &&
      card32(bytes + 24, swapped) == self->pingAtom_) {
    const Window destination = card32(bytes + 4, swapped);
    const Window window = card32(bytes + 32, swapped);
    if (destination != window) {
      if (self->proof_ == Proof::kPing && destination != self->window_ &&
          card32(bytes + 28, swapped) == self->stamp_) {
        self->answered_ = true;
      }
      self->answered(window);
    }
  }
  // A change of the keyboard map: fetches before it have the old map.  The
  // agent's own (XKB's SetMap) is known by its range of keys, and then by
  // its client.  A fetch: core GetKeyboardMapping, or XKB's GetMap.
  if (data->category == XRecordFromClient && data->data_len >= 1) {
    const bool xkb = self->xkbOpcode_ != 0 && bytes[0] == self->xkbOpcode_;
    // SetMap: the first key of the symbols at byte 14, their count at 15.
    const std::pair<int, int> range{data->data_len >= 4 ? bytes[14] : 0,
                                    data->data_len >= 4 ? bytes[15] : 0};
    if (xkb && bytes[1] == X_kbSetMap && !self->sent_.empty() &&
        self->sent_.front() == range &&
        (self->ownBase_ == 0 || self->ownBase_ == data->id_base)) {
      self->sent_.pop_front();
      self->ownBase_ = data->id_base;
      for (Client& client : self->clients_) client.fetched = false;
    } else if (bytes[0] == X_GetKeyboardMapping ||
               (xkb && bytes[1] == X_kbGetMap)) {
      self->fetched(data->id_base);
    }
  }
  XRecordFreeData(data);
}

}  // namespace inputagent
