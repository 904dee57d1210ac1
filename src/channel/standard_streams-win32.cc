#include "channel/standard_streams.h"

#if !defined(_WIN32)
#error "this is the Windows version of the standard streams"
#endif

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

namespace inputagent {

void prepareStandardStreams() {
  // Text mode would turn each reply's LF into CR LF, and drop a CR before an
  // LF of a request line, or a ^Z, before the agent sees them.  A write to a
  // pipe whose reader has gone fails with an error here; no signal is raised.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

int64_t readLine(std::FILE* stream, char** buffer, size_t* capacity) {
  // The C library has no getdelim.  One lock for the whole line: taking it
  // per byte would make a long line several times slower.
  size_t length = 0;
  _lock_file(stream);
  for (;;) {
    const int c = _getc_nolock(stream);
    if (c == EOF) break;
    if (length + 2 > *capacity) {
      const size_t grown = *capacity < 128 ? 128 : *capacity * 2;
      char* bigger = static_cast<char*>(std::realloc(*buffer, grown));
      if (bigger == nullptr) {
        _unlock_file(stream);
        return -1;
      }
      *buffer = bigger;
      *capacity = grown;
    }
    (*buffer)[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  _unlock_file(stream);
  if (length == 0) return -1;
  (*buffer)[length] = '\0';
  return static_cast<int64_t>(length);
}

void writeLine(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace inputagent
