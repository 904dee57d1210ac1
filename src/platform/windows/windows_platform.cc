#include "platform/windows/windows_platform.h"

#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/pause.h"
#include "platform/windows/windows_desktop.h"

namespace inputagent {

namespace {

// How long a reply waits at most for the system to take the command's
// events.  Only events that Windows discards (a secure desktop, a shielded
// window) or a hook that Windows has dropped make a wait that long.
constexpr std::chrono::milliseconds kTakenBound{250};

// A virtual key that no keyboard has (0xE8 is unassigned).
constexpr WORD kUnassignedKey = 0xE8;

struct Modifier {
  CGEventFlags mask;
  WORD key;
};
constexpr Modifier kModifiers[] = {
    {kCGEventFlagMaskShift, VK_LSHIFT},
    {kCGEventFlagMaskControl, VK_LCONTROL},
    {kCGEventFlagMaskAlternate, VK_LMENU},
    {kCGEventFlagMaskCommand, VK_LWIN},
};

// The pixel nearest to `value` on one axis of the virtual desktop, which
// starts at `origin` and spans `extent` pixels; saturated at its edges.
int64_t toPixel(double value, int origin, int extent) {
  const int64_t last = static_cast<int64_t>(origin) + extent - 1;
  if (!(value > origin)) return origin;
  if (!(value < static_cast<double>(last))) return last;
  return std::llround(value);
}

// Absolute coordinates run from 0 to 65535 over the virtual desktop, and
// Windows maps them back to pixel value * extent / 65536, rounded down.
// Aiming at the middle of the pixel lands on it for every extent; the plain
// (pixel * 65535 / extent) lands one short for many.
LONG normalised(int64_t pixel, int origin, int extent) {
  return static_cast<LONG>(((pixel - origin) * 65536 + 32768) / extent);
}

INPUT keyInput(const VirtualKey& key, KeyDirection direction) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key.code;
  input.ki.wScan = key.scan;
  input.ki.dwFlags =
      key.flags | (direction == KeyDirection::kUp ? KEYEVENTF_KEYUP : 0);
  return input;
}

// A UTF-16 unit typed as itself: the system makes it a VK_PACKET keystroke
// that TranslateMessage turns into WM_CHAR with the unit.
INPUT unitInput(char16_t unit, KeyDirection direction) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = unit;
  input.ki.dwFlags = KEYEVENTF_UNICODE |
                     (direction == KeyDirection::kUp ? KEYEVENTF_KEYUP : 0);
  return input;
}

// The layout of the application in front, which reads the keys: each
// thread has its own.
HKL frontLayout() {
  HWND window = GetForegroundWindow();
  const DWORD thread =
      window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0;
  return GetKeyboardLayout(thread);
}

void makeDpiAware() {
  // Per-monitor awareness (Windows 10 1703 and later) keeps every
  // coordinate in physical pixels on every monitor; without it, Windows
  // scales the agent's coordinates on scaled monitors.  Older systems get
  // system awareness.
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
      GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set != nullptr && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  SetProcessDPIAware();
}

}  // namespace

class WindowsPlatform::WindowsSource : public EventSource {};

class WindowsPlatform::WindowsEvent : public Event {
 public:
  enum class Kind { kMouse, kKey, kScroll };
  Kind kind = Kind::kMouse;
  CGEventType type = kCGEventMouseMoved;
  CGPoint location;
  CGMouseButton button = kCGMouseButtonLeft;
  CGKeyCode code = 0;
  KeyDirection direction = KeyDirection::kDown;
  int32_t wheel1 = 0;
  int32_t wheel2 = 0;
  std::optional<CGEventFlags> flags;
  std::optional<std::u16string> text;
};

WindowsPlatform::WindowsPlatform() { makeDpiAware(); }

WindowsPlatform::~WindowsPlatform() = default;

EventSource* WindowsPlatform::createEventSource() {
  source_ = std::make_unique<WindowsSource>();
  return source_.get();
}

EventRef WindowsPlatform::createMouseEvent(EventSource*, CGEventType type,
                                           CGPoint location,
                                           CGMouseButton button) {
  auto event = std::make_unique<WindowsEvent>();
  event->kind = WindowsEvent::Kind::kMouse;
  event->type = type;
  event->location = location;
  event->button = button;
  return event;
}

EventRef WindowsPlatform::createKeyboardEvent(EventSource*, CGKeyCode code,
                                              KeyDirection direction) {
  auto event = std::make_unique<WindowsEvent>();
  event->kind = WindowsEvent::Kind::kKey;
  event->code = code;
  event->direction = direction;
  return event;
}

EventRef WindowsPlatform::createScrollWheelEvent(EventSource*, int32_t wheel1,
                                                 int32_t wheel2) {
  auto event = std::make_unique<WindowsEvent>();
  event->kind = WindowsEvent::Kind::kScroll;
  event->wheel1 = wheel1;
  event->wheel2 = wheel2;
  return event;
}

