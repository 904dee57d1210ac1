#include "channel/command_loop.h"

#include <optional>

#include "channel/commands.h"
#include "channel/line_reader.h"

namespace inputagent {

namespace {

using Handler = Reply (*)(const Request&, Session&);

struct Command {
  std::string_view name;
  Handler handler;
};

// Names are matched whole and case-sensitively, nothing trimmed.
constexpr Command kCommands[] = {
    {"trusted", trustedCommand},     {"secure", secureCommand},
    {"frontmost", frontmostCommand}, {"cursor", cursorCommand},
    {"move", moveCommand},           {"click", clickCommand},
    {"down", downCommand},           {"up", upCommand},
    {"drag", dragCommand},           {"scroll", scrollCommand},
    {"type", typeCommand},           {"key", keyCommand},
    {"hold", holdCommand},
};

}  // namespace

Reply answer(std::string_view line, Session& session) {
  // Made once: the agent answers one line at a time, on one thread.
  static RequestDecoder decoder;
  const Request* request = decoder.decode(line);
  if (request == nullptr) return Reply::error("bad command");
  const std::string_view name = request->command();
  for (const Command& command : kCommands) {
    // The length and first byte rule out most names without a call to
    // compare the rest.
    if (command.name.size() != name.size() || command.name[0] != name[0] ||
        command.name != name) {
      continue;
    }
    Reply reply = command.handler(*request, session);
    session.platform.finish();
    return reply;
  }
  return Reply::error("unknown command");
}

int runAgent(Platform& platform, std::FILE* in, std::FILE* out) {
  // Made once, kept unchanged for the whole run; an absent source is no
  // reason not to start.
  EventSource* source = platform.createEventSource();
  const KeyTable keyCodes = KeyTable::build();
  Session session{platform, source, keyCodes};

  // Between commands the platform reads what the system sends it: a
  // display server drops a client whose messages pile up unread.
  LineReader lines(in, Watch{[&platform] { return platform.eventDescriptor(); },
                             [&platform] { platform.handleEvents(); }});
  while (std::optional<std::string_view> line = lines.next()) {
    reply(out, answer(*line, session));
  }
  return 0;
}

}  // namespace inputagent
