// The agent driving a real Wayland compositor (a headless sway): what
// arrives at the windows there, event by event.

#include "platform/wayland/wayland_platform.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "channel/utf8.h"
#include "fixtures/cat_terminal.h"
#include "fixtures/child_process.h"
#include "fixtures/gtk/text_probe.h"
#include "fixtures/mixed_text.h"
#include "fixtures/test_support.h"
#include "fixtures/wayland/probe_cases.h"
#include "fixtures/wayland/probe_window.h"
#include "fixtures/wayland/wayland_test_compositor.h"
#include "platform/wayland/wayland_keymap.h"

namespace inputagent {
namespace {

/// A window of the probe program on the tests' sway.
class Probe : public ProbeWindow {
 public:
  /// How the probe's window behaves.
  enum class Title { kFixed, kNewAtEveryKey };

  Probe(const TestCompositor& compositor, const std::string& appId,
        Title title = Title::kFixed)
      : ProbeWindow(compositor.environment(), appId,
                    title == Title::kFixed
                        ? std::vector<std::string>{}
                        : std::vector<std::string>{"--retitle"}) {}
};

class WaylandTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { compositor_ = new TestCompositor(); }
  static void TearDownTestSuite() {
    delete compositor_;
    compositor_ = nullptr;
  }

  void SetUp() override {
    if (!compositor_->running()) {
      // Continuous integration installs sway: there, no compositor is a
      // fault.
      if (std::getenv("CI") != nullptr) FAIL() << "sway did not start";
      GTEST_SKIP() << "no compositor: " << TestCompositor::unavailable();
    }
    // The agent comes first: until its keyboard exists the seat has none,
    // and windows made before would have nothing to focus.
    agent_ = std::make_unique<ChildProcess>(
        INPUTAGENT_BINARY, std::vector<std::string>{},
        compositor_->environment({"XDG_DATA_DIRS=" + compositor_->folder()}));
    ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
  }

  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// A probe window filling the output, focused and ready.
  std::unique_ptr<Probe> openProbe(const std::string& appId = "probe",
                                   Probe::Title title = Probe::Title::kFixed) {
    auto probe = std::make_unique<Probe>(*compositor_, appId, title);
    if (!probe->ready()) return nullptr;
    probe->events();
    return probe;
  }

  static TestCompositor* compositor_;
  std::unique_ptr<ChildProcess> agent_;
};

TestCompositor* WaylandTest::compositor_ = nullptr;

TEST_F(WaylandTest, MovesToTheNearestPixelAndReportsIt) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const MoveCase& c : moveCases(1024, 640)) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"motion"}), Lines{c.motion});
    EXPECT_EQ(ask(R"({"cmd":"cursor"})"), c.cursor);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(WaylandTest, ClicksCarryTheirButtonsAndModifiers) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : clickCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"motion", "button", "key"}), c.events);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(WaylandTest, DragsAlongTwelveStepsWithTheButtonHeld) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(
      ask(R"({"cmd":"drag","x1":110,"y1":90,"x2":230,"y2":150,"mods":"shift"})"),
      R"({"ok":true})");
  Lines all = only(probe->events(), {"motion", "button", "key"});
  // The moves made with the button down, before its release: the release
  // adds no move of its own.
  Lines held;
  bool down = false;
  for (const std::string& line : all) {
    if (line.starts_with("button +")) down = true;
    if (line.starts_with("button -")) down = false;
    if (down && line.starts_with("motion")) held.push_back(line);
  }
  Lines expected;
  for (int k = 1; k <= 12; ++k) {
    expected.push_back("motion " + std::to_string(110 + 10 * k) + " " +
                       std::to_string(90 + 5 * k));
  }
  EXPECT_EQ(held, expected);
  ASSERT_GE(all.size(), 4u) << testing::PrintToString(all);
  EXPECT_EQ(all[0], "motion 110 90");
  EXPECT_EQ(all[1], "key +Shift_L -");
  EXPECT_EQ(all[2], "button +" + std::to_string(BTN_LEFT) + " shift");
  EXPECT_EQ(all[all.size() - 2],
            "button -" + std::to_string(BTN_LEFT) + " shift");
  EXPECT_EQ(all.back(), "key -Shift_L shift");
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(WaylandTest, ScrollsOneWheelNotchPerStep) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(ask(R"({"cmd":"move","x":300,"y":300})"), R"({"ok":true})");
  probe->events();
  struct Case {
    const char* line;
    Lines events;
  } cases[] = {
      {R"({"cmd":"scroll","amount":2})",
       {"discrete v 1", "axis v 15.00", "discrete v 1", "axis v 15.00"}},
      {R"({"cmd":"scroll","dir":"up","amount":1})",
       {"discrete v -1", "axis v -15.00"}},
      {R"({"cmd":"scroll","dir":"left","amount":1,"mods":"ctrl"})",
       {"key +Control_L -", "discrete h -1", "axis h -15.00",
        "key -Control_L ctrl"}},
      {R"({"cmd":"scroll","dir":"right","amount":1})",
       {"discrete h 1", "axis h 15.00"}},
      {R"({"cmd":"scroll","dir":"nowhere"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"discrete", "axis", "key"}), c.events);
  }
  // A huge amount is capped at 1000 notches, and answered.
  EXPECT_EQ(ask(R"({"cmd":"scroll","amount":715827882})"), R"({"ok":true})");
  EXPECT_EQ(only(probe->events(), {"discrete"}).size(), 1000u);
}

