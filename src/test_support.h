// Helpers shared by the tests: an agent on the recording platform, and the
// call lines that each kind of event records.

#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "channel/command_loop.h"
#include "channel/reply.h"
#include "input/key_table.h"
#include "input/session.h"
#include "platform/recording_platform.h"

namespace inputagent {

using Calls = std::vector<std::string>;

/// The whole content of the file at `path`; empty when there is none.
inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Joins call lists and single lines into one list.
inline Calls calls(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Calls pause(uint32_t microseconds) { return {"sleep " + std::to_string(microseconds)}; }

/// What one mouse event records, as every mouse event is made.
inline Calls mouseEvent(CGEventType type, CGPoint at, CGMouseButton button = kCGMouseButtonLeft,
                        int64_t clickState = 1, CGEventFlags mods = 0) {
  return {RecordingPlatform::mouseLine(type, at, button),
          "clickState " + std::to_string(clickState), RecordingPlatform::flagsLine(mods), "post",
          "release"};
}

/// What one keyboard event of "key" (`mods` set) or "hold" (no flags)
/// records.
inline Calls keyEvent(CGKeyCode code, KeyDirection direction, std::optional<CGEventFlags> mods) {
  Calls lines{RecordingPlatform::keyLine(code, direction)};
  if (mods) lines.push_back(RecordingPlatform::flagsLine(*mods));
  lines.insert(lines.end(), {"post", "release"});
  return lines;
}

/// What one keyboard event of "type" records.
inline Calls unicodeEvent(KeyDirection direction, std::u16string_view units) {
  return {RecordingPlatform::keyLine(0, direction), RecordingPlatform::unicodeLine(units), "post",
          "release"};
}

/// An agent on the recording platform, started as the program starts.
class AgentTest : public testing::Test {
 protected:
  AgentTest() { platform.clearCalls(); }

  /// The reply line that `line` gets; the calls it made are in `platform`.
  std::string run(std::string_view line) {
    platform.clearCalls();
    std::optional<std::string> text = serialize(answer(line, session));
    return text.value_or("<nothing>");
  }

  RecordingPlatform platform;
  KeyTable keyCodes = KeyTable::build();
  Session session{platform, platform.createEventSource(), keyCodes};
};

}  // namespace inputagent
