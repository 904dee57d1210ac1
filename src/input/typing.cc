#include "input/typing.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace inputagent {

void type(Session& session, std::string_view text) {
  const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const std::u16string_view units(utf16.getBuffer(),
                                  static_cast<size_t>(utf16.length()));
  // The cut falls every 16 units whatever the characters; a surrogate pair
  // on a boundary travels in two chunks.
  for (size_t at = 0; at < units.size(); at += kTypeChunkUnits) {
    const std::u16string_view chunk = units.substr(at, kTypeChunkUnits);
    for (KeyDirection direction : {KeyDirection::kDown, KeyDirection::kUp}) {
      EventRef event =
          session.platform.createKeyboardEvent(session.source, 0, direction);
      if (!event) continue;
      session.platform.setUnicodeString(*event, chunk);
      session.platform.post(*event);
    }
    session.platform.sleep(kTypeChunk);
  }
}

Reply typeCommand(const Request& request, Session& session) {
  type(session, request.text("text", ""));
  return Reply::success();
}

}  // namespace inputagent
