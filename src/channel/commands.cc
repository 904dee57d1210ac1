#include "channel/commands.h"

#include <string>

#include "channel/utf8.h"
#include "input/click.h"
#include "input/keys.h"
#include "input/modifier_flags.h"
#include "input/pointer.h"
#include "input/scroll.h"
#include "input/typing.h"
#include "query/status_queries.h"

namespace inputagent {

namespace {

// The "x" and "y" members, each read on its own as a number; 0 for one that
// is missing or not a number.
CGPoint point(const Request& request) {
  return {request.number("x", 0), request.number("y", 0)};
}

CGEventFlags modifiers(const Request& request) {
  return flags(request.text("mods"));
}

// Names are exact; any other word is the left button.
CGMouseButton button(std::string_view word) {
  if (word == "right") return kCGMouseButtonRight;
  if (word == "middle") return kCGMouseButtonCenter;
  return kCGMouseButtonLeft;
}

// Names are exact; any other word turns nothing.
ScrollDirection direction(std::string_view word) {
  if (word == "up") return ScrollDirection::kUp;
  if (word == "down") return ScrollDirection::kDown;
  if (word == "left") return ScrollDirection::kLeft;
  if (word == "right") return ScrollDirection::kRight;
  return ScrollDirection::kNone;
}

}  // namespace

Reply trustedCommand(const Request&, Session& session) {
  return Reply::ok(isTrusted(session));
}

Reply secureCommand(const Request&, Session& session) {
  Reply reply = Reply::success();
  reply.with("secure", isSecureInputOn(session));
  return reply;
}

Reply frontmostCommand(const Request&, Session& session) {
  const ApplicationNames names = frontmostApplication(session);
  // Platform texts are not ours to trust: made valid so the reply is written.
  Reply reply = Reply::success();
  reply.with("name", toValidUtf8(names.name))
      .with("bundle", toValidUtf8(names.bundle));
  return reply;
}

Reply cursorCommand(const Request&, Session& session) {
  const CGPoint location = current(session.platform);
  Reply reply = Reply::success();
  reply.with("x", location.x).with("y", location.y);
  return reply;
}

Reply moveCommand(const Request& request, Session& session) {
  move(session, point(request));
  return Reply::success();
}

Reply clickCommand(const Request& request, Session& session) {
  click(session, point(request), button(request.text("button", "left")),
        request.integer("count", 1), modifiers(request));
  return Reply::success();
}

Reply downCommand(const Request&, Session& session) {
  pressLeftButton(session);
  return Reply::success();
}

Reply upCommand(const Request&, Session& session) {
  releaseLeftButton(session);
  return Reply::success();
}

Reply dragCommand(const Request& request, Session& session) {
  drag(session, {request.number("x1", 0), request.number("y1", 0)},
       {request.number("x2", 0), request.number("y2", 0)}, modifiers(request));
  return Reply::success();
}

Reply scrollCommand(const Request& request, Session& session) {
  std::optional<CGPoint> moveTo;
  if (request.has("x")) moveTo = point(request);
  scroll(session, moveTo, request.integer("amount", 3),
         direction(request.text("dir", "down")), modifiers(request));
  return Reply::success();
}

Reply typeCommand(const Request& request, Session& session) {
  type(session, request.text("text", ""));
  return Reply::success();
}

Reply keyCommand(const Request& request, Session& session) {
  const std::string_view text = request.text("text", "");
  if (key(session, text, request.integer("repeat", 1)) == KeyResult::kUnknown) {
    std::string message = "Unknown key: ";
    message += text;
    return Reply::error(message);
  }
  return Reply::success();
}

Reply holdCommand(const Request& request, Session& session) {
  if (hold(session, request.text("text", ""), request.number("duration", 1)) ==
      KeyResult::kUnknown) {
    return Reply::error("Unknown key");
  }
  return Reply::success();
}

}  // namespace inputagent
