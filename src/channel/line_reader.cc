#include "channel/line_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "channel/utf8.h"

namespace inputagent {

namespace {

// Input is read this much at a time, at least: many short lines come in
// one read.
constexpr size_t kReadSize = 1 << 16;

// A buffer that one huge line made huge is let go once that line is done,
// so that the agent's size goes back to what ordinary lines need.
constexpr size_t kKeptCapacity = 1 << 20;

}  // namespace

LineReader::LineReader(std::FILE* in, Watch watch)
    : in_(in), watch_(std::move(watch)) {}

LineReader::~LineReader() { std::free(buffer_); }

std::optional<std::string_view> LineReader::next() {
  if (repaired_.capacity() > kKeptCapacity) std::string().swap(repaired_);
  if (begin_ == end_ && capacity_ > kKeptCapacity) {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = begin_ = end_ = 0;
  }
  size_t scanned = begin_;
  for (;;) {
    const void* feed =
        end_ > scanned ? std::memchr(buffer_ + scanned, '\n', end_ - scanned)
                       : nullptr;
    if (feed != nullptr) {
      scanned =
          static_cast<size_t>(static_cast<const char*>(feed) - buffer_) + 1;
      break;
    }
    scanned = end_;
    if (ended_) break;
    // Room for more: what is left of the buffer moves to its front, and the
    // buffer grows only for a line longer than it.
    const size_t pending = end_ - begin_;
    if (begin_ > 0) {
      std::memmove(buffer_, buffer_ + begin_, pending);
      begin_ = 0;
      end_ = scanned = pending;
    }
    if (capacity_ - end_ < kReadSize) {
      const size_t grown = std::max(capacity_ * 2, end_ + kReadSize);
      char* bigger = static_cast<char*>(std::realloc(buffer_, grown));
      if (bigger == nullptr) {
        // Out of memory: the input ends here, and the part of a line read
        // so far is no command.
        ended_ = true;
        begin_ = end_;
        return std::nullopt;
      }
      buffer_ = bigger;
      capacity_ = grown;
    }
    // Reading fails only at end of input or on a read error, and either one
    // ends the input.
    const size_t n = readSome(in_, buffer_ + end_, capacity_ - end_, watch_);
    if (n == 0) ended_ = true;
    end_ += n;
  }
  if (scanned == begin_) return std::nullopt;
  std::string_view line(buffer_ + begin_, scanned - begin_);
  begin_ = scanned;
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  if (isValidUtf8(line)) return line;
  repaired_ = toValidUtf8(line);
  return std::string_view(repaired_);
}

}  // namespace inputagent
