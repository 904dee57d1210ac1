#include "input/click.h"

#include <optional>

#include "input/modifier_flags.h"
#include "input/pointer.h"

namespace inputagent {

namespace {

struct Button {
  CGEventType down;
  CGEventType up;
  CGMouseButton button;
};

Button buttonNamed(std::string_view word) {
  if (word == "right") {
    return {kCGEventRightMouseDown, kCGEventRightMouseUp, kCGMouseButtonRight};
  }
  if (word == "middle") {
    return {kCGEventOtherMouseDown, kCGEventOtherMouseUp, kCGMouseButtonCenter};
  }
  return {kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGMouseButtonLeft};
}

}  // namespace

void click(Session& session, CGPoint location, std::string_view button,
           int64_t count, CGEventFlags mods) {
  const Button selected = buttonNamed(button);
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

Reply clickCommand(const Request& request, Session& session) {
  const CGPoint location = point(request);
  const std::string_view button = request.text("button", "left");
  const int64_t count = request.integer("count", 1);
  const CGEventFlags mods = flags(request.text("mods"));
  click(session, location, button, count, mods);
  return Reply::success();
}

Reply dragCommand(const Request& request, Session& session) {
  const CGPoint start{request.number("x1", 0), request.number("y1", 0)};
  const CGPoint end{request.number("x2", 0), request.number("y2", 0)};
  const CGEventFlags mods = flags(request.text("mods"));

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
  return Reply::success();
}

}  // namespace inputagent
