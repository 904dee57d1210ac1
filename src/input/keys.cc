#include "input/keys.h"

#include <algorithm>
#include <optional>
#include <string>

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

KeyResult key(Session& session, std::string_view text, int64_t repeatCount) {
  const std::string lowered = lowerCase(text);
  const Pieces pieces = splitAtPlus(lowered);
  std::optional<CGKeyCode> code;
  if (!pieces.empty()) code = session.keyCodes.find(pieces.back());
  if (!code || !session.platform.hasKey(*code)) return KeyResult::kUnknown;

  // Whatever stands before the key name is modifier words, even a key name.
  CGEventFlags mask = 0;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) mask |= flagOfWord(pieces[i]);

  const int64_t presses = std::clamp<int64_t>(repeatCount, 1, kMaxRepeat);
  for (int64_t i = 0; i < presses; ++i) {
    press(session, *code, KeyDirection::kDown, mask);
    press(session, *code, KeyDirection::kUp, mask);
    session.platform.sleep(kKeyPress);
  }
  return KeyResult::kPressed;
}

uint32_t holdMicroseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<uint32_t>(std::min(seconds, kMaxHoldSeconds) * 1e6);
}

KeyResult hold(Session& session, std::string_view name, double seconds) {
  const std::optional<CGKeyCode> code = session.keyCodes.find(lowerCase(name));
  if (!code || !session.platform.hasKey(*code)) return KeyResult::kUnknown;
  // The events of a hold carry no flags of their own.
  press(session, *code, KeyDirection::kDown, std::nullopt);
  const uint32_t held = holdMicroseconds(seconds);
  if (held > 0) session.platform.sleep(held);
  press(session, *code, KeyDirection::kUp, std::nullopt);
  return KeyResult::kPressed;
}

}  // namespace inputagent
