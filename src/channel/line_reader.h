#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "channel/standard_streams.h"

namespace inputagent {

/// Cuts a byte stream into command lines.
class LineReader {
 public:
  /// Reads from `in`, which the caller keeps open and reads no other way;
  /// while waiting for input, hands `watch`'s descriptor its events.
  explicit LineReader(std::FILE* in, Watch watch = {});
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
  Watch watch_;
  // Bytes read: those before `begin_` were given out already, and those
  // from `end_` on are room for more.  Grown with realloc, which leaves the
  // pages that no read reached untouched.
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  std::string repaired_;
};

}  // namespace inputagent
