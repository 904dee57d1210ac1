// Windows programs run under Wine on a virtual X display of their own: the
// way the tests and the benchmark drive the Windows build from Linux.

#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace inputagent {

/// An Xvfb server on a free display from :60 to :69 and a fresh 64-bit Wine
/// prefix under /tmp, booted, with its server kept running.  Everything is
/// stopped and removed again on destruction.  Wine's own processes inherit
/// the standard streams of whoever starts them, so every Wine command runs
/// with its output in files of the prefix's directory and no terminal: a
/// pipe that a Wine service holds open would never end.
class WineDesktop {
 public:
  /// Screen size: odd on purpose, so that coordinates that are rounded the
  /// wrong way land on the wrong pixel.
  static constexpr int kWidth = 1111;
  static constexpr int kHeight = 777;

  /// Starts everything; takes about ten seconds, bounded to two minutes.
  WineDesktop();
  ~WineDesktop();
  WineDesktop(const WineDesktop&) = delete;
  WineDesktop& operator=(const WineDesktop&) = delete;

  /// Whether the prefix is booted on a running display.
  bool running() const { return failure_.empty(); }
  /// Why it is not, when it is not.
  const std::string& failure() const { return failure_; }

  /// The environment of every Wine command on this desktop.
  std::vector<std::string> environment() const;
  /// A path in the directory that holds the prefix.
  std::string path(const std::string& name) const;
  /// The path `unixPath` as Windows programs see it, on drive Z:.
  static std::string windowsPath(const std::string& unixPath);

  /// Starts `program` under Wine in the background, its output in file
  /// `log`, in a session of its own; ended with the desktop.
  void launch(const std::string& program, std::vector<std::string> arguments,
              const std::string& log);

 private:
  /// Runs a Wine command to its end, at most `bound`; whether it exited 0.
  bool run(std::vector<std::string> command, const std::string& log,
           std::chrono::seconds bound);
  pid_t spawn(std::vector<std::string> command, const std::string& log);

  std::string directory_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t watchdog_ = -1;
  std::vector<pid_t> launched_;
  std::string failure_;
};

/// A Windows program under Wine whose standard input and output are pipes
/// of ours; its standard error goes to a file.
class WineProgram {
 public:
  WineProgram(const WineDesktop& desktop, const std::string& program,
              const std::string& errorLog);
  /// Ends the program if it still runs.
  ~WineProgram();
  WineProgram(const WineProgram&) = delete;
  WineProgram& operator=(const WineProgram&) = delete;

  bool started() const { return pid_ > 0; }
  /// Writes all of `bytes` to the program's input.
  bool send(const std::string& bytes);
  /// One line of its output with its line feed, or nothing at the end of
  /// the output or after `bound`.
  std::optional<std::string> readLine(std::chrono::milliseconds bound);
  /// Closes the program's input so that it sees its end.
  void closeInput();
  /// Closes our end of the program's output, as a reader that goes away.
  void closeOutput();
  /// The program's wait status once it has ended, at most after `bound`.
  std::optional<int> wait(std::chrono::milliseconds bound);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace inputagent
