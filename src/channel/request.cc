#include "channel/request.h"

#include <boost/json/basic_parser_impl.hpp>

#include "channel/json_number.h"

namespace inputagent {

namespace {

namespace json = boost::json;

/// The index of `name` in Request::kMemberNames, or -1.
int memberIndex(std::string_view name) {
  for (size_t i = 0; i < Request::kMemberNames.size(); ++i) {
    if (Request::kMemberNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

constexpr size_t kLongestMemberName = 8;

Request::Value valueOf(Request::Kind kind) {
  Request::Value value;
  value.kind = kind;
  return value;
}

}  // namespace

/// Receives the parser's events and keeps the top-level members that a
/// handler may read.  Returning false stops the parse: the line is bad.
class RequestBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  Request request;

  /// Readies the builder for the next line.
  void start() {
    request = Request();
    depth_ = 0;
    key_.clear();
    keyTooLong_ = false;
    member_ = -1;
    text_.clear();
    number_.clear();
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_object_begin(json::error_code& ec) {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    return beginNested(Request::Kind::kObject, ec);
  }
  bool on_object_end(std::size_t, json::error_code&) {
    --depth_;
    return true;
  }
  bool on_array_begin(json::error_code& ec) {
    return beginNested(Request::Kind::kArray, ec);
  }
  bool on_array_end(std::size_t, json::error_code&) {
    --depth_;
    return true;
  }

  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    if (depth_ == 1) appendKey(part);
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code&) {
    if (depth_ != 1) return true;
    appendKey(part);
    member_ = keyTooLong_ ? -1 : memberIndex(key_);
    key_.clear();
    keyTooLong_ = false;
    return true;
  }

  bool on_string_part(json::string_view part, std::size_t,
                      json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) text_.append(part.data(), part.size());
    return true;
  }
  bool on_string(json::string_view part, std::size_t, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) {
      text_.append(part.data(), part.size());
      Request::Value value = valueOf(Request::Kind::kString);
      value.text = std::move(text_);
      text_.clear();
      store(std::move(value));
    }
    return true;
  }

  bool on_number_part(json::string_view part, json::error_code&) {
    if (depth_ == 1 && member_ >= 0) number_.append(part.data(), part.size());
    return true;
  }
  // The parser's own value is not always the nearest double: every number
  // is read again from its text.
  bool on_int64(int64_t, json::string_view part, json::error_code& ec) {
    return onNumber(part, ec);
  }
  bool on_uint64(uint64_t, json::string_view part, json::error_code& ec) {
    return onNumber(part, ec);
  }
  bool on_double(double, json::string_view part, json::error_code& ec) {
    return onNumber(part, ec);
  }

  bool on_bool(bool, json::error_code& ec) {
    return onScalar(Request::Kind::kBool, ec);
  }
  bool on_null(json::error_code& ec) {
    return onScalar(Request::Kind::kNull, ec);
  }

  // Comments are switched off in the parser's options; these are never
  // called but must exist.
  bool on_comment_part(json::string_view, json::error_code&) { return false; }
  bool on_comment(json::string_view, json::error_code&) { return false; }

 private:
  // A top-level value that is not an object makes the line bad at once.
  bool atTop(json::error_code& ec) {
    if (depth_ > 0) return true;
    ec = json::error::syntax;
    return false;
  }

  bool beginNested(Request::Kind kind, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) store(valueOf(kind));
    ++depth_;
    return true;
  }

  bool onScalar(Request::Kind kind, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) store(valueOf(kind));
    return true;
  }

  bool onNumber(json::string_view part, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) {
      number_.append(part.data(), part.size());
      Request::Value stored = valueOf(Request::Kind::kNumber);
      stored.number = numberValue(number_);
      stored.integer = wholeNumberValue(number_);
      number_.clear();
      store(std::move(stored));
    }
    return true;
  }

  void appendKey(json::string_view part) {
    if (keyTooLong_) return;
    if (key_.size() + part.size() > kLongestMemberName) {
      keyTooLong_ = true;
      return;
    }
    key_.append(part.data(), part.size());
  }

  // When a name occurs twice, the later value counts.
  void store(Request::Value value) {
    const auto index = static_cast<size_t>(member_);
    for (auto& [present, old] : request.members_) {
      if (present == index) {
        old = std::move(value);
        return;
      }
    }
    request.members_.emplace_back(index, std::move(value));
  }

  size_t depth_ = 0;
  std::string key_;
  bool keyTooLong_ = false;
  int member_ = -1;  // The member whose value comes next, when kept.
  std::string text_;
  std::string number_;
};

std::optional<Request> Request::decode(std::string_view line) {
  // Made once and reused: the agent decodes thousands of lines a second on
  // one thread.
  static json::basic_parser<RequestBuilder> parser = [] {
    json::parse_options options;
    options.max_depth = kMaxDepth;
    return json::basic_parser<RequestBuilder>(options);
  }();
  parser.reset();
  parser.handler().start();
  json::error_code ec;
  // With `more` false the parser insists on one complete value; white space
  // may follow it, and the count tells whether anything else did.
  size_t used = parser.write_some(false, line.data(), line.size(), ec);
  if (ec || used != line.size()) return std::nullopt;

  Request& request = parser.handler().request;
  const Value* cmd = request.find("cmd");
  if (cmd == nullptr || cmd->kind != Kind::kString) return std::nullopt;
  request.command_ = cmd->text;
  return std::move(request);
}

const Request::Value* Request::find(std::string_view name) const {
  int index = memberIndex(name);
  if (index < 0) return nullptr;
  for (const auto& [present, value] : members_) {
    if (present == static_cast<size_t>(index)) return &value;
  }
  return nullptr;
}

std::optional<std::string_view> Request::text(std::string_view name) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kString) return std::nullopt;
  return std::string_view(value->text);
}

std::string_view Request::text(std::string_view name,
                               std::string_view fallback) const {
  return text(name).value_or(fallback);
}

int64_t Request::integer(std::string_view name, int64_t fallback) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kNumber) return fallback;
  return value->integer.value_or(fallback);
}

double Request::number(std::string_view name, double fallback) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kNumber) return fallback;
  return value->number;
}

bool Request::has(std::string_view name) const { return find(name) != nullptr; }

}  // namespace inputagent
