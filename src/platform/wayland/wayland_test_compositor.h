// A headless Wayland compositor of the tests' own: sway, with no devices of
// its own and an output of 1024x640 at (0, 0), and on request a second one
// of 800x600 at (1024, 0).

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace inputagent {

/// Starts sway for the tests.  sway refuses to run as root: it runs as the
/// unprivileged user 65534 in a runtime folder of its own under /tmp, which
/// goes away with it; clients running as root still connect.  It ends with
/// the tests' process, even one that is killed.
class TestCompositor {
 public:
  /// How many outputs the compositor has.
  enum class Outputs { kOne, kTwo };

  explicit TestCompositor(Outputs outputs = Outputs::kOne);
  ~TestCompositor();
  TestCompositor(const TestCompositor&) = delete;
  TestCompositor& operator=(const TestCompositor&) = delete;

  /// Whether the compositor runs and takes clients.
  bool running() const { return !socket_.empty(); }
  /// The environment of a client of this compositor (runtime folder, socket
  /// name, a UTF-8 locale and PATH), with `extra` added.
  std::vector<std::string> environment(
      std::vector<std::string> extra = {}) const;
  /// The runtime folder, which the tests may use for their files too.
  const std::string& folder() const { return folder_; }
  /// Ends the compositor, as a compositor that crashes ends.
  void kill();

  /// Why the tests cannot run here, or empty when they can.
  static std::string unavailable();

 private:
  std::string folder_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace inputagent
