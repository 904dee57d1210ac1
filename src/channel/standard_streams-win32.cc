#include "channel/standard_streams.h"

#if !defined(_WIN32)
#error "this is the Windows version of the standard streams"
#endif

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

namespace inputagent {

namespace {

// The console's code pages as they were before the agent started, given
// back when it ends: the console outlives the agent.
UINT originalInputPage = 0;
UINT originalOutputPage = 0;

void restoreCodePages() {
  if (originalInputPage != 0) SetConsoleCP(originalInputPage);
  if (originalOutputPage != 0) SetConsoleOutputCP(originalOutputPage);
}

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void prepareStandardStreams() {
  // Someone trying the agent by hand in a console types requests and reads
  // replies in UTF-8, as the protocol has them, rather than in the
  // console's OEM code page (437, 850...), which would turn "é" into two
  // other characters each way.  Pipes carry bytes and need nothing.
  const bool consoleIn = isConsole(STD_INPUT_HANDLE);
  const bool consoleOut = isConsole(STD_OUTPUT_HANDLE);
  if (consoleIn && GetConsoleCP() != CP_UTF8) {
    originalInputPage = GetConsoleCP();
    SetConsoleCP(CP_UTF8);
  }
  if (consoleOut && GetConsoleOutputCP() != CP_UTF8) {
    originalOutputPage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
  if (originalInputPage != 0 || originalOutputPage != 0) {
    std::atexit(restoreCodePages);
  }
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
