#include "platform/x11/x11_platform.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/pause.h"
#include "platform/pixels.h"
#include "platform/x11/x11_keysyms.h"

namespace inputagent {

namespace {

// Xlib's own handlers print, and exit the process; the agent does neither.
// A protocol error only skips the request that caused it.
int ignoreError(Display*, XErrorEvent*) { return 0; }
int ignoreConnectionError(Display*) { return 0; }

// X coordinates are signed 16-bit; the nearest pixel, saturated.
int toPixel(double value) {
  if (!(value > -32768)) return -32768;
  if (!(value < 32767)) return 32767;
  return static_cast<int>(nearestWhole(value));
}

unsigned int buttonNumber(CGMouseButton button) {
  switch (button) {
    case kCGMouseButtonRight:
      return 3;
    case kCGMouseButtonCenter:
      return 2;
    default:
      return 1;
  }
}

struct Modifier {
  CGEventFlags mask;
  KeySym keysym;
};
constexpr Modifier kModifiers[] = {
    {kCGEventFlagMaskShift, XK_Shift_L},
    {kCGEventFlagMaskControl, XK_Control_L},
    {kCGEventFlagMaskAlternate, XK_Alt_L},
    {kCGEventFlagMaskCommand, XK_Super_L},
};

std::optional<std::string> textProperty(Display* display, Window window,
                                        Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (format == 8) text.emplace(reinterpret_cast<char*>(data), count);
  XFree(data);
  return text;
}

}  // namespace

class X11Platform::X11Source : public EventSource {};

X11Platform::X11Platform(Reach reach) : reach_(reach) {
  XSetErrorHandler(ignoreError);
  XSetIOErrorHandler(ignoreConnectionError);
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  XSetIOErrorExitHandler(display_, onConnectionLost, this);
  int event = 0, error = 0, major = 0, minor = 0;
  hasXTest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
  // Our own events must not wait behind another client's server grab.
  if (hasXTest_) XTestGrabControl(display_, True);
  keyboard_ = std::make_unique<X11Keyboard>(display_);
}

X11Platform::~X11Platform() {
  // The input has ended: the spare keys are given back, in one change.
  if (keyboard_ && usable()) keyboard_->giveBack();
  if (keyboard_ && !usable()) keyboard_->abandon();
  keyboard_.reset();
  if (usable()) XCloseDisplay(display_);
}

void X11Platform::onConnectionLost(Display*, void* platform) {
  // Returning here instead of exiting leaves the display marked dead; it is
  // never touched again.
  static_cast<X11Platform*>(platform)->lost_ = true;
}

EventSource* X11Platform::createEventSource() {
  if (!usable()) return nullptr;
  source_ = std::make_unique<X11Source>();
  return source_.get();
}

// Under a Wayland session the input still reaches Xwayland's windows, which
// a caller may be driving on purpose; only `trusted` says that the desktop's
// own windows never see it.
bool X11Platform::accepts(DescribedEvent::Kind) {
  return usable() && hasXTest_;
}

void X11Platform::holdModifiers(CGEventFlags mask) {
  for (const Modifier& modifier : kModifiers) {
    const bool wanted = (mask & modifier.mask) != 0;
    const bool held = (held_ & modifier.mask) != 0;
    if (wanted == held) continue;
    std::optional<X11Keyboard::Key> key =
        keyboard_->keyFor(modifier.keysym, X11Keyboard::Levels::kFirstOnly);
    if (!key) continue;
    keyboard_->press(key->code, wanted);
    held_ ^= modifier.mask;
  }
}

void X11Platform::postMouse(const DescribedEvent& event) {
  const int x = toPixel(event.location.x);
  const int y = toPixel(event.location.y);
  const bool moves = event.type == kCGEventMouseMoved ||
                     event.type == kCGEventLeftMouseDragged;
  // A button goes down or up at its event's location; the pointer is taken
  // there first only when it is elsewhere, since the server reports even a
  // move to where the pointer already is.
  std::optional<CGPoint> now = moves ? std::nullopt : location();
  if (moves || !now || now->x != x || now->y != y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  }
  switch (event.type) {
    case kCGEventLeftMouseDown:
    case kCGEventRightMouseDown:
    case kCGEventOtherMouseDown:
      XTestFakeButtonEvent(display_, buttonNumber(event.button), True,
                           CurrentTime);
      break;
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp:
      XTestFakeButtonEvent(display_, buttonNumber(event.button), False,
                           CurrentTime);
      break;
    default:
      break;
  }
}

void X11Platform::clickButton(unsigned int button, int32_t clicks) {
  for (int32_t i = 0; i < clicks; ++i) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
}

void X11Platform::postScroll(const DescribedEvent& event) {
  // One wheel click is one notch, three lines: the wheel values are whole
  // steps of "amount" times three.
  auto clicks = [](int32_t lines) {
    const int64_t notches = (std::abs(static_cast<int64_t>(lines)) + 1) / 3;
    return static_cast<int32_t>(std::min<int64_t>(notches, kMaxWheelClicks));
  };
  clickButton(event.wheel1 > 0 ? 4 : 5, clicks(event.wheel1));
  clickButton(event.wheel2 > 0 ? 6 : 7, clicks(event.wheel2));
}

void X11Platform::postKey(const DescribedEvent& event) {
  std::optional<unsigned long> keysym = keysymForKeyCode(event.code);
  if (!keysym) return;
  // The event's own mask decides Shift: the key must give the symbol at its
  // first level.
  std::optional<X11Keyboard::Key> key =
      keyboard_->keyFor(*keysym, X11Keyboard::Levels::kFirstOnly);
  if (!key) return;
  if (event.flags) switchCapsLockOff();
  keyboard_->press(key->code, event.direction == KeyDirection::kDown);
}

void X11Platform::switchCapsLockOff() {
  // Caps Lock would turn the case of letters, and it is no flag of the
  // agent's events; it is off while they go out.  The server stamps each key
  // event with the state when it handles it, so switching it on again
  // afterwards cannot reach back.
  XkbStateRec state{};
  if (!capsLockOff_ &&
      XkbGetState(display_, XkbUseCoreKbd, &state) == Success &&
      (state.locked_mods & LockMask) != 0) {
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    capsLockOff_ = true;
  }
}

void X11Platform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  switchCapsLockOff();
  // A surrogate that is not half of a pair stands for itself.  The chunk's
  // characters that the map lacks are bound all at once, before its first
  // key: one change of the map, one notice to every client.
  std::vector<unsigned long> keysyms;
  for (const char32_t c : joiner_.join(*event.text)) {
    if (std::optional<unsigned long> keysym = keysymForCharacter(c)) {
      keysyms.push_back(*keysym);
    }
  }
  keyboard_->prepare(keysyms);
  for (unsigned long keysym : keysyms) keyboard_->type(keysym);
}

