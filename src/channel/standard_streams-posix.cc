#include "channel/standard_streams.h"

#if defined(_WIN32)
#error "this is the POSIX version of the standard streams"
#endif

#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace inputagent {

void prepareStandardStreams() {
  // A controlling application that closes our output early must not end the
  // agent; writes then fail quietly and input is still read to its end.
  std::signal(SIGPIPE, SIG_IGN);
}

size_t readSome(std::FILE* stream, char* data, size_t size, Watch& watch) {
  const int fd = fileno(stream);
  if (fd < 0) return std::fread(data, 1, size, stream);  // In memory.
  for (;;) {
    const int watched = watch.descriptor ? watch.descriptor() : -1;
    if (watched >= 0 && watched != watch.hungUp) {
      pollfd both[] = {{fd, POLLIN, 0}, {watched, POLLIN, 0}};
      if (poll(both, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      // The system's events first: a display server that finds its
      // messages unread for long may drop the client.
      if (both[1].revents != 0) {
        watch.ready();
        if ((both[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          watch.hungUp = watched;
        }
      }
      if (both[0].revents == 0) continue;
    }
    const ssize_t n = read(fd, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // An input that the caller made non-blocking: wait until it has more.
      pollfd input{fd, POLLIN, 0};
      poll(&input, 1, -1);
      continue;
    }
    return 0;
  }
}

void writeLine(std::FILE* out, std::string_view line) {
  const int fd = fileno(out);
  if (fd < 0) {  // A stream in memory, as tests use.
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
    return;
  }
  // Straight to the descriptor in one system call: the stream's buffer
  // would be flushed at once anyway, and going through it costs more than
  // the rest of answering a short line.  Nothing else writes to this stream,
  // so nothing waits in its buffer.  The line and its feed are put together
  // in a buffer kept between calls (writev takes longer for two parts than
  // write does for the copy).
  static std::string buffer;
  buffer.assign(line);
  buffer.push_back('\n');
  std::string_view rest(buffer);
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output that the caller made non-blocking: wait until it drains.
      pollfd output{fd, POLLOUT, 0};
      poll(&output, 1, -1);
    } else {
      break;  // The reader has gone, or the output failed.
    }
  }
  // A huge line's buffer is not kept.
  if (buffer.capacity() > (1 << 16)) std::string().swap(buffer);
}

}  // namespace inputagent
