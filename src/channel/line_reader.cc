#include "channel/line_reader.h"

#include <cstdlib>

#include "channel/standard_streams.h"
#include "channel/utf8.h"

namespace inputagent {

LineReader::LineReader(std::FILE* in) : in_(in) {}

LineReader::~LineReader() { std::free(buffer_); }

namespace {

// A buffer that one huge line made huge is let go once that line is done,
// so that the agent's size goes back to what ordinary lines need.
constexpr size_t kKeptCapacity = 1 << 20;

}  // namespace

std::optional<std::string_view> LineReader::next() {
  if (capacity_ > kKeptCapacity) {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
  }
  if (repaired_.capacity() > kKeptCapacity) std::string().swap(repaired_);
  // Reading fails only at end of input or on a read error, and either one
  // ends the input.
  const int64_t n = readLine(in_, &buffer_, &capacity_);
  if (n <= 0) return std::nullopt;
  std::string_view line(buffer_, static_cast<size_t>(n));
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  if (isValidUtf8(line)) return line;
  repaired_ = toValidUtf8(line);
  return std::string_view(repaired_);
}

}  // namespace inputagent
