// A program run as the agent's controlling application runs it: a child
// process whose standard input, output and error are pipes.  Used by the
// process tests and the benchmarks.

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace inputagent {

class ChildProcess {
 public:
  /// Starts `path` with `arguments` and exactly the environment `env`.
  ChildProcess(const std::string& path, std::vector<std::string> arguments,
               std::vector<std::string> env);
  /// Ends the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Writes all of `bytes` to the child's input, blocking as needed.
  bool send(const std::string& bytes);
  /// Reads one line of the child's output, without its line feed; nothing
  /// at end of output.
  std::optional<std::string> readLine();
  /// Closes the child's input, so that it sees the end of it.
  void closeInput();

  /// What the child wrote on each stream, and how it ended.
  struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
  };
  /// Writes `input` and closes it while collecting the child's output, then
  /// waits for the child.  With `keepOutput` set, stops reading the output
  /// after that many bytes and closes it, as a caller that goes away would.
  Outcome communicate(const std::string& input,
                      size_t keepOutput = static_cast<size_t>(-1));

  /// Waits for the child to end; gives its wait status.
  int wait();

  /// The child's process id.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;  // Output read past the last line given out.
};

}  // namespace inputagent