// Windows counts double and triple clicks itself, from the time and distance
// between successive presses; the pairs of a click come close enough.
void WindowsPlatform::setClickState(Event&, int64_t) {}

void WindowsPlatform::setFlags(Event& event, CGEventFlags flags) {
  static_cast<WindowsEvent&>(event).flags = flags;
}

void WindowsPlatform::setUnicodeString(Event& event,
                                       std::u16string_view units) {
  static_cast<WindowsEvent&>(event).text.emplace(units);
}

void WindowsPlatform::send(std::span<INPUT> inputs, Hooked hooked) {
  if (inputs.empty()) return;
  for (INPUT& input : inputs) {
    const ULONG_PTR tag = completion_.tag();
    if (input.type == INPUT_MOUSE) {
      input.mi.dwExtraInfo = tag;
    } else {
      input.ki.dwExtraInfo = tag;
    }
  }
  // SendInput tells how many events it inserted (none when User Interface
  // Privilege Isolation blocks them, without saying why); only those are
  // waited for.  Nothing is reported either way.
  const UINT sent =
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent == 0 || hooked == Hooked::kMaybe) return;
  const INPUT& last = inputs[sent - 1];
  completion_.accepted(last.type == INPUT_MOUSE ? last.mi.dwExtraInfo
                                                : last.ki.dwExtraInfo);
}

void WindowsPlatform::post(Event& generic) {
  const auto& event = static_cast<const WindowsEvent&>(generic);
  // Injected mouse and key events carry no modifier state of their own:
  // applications read the keys that are down, so the event's mask is made
  // real by pressing them.
  if (event.flags) holdModifiers(*event.flags);
  switch (event.kind) {
    case WindowsEvent::Kind::kMouse:
      postMouse(event);
      break;
    case WindowsEvent::Kind::kScroll:
      postScroll(event);
      break;
    case WindowsEvent::Kind::kKey:
      if (event.text) {
        typeText(event);
      } else {
        postKey(event);
      }
      break;
  }
}

void WindowsPlatform::holdModifiers(CGEventFlags mask) {
  const HKL layout = frontLayout();
  std::vector<INPUT> inputs;
  // Alt or the Windows key going up with no other key since it went down
  // acts on its own: Alt opens the window's menu, the Windows key the Start
  // menu.  A keystroke of a virtual key that no key has, pressed in between,
  // keeps them modifiers only.
  constexpr CGEventFlags kActsAlone =
      kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;
  if ((held_ & kActsAlone & ~mask) != 0 && !keyedSinceHeld_) {
    const VirtualKey unassigned = withScanCode(kUnassignedKey, layout);
    inputs.push_back(keyInput(unassigned, KeyDirection::kDown));
    inputs.push_back(keyInput(unassigned, KeyDirection::kUp));
  }
  if ((mask & kActsAlone & ~held_) != 0) keyedSinceHeld_ = false;
  for (const Modifier& modifier : kModifiers) {
    const bool wanted = (mask & modifier.mask) != 0;
    const bool held = (held_ & modifier.mask) != 0;
    if (wanted == held) continue;
    inputs.push_back(
        keyInput(withScanCode(modifier.key, layout),
                 wanted ? KeyDirection::kDown : KeyDirection::kUp));
    held_ ^= modifier.mask;
  }
  send(inputs);
}

void WindowsPlatform::postMouse(const WindowsEvent& event) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return;
  const int64_t x = toPixel(event.location.x, left, width);
  const int64_t y = toPixel(event.location.y, top, height);

  INPUT input{};
  input.type = INPUT_MOUSE;
  switch (event.type) {
    case kCGEventLeftMouseDown:
      input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      break;
    case kCGEventLeftMouseUp:
      input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
      break;
    case kCGEventRightMouseDown:
      input.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
      break;
    case kCGEventRightMouseUp:
      input.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
      break;
    case kCGEventOtherMouseDown:
      input.mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN;
      break;
    case kCGEventOtherMouseUp:
      input.mi.dwFlags = MOUSEEVENTF_MIDDLEUP;
      break;
    default:
      break;
  }
  // A button goes down or up at its event's location; the pointer is taken
  // there in the same event only when it is elsewhere, so the presses of a
  // multiple click come without moves between them.
  POINT now{};
  const bool there = GetCursorPos(&now) && now.x == x && now.y == y;
  const bool moves = input.mi.dwFlags == 0;
  if (moves || !there) {
    input.mi.dx = normalised(x, left, width);
    input.mi.dy = normalised(y, top, height);
    input.mi.dwFlags |=
        MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  }
  // One SendInput per event: events of one call can be reordered against
  // each other (seen under Wine with a drag's release overtaking its moves).
  // Wine drops a move that changes nothing before any hook sees it.
  send({&input, 1}, moves && there ? Hooked::kMaybe : Hooked::kAlways);
}

