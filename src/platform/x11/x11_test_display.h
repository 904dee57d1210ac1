// A virtual X display of the tests' own, and a recorder that sees every
// input event the server processes on it.

#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace inputagent {

/// An Xvfb server started for the tests; it does not reset when its last
/// client leaves.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  /// Whether the server runs and answers.
  bool running() const { return display_ != nullptr; }
  /// The DISPLAY value, such as ":57".
  const std::string& name() const { return name_; }
  /// A connection of the tests' own.
  Display* display() const { return display_; }
  /// Ends the server, as a display that goes away ends.
  void kill();
  /// The server's process, to stop and continue it.
  pid_t pid() const { return pid_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  Display* display_ = nullptr;
};

/// One device event as the server processed it.
struct RecordedEvent {
  int type;             // KeyPress, KeyRelease, ButtonPress, ...
  unsigned int detail;  // The keycode or button.
  int x, y;             // The pointer on the root window.
  unsigned long time;   // Server milliseconds.
  std::string key;      // The key's first keysym, for key events.
  unsigned modifiers;   // Shift, Control, Mod1, Mod4 keys down at the time.
};

/// Records the device events of a display from its construction on.
class EventRecorder {
 public:
  explicit EventRecorder(const TestDisplay& display);
  ~EventRecorder();
  /// Every event that the server has processed so far.  A request of our
  /// own goes through the server and comes back in the recording after them,
  /// so the recording is read up to it and no further: nothing is waited for
  /// on a clock.
  const std::vector<RecordedEvent>& events();
  void clear() { events_.clear(); }

 private:
  static void receive(XPointer self, XRecordInterceptData* data);

  Display* control_;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  XRecordRange* range_ = nullptr;
  std::vector<RecordedEvent> events_;
  unsigned modifiers_ = 0;
  // Our marker requests seen in the recording.
  unsigned long markers_ = 0;
};

}  // namespace inputagent
