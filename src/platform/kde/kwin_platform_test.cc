// The agent driving a real KWin (headless, as user 65534), registered the
// way an installed agent is: what arrives at the windows there, event by
// event, and what the clipboard holds after.

#include "platform/kde/kwin_platform.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "channel/utf8.h"
#include "fixtures/child_process.h"
#include "fixtures/gtk/text_probe.h"
#include "fixtures/kde/kwin_test_compositor.h"
#include "fixtures/mixed_text.h"
#include "fixtures/test_support.h"
#include "fixtures/wayland/probe_cases.h"
#include "fixtures/wayland/probe_window.h"

namespace inputagent {
namespace {

/// The agent, started as the compositor's user, before any window.
class Agent {
 public:
  explicit Agent(const KwinTestCompositor& compositor)
      : Agent(compositor, compositor.agent()) {}
  /// The program at `binary` instead of the installed agent.
  Agent(const KwinTestCompositor& compositor, const std::string& binary)
      : process_(
            compositor.launcher(),
            {"--reuid=65534", "--regid=65534", "--clear-groups", "--", binary},
            compositor.environment()) {}

  std::string ask(const std::string& line) { return process_.ask(line); }

  /// Ends the agent's input: whether it then exited with status 0.
  bool endsCleanly() { return process_.endsCleanly(); }

 private:
  ChildProcess process_;
};

bool exitedCleanly(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class KwinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { compositor_ = new KwinTestCompositor(); }
  static void TearDownTestSuite() {
    delete compositor_;
    compositor_ = nullptr;
  }

  void SetUp() override {
    if (!compositor_->running()) {
      // Continuous integration installs KWin: there, no compositor is a
      // fault.
      if (std::getenv("CI") != nullptr) {
        FAIL() << "KWin did not start: " << compositor_->failure();
      }
      GTEST_SKIP() << "no KWin: " << compositor_->failure();
    }
    agent_ = std::make_unique<Agent>(*compositor_);
    ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
  }

  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// A probe window filling the output, focused and ready.
  std::unique_ptr<ProbeWindow> openProbe(const std::string& appId = "probe") {
    auto probe = std::make_unique<ProbeWindow>(compositor_->environment(),
                                               appId, Lines{"--fullscreen"});
    if (!probe->ready()) return nullptr;
    probe->events();
    return probe;
  }

  /// A GTK text probe, shown and focused.
  std::unique_ptr<TextProbe> openTextProbe(const std::string& appId) {
    auto probe = std::make_unique<TextProbe>(appId, compositor_->environment());
    if (!probe->shown() || !probe->focused()) return nullptr;
    return probe;
  }

  /// The clipboard's text as `probe` reads it.  After a paste the agent
  /// owns the clipboard (it gave the user's content back), and serves it
  /// while it waits for its next command.
  std::optional<std::string> clipboard(TextProbe& probe) {
    return probe.clipboard();
  }

  /// The clipboard's text once `probe` reads `expected` there, or as it
  /// reads it when a bound has passed: the window learns of a new clipboard
  /// content from the compositor in its own time, and GTK answers from the
  /// content it knows.
  std::optional<std::string> clipboardOnceItHolds(
      TextProbe& probe, const std::optional<std::string>& expected) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::string> read = clipboard(probe);
    while (read != expected && std::chrono::steady_clock::now() < deadline) {
      read = clipboard(probe);
    }
    return read;
  }

