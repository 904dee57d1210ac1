#include "channel/standard_streams.h"

#if !defined(_WIN32)
#error "this is the Windows version of the standard streams"
#endif

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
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

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A high surrogate that ended the last console read, waiting for its pair.
wchar_t pendingHigh = 0;
// Whether Ctrl+Z has ended the console's input.
bool consoleEnded = false;
// Standard input when it is a console, found once: asking on every read
// costs a trip to the system.
HANDLE consoleInput = nullptr;

// Reads what was typed into a console as UTF-16, which every version of the
// console gives right, and hands it on as UTF-8: reading its bytes in the
// UTF-8 code page gives NUL for every character beyond ASCII on many
// versions of Windows 10.
size_t readConsole(HANDLE console, char* data, size_t size) {
  // A UTF-16 unit becomes at most three bytes.
  wchar_t units[1024];
  const size_t room = std::min<size_t>(size / 3, 1024);
  if (room < 2 || consoleEnded) return 0;
  for (;;) {
    size_t count = 0;
    if (pendingHigh != 0) units[count++] = pendingHigh;
    pendingHigh = 0;
    DWORD read = 0;
    if (!ReadConsoleW(console, units + count, static_cast<DWORD>(room - count),
                      &read, nullptr) ||
        read == 0) {
      return 0;
    }
    const size_t first = count;
    count += read;
    // Ctrl+Z at the start of a line ends the input, as it ends the input of
    // every program that reads a console.
    for (size_t i = first; i < count; ++i) {
      const bool lineStart =
          i == 0 || units[i - 1] == L'\n' || units[i - 1] == L'\r';
      if (units[i] == 0x1A && lineStart) {
        consoleEnded = true;
        count = i;
        break;
      }
    }
    if (count == 0) return 0;  // Ctrl+Z came first.
    if (!consoleEnded && units[count - 1] >= 0xD800 &&
        units[count - 1] < 0xDC00) {
      pendingHigh = units[--count];
      if (count == 0) continue;
    }
    const int written = WideCharToMultiByte(
        CP_UTF8, 0, units, static_cast<int>(count), data,
        static_cast<int>(std::min<size_t>(size, INT_MAX)), nullptr, nullptr);
    if (written > 0) return static_cast<size_t>(written);
    return 0;
  }
}

}  // namespace

void prepareStandardStreams() {
  // Someone trying the agent by hand in a console types requests and reads
  // replies in UTF-8, as the protocol has them, rather than in the
  // console's OEM code page (437, 850...), which would turn "é" into two
  // other characters each way.  Pipes carry bytes and need nothing.
  const bool consoleIn = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  if (consoleIn) consoleInput = GetStdHandle(STD_INPUT_HANDLE);
  const bool consoleOut = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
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
  if (consoleInput != nullptr &&
      reinterpret_cast<HANDLE>(_get_osfhandle(fd)) == consoleInput) {
    return readConsole(consoleInput, data, size);
  }
  const int n = _read(fd, data, static_cast<unsigned>(size));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void writeLine(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace inputagent
