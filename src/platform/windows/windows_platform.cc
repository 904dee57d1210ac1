#include "platform/windows/windows_platform.h"

#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "platform/pause.h"
#include "platform/windows/absolute_coordinates.h"
#include "platform/windows/windows_desktop.h"

namespace inputagent {

namespace {

// How long a reply waits at most for the system to take the command's
// events.  Only events that Windows discards (a secure desktop, a shielded
// window) or a hook that Windows has dropped make a wait that long.
constexpr std::chrono::milliseconds kTakenBound{250};

// How long a reply waits at most, after the hooks, for the pointer and the
// keys to read as the command left them: the hooks see an event before the
// system applies it.
constexpr std::chrono::milliseconds kEffectBound{50};
// Read-backs in a row that did not show the effect, after which the agent
// reads once without waiting until one shows it again.
constexpr int kGiveUpAfterMisses = 3;

// The platform that the console's handler releases from.
std::atomic<WindowsPlatform*> consolePlatform{nullptr};

BOOL WINAPI onConsoleEvent(DWORD) {
  // Ctrl+C, Ctrl+Break, the console window closing, logoff, shutdown: the
  // process ends after this, so nothing may stay pressed.  The default
  // handler, next, ends the process.
  if (WindowsPlatform* platform = consolePlatform.load()) {
    platform->releaseEverything();
  }
  return FALSE;
}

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

// The virtual key of a mouse button's down or up flag, as GetAsyncKeyState
// reads it; 0 for other events.
WORD buttonKey(DWORD flags) {
  if (flags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP)) return VK_LBUTTON;
  if (flags & (MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP)) return VK_RBUTTON;
  if (flags & (MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MIDDLEUP))
    return VK_MBUTTON;
  return 0;
}

// The release of a button, where the pointer is.
INPUT buttonRelease(WORD button) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = button == VK_LBUTTON   ? MOUSEEVENTF_LEFTUP
                     : button == VK_RBUTTON ? MOUSEEVENTF_RIGHTUP
                                            : MOUSEEVENTF_MIDDLEUP;
  return input;
}

