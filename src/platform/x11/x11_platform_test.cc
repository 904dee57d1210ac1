// The agent driving a real X server: what arrives there, event by event.

// GoogleTest first: Xlib defines None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/x11/x11_platform.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "channel/utf8.h"
#include "fixtures/cat_terminal.h"
#include "fixtures/child_process.h"
#include "fixtures/mixed_text.h"
#include "fixtures/test_support.h"
#include "fixtures/x11/x11_test_display.h"

namespace inputagent {
namespace {

/// One display for the suite, the agent on it, and a recorder.
class X11Test : public testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new TestDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    if (!display_->running()) {
      // Continuous integration installs Xvfb: there, no display is a fault.
      if (std::getenv("CI") != nullptr) FAIL() << "Xvfb did not start";
      GTEST_SKIP() << "Xvfb is not available";
    }
    recorder_ = std::make_unique<EventRecorder>(*display_);
    agent_ = std::make_unique<ChildProcess>(
        INPUTAGENT_BINARY, std::vector<std::string>{},
        std::vector<std::string>{"DISPLAY=" + display_->name()});
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
    // Nothing the agent pressed is still down.
    if (display_->running()) {
      char keys[32];
      XQueryKeymap(display_->display(), keys);
      for (char byte : keys) EXPECT_EQ(byte, 0);
    }
  }

  /// Ends the agent as its controller does, by closing its input; it gives
  /// the keyboard map back as it exits.
  void endAgent() {
    EXPECT_TRUE(agent_->endsCleanly());
    agent_.reset();
  }

  /// The requests of any client that changed the keyboard map since the
  /// last call: every client gets notices of each.
  int mapChanges() {
    const int all = recorder_->mapChanges();
    const int since = all - mapChangesSeen_;
    mapChangesSeen_ = all;
    return since;
  }

  /// Sends one request and gives the agent's reply.
  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// Every keysym of the display's keyboard map, keycode by keycode.
  static std::vector<KeySym> keymap() {
    Display* d = display_->display();
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms =
        XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> copy(syms, syms + (max - min + 1) * per);
    XFree(syms);
    return copy;
  }

  /// A terminal to type into; see below.
  std::unique_ptr<CatTerminal> openTerminal(const std::string& tag);

  /// The recorded events since the last call.
  std::vector<RecordedEvent> events() {
    std::vector<RecordedEvent> all = recorder_->events();
    recorder_->clear();
    return all;
  }

  /// Button presses and releases, and key presses and releases, as text:
  /// "+b1" "-b1" "+Control_L" "-z"; motion left out.
  static std::vector<std::string> presses(
      const std::vector<RecordedEvent>& all) {
    std::vector<std::string> out;
    for (const RecordedEvent& e : all) {
      if (e.type == ButtonPress) out.push_back("+b" + std::to_string(e.detail));
      if (e.type == ButtonRelease)
        out.push_back("-b" + std::to_string(e.detail));
      if (e.type == KeyPress) out.push_back("+" + e.key);
      if (e.type == KeyRelease) out.push_back("-" + e.key);
    }
    return out;
  }

  static TestDisplay* display_;
  std::unique_ptr<EventRecorder> recorder_;
  std::unique_ptr<ChildProcess> agent_;
  int mapChangesSeen_ = 0;
};

TestDisplay* X11Test::display_ = nullptr;

using Presses = std::vector<std::string>;

TEST_F(X11Test, MovesToTheNearestPixelAndReportsIt) {
  EXPECT_EQ(ask(R"({"cmd":"move","x":100.4,"y":200.6})"), R"({"ok":true})");
  std::vector<RecordedEvent> moved = events();
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().type, MotionNotify);
  EXPECT_EQ(moved.back().x, 100);
  EXPECT_EQ(moved.back().y, 201);
  EXPECT_EQ(ask(R"({"cmd":"cursor"})"), R"({"ok":true,"x":100,"y":201})");
  EXPECT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  // Far off the screen: the pointer stops at its edge, nothing breaks.
  EXPECT_EQ(ask(R"({"cmd":"move","x":-1e400,"y":1e12})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"cursor"})"), R"({"ok":true,"x":0,"y":799})");
}

