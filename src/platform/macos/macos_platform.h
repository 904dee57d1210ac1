// Real input on macOS through Quartz Event Services, and the status queries
// through the accessibility, secure-input and workspace services.

#pragma once

#include "platform/platform.h"

namespace inputagent {

class MacPlatform : public Platform {
 public:
  EventSource* createEventSource() override;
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

 private:
  std::unique_ptr<EventSource> source_;
};

/// The workspace's frontmost application, asked through AppKit; the one
/// Objective-C++ part of the agent.  Called on the main thread: it lets the
/// main run loop deliver the workspace's pending notices first.
std::optional<FrontmostApplication> askWorkspaceForFrontmostApplication();

/// Whether secure keyboard entry is on, asked through Carbon, the one
/// framework of that file.
bool askCarbonForSecureEventInput();

}  // namespace inputagent