  static KwinTestCompositor* compositor_;
  std::unique_ptr<Agent> agent_;
};

KwinTestCompositor* KwinTest::compositor_ = nullptr;

TEST_F(KwinTest, MovesToTheExactPixelAndReportsIt) {
  std::unique_ptr<ProbeWindow> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const MoveCase& c : moveCases(1280, 800)) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"motion"}), Lines{c.motion});
    EXPECT_EQ(ask(R"({"cmd":"cursor"})"), c.cursor);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(KwinTest, ClicksCarryTheirButtonsCountsAndModifiers) {
  std::unique_ptr<ProbeWindow> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : clickCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"motion", "button", "key"}), c.events);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(KwinTest, DragsStepByStepAndTurnsTheWheelNotchByNotch) {
  std::unique_ptr<ProbeWindow> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(
      ask(R"({"cmd":"drag","x1":10,"y1":20,"x2":130,"y2":260,"mods":"shift"})"),
      R"({"ok":true})");
  const std::string left = std::to_string(BTN_LEFT);
  Lines drag = {"motion 10 20", "key +Shift_L -", "button +" + left + " shift"};
  for (int step = 1; step <= 12; ++step) {
    drag.push_back("motion " + std::to_string(10 + 10 * step) + " " +
                   std::to_string(20 + 20 * step));
  }
  drag.push_back("button -" + left + " shift");
  drag.push_back("key -Shift_L shift");
  EXPECT_EQ(only(probe->events(), {"motion", "button", "key"}), drag);

  struct Case {
    const char* line;
    size_t notches;
    const char* each;
  } cases[] = {
      {R"({"cmd":"scroll","amount":5})", 5, "axis v 15.00"},
      {R"({"cmd":"scroll","amount":2,"dir":"up"})", 2, "axis v -15.00"},
      {R"({"cmd":"scroll","amount":3,"dir":"right"})", 3, "axis h 15.00"},
      {R"({"cmd":"scroll","amount":1,"dir":"left"})", 1, "axis h -15.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"axis"}), Lines(c.notches, c.each));
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(KwinTest, KeyCombinationsAndHoldsReachTheWindow) {
  std::unique_ptr<ProbeWindow> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : keyCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"key"}), c.events);
  }
  // A hold lasts its duration at least: the reply comes after the release.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(R"({"cmd":"hold","text":"b","duration":0.3})"),
            R"({"ok":true})");
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300));
  EXPECT_EQ(only(probe->events(), {"key"}), (Lines{"key +b -", "key -b -"}));
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+nokey"})"),
            R"({"error":"Unknown key: ctrl+nokey"})");
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(KwinTest, TypesMixedTextExactlyAndGivesTheClipboardBack) {
  if (!TextProbe::built()) GTEST_SKIP() << "the GTK probe was not built";
  std::unique_ptr<TextProbe> probe = openTextProbe("kde-text-probe");
  ASSERT_TRUE(probe);
  // Text the US keys type goes as keys; the clipboard stays untouched.
  const std::string ascii = "Hello, World! {x} 42\tend\n";
  EXPECT_EQ(ask(typeRequest(ascii)), R"({"ok":true})");
  EXPECT_EQ(probe->textOnceItHolds(ascii), ascii);
  EXPECT_EQ(clipboardOnceItHolds(*probe, std::nullopt), std::nullopt);

  // Mixed text is pasted whole; an empty clipboard is empty again after.
  ASSERT_TRUE(probe->clear());
  const std::string mixed =
      "héllo wörld ✓ Ωμέγα привет 漢字 🎉 e\u0301\ttab\nline two";
  EXPECT_EQ(ask(typeRequest(mixed)), R"({"ok":true})");
  EXPECT_EQ(probe->textOnceItHolds(mixed), mixed);
  EXPECT_EQ(clipboardOnceItHolds(*probe, std::nullopt), std::nullopt);

  // What the user copied is there again after the agent's paste: a
  // clipboard owned by another client (wl-copy, through data control as a
  // clipboard manager would), which serves its content itself.
  ChildProcess owner("/usr/bin/wl-copy", {"--foreground", "copied ✓"},
                     compositor_->environment());
  ASSERT_EQ(clipboardOnceItHolds(*probe, "copied ✓"), "copied ✓");
  ASSERT_TRUE(probe->clear());
  const std::string longText = utf8(mixedText());
  EXPECT_EQ(ask(typeRequest(longText)), R"({"ok":true})");
  EXPECT_EQ(probe->textOnceItHolds(longText), longText);
  EXPECT_EQ(clipboardOnceItHolds(*probe, "copied ✓"), "copied ✓");
}

TEST_F(KwinTest, WithALayoutOtherThanUsEveryTextIsPasted) {
  if (!TextProbe::built()) GTEST_SKIP() << "the GTK probe was not built";
  std::unique_ptr<TextProbe> probe = openTextProbe("kde-layout-probe");
  ASSERT_TRUE(probe);
  // KDE's keyboard settings name a German layout: the agent reads them at
  // each text, while this KWin, started before, keeps its US one, so only a
  // paste can give "zy" (a German keyboard swaps Z and Y).
  const std::string settings = compositor_->folder() + "/config/kxkbrc";
  std::ofstream(settings) << "[Layout]\nLayoutList=de\nUse=true\n";
  EXPECT_EQ(ask(typeRequest("zy\tZY 1!")), R"({"ok":true})");
  std::filesystem::remove(settings);
  EXPECT_EQ(probe->textOnceItHolds("zy\tZY 1!"), "zy\tZY 1!");
  EXPECT_EQ(clipboardOnceItHolds(*probe, std::nullopt), std::nullopt);
}