TEST_F(X11Test, ClicksCarryTheirButtonsAndModifiers) {
  struct Case {
    const char* line;
    Presses presses;
    unsigned modifiersAtButtons;
  } cases[] = {
      {R"({"cmd":"click","x":40,"y":50})", {"+b1", "-b1"}, 0},
      {R"({"cmd":"click","x":40,"y":50,"button":"right","count":2})",
       {"+b3", "-b3", "+b3", "-b3"},
       0},
      {R"({"cmd":"click","x":40,"y":50,"button":"middle","mods":"ctrl+shift"})",
       {"+Shift_L", "+Control_L", "+b2", "-b2", "-Shift_L", "-Control_L"},
       ShiftMask | ControlMask},
      {R"({"cmd":"click","x":40,"y":50,"mods":"cmd+alt"})",
       {"+Alt_L", "+Super_L", "+b1", "-b1", "-Alt_L", "-Super_L"},
       Mod1Mask | Mod4Mask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    std::vector<RecordedEvent> all = events();
    EXPECT_EQ(presses(all), c.presses);
    for (const RecordedEvent& e : all) {
      if (e.type == ButtonPress || e.type == ButtonRelease) {
        EXPECT_EQ(e.modifiers, c.modifiersAtButtons);
        EXPECT_EQ(e.x, 40);
        EXPECT_EQ(e.y, 50);
      }
    }
  }
}

TEST_F(X11Test, DragsAlongTwelveStepsWithTheButtonHeld) {
  EXPECT_EQ(
      ask(R"({"cmd":"drag","x1":100,"y1":100,"x2":220,"y2":160,"mods":"shift"})"),
      R"({"ok":true})");
  std::vector<RecordedEvent> all = events();
  EXPECT_EQ(presses(all), (Presses{"+Shift_L", "+b1", "-b1", "-Shift_L"}));
  // The steps are the pointer's moves while the button is held, whatever
  // their timing; the release comes where the last step left the pointer,
  // with no move of its own.
  std::vector<std::pair<int, int>> steps;
  bool down = false;
  for (const RecordedEvent& e : all) {
    if (e.type == ButtonPress) down = true;
    if (e.type == ButtonRelease) down = false;
    if (e.type == MotionNotify && down) steps.emplace_back(e.x, e.y);
  }
  std::vector<std::pair<int, int>> expected;
  for (int k = 1; k <= 12; ++k)
    expected.emplace_back(100 + 10 * k, 100 + 5 * k);
  EXPECT_EQ(steps, expected);
}

TEST_F(X11Test, ScrollsOneWheelClickPerStep) {
  struct Case {
    const char* line;
    Presses presses;
  } cases[] = {
      {R"({"cmd":"scroll","amount":2})", {"+b5", "-b5", "+b5", "-b5"}},
      {R"({"cmd":"scroll","dir":"up","amount":1})", {"+b4", "-b4"}},
      {R"({"cmd":"scroll","dir":"left","amount":1,"mods":"ctrl"})",
       {"+Control_L", "+b6", "-b6", "-Control_L"}},
      {R"({"cmd":"scroll","dir":"right","amount":1})", {"+b7", "-b7"}},
      {R"({"cmd":"scroll","dir":"nowhere"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(presses(events()), c.presses);
  }
  // A huge amount is capped at 1000 clicks, and answered.
  EXPECT_EQ(ask(R"({"cmd":"scroll","amount":715827882})"), R"({"ok":true})");
  EXPECT_EQ(presses(events()).size(), 2u * 1000);
}

TEST_F(X11Test, RepliesOnlyOnceTheServerHandledTheEvents) {
  // The server is stopped while each command goes out and continued a
  // little later: a reply that comes before that was written before the
  // server could have handled anything.
  struct Case {
    const char* line;
    Presses presses;
  } cases[] = {
      {R"({"cmd":"move","x":321,"y":123})", {}},
      {R"({"cmd":"scroll","dir":"up","amount":2})",
       {"+b4", "-b4", "+b4", "-b4"}},
      {R"({"cmd":"key","text":"ctrl+x"})",
       {"+Control_L", "+x", "-x", "-Control_L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    display_->signal(SIGSTOP);
    // The command goes out only once the server is stopped (the test
    // process is its parent).
    int status = 0;
    ASSERT_EQ(waitpid(display_->pid(), &status, WUNTRACED), display_->pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    std::atomic<std::chrono::steady_clock::time_point::rep> resumed{0};
    std::thread resume([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      resumed = std::chrono::steady_clock::now().time_since_epoch().count();
      display_->signal(SIGCONT);
    });
    agent_->send(std::string(c.line) + "\n");
    std::optional<std::string> reply = agent_->readLine();
    const auto replied = std::chrono::steady_clock::now().time_since_epoch();
    resume.join();
    EXPECT_EQ(reply, R"({"ok":true})");
    EXPECT_GT(replied.count(), resumed.load());
    // Everything the command made is in the recording already.
    std::vector<RecordedEvent> all = events();
    EXPECT_EQ(presses(all), c.presses);
    ASSERT_FALSE(all.empty());
  }
}

TEST_F(X11Test, KeysPressWithTheirModifiersAndHoldsLast) {
  EXPECT_EQ(ask(R"({"cmd":"key","text":"Cmd+Shift+Z","repeat":2})"),
            R"({"ok":true})");
  EXPECT_EQ(presses(events()), (Presses{"+Shift_L", "+Super_L", "+z", "-z",
                                        "+z", "-z", "-Shift_L", "-Super_L"}));
  EXPECT_EQ(ask(R"({"cmd":"key","text":"return"})"), R"({"ok":true})");
  EXPECT_EQ(presses(events()), (Presses{"+Return", "-Return"}));
  EXPECT_EQ(ask(R"({"cmd":"key","text":"forwarddelete"})"), R"({"ok":true})");
  EXPECT_EQ(presses(events()), (Presses{"+Delete", "-Delete"}));

  EXPECT_EQ(ask(R"({"cmd":"hold","text":"a","duration":0.3})"),
            R"({"ok":true})");
  std::vector<RecordedEvent> held = events();
  EXPECT_EQ(presses(held), (Presses{"+a", "-a"}));
  ASSERT_EQ(held.size(), 2u);
  EXPECT_GE(held[1].time - held[0].time, 300u);
}

TEST_F(X11Test, QueriesAnswerFromTheServer) {
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
  // Another client holds the keyboard, as a password prompt would.
  Display* other = XOpenDisplay(display_->name().c_str());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync,
                          GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":true})");
  XCloseDisplay(other);

  // A window of our own under the pointer, with the focus following it.
  Display* d = display_->display();
  Window window =
      XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 100, 100, 0, 0, 0);
  XClassHint hint{const_cast<char*>("probe"), const_cast<char*>("Probe")};
  XSetClassHint(d, window, &hint);
  XMapWindow(d, window);
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(ask(R"({"cmd":"move","x":350,"y":350})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"Probe","bundle":"probe"})");
  EXPECT_EQ(ask(R"({"cmd":"move","x":10,"y":10})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"","bundle":""})");
  XDestroyWindow(d, window);
  XSync(d, False);
}

/// Whether an xterm window shows on `display`, ready for keys.
bool xtermShown(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent,
                  &children, &count)) {
    return false;
  }
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    XWindowAttributes attributes{};
    if (XGetClassHint(display, children[i], &hint)) {
      found = std::string(hint.res_class) == "XTerm" &&
              XGetWindowAttributes(display, children[i], &attributes) &&
              attributes.map_state == IsViewable;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

/// A terminal to type into, shown, with the pointer over it so that the
/// focus, which follows the pointer, is on it; null when it did not come up.
std::unique_ptr<CatTerminal> X11Test::openTerminal(const std::string& tag) {
  auto terminal = std::make_unique<CatTerminal>(
      "/usr/bin/xterm",
      std::vector<std::string>{"-u8", "-geometry", "100x30+0+0", "-e"},
      std::vector<std::string>{"DISPLAY=" + display_->name(), "LC_ALL=C.UTF-8",
                               "PATH=/usr/bin:/bin"},
      "/tmp/inputagent-" + tag + "-" + std::to_string(getpid()) + ".txt");
  Display* display = display_->display();
  if (!terminal->ready([display] { return xtermShown(display); }) ||
      ask(R"({"cmd":"move","x":200,"y":150})") != R"({"ok":true})") {
    return nullptr;
  }
  return terminal;
}

TEST_F(X11Test, TypesMixedTextExactlyAndLeavesTheKeymapAsFound) {
  if (access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "no xterm";
  const std::vector<KeySym> before = keymap();

  std::unique_ptr<CatTerminal> terminal = openTerminal("typed");
  ASSERT_TRUE(terminal);

  // Fifteen units and an emoji: its surrogate pair is divided between two
  // chunks.  Then punctuation, accents, CJK, Greek, Cyrillic, Hebrew, emoji,
  // combining marks, tabs and new lines.
  const std::string mixed =
      "abcdefghijklmno\xF0\x9F\x98\x80"
      "!\\\"#$%&'()*+,-./:;<=>?@[]^_`{|}~ ABC xyz 0123\n"
      "caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m \xC3\x9F \xE2\x82\xAC\t"
      "\xE6\xBC\xA2\xE5\xAD\x97 \xE3\x81\x8B\xE3\x81\xAA "
      "\xCE\xB1\xCE\xB2\xCE\xB3 "
      "\xD0\xB6\xD1\x83\xD0\xBA \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
      "\xF0\x9F\x8E\x89\xF0\x9F\x91\x8D e\xCC\x81 a\xCC\x8A\xCC\x81\n"
      "\t\tend\n";
  // More characters outside the keyboard map than there are spare keys.
  std::string text = mixed;
  for (char32_t c = U'\u4E00'; c < U'\u4E00' + 60; ++c) text += utf8(c);
  text += "\n";
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal->typed(), text);
  endAgent();
  EXPECT_EQ(keymap(), before);
}

// A client that is stopped while spare keys would be rebound or given back
// still decodes every key with the binding it was typed on.
TEST_F(X11Test, TypesExactlyIntoATerminalThatStopsAndResumes) {
  if (access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "no xterm";
  std::unique_ptr<CatTerminal> terminal = openTerminal("stopped");
  ASSERT_TRUE(terminal);
  // 150 distinct characters outside the map, a space after every tenth.
  std::string text;
  for (char32_t c = U'\u4E00'; c < U'\u4E00' + 150; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    if ((c - U'\u4E00') % 10 == 9) text += ' ';
  }
  // The terminal is stopped 300 ms of every 450 ms while the text goes
  // out, and is still stopped when the reply comes for the last case.
  std::atomic<bool> typing{true};
  std::thread stopper([&] {
    while (typing) {
      terminal->signal(SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      terminal->signal(SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\\n\"}"),
            R"({"ok":true})");
  typing = false;
  stopper.join();
  terminal->signal(SIGSTOP);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    terminal->signal(SIGCONT);
  });
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\u6F22\u5B57 ok\n"})"),
            R"({"ok":true})");
  resume.join();
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal->typed(), text + "\n\xE6\xBC\xA2\xE5\xAD\x97 ok\n");
}

/// The window of x11_ping_client, which proves that it read its keys only by
/// answering pings, and types what it reads into a file.
class PingClient {
 public:
  /// How the client decodes its keys: as Xlib does, fetching the map when it
  /// decodes a key after a notice, or with a copy of the map that a second
  /// connection fetches when it handles the notice.
  enum class Decoding { kXlib, kOwnCopy };

  /// Starts the client on `display`; `tag` names its files.
  PingClient(const std::string& display, const std::string& tag,
             Decoding decoding = Decoding::kXlib)
      : file_("/tmp/inputagent-" + tag + "-" + std::to_string(getpid()) +
              ".txt"),
        signs_(file_ + ".signs") {
    unlink(file_.c_str());
    unlink(signs_.c_str());
    std::string program = INPUTAGENT_PING_CLIENT;
    std::string variable = "DISPLAY=" + display;
    std::string copy = "copy";
    char* argv[] = {program.data(), file_.data(), signs_.data(),
                    decoding == Decoding::kOwnCopy ? copy.data() : nullptr,
                    nullptr};
    char* envp[] = {variable.data(), nullptr};
    // A process group of its own: when a process of ours exits and leaves
    // our group orphaned, the kernel continues every stopped member of it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, program.c_str(), nullptr, &attributes, argv, envp) !=
        0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
  }
  ~PingClient() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(file_.c_str());
    unlink(signs_.c_str());
  }
  /// Stops or continues the client while it runs.
  void signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
  }
  /// The pings the client has received so far.
  size_t pings() const {
    const std::string text = fileText(signs_);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  /// Waits until the client's window has the focus on `display`.
  bool ready(Display* display) {
    for (int i = 0; pid_ > 0 && i < 400; ++i) {
      if (access(file_.c_str(), F_OK) == 0) {
        int revert = 0;
        XGetInputFocus(display, &window_, &revert);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  /// Asks the window to close, as a window manager does, behind the keys;
  /// waits for the client to end, and gives what it typed.
  std::string typed(Display* display) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window_;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window_, False, NoEventMask, &close);
    XFlush(display);
    int status = -1;
    for (int i = 0; i < 400 && pid_ > 0; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<not ended>";
    return fileText(file_);
  }

 private:
  std::string file_;
  std::string signs_;
  pid_t pid_ = -1;
  Window window_ = None;
};

/// `count` distinct characters outside the map from `first` on, as UTF-8.
std::string outsideTheMap(char32_t first, int count) {
  std::string text;
  for (char32_t c = first; c < first + static_cast<char32_t>(count); ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// A window that lists _NET_WM_PING proves by its answer that it read every
// key, even while it is stopped now and then.  It never clears an exposed
// area, so nothing else could prove it; and a ping answered costs no wait
// that runs out.
TEST_F(X11Test, TypesExactlyIntoAWindowThatAnswersPingsAndStops) {
  Display* d = display_->display();
  PingClient client(display_->name(), "ping");
  ASSERT_TRUE(client.ready(d));
  // More distinct characters than spare levels: the agent waits for the
  // client mid-text, and again before it gives the map back.
  const std::string running = outsideTheMap(U'\u5000', 60);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + running + "\"}"),
            R"({"ok":true})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // The client is stopped 300 ms of every 450 ms while the text goes out,
  // and is still stopped when the reply comes for the last case.
  std::string text;
  for (int i = 0; i < 15; ++i)
    text += outsideTheMap(U'\u4E00' + static_cast<char32_t>(10 * i), 10) + " ";
  std::atomic<bool> typing{true};
  std::thread stopper([&] {
    while (typing) {
      client.signal(SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      client.signal(SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\\n\"}"),
            R"({"ok":true})");
  typing = false;
  stopper.join();
  client.signal(SIGSTOP);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    client.signal(SIGCONT);
  });
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\u6F22\u5B57 ok\n"})"),
            R"({"ok":true})");
  resume.join();
  EXPECT_EQ(client.typed(d),
            running + text + "\n\xE6\xBC\xA2\xE5\xAD\x97 ok\n");
}

/// The spare levels of the display's map as found: two for each key without
/// any keysym.
size_t spareLevels(const std::vector<KeySym>& map, Display* display) {
  int min = 0, max = 0;
  XDisplayKeycodes(display, &min, &max);
  const size_t per = map.size() / static_cast<size_t>(max - min + 1);
  size_t levels = 0;
  for (size_t at = 0; at < map.size(); at += per) {
    if (std::all_of(map.begin() + static_cast<long>(at),
                    map.begin() + static_cast<long>(at + per),
                    [](KeySym k) { return k == NoSymbol; })) {
      levels += 2;
    }
  }
  return levels;
}

// Each chunk of text that needs characters outside the map changes the map
// once, whatever their number: every client gets one notice for it (a window
// manager grabs its keys again for each one).  The bindings stay across
// commands, so repeated text changes nothing, and the map is given back in
// one change when the agent's input ends.
TEST_F(X11Test, ChangesTheMapOnceABatchAndKeepsBindingsAcrossCommands) {
  Display* d = display_->display();
  const std::vector<KeySym> before = keymap();
  ASSERT_GE(spareLevels(before, d), 32u);
  PingClient client(display_->name(), "batches");
  ASSERT_TRUE(client.ready(d));
  mapChanges();
  // Three chunks of sixteen characters, more than the spare levels.
  const std::string first = outsideTheMap(U'\u4E00', 16);
  const std::string rest = outsideTheMap(U'\u4E10', 32);
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + first + rest + "\"}"),
            R"({"ok":true})");
  EXPECT_EQ(mapChanges(), 3);
  // The last two chunks' characters are still bound.
  const size_t pings = client.pings();
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + rest + "\"}"), R"({"ok":true})");
  EXPECT_EQ(mapChanges(), 0);
  EXPECT_EQ(client.pings(), pings);
  EXPECT_EQ(client.typed(d), first + rest + rest);
  endAgent();
  EXPECT_EQ(mapChanges(), 1);
  EXPECT_EQ(keymap(), before);
}

// The level to rebind is the one pressed least recently: a text with no more
// distinct characters outside the map than there are spare levels waits
// once for the receiving client's sign, whatever the map held before (one
// wait proves every earlier key read), and typed again costs none.
TEST_F(X11Test, TextWithinTheSpareLevelsWaitsForTheClientOnce) {
  Display* d = display_->display();
  const auto levels = static_cast<int>(spareLevels(keymap(), d));
  PingClient client(display_->name(), "signs");
  ASSERT_TRUE(client.ready(d));
  // Every spare level bound, none of its keys known to be read.
  const std::string earlier = outsideTheMap(U'\u4E00', levels);
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + earlier + "\"}"),
            R"({"ok":true})");
  const size_t learnt = client.pings();
  const std::string text = outsideTheMap(U'\u5000', levels);
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\"}"), R"({"ok":true})");
  EXPECT_EQ(client.pings() - learnt, 1u);
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\"}"), R"({"ok":true})");
  EXPECT_EQ(client.pings() - learnt, 1u);
  EXPECT_EQ(client.typed(d), earlier + text + text);
}

