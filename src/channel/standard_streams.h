// The process's standard streams as the command channel uses them: the
// things about them that differ between systems.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace inputagent {

/// Makes standard input and output carry bytes exactly as sent, and lets a
/// write to an output whose reader has gone fail quietly instead of ending
/// the process.  Called once, first thing.
void prepareStandardStreams();

/// What a reader watches while it waits for input: a descriptor of the
/// system's, which may change from one wait to the next, and what to call
/// each time it is readable.
struct Watch {
  /// The descriptor to watch now; -1 for none.
  std::function<int()> descriptor;
  std::function<void()> ready;
  /// A descriptor found hung up, which is not watched again: it would be
  /// readable for ever.
  int hungUp = -1;
};

/// Reads up to `size` bytes of `stream`'s input into `data`, waiting until
/// some have come; while it waits, calls `watch.ready` each time the
/// descriptor that `watch.descriptor` gives is readable.  Gives the number of
/// bytes read, 0 at end of input or on a read error.  Reads the stream's
/// descriptor directly where it has one, so nothing waits unseen in the
/// stream's buffer: the stream must not be read otherwise.
size_t readSome(std::FILE* stream, char* data, size_t size, Watch& watch);

/// Writes `line` and a line feed to `out` and sees them on their way before
/// it returns, so that nothing stays buffered.  Errors are ignored: a reader
/// that has gone must not stop the agent.
void writeLine(std::FILE* out, std::string_view line);

}  // namespace inputagent
