#include "channel/reply.h"

#include <boost/json/serializer.hpp>
#include <boost/json/value.hpp>
#include <charconv>
#include <cmath>

#include "channel/utf8.h"

namespace inputagent {

namespace {

namespace json = boost::json;

// Whole numbers go out as integers, so that a pointer at 512 reads "512"
// rather than "5.12E2"; every double up to 2^53 in magnitude is exact there.
constexpr double kLargestExactInteger = 9007199254740992.0;

// Writes `reply` as compact JSON through `write`; false, having written
// nothing, when a member cannot be written.  Member names are
// the protocol's own and need no escaping; values go through the JSON
// library's serializer.
template <typename Write>
bool writeReply(const Reply& reply, Write&& write) {
  for (const auto& [name, value] : reply.members()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (!isValidUtf8(*text)) return false;
    } else if (const auto* number = std::get_if<double>(&value)) {
      // JSON has no infinities and no NaN.
      if (!std::isfinite(*number)) return false;
    }
  }
  // Made once: its set-up costs more than writing a short reply.
  static json::serializer serializer;
  char buffer[1024];
  auto writeValue = [&] {
    while (!serializer.done()) write(serializer.read(buffer));
  };
  char separator = '{';
  for (const auto& [name, value] : reply.members()) {
    write(std::string_view(&separator, 1));
    separator = ',';
    write("\"");
    write(name);
    write("\":");
    if (const auto* text = std::get_if<std::string>(&value)) {
      serializer.reset(json::string_view(*text));
      writeValue();
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      write(*flag ? "true" : "false");
    } else {
      const double number = std::get<double>(value);
      if (number == std::trunc(number) &&
          std::fabs(number) <= kLargestExactInteger) {
        // A whole number is its decimal digits in JSON.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<int64_t>(number));
        write(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
      } else {
        const json::value fraction(number);
        serializer.reset(&fraction);
        writeValue();
      }
    }
  }
  write(separator == '{' ? "{}" : "}");
  return true;
}

}  // namespace

std::optional<std::string> serialize(const Reply& reply) {
  std::string line;
  if (!writeReply(reply, [&](std::string_view part) { line += part; })) {
    return std::nullopt;
  }
  return line;
}

void reply(std::FILE* out, const Reply& reply) {
  // Kept between replies: no allocation for a reply of ordinary size.
  static std::string line;
  line.clear();
  if (!writeReply(reply, [&](std::string_view part) { line += part; })) {
    return;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace inputagent
