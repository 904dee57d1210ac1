// The agent typing into X clients under Xwayland on the tests' sway: an
// xterm that writes what reaches it to a file, and Chromium on X.

// GoogleTest and the browser's page (Boost.JSON) first: Xlib defines None
// and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
#include "fixtures/chromium/chromium_page.h"
// clang-format on

#include "platform/wayland/xwayland_fence.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel/utf8.h"
#include "fixtures/cat_terminal.h"
#include "fixtures/child_process.h"
#include "fixtures/mixed_text.h"
#include "fixtures/test_support.h"
#include "fixtures/wayland/wayland_test_compositor.h"

namespace inputagent {
namespace {

/// The terminals typed into: xterm under Xwayland, or foot as a native
/// Wayland client.
enum class Kind { kXterm, kFoot };

/// Whether the X input focus is on a window (`kXterm`) or on none, as
/// Xwayland has it while the compositor's focus is on a native window.
bool xFocusFits(Display* display, Kind kind) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return (focus != None && focus != PointerRoot) == (kind == Kind::kXterm);
}

bool lost = false;
int ignoreError(Display*, XErrorEvent*) { return 0; }
int noteLost(Display*) {
  lost = true;
  return 0;
}

class XwaylandTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    compositor_ = new TestCompositor(TestCompositor::Outputs::kOne,
                                     TestCompositor::X11::kXwayland);
  }
  static void TearDownTestSuite() {
    delete compositor_;
    compositor_ = nullptr;
  }

  void SetUp() override {
    if (!compositor_->running() || compositor_->xDisplay().empty()) {
      // Continuous integration installs sway, Xwayland and xterm: there,
      // none is a fault.
      if (std::getenv("CI") != nullptr) FAIL() << "sway or Xwayland missing";
      GTEST_SKIP() << "no compositor with Xwayland";
    }
    if (access("/usr/bin/xterm", X_OK) != 0) {
      if (std::getenv("CI") != nullptr) FAIL() << "xterm is missing";
      GTEST_SKIP() << "no xterm";
    }
    // An Xwayland that crashes breaks this connection: the tests see it.
    lost = false;
    previousError_ = XSetErrorHandler(ignoreError);
    previousIoError_ = XSetIOErrorHandler(noteLost);
    display_ = XOpenDisplay(compositor_->xDisplay().c_str());
    ASSERT_NE(display_, nullptr);
    XSetIOErrorExitHandler(
        display_, [](Display*, void*) { lost = true; }, nullptr);
    // The agent first: the seat has no keyboard before its own.
    agent_ = std::make_unique<ChildProcess>(INPUTAGENT_BINARY,
                                            std::vector<std::string>{},
                                            compositor_->environment());
    ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
    if (display_ != nullptr && !lost) XCloseDisplay(display_);
    if (display_ != nullptr) {
      XSetErrorHandler(previousError_);
      XSetIOErrorHandler(previousIoError_);
    }
  }

  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// A terminal of `kind`, focused and ready; null when it did not come up.
  std::unique_ptr<CatTerminal> openTerminal(const std::string& tag,
                                            Kind kind = Kind::kXterm) {
    auto terminal = std::make_unique<CatTerminal>(
        kind == Kind::kXterm ? "/usr/bin/xterm" : "/usr/bin/foot",
        kind == Kind::kXterm
            ? std::vector<std::string>{"-u8", "-geometry", "100x30+0+0", "-e"}
            : std::vector<std::string>{"--log-level=none"},
        compositor_->environment(), compositor_->folder() + "/" + tag + ".txt");
    if (!terminal->ready([&] { return xFocusFits(display_, kind); })) {
      return nullptr;
    }
    return terminal;
  }

  /// Whether Xwayland still runs and uses a keymap of the agent's: it
  /// answers the requests that crashed it on keymaps without indicators,
  /// and names the keycodes as the agent does.
  bool xwaylandHasTheAgentsKeymap() {
    if (lost) return false;
    XkbDescPtr desc = XkbGetMap(display_, 0, XkbUseCoreKbd);
    if (desc == nullptr) return false;
    bool agents = false;
    if (XkbGetIndicatorMap(display_, XkbAllIndicatorsMask, desc) == Success &&
        XkbGetNames(display_, XkbKeycodesNameMask, desc) == Success &&
        desc->names != nullptr && desc->names->keycodes != None) {
      char* name = XGetAtomName(display_, desc->names->keycodes);
      agents = name != nullptr && std::string(name).starts_with("inputagent");
      XFree(name);
    }
    XkbFreeKeyboard(desc, 0, True);
    return agents && !lost;
  }

  static TestCompositor* compositor_;
  Display* display_ = nullptr;
  XErrorHandler previousError_ = nullptr;
  XIOErrorHandler previousIoError_ = nullptr;
  std::unique_ptr<ChildProcess> agent_;
};

TestCompositor* XwaylandTest::compositor_ = nullptr;

TEST_F(XwaylandTest, TypesMixedTextExactlyRunAfterRun) {
  std::unique_ptr<CatTerminal> terminal = openTerminal("mixed");
  ASSERT_TRUE(terminal);
  // Far more characters outside the US layout than there are spare keys:
  // every run rebinds them many times over.
  const std::string text = utf8(mixedText()) + "\ttabbed\t\n";
  std::string expected;
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    expected += text;
  }
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal->typed(), expected);
  EXPECT_TRUE(xwaylandHasTheAgentsKeymap());
}

