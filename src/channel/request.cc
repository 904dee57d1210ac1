#include "channel/request.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>

#include "channel/json_number.h"
#include "channel/utf8.h"

namespace inputagent {

namespace {

namespace json = boost::json;

// command() reads the first slot.
static_assert(Request::kMemberNames[0] == "cmd");

// A key longer than every member name is not one of them, however it ends.
constexpr size_t kLongestMemberName =
    std::ranges::max(Request::kMemberNames, {}, &std::string_view::size).size();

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
    request.present_ = 0;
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
    if (key_.empty() && !keyTooLong_) {
      // The whole name in one piece, as in nearly every line.
      member_ = Request::memberIndex(part);
      return true;
    }
    appendKey(part);
    member_ = keyTooLong_ ? -1 : Request::memberIndex(key_);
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
      std::string& text = store(Request::Kind::kString).text;
      if (text_.empty()) {
        text.assign(part.data(), part.size());
      } else {
        text_.append(part.data(), part.size());
        text.assign(text_);
        text_.clear();
      }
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
    if (depth_ == 1 && member_ >= 0) store(kind);
    ++depth_;
    return true;
  }

  bool onScalar(Request::Kind kind, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) store(kind);
    return true;
  }

  bool onNumber(json::string_view part, json::error_code& ec) {
    if (!atTop(ec)) return false;
    if (depth_ == 1 && member_ >= 0) {
      std::string_view text(part.data(), part.size());
      if (!number_.empty()) {
        number_.append(text);
        text = number_;
      }
      Request::Value& value = store(Request::Kind::kNumber);
      value.number = numberValue(text);
      value.integer = wholeNumberValue(text);
      number_.clear();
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

  // The slot of the member whose value this is, marked present and of
  // `kind`; the caller fills in the rest.  When a name occurs twice, the
  // later value counts.
  Request::Value& store(Request::Kind kind) {
    request.present_ |= 1u << member_;
    Request::Value& value = request.values_[static_cast<size_t>(member_)];
    value.kind = kind;
    return value;
  }

  size_t depth_ = 0;
  std::string key_;
  bool keyTooLong_ = false;
  int member_ = -1;  // The member whose value comes next, when kept.
  std::string text_;
  std::string number_;
};

class RequestDecoder::Parser {
 public:
  Parser() : parser(options()) {}
  json::basic_parser<RequestBuilder> parser;

 private:
  static json::parse_options options() {
    json::parse_options options;
    options.max_depth = Request::kMaxDepth;
    // Lines arrive valid; checking every string again costs more than the
    // rest of a short line's parse.
    options.allow_invalid_utf8 = true;
    return options;
  }
};

RequestDecoder::RequestDecoder() : parser_(std::make_unique<Parser>()) {}

RequestDecoder::~RequestDecoder() = default;

const Request* RequestDecoder::decode(std::string_view line) {
  json::basic_parser<RequestBuilder>& parser = parser_->parser;
  parser.reset();
  parser.handler().start();
  json::error_code ec;
  // With `more` false the parser insists on one complete value; white space
  // may follow it, and the count tells whether anything else did.
  const size_t used = parser.write_some(false, line.data(), line.size(), ec);
  if (ec || used != line.size()) return nullptr;
  const Request& request = parser.handler().request;
  if (!request.text("cmd")) return nullptr;
  return &request;
}

std::optional<Request> Request::decode(std::string_view line) {
  if (!isValidUtf8(line)) return std::nullopt;
  RequestDecoder decoder;
  const Request* request = decoder.decode(line);
  if (request == nullptr) return std::nullopt;
  return *request;
}

const Request::Value* Request::find(Name name) const {
  if (name.index_ < 0 || !(present_ & (1u << name.index_))) return nullptr;
  return &values_[static_cast<size_t>(name.index_)];
}

std::optional<std::string_view> Request::text(Name name) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kString) return std::nullopt;
  return std::string_view(value->text);
}

std::string_view Request::text(Name name, std::string_view fallback) const {
  return text(name).value_or(fallback);
}

int64_t Request::integer(Name name, int64_t fallback) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kNumber) return fallback;
  return value->integer.value_or(fallback);
}

double Request::number(Name name, double fallback) const {
  const Value* value = find(name);
  if (value == nullptr || value->kind != Kind::kNumber) return fallback;
  return value->number;
}

bool Request::has(Name name) const { return find(name) != nullptr; }

}  // namespace inputagent
