#pragma once

#include "platform/platform.h"

namespace inputagent {

/// The platform of a build with no input service: every event is declined,
/// the process is not trusted, secure input is off, no application is
/// frontmost and the pointer's location is unknown.  Pauses are real.
class HeadlessPlatform : public Platform {
 public:
  EventSource* createEventSource() override { return nullptr; }
  EventRef createMouseEvent(EventSource*, CGEventType, CGPoint, CGMouseButton) override {
    return nullptr;
  }
  EventRef createKeyboardEvent(EventSource*, CGKeyCode, KeyDirection) override { return nullptr; }
  EventRef createScrollWheelEvent(EventSource*, int32_t, int32_t) override { return nullptr; }
  void setClickState(Event&, int64_t) override {}
  void setFlags(Event&, CGEventFlags) override {}
  void setUnicodeString(Event&, std::u16string_view) override {}
  void post(Event&) override {}
  std::optional<CGPoint> location() override { return std::nullopt; }
  void sleep(uint32_t microseconds) override;
  void finish() override {}
  bool isProcessTrusted() override { return false; }
  bool isSecureEventInputEnabled() override { return false; }
  std::optional<FrontmostApplication> frontmostApplication() override { return std::nullopt; }
};

}  // namespace inputagent
