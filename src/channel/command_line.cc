#include "channel/command_line.h"

#include <string_view>

namespace inputagent {

namespace {

// The build passes the version that the project declares.
constexpr std::string_view kVersion = INPUTAGENT_VERSION;

constexpr std::string_view kUsage =
    "usage: inputagent\n"
    "\n"
    "Reads one JSON command per line on standard input, carries it out as\n"
    "real input (pointer moves, clicks, drags, scrolling, key combinations,\n"
    "held keys, typed text) or answers it (trusted, secure, frontmost,\n"
    "cursor), and writes one JSON reply per line on standard output once it\n"
    "is done.  It exits when its input ends.\n"
    "\n"
    "  {\"cmd\":\"move\",\"x\":100,\"y\":200}      {\"ok\":true}\n"
    "  {\"cmd\":\"type\",\"text\":\"h\\u00e9llo\"}   {\"ok\":true}\n"
    "  {\"cmd\":\"cursor\"}                  "
    "{\"ok\":true,\"x\":100,\"y\":200}\n"
    "\n"
    "Options: --help (this text), --version.  Other arguments are ignored.\n"
    "The protocol: man inputagent, or the README.\n";

}  // namespace

std::optional<std::string> informationFor(
    std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (text == "--version") {
      return "inputagent " + std::string(kVersion) + "\n";
    }
    if (text == "--help") return std::string(kUsage);
  }
  return std::nullopt;
}

}  // namespace inputagent
