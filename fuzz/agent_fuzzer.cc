// Feeds arbitrary bytes through the agent's whole path, line framing,
// decoding, dispatch, every handler and the reply writer, on the recording
// platform with its virtual clock, and checks the promise on every line:
// exactly one reply, one compact JSON object of one of the protocol's shapes,
// ended by one line feed.

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "channel/command_loop.h"
#include "channel/request.h"
#include "channel/utf8.h"
#include "platform/recording_platform.h"

namespace {

namespace json = boost::json;

[[noreturn]] void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

// The member sets a reply may have, with each member's kind.
bool hasProtocolShape(const json::object& reply) {
  std::set<std::string> names;
  for (const auto& member : reply) names.emplace(member.key());
  auto is = [&](const char* name, json::kind kind) {
    const json::value* value = reply.if_contains(name);
    if (value == nullptr) return false;
    if (kind == json::kind::double_) return value->is_number();
    return value->kind() == kind;
  };
  using S = std::set<std::string>;
  if (names == S{"error"}) return is("error", json::kind::string);
  if (names == S{"ok"}) return is("ok", json::kind::bool_);
  if (!reply.at("ok").is_bool() || !reply.at("ok").get_bool()) return false;
  if (names == S{"ok", "secure"}) return is("secure", json::kind::bool_);
  if (names == S{"ok", "x", "y"}) {
    return is("x", json::kind::double_) && is("y", json::kind::double_);
  }
  if (names == S{"ok", "name", "bundle"}) {
    return is("name", json::kind::string) && is("bundle", json::kind::string);
  }
  return false;
}

// Clicks have no upper count: a count of a billion pairs is a valid request
// that takes a billion steps.  Such inputs are left out, not failed.
bool endless(std::string_view input) {
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string line =
        inputagent::toValidUtf8(input.substr(start, end - start));
    if (std::optional<inputagent::Request> request =
            inputagent::Request::decode(line)) {
      if (request->command() == "click" &&
          request->integer("count", 1) > 1000) {
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (endless(input)) return 0;

  size_t lines = 0;
  for (char c : input) lines += c == '\n';
  if (!input.empty() && input.back() != '\n') ++lines;

  std::FILE* in = size == 0 ? std::fopen("/dev/null", "r")
                            : fmemopen(const_cast<uint8_t*>(data), size, "r");
  char* output = nullptr;
  size_t outputSize = 0;
  std::FILE* out = open_memstream(&output, &outputSize);
  inputagent::RecordingPlatform platform;
  platform.pointer = inputagent::CGPoint{12.5, -3};
  platform.frontmost = inputagent::FrontmostApplication{"App\xFF", "org.x"};
  inputagent::runAgent(platform, in, out);
  std::fclose(in);
  std::fclose(out);

  const std::string_view written(output, outputSize);
  if (!written.empty() && written.back() != '\n')
    fail("unended reply", written);
  size_t replies = 0;
  for (size_t start = 0; start < written.size();) {
    const size_t end = written.find('\n', start);
    const std::string_view line = written.substr(start, end - start);
    ++replies;
    json::error_code ec;
    json::value reply =
        json::parse(json::string_view(line.data(), line.size()), ec);
    if (ec || !reply.is_object()) fail("not a JSON object", line);
    if (json::serialize(reply) != line) fail("not compact", line);
    if (!hasProtocolShape(reply.get_object()))
      fail("not a protocol shape", line);
    start = end + 1;
  }
  if (replies != lines) fail("replies do not match lines", input);
  std::free(output);
  return 0;
}
