#include "platform/windows_posix.h"

#include <cstdlib>

ssize_t getdelim(char** line, size_t* capacity, int delimiter,
                 std::FILE* stream) {
  if (line == nullptr || capacity == nullptr || stream == nullptr) return -1;
  size_t length = 0;
  int c = EOF;
  // One lock for the whole line: taking it per byte would make a long line
  // several times slower.
  _lock_file(stream);
  for (;;) {
    c = _getc_nolock(stream);
    if (c == EOF) break;
    if (length + 2 > *capacity) {
      const size_t grown = *capacity < 128 ? 128 : *capacity * 2;
      char* bigger = static_cast<char*>(std::realloc(*line, grown));
      if (bigger == nullptr) {
        _unlock_file(stream);
        return -1;
      }
      *line = bigger;
      *capacity = grown;
    }
    (*line)[length++] = static_cast<char>(c);
    if (c == delimiter) break;
  }
  _unlock_file(stream);
  if (length == 0) return -1;
  (*line)[length] = '\0';
  return static_cast<ssize_t>(length);
}