std::optional<CGPoint> X11Platform::location() {
  if (!usable()) return std::nullopt;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child,
                     &rootX, &rootY, &x, &y, &mask) ||
      lost_) {
    return std::nullopt;
  }
  return CGPoint{static_cast<double>(rootX), static_cast<double>(rootY)};
}

void X11Platform::sleep(uint32_t microseconds) {
  // What was posted reaches the server before the pause, not after it.
  if (usable()) XFlush(display_);
  pauseFor(microseconds);
}

void X11Platform::finish() {
  if (!usable()) return;
  holdModifiers(0);
  if (capsLockOff_)
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
  capsLockOff_ = false;
  // The spare keys stay bound: the same characters in the next command
  // need no change of the map, which every client has to handle.
  joiner_.reset();
  // Posted is not processed: the round trip returns once the server has
  // handled every event of the command.
  XSync(display_, False);
}

bool X11Platform::isProcessTrusted() {
  if (usable()) XSync(display_, False);
  return usable() && hasXTest_ && reach_ == Reach::kDesktop;
}

bool X11Platform::isSecureEventInputEnabled() {
  if (!usable()) return false;
  // Password prompts and screen lockers grab the keyboard.  Asking for the
  // grab on the focus window itself tells whether another client holds it
  // without moving the focus; a grab we get is let go at once.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  Window on = (focus == None || focus == PointerRoot)
                  ? DefaultRootWindow(display_)
                  : focus;
  int result = XGrabKeyboard(display_, on, False, GrabModeAsync, GrabModeAsync,
                             CurrentTime);
  if (result == GrabSuccess) {
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return false;
  }
  return !lost_ && (result == AlreadyGrabbed || result == GrabFrozen);
}

std::optional<FrontmostApplication> X11Platform::frontmostApplication() {
  if (!usable()) return std::nullopt;
  const Window root = DefaultRootWindow(display_);
  const Atom wmClass = XA_WM_CLASS;
  auto hasClass = [&](Window w) {
    return textProperty(display_, w, wmClass).has_value();
  };

  // The window manager's active window, else the focus window, else (the
  // focus following the pointer) the top-level window under the pointer.
  Window window = None;
  Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, root, active, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) {
      window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
  }
  if (window == None) {
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    if (window == PointerRoot) {
      Window rootReturn = 0;
      int rootX = 0, rootY = 0, x = 0, y = 0;
      unsigned int mask = 0;
      window = None;
      XQueryPointer(display_, root, &rootReturn, &window, &rootX, &rootY, &x,
                    &y, &mask);
    }
  }
  if (window == None || window == root || lost_) return std::nullopt;

  // The application's own window carries WM_CLASS: the focus may sit on a
  // child of it, and a window manager's frame around it has none.
  Window found = None;
  for (Window w = window; w != None && w != root;) {
    if (hasClass(w)) {
      found = w;
      break;
    }
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, w, &rootReturn, &parent, &children, &n)) break;
    if (children != nullptr) XFree(children);
    w = parent;
  }
  if (found == None) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, window, &rootReturn, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && found == None; ++i) {
        if (hasClass(children[i])) found = children[i];
      }
      if (children != nullptr) XFree(children);
    }
  }
  if (found == None || lost_) return std::nullopt;

  // WM_CLASS holds the instance, a NUL, the class and a NUL.
  FrontmostApplication application;
  std::string both = textProperty(display_, found, wmClass).value_or("");
  std::string instance = both.substr(0, both.find('\0'));
  size_t classStart = both.find('\0');
  if (classStart != std::string::npos) {
    std::string rest = both.substr(classStart + 1);
    application.name = rest.substr(0, rest.find('\0'));
  }
  Atom applicationId = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
  application.bundle = textProperty(display_, found, applicationId);
  if (!application.bundle || application.bundle->empty()) {
    application.bundle = instance;
  }
  return application;
}

int X11Platform::eventDescriptor() {
  return usable() && keyboard_ ? keyboard_->recordingDescriptor() : -1;
}

void X11Platform::handleEvents() {
  if (usable() && keyboard_) keyboard_->readRecorded();
}

}  // namespace inputagent
