// The POSIX names that the command channel uses and Windows' C library
// lacks: getdelim for reading lines of any length, ssize_t, and SIGPIPE.
// The build includes this ahead of the channel's sources on Windows.

#pragma once

#if !defined(_WIN32)
#error "POSIX stand-ins are for Windows"
#endif

#include <basetsd.h>
#include <signal.h>

#include <cstddef>
#include <cstdio>

typedef SSIZE_T ssize_t;

/// Reads up to and including `delimiter` or the end of `stream` into
/// `*line`, which it grows with realloc as needed and ends with a NUL; NUL
/// bytes read are ordinary bytes.  Gives the number of bytes read, or -1 at
/// end of input, on a read error, or when memory runs out.
ssize_t getdelim(char** line, size_t* capacity, int delimiter,
                 std::FILE* stream);

// Windows raises no signal when a pipe's reader has gone: a write fails with
// an error instead.  SIGTERM, which Windows never raises either, stands in
// where the agent ignores SIGPIPE.
#if !defined(SIGPIPE)
#define SIGPIPE SIGTERM
#endif
