#include "channel/standard_streams.h"

#if !defined(_WIN32)
#error "this is the Windows version of the standard streams"
#endif

#include <fcntl.h>
#include <io.h>

namespace inputagent {

void prepareStandardStreams() {
  // Text mode would turn each reply's LF into CR LF, and drop a CR before an
  // LF of a request line, or a ^Z, before the agent sees them.  A write to a
  // pipe whose reader has gone fails with an error here; no signal is raised.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

size_t readSome(std::FILE* stream, char* data, size_t size, Watch&) {
  // No platform of this system has a descriptor to watch.  A pipe's read
  // gives what has come so far, as read does on POSIX.
  const int fd = _fileno(stream);
  if (fd < 0) return std::fread(data, 1, size, stream);
  const int n = _read(fd, data, static_cast<unsigned>(size));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void writeLine(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace inputagent