bool isDown(WORD key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

class WindowsPlatform::WindowsSource : public EventSource {};

WindowsPlatform::WindowsPlatform() {
  consolePlatform.store(this);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

WindowsPlatform::~WindowsPlatform() {
  releaseEverything();
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  consolePlatform.store(nullptr);
}

EventSource* WindowsPlatform::createEventSource() {
  source_ = std::make_unique<WindowsSource>();
  return source_.get();
}

// SendInput takes every kind of event; what it refuses is not told.
bool WindowsPlatform::accepts(DescribedEvent::Kind) { return true; }

void WindowsPlatform::send(std::span<INPUT> inputs, Hooked hooked) {
  if (inputs.empty()) return;
  completion_.arm();
  std::lock_guard<std::mutex> lock(mutex_);
  if (ending_) return;
  for (INPUT& input : inputs) {
    const ULONG_PTR tag = completion_.tag();
    if (input.type == INPUT_MOUSE) {
      input.mi.dwExtraInfo = tag;
    } else {
      input.ki.dwExtraInfo = tag;
    }
  }
  // SendInput tells how many events it inserted (none when User Interface
  // Privilege Isolation blocks them, or the input desktop is a secure one,
  // without saying why); only those are waited for and count as pressed or
  // released.  Nothing is reported either way.
  const UINT sent =
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  for (UINT i = 0; i < sent; ++i) inserted(inputs[i]);
  // A release that was not inserted is owed, and sent again later.
  for (size_t i = sent; i < inputs.size(); ++i) {
    const INPUT& input = inputs[i];
    const WORD key = input.type == INPUT_MOUSE ? buttonKey(input.mi.dwFlags)
                     : (input.ki.dwFlags & KEYEVENTF_UNICODE) ? WORD{0}
                                                              : input.ki.wVk;
    if (pressed_.count(key) != 0) owed_.insert(key);
  }
  if (sent == 0 || hooked == Hooked::kMaybe) return;
  const INPUT& last = inputs[sent - 1];
  completion_.accepted(last.type == INPUT_MOUSE ? last.mi.dwExtraInfo
                                                : last.ki.dwExtraInfo);
}

void WindowsPlatform::inserted(const INPUT& input) {
  if (input.type == INPUT_KEYBOARD) {
    if (input.ki.dwFlags & KEYEVENTF_UNICODE) return;
    const WORD key = input.ki.wVk;
    if (input.ki.dwFlags & KEYEVENTF_KEYUP) {
      pressed_.erase(key);
      owed_.erase(key);
      expectedKeys_[key] = KeyDirection::kUp;
    } else {
      INPUT release = input;
      release.ki.dwFlags |= KEYEVENTF_KEYUP;
      pressed_[key] = release;
      expectedKeys_[key] = KeyDirection::kDown;
    }
    return;
  }
  const DWORD flags = input.mi.dwFlags;
  if ((flags & MOUSEEVENTF_MOVE) && movingTo_) {
    lastPointer_ = *movingTo_;
    expectedPointer_ = movingTo_;
  }
  if (const WORD button = buttonKey(flags)) {
    constexpr DWORD kUps =
        MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTUP | MOUSEEVENTF_MIDDLEUP;
    if (flags & kUps) {
      pressed_.erase(button);
      owed_.erase(button);
      expectedKeys_[button] = KeyDirection::kUp;
    } else {
      pressed_[button] = buttonRelease(button);
      expectedKeys_[button] = KeyDirection::kDown;
    }
  }
}

void WindowsPlatform::awaitEffect() {
  completion_.waitUntilTaken(kTakenBound);
  // A low-level hook sees an event before the system applies it, and before
  // the hooks installed after it: the pointer and the key state are read
  // until they show the last events, briefly.
  std::map<WORD, KeyDirection> keys;
  std::optional<POINT> pointer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys.swap(expectedKeys_);
    pointer.swap(expectedPointer_);
  }
  if (keys.empty() && !pointer) return;
  auto done = [&] {
    for (const auto& [key, direction] : keys) {
      if (isDown(key) != (direction == KeyDirection::kDown)) return false;
    }
    if (!pointer) return true;
    POINT now{};
    return GetCursorPos(&now) && now.x == pointer->x && now.y == pointer->y;
  };
  // Where the effect never shows (input that Windows discards without
  // saying so), reading it back once is enough after a few misses in a row.
  const auto bound = missedEffects_ >= kGiveUpAfterMisses
                         ? std::chrono::milliseconds(0)
                         : kEffectBound;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool shown = done();
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    shown = done();
  }
  missedEffects_ = shown ? 0 : missedEffects_ + 1;
}

void WindowsPlatform::retryReleases() {
  std::vector<INPUT> releases;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const WORD key : owed_) {
      auto found = pressed_.find(key);
      if (found != pressed_.end()) releases.push_back(found->second);
    }
  }
  // One event per call: a refused one does not hold back the others.
  for (INPUT& release : releases) send({&release, 1});
}

void WindowsPlatform::releaseEverything() {
  // Under the lock to the end, and nothing is sent after it: the console's
  // handler may run while a command is still pressing keys.
  std::lock_guard<std::mutex> lock(mutex_);
  ending_ = true;
  std::vector<INPUT> inputs;
  const bool modifierHeld = std::any_of(
      std::begin(kModifiers), std::end(kModifiers),
      [&](const Modifier& m) { return pressed_.count(m.key) != 0; });
  if (modifierHeld) {
    // A modifier going up alone would act on its own (see holdModifiers).
    const VirtualKey unassigned = withScanCode(kUnassignedKey, frontLayout());
    inputs.push_back(keyInput(unassigned, KeyDirection::kDown));
    inputs.push_back(keyInput(unassigned, KeyDirection::kUp));
  }
  for (const auto& [key, release] : pressed_) inputs.push_back(release);
  // One event per call: a refused one does not hold back the others.
  for (INPUT& input : inputs) {
    if (SendInput(1, &input, sizeof(INPUT)) == 1) inserted(input);
  }
}

