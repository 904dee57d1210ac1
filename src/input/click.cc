#include "input/click.h"

#include "input/pointer.h"

namespace inputagent {

namespace {

struct Button {
  CGEventType down;
  CGEventType up;
  CGMouseButton button;
};

Button events(CGMouseButton button) {
  switch (button) {
    case kCGMouseButtonRight:
      return {kCGEventRightMouseDown, kCGEventRightMouseUp, button};
    case kCGMouseButtonCenter:
      return {kCGEventOtherMouseDown, kCGEventOtherMouseUp, button};
    default:
      return {kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGMouseButtonLeft};
  }
}

}  // namespace

void click(Session& session, CGPoint location, CGMouseButton button,
           int64_t count, CGEventFlags mods) {
  const Button selected = events(button);
  // The move names the left button and carries no modifiers, whichever
  // button is clicked.
  mouse(session, kCGEventMouseMoved, location);
  session.platform.sleep(kClickSettle);
  const int64_t pairs = count >= 2 ? count : 1;
  // Applications count a double click only from successive pairs whose click
  // states go 1, 2, ...; one pair with state 2 is no double click.
  for (int64_t i = 1; i <= pairs; ++i) {
    mouse(session, selected.down, location, selected.button, i, mods);
    mouse(session, selected.up, location, selected.button, i, mods);
    session.platform.sleep(kClickGap);
  }
}

void drag(Session& session, CGPoint start, CGPoint end, CGEventFlags mods) {
  mouse(session, kCGEventMouseMoved, start);
  mouse(session, kCGEventLeftMouseDown, start, kCGMouseButtonLeft, 1, mods);
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  // Moves with a button down must be "dragged" events, or nothing drags.
  for (int k = 1; k <= kDragSteps; ++k) {
    const double t = k / static_cast<double>(kDragSteps);
    const CGPoint step{dx * t + start.x, dy * t + start.y};
    mouse(session, kCGEventLeftMouseDragged, step, kCGMouseButtonLeft, 1, mods);
    session.platform.sleep(kDragStep);
  }
  mouse(session, kCGEventLeftMouseUp, end, kCGMouseButtonLeft, 1, mods);
}

}  // namespace inputagent
