#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace inputagent {

/// Cuts a byte stream into command lines.
class LineReader {
 public:
  /// Reads from `in`, which the caller keeps open.
  explicit LineReader(std::FILE* in);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line, without its line feed and a carriage return right before
  /// it, as valid UTF-8 (ill-formed sequences become U+FFFD); nothing at end
  /// of input.  A last line without a line feed is still a line.  The text
  /// stays valid until the next call.  Lines have no length limit.
  std::optional<std::string_view> next();

 private:
  std::FILE* in_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  std::string repaired_;
};

}  // namespace inputagent
