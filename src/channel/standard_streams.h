// The process's standard streams as the command channel uses them: the two
// things about them that differ between systems.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace inputagent {

/// Makes standard input and output carry bytes exactly as sent, and lets a
/// write to an output whose reader has gone fail quietly instead of ending
/// the process.  Called once, first thing.
void prepareStandardStreams();

/// Reads from `stream` up to and including the next line feed, or to the end
/// of input, into `*buffer`, which it grows with realloc as needed (its size
/// in `*capacity`); NUL bytes are ordinary bytes.  Gives the number of bytes
/// read, or -1 at end of input, on a read error or when memory runs out.
int64_t readLine(std::FILE* stream, char** buffer, size_t* capacity);

}  // namespace inputagent