TEST_F(WaylandTest, KeysArriveAsRealSymbolsWithTheirModifiers) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : keyCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(probe->events(), {"key"}), c.events);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(WaylandTest, HoldLastsItsDuration) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(R"({"cmd":"hold","text":"b","duration":0.3})"),
            R"({"ok":true})");
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300));
  Lines lines;
  for (const std::string& line : probe->events()) {
    if (line.starts_with("key ")) lines.push_back(line);
  }
  ASSERT_EQ(only(lines, {"key"}), (Lines{"key +b -", "key -b -"}));
  const auto time = [](const std::string& line) {
    return std::stoul(line.substr(line.rfind(' ') + 1));
  };
  EXPECT_GE(time(lines[1]) - time(lines[0]), 300u);
}

TEST_F(WaylandTest, InputEndingMidHoldLeavesNothingPressed) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  // The input ends while the key is held: the hold still ends, every key is
  // released, the line is answered and the agent exits 0.
  ChildProcess::Outcome outcome =
      agent_->communicate(R"({"cmd":"down"})"
                          "\n"
                          R"({"cmd":"hold","text":"c","duration":0.2})"
                          "\n");
  agent_.reset();
  EXPECT_EQ(outcome.out, "{\"ok\":true}\n{\"ok\":true}\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
  EXPECT_EQ(only(probe->events(), {"key"}), (Lines{"key +c -", "key -c -"}));
  // The left button that "down" pressed is the controlling application's to
  // release; the keys are all up.
  EXPECT_EQ(probe->held(), "held button" + std::to_string(BTN_LEFT));
  // The compositor, which the tests share, keeps the button down until a
  // release comes: a fresh agent's "up" gives the next test a free seat.
  agent_ = std::make_unique<ChildProcess>(INPUTAGENT_BINARY,
                                          std::vector<std::string>{},
                                          compositor_->environment());
  EXPECT_EQ(ask(R"({"cmd":"up"})"), R"({"ok":true})");
}

TEST_F(WaylandTest, TypesOtherCharactersOnSwappedKeymapsAndRestoresIt) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  // "a", then e-acute, a CJK character and an emoji beyond U+FFFF, which
  // the US layout lacks, and a capital: one keymap that binds all three
  // comes before the keys, and the US keymap comes back before the reply.
  // The probe takes no text from an input method: the emoji comes as a key
  // with its Unicode keysym, which xkbcommon decodes whole.
  EXPECT_EQ(ask(R"({"cmd":"type","text":"a\u00e9\u6f22\ud83c\udf89B"})"),
            R"({"ok":true})");
  Lines lines = only(probe->events(), {"key", "keymap"});
  const Lines expected = {
      "key +a -",         "key -a -",         "key +eacute -",
      "key -eacute -",    "key +U6F22 -",     "key -U6F22 -",
      "key +U0001F389 -", "key -U0001F389 -", "key +Shift_L -",
      "key +B shift",     "key -B shift",     "key -Shift_L shift"};
  ASSERT_EQ(lines.size(), expected.size() + 2) << testing::PrintToString(lines);
  EXPECT_EQ(Lines(lines.begin() + 1, lines.end() - 1), expected);
  ASSERT_TRUE(lines.front().starts_with("keymap "));
  ASSERT_TRUE(lines.back().starts_with("keymap "));
  EXPECT_EQ(std::stoi(lines.front().substr(7)),
            std::stoi(lines.back().substr(7)) + 3);
  EXPECT_EQ(probe->held(), "held");
}