TEST_F(XwaylandTest, KeysReachTheXClientAsNamed) {
  std::unique_ptr<CatTerminal> terminal = openTerminal("keys");
  ASSERT_TRUE(terminal);
  // The terminal's line editing acts on the keys: backspace erases, tab
  // and return arrive as characters, control-d ends the input.
  struct Step {
    const char* line;
  } steps[] = {
      {R"({"cmd":"type","text":"caf\u00e9X"})"},
      {R"({"cmd":"key","text":"backspace"})"},
      {R"({"cmd":"key","text":"tab"})"},
      {R"({"cmd":"key","text":"shift+a","repeat":2})"},
      {R"({"cmd":"type","text":"\u03c9\u0436"})"},
      {R"({"cmd":"key","text":"return"})"},
      {R"({"cmd":"key","text":"ctrl+d"})"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    EXPECT_EQ(ask(step.line), R"({"ok":true})");
  }
  EXPECT_EQ(terminal->typed(), "caf\u00e9\tAA\u03c9\u0436\n");
  EXPECT_TRUE(xwaylandHasTheAgentsKeymap());
}

TEST_F(XwaylandTest, NativeAndXWindowsInTurnBothGetExactText) {
  if (access("/usr/bin/foot", X_OK) != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "foot is missing";
    GTEST_SKIP() << "no foot";
  }
  std::unique_ptr<CatTerminal> xterm = openTerminal("x");
  ASSERT_TRUE(xterm);
  const std::string text = utf8(mixedText()) + "\n";
  // A native window in front: the agent, which watches Xwayland, waits for
  // no X client, and the native window still gets every character.
  {
    std::unique_ptr<CatTerminal> foot = openTerminal("native", Kind::kFoot);
    ASSERT_TRUE(foot);
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
    EXPECT_EQ(foot->typed(), text);
  }
  // With foot gone the focus is back on the xterm.
  ASSERT_TRUE(xterm->ready([&] { return xFocusFits(display_, Kind::kXterm); }));
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(xterm->typed(), text);
  EXPECT_TRUE(xwaylandHasTheAgentsKeymap());
}

// A browser's tests run alone (see CMakeLists.txt).
class XwaylandChromiumTest : public XwaylandTest {};

// Chromium on X keeps its own copy of the keyboard map, which it reads
// again after each notice of a change: the wait for the client covers that
// too (without it, every run had characters of an earlier binding).
TEST_F(XwaylandChromiumTest, TakesMixedTextExactlyRunAfterRun) {
  if (!ChromiumPage::installed()) {
    if (std::getenv("CI") != nullptr) FAIL() << "chromium is missing";
    GTEST_SKIP() << "no chromium";
  }
  ChromiumPage page(ChromiumPage::Platform::kX11, compositor_->environment());
  ASSERT_TRUE(page.ready()) << page.error();
  const std::string text = utf8(mixedText()) + "\n";
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(page.clear());
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    EXPECT_EQ(page.textOnceItHolds(text), text);
  }
  EXPECT_EQ(page.url(), page.openedUrl());
  EXPECT_EQ(page.navigations(), 0);
  EXPECT_TRUE(xwaylandHasTheAgentsKeymap());
}

// sway starts Xwayland at its first X client unless told otherwise.  An
// agent that typed while none ran finds it once a client has started it:
// the X client then gets exact text, as with an Xwayland started with the
// compositor.
TEST(XwaylandOnDemandTest, TheAgentFindsXwaylandOnceAClientStartsIt) {
  TestCompositor compositor(TestCompositor::Outputs::kOne,
                            TestCompositor::X11::kOnDemand);
  if (!compositor.running() || compositor.xDisplay().empty() ||
      access("/usr/bin/xterm", X_OK) != 0 ||
      access("/usr/bin/foot", X_OK) != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "sway, xterm or foot missing";
    GTEST_SKIP() << "no compositor with Xwayland, xterm or foot";
  }
  // The agent runs as the compositor's user, as on a desktop: Xwayland
  // lets it in whenever it connects.
  std::vector<std::string> agentCommand = {"--reuid=65534",  "--regid=65534",
                                           "--clear-groups", "--pdeathsig",
                                           "KILL",           "--",
                                           INPUTAGENT_BINARY};
  ChildProcess agent("/usr/bin/setpriv", agentCommand,
                     compositor.environment());
  ASSERT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  const std::string text = utf8(mixedText()) + "\n";
  {
    CatTerminal foot("/usr/bin/foot", {"--log-level=none"},
                     compositor.environment(),
                     compositor.folder() + "/native.txt");
    ASSERT_TRUE(foot.ready());
    EXPECT_EQ(agent.ask(typeRequest(text)), R"({"ok":true})");
    EXPECT_EQ(agent.ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
    EXPECT_EQ(foot.typed(), text);
  }
  ASSERT_TRUE(compositor.startXwayland());
  Display* display = XOpenDisplay(compositor.xDisplay().c_str());
  ASSERT_NE(display, nullptr);
  {
    CatTerminal xterm("/usr/bin/xterm",
                      {"-u8", "-geometry", "100x30+0+0", "-e"},
                      compositor.environment(), compositor.folder() + "/x.txt");
    ASSERT_TRUE(xterm.ready([&] { return xFocusFits(display, Kind::kXterm); }));
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(agent.ask(typeRequest(text)), R"({"ok":true})");
    }
    EXPECT_EQ(agent.ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
    EXPECT_EQ(xterm.typed(), text + text + text);
  }
  XCloseDisplay(display);
  EXPECT_TRUE(agent.endsCleanly());
}

}  // namespace
}  // namespace inputagent
