#include "input/pointer.h"

namespace inputagent {

CGPoint current(Platform& platform) {
  return platform.location().value_or(CGPoint{0, 0});
}

void mouse(Session& session, CGEventType type, CGPoint location,
           CGMouseButton button, int64_t clicks, CGEventFlags mods) {
  EventRef event =
      session.platform.createMouseEvent(session.source, type, location, button);
  if (!event) return;
  session.platform.setClickState(*event, clicks);
  // Set even when empty, so that the event carries exactly this mask and
  // nothing left over from the source's state.
  session.platform.setFlags(*event, mods);
  session.platform.post(*event);
}

void move(Session& session, CGPoint location) {
  mouse(session, kCGEventMouseMoved, location);
}

void pressLeftButton(Session& session) {
  mouse(session, kCGEventLeftMouseDown, current(session.platform));
}

void releaseLeftButton(Session& session) {
  mouse(session, kCGEventLeftMouseUp, current(session.platform));
}

}  // namespace inputagent