// A program that decodes its keys with a copy of the map of its own, fetched
// by a second connection when that one handles the notice (as browsers and
// newer toolkits do through xkbcommon), gets no key on a changed level
// before it has fetched the new map; an answer to the read fence alone
// would not prove it.
TEST_F(X11Test, TypesExactlyIntoAClientThatKeepsACopyOfTheMap) {
  Display* d = display_->display();
  PingClient client(display_->name(), "copy", PingClient::Decoding::kOwnCopy);
  ASSERT_TRUE(client.ready(d));
  std::string text;
  for (int run = 0; run < 3; ++run) {
    // Many more distinct characters than spare levels, between Latin ones.
    const std::string part =
        "abc " + outsideTheMap(U'\u4E00' + static_cast<char32_t>(run * 7), 90) +
        " xyz";
    EXPECT_EQ(ask(R"({"cmd":"type","text":")" + part + "\\n\"}"),
              R"({"ok":true})");
    text += part + "\n";
  }
  EXPECT_EQ(client.typed(d), text);
}

// Another client that binds a key the agent had bound makes the agent read
// the map again: it never types a character through a binding gone stale,
// and gives back only its own keys.
TEST_F(X11Test, NeverTypesThroughABindingThatAnotherClientChanged) {
  Display* d = display_->display();
  const std::vector<KeySym> before = keymap();
  PingClient client(display_->name(), "remapped");
  ASSERT_TRUE(client.ready(d));
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\u00e9"})"), R"({"ok":true})");
  // The key that gives é now gives ß.
  int min = 0, max = 0;
  XDisplayKeycodes(d, &min, &max);
  const std::vector<KeySym> bound = keymap();
  const size_t per = bound.size() / static_cast<size_t>(max - min + 1);
  int code = 0;
  for (size_t at = 0; at < bound.size() && code == 0; at += per) {
    if (bound[at] == XK_eacute) code = min + static_cast<int>(at / per);
  }
  ASSERT_NE(code, 0);
  std::vector<KeySym> other(per, NoSymbol);
  other[0] = other[1] = XK_ssharp;
  XChangeKeyboardMapping(d, code, static_cast<int>(per), other.data(), 1);
  XSync(d, False);
  const std::vector<KeySym> remapped = keymap();
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\u00e9"})"), R"({"ok":true})");
  EXPECT_EQ(client.typed(d), "\xC3\xA9\xC3\xA9");
  endAgent();
  // The other client's key stays as it left it, the agent's own given back.
  EXPECT_EQ(keymap(), remapped);
  EXPECT_NE(remapped, before);
  // The display as it was, for the other tests.
  std::vector<KeySym> none(per, NoSymbol);
  XChangeKeyboardMapping(d, code, static_cast<int>(per), none.data(), 1);
  XSync(d, False);
  mapChanges();
}