/// foot, whose shell writes what is typed into it to a file.
CatTerminal footTerminal(const TestCompositor& compositor,
                         const std::string& tag) {
  return CatTerminal("/usr/bin/foot", {"--log-level=none"},
                     compositor.environment(),
                     compositor.folder() + "/" + tag + ".txt");
}

TEST_F(WaylandTest, TypesMixedTextExactlyIntoATerminal) {
  if (access("/usr/bin/foot", X_OK) != 0) GTEST_SKIP() << "no foot";
  CatTerminal terminal = footTerminal(*compositor_, "typed");
  ASSERT_TRUE(terminal.ready());
  // Keys go to the focused window: the terminal has its file open before it
  // has a window.
  bool focused = false;
  for (int i = 0; i < 400 && !focused; ++i) {
    focused = ask(R"({"cmd":"frontmost"})").ends_with(R"("bundle":"foot"})");
    if (!focused) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(focused);
  // Fifteen units and an emoji: its surrogate pair is divided between two
  // chunks.  Then punctuation, accents, CJK, Greek, Cyrillic, Hebrew, emoji,
  // combining marks, tabs and new lines.
  std::string text =
      "abcdefghijklmno\xF0\x9F\x98\x80"
      "!\\\"#$%&'()*+,-./:;<=>?@[]^_`{|}~ ABC xyz 0123\n"
      "caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m \xC3\x9F \xE2\x82\xAC\t"
      "\xE6\xBC\xA2\xE5\xAD\x97 \xE3\x81\x8B\xE3\x81\xAA "
      "\xCE\xB1\xCE\xB2\xCE\xB3 "
      "\xD0\xB6\xD1\x83\xD0\xBA \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
      "\xF0\x9F\x8E\x89\xF0\x9F\x91\x8D e\xCC\x81 a\xCC\x8A\xCC\x81\n"
      "\t\tend\n";
  // More distinct characters outside the US layout than it has free keys,
  // twice over: the keymap is swapped several times within the text, and
  // the characters of the start come again at the end.
  const size_t distinct = freeCodes().size() * 2 + 20;
  for (char32_t c = U'\u4E00'; c < U'\u4E00' + distinct; ++c) {
    text += utf8(c);
    if ((c - U'\u4E00') % 40 == 39) text += "\n";
  }
  text += "\ncaf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80\n";
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + jsonEscaped(text) + "\"}"),
            R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal.typed(), text);
}

// Only one program is a seat's input method: a second agent is refused
// that place, and types characters beyond U+FFFF as keys with their
// Unicode keysyms, which the terminal decodes whole; the first agent,
// which holds it, commits them.  Both arrive exactly.
TEST_F(WaylandTest, CharactersBeyondTheBmpArriveWithOrWithoutTheInputMethod) {
  if (access("/usr/bin/foot", X_OK) != 0) GTEST_SKIP() << "no foot";
  CatTerminal terminal = footTerminal(*compositor_, "second");
  ASSERT_TRUE(terminal.ready());
  bool focused = false;
  for (int i = 0; i < 400 && !focused; ++i) {
    focused = ask(R"({"cmd":"frontmost"})").ends_with(R"("bundle":"foot"})");
    if (!focused) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(focused);
  ChildProcess second(INPUTAGENT_BINARY, {}, compositor_->environment());
  second.send(R"({"cmd":"type","text":"\ud83c\udf89 2nd \u00e9\n"})"
              "\n");
  EXPECT_EQ(second.readLine(), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\ud83d\ude80 1st \u00e8\n"})"),
            R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+d"})"), R"({"ok":true})");
  EXPECT_EQ(terminal.typed(),
            "\xF0\x9F\x8E\x89 2nd \xC3\xA9\n\xF0\x9F\x9A\x80 1st "
            "\xC3\xA8\n");
  second.closeInput();
  EXPECT_EQ(second.wait(), 0);
}