TEST_F(KwinTest, FrontmostFollowsTheFocus) {
  if (!TextProbe::built()) GTEST_SKIP() << "the GTK probe was not built";
  // A desktop entry names the first application.
  const std::string applications =
      compositor_->folder() + "/home/.local/share/applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications + "/org.example.first.desktop")
      << "[Desktop Entry]\nType=Application\nName=First Probe\n"
         "Exec=/bin/true\n";
  std::unique_ptr<TextProbe> first = openTextProbe("org.example.first");
  ASSERT_TRUE(first);
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"First Probe","bundle":"org.example.first"})");
  {
    std::unique_ptr<TextProbe> second = openTextProbe("org.example.second");
    ASSERT_TRUE(second);
    EXPECT_EQ(
        ask(R"({"cmd":"frontmost"})"),
        R"({"ok":true,"name":"org.example.second","bundle":"org.example.second"})");
  }
  // The second window closed: the focus goes back to the first.
  ASSERT_TRUE(first->focused());
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"First Probe","bundle":"org.example.first"})");
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
}

/// Each test with a KWin of its own, which it stops or ends.
class KwinLossTest : public testing::Test {
 protected:
  void SetUp() override {
    compositor_ = std::make_unique<KwinTestCompositor>();
    if (!compositor_->running()) {
      if (std::getenv("CI") != nullptr) {
        FAIL() << "KWin did not start: " << compositor_->failure();
      }
      GTEST_SKIP() << "no KWin: " << compositor_->failure();
    }
  }

  std::unique_ptr<KwinTestCompositor> compositor_;
};

TEST_F(KwinLossTest, AStoppedCompositorIsLostAfterABoundedWait) {
  Agent agent(*compositor_);
  ASSERT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  compositor_->stop();
  // The round trip before the reply finds no answer: the reply comes all
  // the same, and the compositor counts as gone.
  EXPECT_EQ(agent.ask(R"({"cmd":"move","x":5,"y":5})"), R"({"ok":true})");
  EXPECT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":false})");
  compositor_->resume();
  EXPECT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":false})");
  EXPECT_EQ(agent.ask(R"({"cmd":"type","text":"ü"})"), R"({"ok":true})");
  EXPECT_TRUE(agent.endsCleanly());
}

TEST_F(KwinLossTest, AnEndedCompositorLeavesEveryLineAnswered) {
  Agent agent(*compositor_);
  ASSERT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  EXPECT_EQ(agent.ask(R"({"cmd":"move","x":7,"y":9})"), R"({"ok":true})");
  compositor_->kill();
  for (const char* line :
       {R"({"cmd":"click","x":3,"y":4})", R"({"cmd":"type","text":"a✓"})",
        R"({"cmd":"key","text":"ctrl+c"})"}) {
    EXPECT_EQ(agent.ask(line), R"({"ok":true})") << line;
  }
  EXPECT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":false})");
  EXPECT_EQ(agent.ask(R"({"cmd":"cursor"})"), R"({"ok":true,"x":0,"y":0})");
  EXPECT_EQ(agent.ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"","bundle":""})");
  EXPECT_TRUE(agent.endsCleanly());
}

TEST_F(KwinLossTest, AnAgentWithoutItsDesktopEntryIsNotTrusted) {
  // The same program at a path that no desktop entry names: KWin hides its
  // fake input, so the agent cannot reach the desktop's windows.
  const std::string copy = compositor_->agent() + "-unregistered";
  std::filesystem::copy_file(compositor_->agent(), copy);
  Agent agent(*compositor_, copy);
  EXPECT_EQ(agent.ask(R"({"cmd":"trusted"})"), R"({"ok":false})");
  EXPECT_TRUE(agent.endsCleanly());
}

TEST_F(KwinLossTest, ToolsKdeRegisterGrantsAProgramFromTheBuildTree) {
  // A program at a path of its own, as one in a build tree: the one
  // command of the README registers it, as the desktop's user.
  const std::string copy = compositor_->folder() + "/usr/bin/built-agent";
  std::filesystem::copy_file(compositor_->agent(), copy);
  ChildProcess reg(
      compositor_->launcher(),
      compositor_->asUser(
          {std::string(INPUTAGENT_SOURCE_DIR) + "/tools/kde-register", copy}),
      compositor_->environment({"PATH=/usr/bin:/bin"}));
  ChildProcess::Outcome registered = reg.communicate("");
  ASSERT_TRUE(exitedCleanly(registered.status)) << registered.err;
  // KWin reads the rebuilt application cache when it next checks it, which
  // it does at most every few seconds: the agent is asked again until then.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string trusted;
  while (trusted != R"({"ok":true})" &&
         std::chrono::steady_clock::now() < deadline) {
    Agent agent(*compositor_, copy);
    trusted = agent.ask(R"({"cmd":"trusted"})");
    EXPECT_TRUE(agent.endsCleanly());
  }
  EXPECT_EQ(trusted, R"({"ok":true})");
}

}  // namespace
}  // namespace inputagent
