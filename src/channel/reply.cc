#include "channel/reply.h"

#include <boost/json/serializer.hpp>
#include <boost/json/value.hpp>
#include <charconv>
#include <cmath>

#include "channel/standard_streams.h"
#include "channel/utf8.h"

namespace inputagent {

namespace {

namespace json = boost::json;

// Whole numbers go out as integers, so that a pointer at 512 reads "512"
// rather than "5.12E2"; every double up to 2^53 in magnitude is exact there.
constexpr double kLargestExactInteger = 9007199254740992.0;

// Made once: its set-up costs more than writing a short reply.
json::serializer& sharedSerializer() {
  static json::serializer serializer;
  return serializer;
}

// Hands `add` what `serializer`, reset to a value, writes of it.
template <typename Add>
void serializeTo(json::serializer& serializer, Add&& add) {
  char buffer[256];
  while (!serializer.done()) {
    const json::string_view part = serializer.read(buffer);
    add(std::string_view(part.data(), part.size()));
  }
}

// Whether JSON writes `text` as itself between quotes: no quote, backslash
// or control character, which are the only bytes it escapes.
bool needsNoEscape(std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Reply::open(std::string_view name) {
  // The closing brace gives way to a comma, or to nothing before the first.
  if (text_.size() > 2) {
    text_.back() = ',';
  } else {
    text_.pop_back();
  }
  text_.push_back('"');
  append(name);
  append("\":");
}

Reply& Reply::with(std::string_view name, std::string_view text) & {
  if (!isValidUtf8(text)) writable_ = false;
  if (!writable_) return *this;
  open(name);
  if (needsNoEscape(text)) {
    text_.push_back('"');
    append(text);
    text_.push_back('"');
  } else {
    json::serializer& serializer = sharedSerializer();
    serializer.reset(json::string_view(text.data(), text.size()));
    serializeTo(serializer, [this](std::string_view part) { append(part); });
  }
  text_.push_back('}');
  return *this;
}

Reply& Reply::with(std::string_view name, bool value) & {
  if (!writable_) return *this;
  open(name);
  append(value ? "true}" : "false}");
  return *this;
}

Reply& Reply::with(std::string_view name, double value) & {
  // JSON has no infinities and no NaN.
  if (!std::isfinite(value)) writable_ = false;
  if (!writable_) return *this;
  open(name);
  if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger) {
    // A whole number is its decimal digits in JSON.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<int64_t>(value));
    append(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
  } else {
    const json::value number(value);
    json::serializer& serializer = sharedSerializer();
    serializer.reset(&number);
    serializeTo(serializer, [this](std::string_view part) { append(part); });
  }
  text_.push_back('}');
  return *this;
}

std::optional<std::string_view> Reply::line() const {
  if (!writable_) return std::nullopt;
  return std::string_view(text_.data(), text_.size());
}

std::optional<std::string> serialize(const Reply& reply) {
  const std::optional<std::string_view> line = reply.line();
  if (!line) return std::nullopt;
  return std::string(*line);
}

void reply(std::FILE* out, const Reply& reply) {
  const std::optional<std::string_view> line = reply.line();
  if (line) writeLine(out, *line);
}

}  // namespace inputagent
