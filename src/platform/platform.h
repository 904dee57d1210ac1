// The one interface through which the agent reaches the system: the event
// source, creating, configuring and posting events, the pointer location,
// pauses, and the three status queries.  It exists so it can be mocked: the
// logic runs unchanged against the real input service of a system and against
// the recording double that the tests use.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace inputagent {

/// A location in global display coordinates; passed on as read, unclamped.
struct CGPoint {
  double x = 0;
  double y = 0;
};

/// A 64-bit modifier mask set on an event.
using CGEventFlags = uint64_t;

/// The modifier masks, with the values of the macOS input service.
inline constexpr CGEventFlags kCGEventFlagMaskShift = 0x20000;
inline constexpr CGEventFlags kCGEventFlagMaskControl = 0x40000;
inline constexpr CGEventFlags kCGEventFlagMaskAlternate = 0x80000;
inline constexpr CGEventFlags kCGEventFlagMaskCommand = 0x100000;

/// A virtual key number.
using CGKeyCode = uint16_t;

/// Event types, with the values of the macOS input service.
enum CGEventType : uint32_t {
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventOtherMouseDown = 25,
  kCGEventOtherMouseUp = 26,
};

/// Mouse buttons, with the values of the macOS input service.
enum CGMouseButton : uint32_t {
  kCGMouseButtonLeft = 0,
  kCGMouseButtonRight = 1,
  kCGMouseButtonCenter = 2,
};

/// Whether a keyboard event presses or releases its key.
enum class KeyDirection { kDown, kUp };

/// The event source made once at start-up; owned by the platform, never
/// released.
class EventSource {
 public:
  virtual ~EventSource() = default;
};

/// One event, made for one use: configured, posted at most once, and released
/// when its owner lets go of it.
class Event {
 public:
  virtual ~Event() = default;
};
using EventRef = std::unique_ptr<Event>;

/// What the platform tells of the application that receives keyboard input;
/// each text is absent where the platform gives none.
struct FrontmostApplication {
  std::optional<std::string> name;
  std::optional<std::string> bundle;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Makes the one event source, reading the combined state of every hardware
  /// device; null when the platform gives none.  Called once.
  virtual EventSource* createEventSource() = 0;

  /// A mouse event of `type` at `location` for `button`; null when declined.
  /// `source` may be null.
  virtual EventRef createMouseEvent(EventSource* source, CGEventType type, CGPoint location,
                                    CGMouseButton button) = 0;

  /// A key-down or key-up event for virtual key `code`; null when declined.
  virtual EventRef createKeyboardEvent(EventSource* source, CGKeyCode code,
                                       KeyDirection direction) = 0;

  /// A scroll-wheel event counted in lines on two wheels (vertical `wheel1`,
  /// horizontal `wheel2`; a third wheel is always 0); null when declined.
  virtual EventRef createScrollWheelEvent(EventSource* source, int32_t wheel1, int32_t wheel2) = 0;

  /// Whether the keyboard can press the key that `code` names now: a layout
  /// may have no key for a symbol.  A key it cannot press is answered as an
  /// unknown key, with nothing posted.
  virtual bool hasKey(CGKeyCode) { return true; }

  /// Sets the click state of a mouse event.
  virtual void setClickState(Event& event, int64_t clickState) = 0;

  /// Makes the event's modifier flags exactly `flags` (0 clears them).
  virtual void setFlags(Event& event, CGEventFlags flags) = 0;

  /// Makes a keyboard event carry `units` as its text.
  virtual void setUnicodeString(Event& event, std::u16string_view units) = 0;

  /// Posts the event into the system's input stream.  Nothing is reported.
  virtual void post(Event& event) = 0;

  /// The pointer's location, or nothing when the platform cannot give one.
  virtual std::optional<CGPoint> location() = 0;

  /// Blocks for `microseconds`, to an absolute deadline; events posted before
  /// it reach the system before the pause begins.
  virtual void sleep(uint32_t microseconds) = 0;

  /// Returns once the system has processed every event posted so far, and
  /// nothing that the platform itself pressed is still held down.
  virtual void finish() = 0;

  /// Whether this process is trusted to post input; never prompts.
  virtual bool isProcessTrusted() = 0;

  /// Whether secure keyboard entry is on.
  virtual bool isSecureEventInputEnabled() = 0;

  /// The application that receives keyboard input, if any.
  virtual std::optional<FrontmostApplication> frontmostApplication() = 0;

  /// A descriptor that becomes readable when the system has sent the
  /// platform something to read while the agent waits for a command (a
  /// display connection's socket); -1 when there is nothing to wait for,
  /// or nothing more (the connection is lost).
  virtual int eventDescriptor() { return -1; }

  /// Reads and handles, without blocking, what the system has sent; called
  /// between commands when the event descriptor is readable.
  virtual void handleEvents() {}
};

/// The platform of this build, chosen by the build system.
std::unique_ptr<Platform> makeSystemPlatform();

}  // namespace inputagent
