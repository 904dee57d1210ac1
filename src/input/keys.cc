#include "input/keys.h"

#include <algorithm>
#include <vector>

#include "input/combination.h"
#include "input/modifier_flags.h"

namespace inputagent {

namespace {

// Creates and posts one keyboard event; `mods`, when given, becomes its
// exact flag mask.
void press(Session& session, CGKeyCode code, KeyDirection direction,
           std::optional<CGEventFlags> mods) {
  EventRef event =
      session.platform.createKeyboardEvent(session.source, code, direction);
  if (!event) return;
  if (mods) session.platform.setFlags(*event, *mods);
  session.platform.post(*event);
}

}  // namespace

std::optional<std::string> key(Session& session, std::string_view text,
                               int64_t repeatCount) {
  const std::vector<std::string> pieces = splitAtPlus(lowerCase(text));
  std::optional<CGKeyCode> code;
  if (!pieces.empty()) code = session.keyCodes.find(pieces.back());
  if (!code) return "Unknown key: " + std::string(text);

  // Whatever stands before the key name is modifier text, even a key name.
  std::string modifiers;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (i > 0) modifiers += '+';
    modifiers += pieces[i];
  }
  const CGEventFlags mask = flags(modifiers);

  const int64_t presses = std::clamp<int64_t>(repeatCount, 1, kMaxRepeat);
  for (int64_t i = 0; i < presses; ++i) {
    press(session, *code, KeyDirection::kDown, mask);
    press(session, *code, KeyDirection::kUp, mask);
    session.platform.sleep(kKeyPress);
  }
  return std::nullopt;
}

Reply keyCommand(const Request& request, Session& session) {
  std::optional<std::string> error =
      key(session, request.text("text", ""), request.integer("repeat", 1));
  return error ? Reply::error(std::move(*error)) : Reply::success();
}

uint32_t holdMicroseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<uint32_t>(std::min(seconds, kMaxHoldSeconds) * 1e6);
}

Reply holdCommand(const Request& request, Session& session) {
  // One key name: no "+" splitting and no modifier words.
  const std::optional<CGKeyCode> code =
      session.keyCodes.find(lowerCase(request.text("text", "")));
  if (!code) return Reply::error("Unknown key");
  // The events of a hold carry no flags of their own.
  press(session, *code, KeyDirection::kDown, std::nullopt);
  const uint32_t hold = holdMicroseconds(request.number("duration", 1));
  if (hold > 0) session.platform.sleep(hold);
  press(session, *code, KeyDirection::kUp, std::nullopt);
  return Reply::success();
}

}  // namespace inputagent
