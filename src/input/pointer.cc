#include "input/pointer.h"

namespace inputagent {

CGPoint current(Platform& platform) {
  return platform.location().value_or(CGPoint{0, 0});
}

CGPoint point(const Request& request) {
  return {request.number("x", 0), request.number("y", 0)};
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

Reply cursorCommand(const Request&, Session& session) {
  CGPoint location = current(session.platform);
  return Reply::success().with("x", location.x).with("y", location.y);
}

Reply moveCommand(const Request& request, Session& session) {
  mouse(session, kCGEventMouseMoved, point(request));
  return Reply::success();
}

Reply downCommand(const Request&, Session& session) {
  mouse(session, kCGEventLeftMouseDown, current(session.platform));
  return Reply::success();
}

Reply upCommand(const Request&, Session& session) {
  mouse(session, kCGEventLeftMouseUp, current(session.platform));
  return Reply::success();
}

}  // namespace inputagent