// GTK decodes keys with its own copy of each keymap the agent swaps in, and
// takes characters beyond U+FFFF as the input method's commits, which it
// applies as soon as it reads them, ahead of keys it has read but not yet
// handled: mixed text, with such characters between keys, arrives exactly.
TEST_F(WaylandTest, TypesMixedTextExactlyIntoAGtkTextView) {
  if (!TextProbe::built()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the GTK probe is not built";
    GTEST_SKIP() << "no GTK 3";
  }
  TextProbe probe("gtk-probe", compositor_->environment());
  ASSERT_TRUE(probe.shown());
  ASSERT_TRUE(probe.focused());
  const std::string text = utf8(mixedText()) +
                           "\n1\xF0\x9F\x8E\x89"
                           "2\xF0\x9F\x98\x80\xF0\x9F\x91\x8D"
                           "3\n"
                           "\xF0\x9F\x9A\x80\n"
                           "aaaaaaaaaaaaaaaaaaaa\xF0\x9D\x94\xB8"
                           "b";
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(probe.textOnceItHolds(text), text);
}

TEST_F(WaylandTest, StaysConnectedWhileAWindowRetitlesItself) {
  // The window takes a new title at every key, and thousands more while the
  // agent waits for its next command: far more than a socket holds.  The
  // compositor drops a client that leaves such events unread.
  std::unique_ptr<Probe> probe =
      openProbe("retitled", Probe::Title::kNewAtEveryKey);
  ASSERT_TRUE(probe);
  const std::string text(1200, 'a');
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + text + "\"}"), R"({"ok":true})");
  EXPECT_EQ(only(probe->events(), {"key"}).size(), 2 * text.size());
  probe->retitle(5000);
  EXPECT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"retitled","bundle":"retitled"})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"b"})"), R"({"ok":true})");
  EXPECT_EQ(only(probe->events(), {"key"}), (Lines{"key +b -", "key -b -"}));
}

