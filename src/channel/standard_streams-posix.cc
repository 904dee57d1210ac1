#include "channel/standard_streams.h"

#if defined(_WIN32)
#error "this is the POSIX version of the standard streams"
#endif

#include <stdio.h>

#include <csignal>

namespace inputagent {

void prepareStandardStreams() {
  // A controlling application that closes our output early must not end the
  // agent; writes then fail quietly and input is still read to its end.
  std::signal(SIGPIPE, SIG_IGN);
}

int64_t readLine(std::FILE* stream, char** buffer, size_t* capacity) {
  // getdelim grows its buffer to any line length and counts NUL bytes as
  // ordinary bytes.
  return getdelim(buffer, capacity, '\n', stream);
}

}  // namespace inputagent
