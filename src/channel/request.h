#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace inputagent {

/// One decoded command line: the top-level members of a JSON object, found
/// by exact, case-sensitive name.  Only the members that the protocol's
/// handlers read are kept; any other member is checked for syntax and then
/// forgotten, and the inside of an array or object is never kept.
class Request {
 public:
  /// Decodes one command line: one strict JSON text whose top-level value is
  /// an object with a string "cmd".  Nothing means the line is a bad command.
  static std::optional<Request> decode(std::string_view line);

  /// The text of "cmd".
  std::string_view command() const { return values_[0].text; }

  /// A member name written in the program, looked up when it is compiled:
  /// one of kMemberNames, or any other text, which names no member.
  class Name {
   public:
    // Implicit, so that a handler simply writes request.text("mods").
    consteval Name(const char* name) : index_(memberIndex(name)) {}

   private:
    friend class Request;
    int index_;
  };

  /// The member's text when it is a JSON string.
  std::optional<std::string_view> text(Name name) const;
  /// The member's text when it is a JSON string, else `fallback`.
  std::string_view text(Name name, std::string_view fallback) const;
  /// The member's value when it is a JSON number that is a whole number
  /// within the signed 64-bit range (2 and 2.0 alike), else `fallback`.
  int64_t integer(Name name, int64_t fallback) const;
  /// The member's value as the nearest double when it is a JSON number, else
  /// `fallback`.  A number beyond the range of a double reads as infinity.
  double number(Name name, double fallback) const;
  /// Whether the member is there at all, null included.
  bool has(Name name) const;

  /// The member names that requests may carry; no other member is kept.
  /// "cmd" comes first.
  static constexpr std::array<std::string_view, 15> kMemberNames = {
      "cmd",   "x",    "y",    "x1",     "y1",       "x2",     "y2", "button",
      "count", "mods", "text", "repeat", "duration", "amount", "dir"};

  /// The kinds of JSON value a member can hold.
  enum class Kind { kString, kNumber, kBool, kNull, kArray, kObject };
  struct Value {
    Kind kind = Kind::kNull;
    std::string text;                // kString
    double number = 0;               // kNumber
    std::optional<int64_t> integer;  // kNumber, when a whole int64
  };

  /// Nesting deeper than this is a bad command: far beyond any real request,
  /// and it keeps a line of a million "[" cheap to refuse.
  static constexpr size_t kMaxDepth = 512;

 private:
  friend class RequestBuilder;

  /// The index of `name` in kMemberNames, or -1.  The parser looks up every
  /// key of every line, so names of another length are passed over at once
  /// and the bytes compared in place, without a call.
  static constexpr int memberIndex(std::string_view name) {
    for (size_t i = 0; i < kMemberNames.size(); ++i) {
      const std::string_view candidate = kMemberNames[i];
      if (candidate.size() != name.size()) continue;
      size_t same = 0;
      while (same < name.size() && candidate[same] == name[same]) ++same;
      if (same == name.size()) return static_cast<int>(i);
    }
    return -1;
  }
  const Value* find(Name name) const;

  // One slot for each name in kMemberNames, by index; a slot counts only
  // while its bit is set in present_.  Slots keep their text's storage from
  // line to line, so that decoding a stream of lines does not allocate.
  std::array<Value, kMemberNames.size()> values_;
  uint32_t present_ = 0;
};

/// Decodes command lines one after another into one Request that it keeps:
/// the parser and the request's storage are made once and reused.
class RequestDecoder {
 public:
  RequestDecoder();
  ~RequestDecoder();
  RequestDecoder(const RequestDecoder&) = delete;
  RequestDecoder& operator=(const RequestDecoder&) = delete;

  /// Decodes `line`, which must be valid UTF-8, as Request::decode does; the
  /// line reader makes every line valid, so the parser does not check again.
  /// The request is valid until the next call; null means the line is a bad
  /// command.
  const Request* decode(std::string_view line);

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace inputagent
