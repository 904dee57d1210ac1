// A platform that posts nothing and records every call, so that tests can
// compare what the logic did call for call.  Pauses advance a virtual clock
// instead of sleeping.

#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace inputagent {

class RecordingPlatform : public Platform {
 public:
  /// Whether the platform makes what it is asked to make.
  enum class Creation { kAllow, kDecline };

  RecordingPlatform();
  ~RecordingPlatform() override;

  /// Every call so far, one line each, such as "post" or "sleep 15000".
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

  /// Microseconds slept since construction.
  uint64_t now() const { return now_; }

  // What the platform answers from now on.
  Creation sourceCreation = Creation::kAllow;
  Creation eventCreation = Creation::kAllow;
  std::optional<CGPoint> pointer = CGPoint{0, 0};
  bool trusted = true;
  bool secure = false;
  std::optional<FrontmostApplication> frontmost;
  /// Key codes that the keyboard cannot press (a layout without the symbol).
  std::vector<CGKeyCode> missingKeys;

  EventSource* createEventSource() override;
  bool hasKey(CGKeyCode code) override;
  EventRef createMouseEvent(EventSource* source, CGEventType type, CGPoint location,
                            CGMouseButton button) override;
  EventRef createKeyboardEvent(EventSource* source, CGKeyCode code,
                               KeyDirection direction) override;
  EventRef createScrollWheelEvent(EventSource* source, int32_t wheel1, int32_t wheel2) override;
  void setClickState(Event& event, int64_t clickState) override;
  void setFlags(Event& event, CGEventFlags flags) override;
  void setUnicodeString(Event& event, std::u16string_view units) override;
  void post(Event& event) override;
  std::optional<CGPoint> location() override;
  void sleep(uint32_t microseconds) override;
  void finish() override;
  bool isProcessTrusted() override;
  bool isSecureEventInputEnabled() override;
  std::optional<FrontmostApplication> frontmostApplication() override;

  /// The lines that creating, configuring, posting and releasing one event
  /// record, for building expected call lists.
  static std::string mouseLine(CGEventType type, CGPoint location, CGMouseButton button);
  static std::string keyLine(CGKeyCode code, KeyDirection direction);
  static std::string scrollLine(int32_t wheel1, int32_t wheel2);
  static std::string unicodeLine(std::u16string_view units);
  static std::string flagsLine(CGEventFlags flags);

 private:
  class RecordedSource;
  class RecordedEvent;
  EventRef make(std::string line);

  std::vector<std::string> calls_;
  std::unique_ptr<RecordedSource> source_;
  uint64_t now_ = 0;
};

/// A coordinate as the recording writes it: the shortest text that reads
/// back as the same double, as std::to_chars writes it.
std::string coordinateText(double value);

}  // namespace inputagent
