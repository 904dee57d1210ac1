// The process's standard streams as the command channel uses them: the
// things about them that differ between systems.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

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

/// Writes `line` and a line feed to `out` and sees them on their way before
/// it returns, so that nothing stays buffered.  Errors are ignored: a reader
/// that has gone must not stop the agent.
void writeLine(std::FILE* out, std::string_view line);

}  // namespace inputagent
