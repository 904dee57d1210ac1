#include "channel/reply.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

#include "channel/utf8.h"

namespace inputagent {

namespace {

namespace json = boost::json;

// Whole numbers go out as integers, so that a pointer at 512 reads "512"
// rather than "5.12E2"; every double up to 2^53 in magnitude is exact there.
constexpr double kLargestExactInteger = 9007199254740992.0;

}  // namespace

std::optional<std::string> serialize(const Reply& reply) {
  json::object object;
  for (const auto& [name, value] : reply.members()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (!isValidUtf8(*text)) return std::nullopt;
      object[name] = json::string_view(*text);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      object[name] = *flag;
    } else {
      const double number = std::get<double>(value);
      // JSON has no infinities and no NaN.
      if (!std::isfinite(number)) return std::nullopt;
      if (number == std::trunc(number) &&
          std::fabs(number) <= kLargestExactInteger) {
        object[name] = static_cast<int64_t>(number);
      } else {
        object[name] = number;
      }
    }
  }
  return json::serialize(object);
}

void reply(std::FILE* out, const Reply& reply) {
  std::optional<std::string> line = serialize(reply);
  if (!line) return;
  line->push_back('\n');
  std::fwrite(line->data(), 1, line->size(), out);
  std::fflush(out);
}

}  // namespace inputagent
