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

WindowsPlatform::WindowsPlatform() { makeDpiAware(); }

WindowsPlatform::~WindowsPlatform() = default;

EventSource* WindowsPlatform::createEventSource() {
  source_ = std::make_unique<WindowsSource>();
  return source_.get();
}

// SendInput takes every kind of event; what it refuses is not told.
bool WindowsPlatform::accepts(DescribedEvent::Kind) { return true; }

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

void WindowsPlatform::postMouse(const DescribedEvent& event) {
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

void WindowsPlatform::postScroll(const DescribedEvent& event) {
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

void WindowsPlatform::postKey(const DescribedEvent& event) {
  std::optional<VirtualKey> key = virtualKeyFor(event.code, frontLayout());
  if (!key) return;
  INPUT input = keyInput(*key, event.direction);
  keyedSinceHeld_ = true;
  send({&input, 1});
}

void WindowsPlatform::typeText(const DescribedEvent& event) {
  // The key-down carries the chunk; its key-up carries the same text again
  // and types nothing more.
  if (event.direction != KeyDirection::kDown) return;
  // A surrogate pair divided between two chunks is joined again: its two
  // halves must reach the application one right after the other.
  const std::u32string characters = joiner_.join(*event.text);
  const HKL layout = frontLayout();
  keyedSinceHeld_ = true;
  std::vector<INPUT> inputs;
  inputs.reserve(characters.size() * 4);
  for (const char32_t c : characters) {
    if (c > 0xFFFF) {
      // The two units of a pair, each pressed and released, in one call.
      const char16_t halves[] = {
          static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
          static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
      for (const char16_t half : halves) {
        inputs.push_back(unitInput(half, KeyDirection::kDown));
        inputs.push_back(unitInput(half, KeyDirection::kUp));
      }
      continue;
    }
    const auto unit = static_cast<char16_t>(c);
    if (std::optional<WORD> control = virtualKeyForControl(unit)) {
      // Line feed and tab as their keys: applications act on Return and Tab
      // keystrokes, and consoles drop VK_PACKET.
      const VirtualKey key = withScanCode(*control, layout);
      inputs.push_back(keyInput(key, KeyDirection::kDown));
      inputs.push_back(keyInput(key, KeyDirection::kUp));
    } else if (!isUntypable(unit) && (unit < 0xD800 || unit > 0xDFFF)) {
      // A lone surrogate is no character; nothing types it.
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
  joiner_.reset();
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
