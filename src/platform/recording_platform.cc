#include "platform/recording_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace inputagent {

class RecordingPlatform::RecordedSource : public EventSource {};

class RecordingPlatform::RecordedEvent : public Event {
 public:
  explicit RecordedEvent(std::vector<std::string>& calls) : calls_(calls) {}
  ~RecordedEvent() override { calls_.push_back("release"); }

 private:
  std::vector<std::string>& calls_;
};

// Apple's C++ library formats floating point with std::to_chars only from
// macOS 13.3, so this finds the same text with printf: the fewest significant
// digits that read back as the same double (17 always do), written fixed or
// scientific, whichever is shorter, fixed on a tie.
std::string coordinateText(double value) {
  char scientific[32];
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
    if (std::strtod(scientific, nullptr) == value) break;
  }
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
  const char* exponentText = std::strchr(scientific, 'e');
  if (exponentText == nullptr) return scientific;  // inf or nan
  int exponent = std::atoi(exponentText + 1);
  // Beyond these exponents the fixed form is never the shorter one.
  if (exponent > 22 || exponent < -7) return scientific;
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.*f", std::max(0, digits - 1 - exponent),
                value);
  return std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific;
}

RecordingPlatform::RecordingPlatform() = default;
RecordingPlatform::~RecordingPlatform() = default;

EventSource* RecordingPlatform::createEventSource() {
  calls_.push_back("createEventSource");
  if (sourceCreation == Creation::kDecline) return nullptr;
  if (!source_) source_ = std::make_unique<RecordedSource>();
  return source_.get();
}

EventRef RecordingPlatform::make(std::string line) {
  if (eventCreation == Creation::kDecline) {
    calls_.push_back(line + " declined");
    return nullptr;
  }
  calls_.push_back(std::move(line));
  return std::make_unique<RecordedEvent>(calls_);
}

std::string RecordingPlatform::mouseLine(CGEventType type, CGPoint location,
                                         CGMouseButton button) {
  return "mouse type=" + std::to_string(type) + " at=(" +
         coordinateText(location.x) + "," + coordinateText(location.y) +
         ") button=" + std::to_string(button);
}

std::string RecordingPlatform::keyLine(CGKeyCode code, KeyDirection direction) {
  return "key code=" + std::to_string(code) +
         (direction == KeyDirection::kDown ? " down" : " up");
}

std::string RecordingPlatform::scrollLine(int32_t wheel1, int32_t wheel2) {
  return "scroll lines wheel1=" + std::to_string(wheel1) +
         " wheel2=" + std::to_string(wheel2) + " wheel3=0";
}

std::string RecordingPlatform::unicodeLine(std::u16string_view units) {
  std::string line = "unicode";
  for (char16_t unit : units) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %04x", static_cast<unsigned>(unit));
    line += hex;
  }
  return line;
}

std::string RecordingPlatform::flagsLine(CGEventFlags flags) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "flags 0x%llx",
                static_cast<unsigned long long>(flags));
  return hex;
}

EventRef RecordingPlatform::createMouseEvent(EventSource* source,
                                             CGEventType type, CGPoint location,
                                             CGMouseButton button) {
  std::string line = mouseLine(type, location, button);
  if (source == nullptr) line += " sourceless";
  return make(std::move(line));
}

bool RecordingPlatform::hasKey(CGKeyCode code) {
  return std::find(missingKeys.begin(), missingKeys.end(), code) ==
         missingKeys.end();
}

EventRef RecordingPlatform::createKeyboardEvent(EventSource* source,
                                                CGKeyCode code,
                                                KeyDirection direction) {
  std::string line = keyLine(code, direction);
  if (source == nullptr) line += " sourceless";
  return make(std::move(line));
}

EventRef RecordingPlatform::createScrollWheelEvent(EventSource* source,
                                                   int32_t wheel1,
                                                   int32_t wheel2) {
  std::string line = scrollLine(wheel1, wheel2);
  if (source == nullptr) line += " sourceless";
  return make(std::move(line));
}

void RecordingPlatform::setClickState(Event&, int64_t clickState) {
  calls_.push_back("clickState " + std::to_string(clickState));
}

void RecordingPlatform::setFlags(Event&, CGEventFlags flags) {
  calls_.push_back(flagsLine(flags));
}

void RecordingPlatform::setUnicodeString(Event&, std::u16string_view units) {
  calls_.push_back(unicodeLine(units));
}

void RecordingPlatform::post(Event&) { calls_.push_back("post"); }

std::optional<CGPoint> RecordingPlatform::location() {
  calls_.push_back("location");
  return pointer;
}

void RecordingPlatform::sleep(uint32_t microseconds) {
  calls_.push_back("sleep " + std::to_string(microseconds));
  now_ += microseconds;
}

void RecordingPlatform::finish() { calls_.push_back("finish"); }

bool RecordingPlatform::isProcessTrusted() {
  calls_.push_back("isProcessTrusted");
  return trusted;
}

bool RecordingPlatform::isSecureEventInputEnabled() {
  calls_.push_back("isSecureEventInputEnabled");
  return secure;
}

std::optional<FrontmostApplication> RecordingPlatform::frontmostApplication() {
  calls_.push_back("frontmostApplication");
  return frontmost;
}

}  // namespace inputagent