void WindowsPlatform::holdModifiers(CGEventFlags mask) {
  const HKL layout = frontLayout();
  std::vector<INPUT> inputs;
  // A modifier going up with no other key since it went down acts on its
  // own: Alt opens the window's menu, the Windows key the Start menu,
  // Ctrl+Shift and Alt+Shift switch the keyboard layout, Shift or Ctrl
  // alone switch an input method's mode.  A keystroke of a virtual key that
  // no key has, pressed in between, keeps them modifiers only.
  constexpr CGEventFlags kActsAlone =
      kCGEventFlagMaskShift | kCGEventFlagMaskControl |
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
  const int64_t x = nearestPixel(event.location.x, left, width);
  const int64_t y = nearestPixel(event.location.y, top, height);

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
    // Only a pixel on a monitor can be confirmed: in a gap between monitors
    // of different sizes, Windows puts the pointer on the nearest one.
    const POINT target{static_cast<LONG>(x), static_cast<LONG>(y)};
    movingTo_.reset();
    if (GetSystemMetrics(SM_CMONITORS) == 1 ||
        MonitorFromPoint(target, MONITOR_DEFAULTTONULL) != nullptr) {
      movingTo_ = target;
    }
    input.mi.dx = normalisedCoordinate(x, left, width);
    input.mi.dy = normalisedCoordinate(y, top, height);
    // Windows merges moves that wait in a busy window's queue into the
    // last one; every step of a drag is to arrive.
    input.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE |
                        MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_MOVE_NOCOALESCE;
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

bool WindowsPlatform::hasKey(CGKeyCode code) {
  return virtualKeyFor(code, frontLayout()).has_value();
}

void WindowsPlatform::postKey(const DescribedEvent& event) {
  const HKL layout = frontLayout();
  std::optional<LayoutKey> key = virtualKeyFor(event.code, layout);
  if (!key) return;
  std::vector<INPUT> inputs;
  auto modifierInputs = [&](CGEventFlags mask, KeyDirection direction) {
    for (const Modifier& modifier : kModifiers) {
      if ((mask & modifier.mask) == 0) continue;
      inputs.push_back(keyInput(withScanCode(modifier.key, layout), direction));
    }
  };
  if (event.direction == KeyDirection::kDown) {
    // The Shift or AltGr that the layout needs for the symbol, beyond the
    // combination's own modifiers, goes down with the key and up with it.
    keyModifiers_ = key->modifiers & ~held_;
    modifierInputs(keyModifiers_, KeyDirection::kDown);
    inputs.push_back(keyInput(key->key, KeyDirection::kDown));
    deadKeyDown_ = isDeadKey(key->key, held_ | key->modifiers, layout);
  } else {
    inputs.push_back(keyInput(key->key, KeyDirection::kUp));
    modifierInputs(keyModifiers_, KeyDirection::kUp);
    keyModifiers_ = 0;
    if (deadKeyDown_) {
      // A dead key waits to put its accent on the next character; Space
      // types the accent itself, as the name asked, and leaves nothing
      // pending.
      const VirtualKey space = withScanCode(VK_SPACE, layout);
      inputs.push_back(keyInput(space, KeyDirection::kDown));
      inputs.push_back(keyInput(space, KeyDirection::kUp));
      deadKeyDown_ = false;
    }
  }
  keyedSinceHeld_ = true;
  send(inputs);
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
  // On a secure desktop (the lock screen, a UAC prompt) the pointer cannot
  // be read: the last place it was seen or sent to is the answer.
  POINT point{};
  const bool read = GetCursorPos(&point);
  std::lock_guard<std::mutex> lock(mutex_);
  if (read && inputDesktop() == InputDesktop::kDefault) lastPointer_ = point;
  if (!lastPointer_) return std::nullopt;
  return CGPoint{static_cast<double>(lastPointer_->x),
                 static_cast<double>(lastPointer_->y)};
}

void WindowsPlatform::sleep(uint32_t microseconds) {
  // What was posted has been taken by the system before the pause goes on;
  // the wait counts as part of the pause.
  const auto start = std::chrono::steady_clock::now();
  awaitEffect();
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
  retryReleases();
  awaitEffect();
  completion_.disarm();
}

bool WindowsPlatform::isProcessTrusted() { return canReachForeground(); }

bool WindowsPlatform::isSecureEventInputEnabled() {
  return inputDesktop() == InputDesktop::kSecure;
}

std::optional<FrontmostApplication> WindowsPlatform::frontmostApplication() {
  return foregroundApplication();
}

}  // namespace inputagent