void WindowsPlatform::postScroll(const WindowsEvent& event) {
  // A step of "amount" is three lines and one notch, 120 units of wheel
  // delta.  Up and right are positive on Windows: the horizontal sign is the
  // opposite of the agent's, where left is positive.
  auto turn = [this](DWORD wheel, int64_t lines) {
    constexpr int64_t kMax = int64_t{kMaxWheelSteps} * WHEEL_DELTA;
    int64_t delta = std::clamp<int64_t>(lines * WHEEL_DELTA / 3, -kMax, kMax);
    // Wheel messages carry the delta in 16 signed bits: a larger turn goes
    // out in several events.
    constexpr int64_t kPiece = SHRT_MAX / WHEEL_DELTA * WHEEL_DELTA;
    while (delta != 0) {
      const int64_t piece = std::clamp<int64_t>(delta, -kPiece, kPiece);
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = wheel;
      input.mi.mouseData = static_cast<DWORD>(static_cast<LONG>(piece));
      send({&input, 1});
      delta -= piece;
    }
  };
  turn(MOUSEEVENTF_WHEEL, event.wheel1);
  turn(MOUSEEVENTF_HWHEEL, -int64_t{event.wheel2});
}

void WindowsPlatform::postKey(const WindowsEvent& event) {
  std::optional<VirtualKey> key = virtualKeyFor(event.code, frontLayout());
  if (!key) return;
  INPUT input = keyInput(*key, event.direction);
  keyedSinceHeld_ = true;
  send({&input, 1});
}

void WindowsPlatform::typeText(const WindowsEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  std::u16string units;
  if (pendingHigh_ != 0) units.push_back(pendingHigh_);
  pendingHigh_ = 0;
  units += *event.text;
  // A surrogate pair divided between two chunks is joined again: its two
  // halves must reach the application one right after the other.
  auto isHigh = [](char16_t u) { return u >= 0xD800 && u < 0xDC00; };
  auto isLow = [](char16_t u) { return u >= 0xDC00 && u < 0xE000; };
  if (!units.empty() && isHigh(units.back())) {
    pendingHigh_ = units.back();
    units.pop_back();
  }
  const HKL layout = frontLayout();
  keyedSinceHeld_ = true;
  std::vector<INPUT> inputs;
  inputs.reserve(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (std::optional<WORD> control = virtualKeyForControl(unit)) {
      // Line feed and tab as their keys: applications act on Return and Tab
      // keystrokes, and consoles drop VK_PACKET.
      const VirtualKey key = withScanCode(*control, layout);
      inputs.push_back(keyInput(key, KeyDirection::kDown));
      inputs.push_back(keyInput(key, KeyDirection::kUp));
    } else if (isHigh(unit) && i + 1 < units.size() && isLow(units[i + 1])) {
      // The two units of a pair, each pressed and released, in one call.
      for (char16_t half : {unit, units[i + 1]}) {
        inputs.push_back(unitInput(half, KeyDirection::kDown));
        inputs.push_back(unitInput(half, KeyDirection::kUp));
      }
      ++i;
    } else if (!isUntypable(unit) && !isHigh(unit) && !isLow(unit)) {
      inputs.push_back(unitInput(unit, KeyDirection::kDown));
      inputs.push_back(unitInput(unit, KeyDirection::kUp));
    }
  }
  send(inputs);
}

std::optional<CGPoint> WindowsPlatform::location() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return CGPoint{static_cast<double>(point.x), static_cast<double>(point.y)};
}

void WindowsPlatform::sleep(uint32_t microseconds) {
  // What was posted has been taken by the system before the pause goes on;
  // the wait counts as part of the pause.
  const auto start = std::chrono::steady_clock::now();
  completion_.waitUntilTaken(kTakenBound);
  const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  if (waited < microseconds) {
    // The system timer ticks every 15.6 ms by default, and sleeps end on a
    // tick: a 12 ms pause would last 15.6 ms.  One-millisecond ticks keep
    // pauses within a millisecond of their length; asked for only while
    // pausing, as they cost power.
    timeBeginPeriod(1);
    pauseFor(microseconds - static_cast<uint32_t>(waited));
    timeEndPeriod(1);
  }
}

void WindowsPlatform::finish() {
  holdModifiers(0);
  pendingHigh_ = 0;
  completion_.waitUntilTaken(kTakenBound);
}

bool WindowsPlatform::isProcessTrusted() { return canReachForeground(); }

bool WindowsPlatform::isSecureEventInputEnabled() {
  return inputDesktop() == InputDesktop::kSecure;
}

std::optional<FrontmostApplication> WindowsPlatform::frontmostApplication() {
  return foregroundApplication();
}

}  // namespace inputagent