// A client that watches its window for exposures but never reads its
// events holds typing up for a bounded time only, and the map is still given
// back.
TEST_F(X11Test, GoesOnWhenTheReceivingClientNeverReads) {
  Display* d = display_->display();
  const std::vector<KeySym> before = keymap();
  // This connection never clears anything it is told was exposed.
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | KeyPressMask;
  Window window = XCreateWindow(d, DefaultRootWindow(d), 600, 400, 200, 100, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWEventMask, &attributes);
  XMapWindow(d, window);
  XSync(d, False);
  ASSERT_EQ(ask(R"({"cmd":"move","x":700,"y":450})"), R"({"ok":true})");
  // More distinct characters outside the map than there are spare levels.
  std::string text;
  for (char32_t c = U'\u4E00'; c < U'\u4E00' + 45; ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  // A hung agent is ended, so that its missing reply fails the test.
  std::atomic<bool> replied{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !replied; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!replied) agent_->signal(SIGKILL);
  });
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\"}"), R"({"ok":true})");
  replied = true;
  watchdog.join();
  endAgent();
  EXPECT_EQ(keymap(), before);
  XDestroyWindow(d, window);
  XSync(d, False);
}

TEST_F(X11Test, CapsLockChangesNoLetterAndStaysOn) {
  if (access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "no xterm";
  Display* d = display_->display();
  auto capsLocked = [&] {
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
  };
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask);
  XSync(d, False);
  ASSERT_TRUE(capsLocked());

  std::unique_ptr<CatTerminal> terminal = openTerminal("caps");
  ASSERT_TRUE(terminal);
  EXPECT_EQ(ask(R"({"cmd":"type","text":"aB z\u00e4\u00c4 1!"})"),
            R"({"ok":true})");
  EXPECT_TRUE(capsLocked());
  // A key combination carries exactly its own modifiers: no Caps Lock.
  EXPECT_EQ(ask(R"({"cmd":"key","text":"q"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"shift+q"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"return"})"), R"({"ok":true})");
  EXPECT_TRUE(capsLocked());
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
  XSync(d, False);
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal->typed(), "aB z\xC3\xA4\xC3\x84 1!qQ\n");
}