TEST_F(WaylandTest, FrontmostFollowsTheFocus) {
  std::filesystem::create_directories(compositor_->folder() + "/applications");
  {
    std::ofstream entry(compositor_->folder() +
                        "/applications/inputagent-probe.desktop");
    entry << "[Desktop Entry]\nType=Application\nName[de]=Sonde\n"
             "Name=Probe Window\nExec=true\n";
  }
  std::unique_ptr<Probe> first = openProbe("inputagent-probe");
  ASSERT_TRUE(first);
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"Probe Window","bundle":"inputagent-probe"})");
  // A second window takes the right half of the output, and the focus.
  std::unique_ptr<Probe> second = openProbe("other-probe");
  ASSERT_TRUE(second);
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"other-probe","bundle":"other-probe"})");
  // A click on the left half gives it back to the first.
  EXPECT_EQ(ask(R"({"cmd":"click","x":100,"y":300})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"Probe Window","bundle":"inputagent-probe"})");
  EXPECT_EQ(ask(R"({"cmd":"click","x":900,"y":300})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"other-probe","bundle":"other-probe"})");
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
}

TEST(WaylandOutputsTest, MovesSpanTheBoundingBoxOfAllOutputs) {
  TestCompositor compositor(TestCompositor::Outputs::kTwo);
  if (!compositor.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sway did not start";
    GTEST_SKIP() << "no compositor: " << TestCompositor::unavailable();
  }
  ChildProcess agent(INPUTAGENT_BINARY, {}, compositor.environment());
  auto ask = [&](const std::string& line) { return agent.ask(line); };
  ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  // A window on each output, each filling it: the second opens on the
  // second output once a click there has focused it.
  Probe left(compositor, "left");
  ASSERT_TRUE(left.ready());
  EXPECT_EQ(ask(R"({"cmd":"click","x":1400,"y":300})"), R"({"ok":true})");
  Probe right(compositor, "right");
  ASSERT_TRUE(right.ready());
  left.events();
  right.events();

  struct Case {
    const char* line;
    const char* cursor;
    Lines left;
    Lines right;
  } cases[] = {
      {R"({"cmd":"move","x":1500,"y":300})",
       R"({"ok":true,"x":1500,"y":300})",
       {},
       {"motion 476 300"}},
      {R"({"cmd":"move","x":100,"y":600})",
       R"({"ok":true,"x":100,"y":600})",
       {"motion 100 600"},
       {}},
      {R"({"cmd":"move","x":1823,"y":0})",
       R"({"ok":true,"x":1823,"y":0})",
       {},
       {"motion 799 0"}},
      // Below the second output but inside the box: the compositor keeps the
      // pointer on the layout.
      {R"({"cmd":"move","x":1100,"y":639})",
       R"({"ok":true,"x":1100,"y":639})",
       {},
       {"motion 76 599"}},
      {R"({"cmd":"move","x":5000,"y":-5})",
       R"({"ok":true,"x":1823,"y":0})",
       {},
       {"motion 799 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(ask(R"({"cmd":"cursor"})"), c.cursor);
    EXPECT_EQ(only(left.events(), {"motion"}), c.left);
    EXPECT_EQ(only(right.events(), {"motion"}), c.right);
  }
}

TEST(WaylandLostCompositorTest, KeepsAnsweringWhenTheCompositorGoesAway) {
  TestCompositor compositor;
  if (!compositor.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sway did not start";
    GTEST_SKIP() << "no compositor: " << TestCompositor::unavailable();
  }
  ChildProcess agent(INPUTAGENT_BINARY, {}, compositor.environment());
  agent.send("{\"cmd\":\"trusted\"}\n{\"cmd\":\"move\",\"x\":5,\"y\":6}\n");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  compositor.kill();
  ChildProcess::Outcome outcome = agent.communicate(
      "{\"cmd\":\"click\",\"x\":1}\n{\"cmd\":\"type\",\"text\":\"x\\u00e9\"}\n"
      "{\"cmd\":\"scroll\",\"amount\":3}\n{\"cmd\":\"key\",\"text\":\"a\"}\n"
      "{\"cmd\":\"trusted\"}\n{\"cmd\":\"cursor\"}\n{\"cmd\":\"secure\"}\n"
      "{\"cmd\":\"frontmost\"}\n");
  EXPECT_EQ(outcome.out,
            "{\"ok\":true}\n{\"ok\":true}\n{\"ok\":true}\n{\"ok\":true}\n"
            "{\"ok\":false}\n{\"ok\":true,\"x\":0,\"y\":0}\n"
            "{\"ok\":true,\"secure\":false}\n"
            "{\"ok\":true,\"name\":\"\",\"bundle\":\"\"}\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
}

TEST(WaylandLostCompositorTest, AStoppedCompositorIsLostAfterABoundedWait) {
  TestCompositor compositor;
  if (!compositor.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sway did not start";
    GTEST_SKIP() << "no compositor: " << TestCompositor::unavailable();
  }
  ChildProcess agent(INPUTAGENT_BINARY, {}, compositor.environment());
  agent.send("{\"cmd\":\"trusted\"}\n");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  compositor.stop();
  // The round trip before the reply gets no answer: the reply comes all the
  // same, and from then on the compositor counts as gone, even once it goes
  // on.
  agent.send("{\"cmd\":\"move\",\"x\":5,\"y\":6}\n{\"cmd\":\"trusted\"}\n");
  EXPECT_EQ(agent.readLine(), R"({"ok":true})");
  EXPECT_EQ(agent.readLine(), R"({"ok":false})");
  compositor.resume();
  ChildProcess::Outcome outcome =
      agent.communicate("{\"cmd\":\"trusted\"}\n{\"cmd\":\"cursor\"}\n");
  EXPECT_EQ(outcome.out, "{\"ok\":false}\n{\"ok\":true,\"x\":0,\"y\":0}\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
}

TEST(WaylandChoiceTest, WithoutACompositorTheAgentFallsBack) {
  // A socket that does not exist, and no X display: headless.
  ChildProcess agent(INPUTAGENT_BINARY, {},
                     {"WAYLAND_DISPLAY=inputagent-none",
                      "XDG_RUNTIME_DIR=/nonexistent", "PATH=/usr/bin:/bin"});
  ChildProcess::Outcome outcome =
      agent.communicate("{\"cmd\":\"trusted\"}\n{\"cmd\":\"cursor\"}\n");
  EXPECT_EQ(outcome.out, "{\"ok\":false}\n{\"ok\":true,\"x\":0,\"y\":0}\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace inputagent
