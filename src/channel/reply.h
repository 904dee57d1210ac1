#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace inputagent {

/// The answer to one command line: "ok" with the values a query returns, or
/// the single member "error".  It is kept as the JSON text it becomes, built
/// as members are added.
class Reply {
 public:
  // Replies are returned by name, not chained, so that none is copied on
  // its way out.

  /// {"ok":true}.
  static Reply success() { return ok(true); }
  /// {"ok":value}, the answer of the trust query.
  static Reply ok(bool value) {
    Reply reply;
    reply.with("ok", value);
    return reply;
  }
  /// {"error":message}.
  static Reply error(std::string_view message) {
    Reply reply;
    reply.with("error", message);
    return reply;
  }

  /// Adds a member; members are written in the order they were added.
  /// `name` is one of the protocol's own and needs no escaping.  A text that
  /// is not valid UTF-8, or a number that is not finite, makes the whole
  /// reply unwritable.
  Reply& with(std::string_view name, std::string_view text) &;
  Reply& with(std::string_view name, const char* text) & {
    return with(name, std::string_view(text));
  }
  Reply& with(std::string_view name, bool value) &;
  Reply& with(std::string_view name, double value) &;
  template <typename T>
  Reply&& with(std::string_view name, T value) && {
    return std::move(with(name, value));
  }

  /// The reply as one line of compact JSON without its line feed, or nothing
  /// when it cannot be written.
  std::optional<std::string_view> line() const;

 private:
  // Opens the member `name`: its separator and its name, with the closing
  // brace taken off until the value is written.
  void open(std::string_view name);

  void append(std::string_view part) {
    const size_t at = text_.size();
    text_.resize(at + part.size(), boost::container::default_init);
    std::memcpy(text_.data() + at, part.data(), part.size());
  }

  // Held inline: most replies are a few dozen bytes, and a reply is made
  // for every line.
  boost::container::small_vector<char, 64> text_ = {'{', '}'};
  bool writable_ = true;
};

/// `reply` as one line of compact JSON without its line feed, or nothing when
/// it cannot be written: a text that is not valid UTF-8, or a number that is
/// not finite.
std::optional<std::string> serialize(const Reply& reply);

/// Writes `reply` to `out` as one line ended by a line feed, unbuffered.
/// Writes nothing when the reply cannot be serialised.  Write errors are
/// ignored: a caller that stopped reading must not stop the agent.
void reply(std::FILE* out, const Reply& reply);

}  // namespace inputagent
