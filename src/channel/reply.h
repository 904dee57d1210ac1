#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace inputagent {

/// The answer to one command line: "ok" with the values a query returns, or
/// the single member "error".
class Reply {
 public:
  using Value = std::variant<std::string, bool, double>;

  /// {"ok":true}.
  static Reply success() { return Reply().with("ok", true); }
  /// {"ok":value}, the answer of the trust query.
  static Reply ok(bool value) { return Reply().with("ok", value); }
  /// {"error":message}.
  static Reply error(std::string message) {
    return Reply().with("error", std::move(message));
  }

  /// Adds a member; members are written in the order they were added.
  /// `name` must outlive the reply: member names are literals.
  Reply& with(std::string_view name, Value value) & {
    members_.emplace_back(name, std::move(value));
    return *this;
  }
  Reply&& with(std::string_view name, Value value) && {
    return std::move(with(name, std::move(value)));
  }

  using Members =
      boost::container::small_vector<std::pair<std::string_view, Value>, 3>;
  const Members& members() const { return members_; }

 private:
  Members members_;
};

/// `reply` as one line of compact JSON without its line feed, or nothing when
/// it cannot be written: a text that is not valid UTF-8, or a number that is
/// not finite.
std::optional<std::string> serialize(const Reply& reply);

/// Writes `reply` to `out` as one line ended by a line feed, and flushes.
/// Writes nothing when the reply cannot be serialised.  Write errors are
/// ignored: a caller that stopped reading must not stop the agent.
void reply(std::FILE* out, const Reply& reply);

}  // namespace inputagent