TEST(X11LostDisplayTest, KeepsAnsweringWhenTheDisplayGoesAway) {
  TestDisplay display;
  if (!display.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "Xvfb did not start";
    GTEST_SKIP() << "Xvfb is not available";
  }
  ChildProcess agent(INPUTAGENT_BINARY, {}, {"DISPLAY=" + display.name()});
  agent.send("{\"cmd\":\"trusted\"}\n{\"cmd\":\"move\",\"x\":5,\"y\":6}\n");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  display.kill();
  ChildProcess::Outcome outcome = agent.communicate(
      "{\"cmd\":\"click\",\"x\":1}\n{\"cmd\":\"type\",\"text\":\"x\"}\n"
      "{\"cmd\":\"trusted\"}\n{\"cmd\":\"cursor\"}\n{\"cmd\":\"secure\"}\n"
      "{\"cmd\":\"frontmost\"}\n");
  EXPECT_EQ(outcome.out,
            "{\"ok\":true}\n{\"ok\":true}\n{\"ok\":false}\n"
            "{\"ok\":true,\"x\":0,\"y\":0}\n{\"ok\":true,\"secure\":false}\n"
            "{\"ok\":true,\"name\":\"\",\"bundle\":\"\"}\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
}

}  // namespace
}  // namespace inputagent
