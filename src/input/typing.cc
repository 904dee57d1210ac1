#include "input/typing.h"

#include <utf8proc.h>

#include <string>

namespace inputagent {

namespace {

// `text`, valid UTF-8, in UTF-16; a byte that is not UTF-8 gives U+FFFD.  A
// carriage return right before a line feed is dropped: text copied on Windows
// ends its lines with both, and they are one line break, not two Returns.
std::u16string toUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  while (!text.empty()) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                         static_cast<utf8proc_ssize_t>(text.size()), &c);
    if (n <= 0 || c < 0) {
      units.push_back(u'\uFFFD');
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(static_cast<size_t>(n));
    if (c == '\r' && !text.empty() && text.front() == '\n') continue;
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return units;
}

}  // namespace

void type(Session& session, std::string_view text) {
  const std::u16string utf16 = toUtf16(text);
  const std::u16string_view units(utf16);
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

}  // namespace inputagent
