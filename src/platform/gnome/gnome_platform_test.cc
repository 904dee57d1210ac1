// The GNOME platform's choices against a recording remote desktop, then the
// agent driving a real GNOME compositor (a headless mutter 43 with its
// remote desktop): what arrives at the windows there, event by event.

#include "platform/gnome/gnome_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "channel/command_loop.h"
#include "channel/reply.h"
#include "channel/utf8.h"
#include "fixtures/child_process.h"
#include "fixtures/chromium/chromium_page.h"
#include "fixtures/gnome/gnome_test_session.h"
#include "fixtures/gtk/text_probe.h"
#include "fixtures/mixed_text.h"
#include "fixtures/test_support.h"
#include "fixtures/wayland/probe_cases.h"
#include "fixtures/wayland/probe_window.h"
#include "fixtures/wayland/seat_compositor.h"
#include "input/key_table.h"
#include "input/session.h"
#include "platform/wayland/wayland_keymap.h"

namespace inputagent {
namespace {

/// A remote desktop that records every call; mutter's clipboard manager
/// reads each new clipboard at once, and an application fetches the
/// clipboard whenever Control+V is pressed.
class RecordingDesktop : public RemoteDesktop {
 public:
  explicit RecordingDesktop(Lines& calls) : calls_(calls) {
    streams_ = {{"left", {0, 0, 1280, 800}}, {"right", {1280, 100, 800, 600}}};
  }

  bool usable() override { return usable_; }
  void keycode(uint32_t code, KeyDirection direction) override {
    if (code == 29) control_ = direction == KeyDirection::kDown;
    calls_.push_back("key " + std::to_string(code) + sign(direction));
  }
  void keysym(uint32_t keysym, KeyDirection direction) override {
    if (control_ && keysym == 'v' && direction == KeyDirection::kDown) {
      ++transfers_;
    }
    calls_.push_back("sym " + std::to_string(keysym) + sign(direction));
  }
  void button(uint32_t code, KeyDirection direction) override {
    calls_.push_back("button " + std::to_string(code) + sign(direction));
  }
  void scroll(Axis axis, int32_t steps) override {
    calls_.push_back(std::string("scroll ") +
                     (axis == Axis::kVertical ? "v " : "h ") +
                     std::to_string(steps));
  }
  void moveTo(const ScreenStream& stream, double x, double y) override {
    calls_.push_back("move " + stream.path + " " +
                     std::to_string(static_cast<int>(x)) + " " +
                     std::to_string(static_cast<int>(y)));
  }
  void nudge() override { calls_.push_back("nudge"); }
  const std::vector<ScreenStream>& streams() override { return streams_; }
  ClipboardContents clipboard() override {
    calls_.push_back("read clipboard");
    return clipboard_;
  }
  void ownClipboard(ClipboardContents contents) override {
    std::string line = "own";
    for (const auto& [type, bytes] : contents) {
      line += " " + type + "=" + bytes;
    }
    calls_.push_back(line);
    clipboard_ = std::move(contents);
    ++transfers_;
  }
  void serveClipboard(ClipboardContents contents) override {
    std::string line = "serve";
    for (const auto& [type, bytes] : contents) {
      line += " " + type + "=" + bytes;
    }
    calls_.push_back(line);
    clipboard_ = std::move(contents);
  }
  uint64_t clipboardTransfers() override { return transfers_; }
  bool takesKeymaps() override { return takesKeymaps_; }
  bool setKeymap(const std::string& text) override {
    if (keymaps_.size() >= keymapsTaken_) {
      calls_.push_back("keymap refused");
      return false;
    }
    calls_.push_back("keymap " + std::to_string(keymaps_.size()));
    keymaps_.push_back(text);
    return true;
  }
  bool resetKeymap() override {
    calls_.push_back("user keymap");
    return true;
  }
  std::optional<std::string> activeApplication() override {
    return std::nullopt;
  }
  std::optional<AccessibleFocus> focus(
      std::chrono::steady_clock::time_point) override {
    calls_.push_back("focus");
    return focus_;
  }
  bool locked() override { return false; }
  void sync() override { calls_.push_back("sync"); }
  // Nothing comes from a recording: a wait lasts until its deadline.
  void waitUntil(std::chrono::steady_clock::time_point deadline) override {
    std::this_thread::sleep_until(deadline);
  }
  int eventDescriptor() override { return descriptor_; }
  void handleEvents() override {
    char bytes[64];
    while (descriptor_ >= 0 && read(descriptor_, bytes, sizeof bytes) > 0) {
    }
  }

  ClipboardContents clipboard_;
  std::optional<AccessibleFocus> focus_;
  bool usable_ = true;
  bool takesKeymaps_ = false;
  // Each keymap set, in order; the session refuses those past the first
  // `keymapsTaken_`.
  std::vector<std::string> keymaps_;
  size_t keymapsTaken_ = SIZE_MAX;
  // What stands for the bus: read (without waiting) by handleEvents().
  int descriptor_ = -1;

 private:
  static std::string sign(KeyDirection direction) {
    return direction == KeyDirection::kDown ? " +" : " -";
  }

  Lines& calls_;
  std::vector<ScreenStream> streams_;
  bool control_ = false;
  uint64_t transfers_ = 0;
};

/// The agent's logic on a GNOME platform over a recording remote desktop,
/// with the US layout.
class GnomeDoubleTest : public testing::Test {
 protected:
  GnomeDoubleTest() { start(OffLayoutText::kPaste, Keymaps::kRefused); }

  enum class Keymaps { kTaken, kRefused };
  /// Starts the platform anew, over a desktop that takes keymaps or not.
  void start(OffLayoutText offLayout, Keymaps keymaps) {
    session_.reset();
    platform_.reset();
    calls_.clear();
    auto desktop = std::make_unique<RecordingDesktop>(calls_);
    desktop_ = desktop.get();
    desktop_->takesKeymaps_ = keymaps == Keymaps::kTaken;
    auto layout = std::make_unique<WaylandLayout>();
    const std::string us = keymapText({});
    layout->read(us.c_str(), us.size() + 1);
    platform_ = std::make_unique<GnomePlatform>(std::move(desktop),
                                                std::move(layout), offLayout);
    started_ = calls_;
    session_ = std::make_unique<Session>(
        Session{*platform_, platform_->createEventSource(), keyCodes_});
  }

  /// The calls that `line` makes, with its reply.
  Lines run(const std::string& line) {
    calls_.clear();
    Lines made;
    const std::optional<std::string> reply = serialize(answer(line, *session_));
    made = calls_;
    made.push_back(reply.value_or("<nothing>"));
    return made;
  }

  Lines calls_;
  Lines started_;
  RecordingDesktop* desktop_ = nullptr;
  KeyTable keyCodes_ = KeyTable::build();
  std::unique_ptr<GnomePlatform> platform_;
  std::unique_ptr<Session> session_;
};

TEST_F(GnomeDoubleTest,
       TypesTheLayoutOnKeysAndTheRestWholeThroughTheClipboard) {
  // Mutter makes the session's devices with their first events.
  EXPECT_EQ(started_, (Lines{"key 42 +", "key 42 -", "nudge"}));
  // Layout characters as keysyms, line feed as Return.
  EXPECT_EQ(run(R"({"cmd":"type","text":"aB\n"})"),
            (Lines{"sym 97 +", "sym 97 -", "sym 66 +", "sym 66 -", "key 28 +",
                   "key 28 -", "sync", R"({"ok":true})"}));
  // One character off the layout: the whole command is pasted, from the
  // chunk that holds it on (the first chunk, all on the layout, went as
  // keys), and the clipboard is given back.
  desktop_->clipboard_ = {{"text/plain", "old"}, {"image/png", "\x89PNG"}};
  const std::string text =
      "0123456789abcdef"
      "gh\u00e9\t";
  Lines expected;
  for (char c : std::string("0123456789abcdef")) {
    expected.push_back("sym " + std::to_string(c) + " +");
    expected.push_back("sym " + std::to_string(c) + " -");
  }
  const std::string pasted = "gh\u00e9\t";
  expected.insert(
      expected.end(),
      {"focus", "read clipboard",
       "own text/plain;charset=utf-8=" + pasted + " text/plain=" + pasted +
           " UTF8_STRING=" + pasted + " STRING=" + pasted + " TEXT=" + pasted,
       "sync", "key 29 +", "sym 118 +", "sym 118 -", "key 29 -",
       "serve text/plain=old image/png=\x89PNG",
       "own text/plain=old image/png=\x89PNG", "sync", R"({"ok":true})"});
  EXPECT_EQ(run(typeRequest(text)), expected);
}

/// A key's press and release, as the recording desktop shows them.
Lines tapped(uint32_t code) {
  return {"key " + std::to_string(code) + " +",
          "key " + std::to_string(code) + " -"};
}

/// `lines` one after the other.
Lines joined(std::initializer_list<Lines> lines) {
  Lines all;
  for (const Lines& l : lines) all.insert(all.end(), l.begin(), l.end());
  return all;
}

/// The text that the recorded `calls` type, read as the compositor reads
/// them with xkbcommon: keysyms as they are, key codes through the keymap
/// that the seat has at the time (`keymaps`, set in turn, else the US
/// layout), with Shift as its key holds it.
std::u32string typedBy(const Lines& calls,
                       const std::vector<std::string>& keymaps) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const auto compile = [&](const std::string& text) {
    return xkb_keymap_new_from_string(context, text.c_str(),
                                      XKB_KEYMAP_FORMAT_TEXT_V1,
                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
  };
  xkb_keymap* keymap = compile(keymapText({}));
  bool shift = false;
  std::u32string typed;
  for (const std::string& call : calls) {
    if (call.starts_with("keymap ") && call != "keymap refused") {
      xkb_keymap_unref(keymap);
      keymap = compile(keymaps.at(std::stoul(call.substr(7))));
      EXPECT_NE(keymap, nullptr) << call;
      if (keymap == nullptr) break;
    } else if (call == "user keymap") {
      xkb_keymap_unref(keymap);
      keymap = compile(keymapText({}));
    } else if (call.starts_with("sym ") && call.ends_with(" +")) {
      typed += xkb_keysym_to_utf32(
          static_cast<xkb_keysym_t>(std::stoul(call.substr(4))));
    } else if (call.starts_with("key ")) {
      const auto code = static_cast<uint32_t>(std::stoul(call.substr(4)));
      const bool down = call.ends_with(" +");
      if (code == kEvdevLeftShift) {
        shift = down;
      } else if (down) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(
            keymap, code + 8, 0, shift ? 1 : 0, &syms);
        if (count == 0) {
          xkb_keymap_key_get_syms_by_level(keymap, code + 8, 0, 0, &syms);
        }
        const char32_t c = syms == nullptr ? 0 : xkb_keysym_to_utf32(syms[0]);
        // Return types a line feed.
        typed += c == U'\r' ? U'\n' : c;
      }
    }
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return typed;
}

constexpr uint32_t kUnicode = 0x01000000;

TEST_F(GnomeDoubleTest,
       TypesOffTheLayoutOnAKeymapOfItsOwnAndGivesTheUserTheirsBack) {
  start(OffLayoutText::kOwnKeymap, Keymaps::kTaken);
  desktop_->clipboard_ = {{"text/plain", "old"}};
  // On the layout: keysyms, as on the paste route, and no keymap.
  EXPECT_EQ(run(R"({"cmd":"type","text":"ab"})"),
            (Lines{"sym 97 +", "sym 97 -", "sym 98 +", "sym 98 -", "sync",
                   R"({"ok":true})"}));
  // Off the layout: the whole command on US keys and free keys, Shift for
  // the upper case, one keymap; the user's keymap comes back before the
  // command ends, and the clipboard is never touched.
  const Lines made = run(typeRequest("A\u00e9\u20ac\u00e9\n"));
  EXPECT_EQ(made, joined({{"keymap 0", "key 42 +"},
                          tapped(30),
                          {"key 42 -"},
                          tapped(183),
                          tapped(184),
                          tapped(183),
                          tapped(28),
                          {"user keymap", "sync", R"({"ok":true})"}}));
  EXPECT_EQ(desktop_->keymaps_,
            (std::vector<std::string>{
                keymapText({{{183, 0xe9}, {184, kUnicode | 0x20ac}}})}));
  EXPECT_EQ(typedBy(made, desktop_->keymaps_), U"A\u00e9\u20ac\u00e9\n");
  // The next command's keys are on the user's layout again.
  EXPECT_EQ(
      run(R"({"cmd":"key","text":"ctrl+a"})"),
      joined(
          {{"key 29 +"}, tapped(30), {"key 29 -", "sync", R"({"ok":true})"}}));
  EXPECT_EQ(desktop_->clipboard_, (ClipboardContents{{"text/plain", "old"}}));
}

TEST_F(GnomeDoubleTest, ALongTextTakesKeymapsInTurnAndArrivesWhole) {
  start(OffLayoutText::kOwnKeymap, Keymaps::kTaken);
  // 30 distinct Greek letters twice, with ASCII and a line feed between,
  // in several chunks: more letters than the 12 free keys hold.
  std::u32string text;
  for (int twice = 0; twice < 2; ++twice) {
    for (char32_t letter = U'\u03b1'; letter < U'\u03b1' + 30; ++letter) {
      text += letter;
      if (letter % 7 == 0) text += U"Zz";
    }
    text += U'\n';
  }
  const Lines made = run(typeRequest(utf8(text)));
  EXPECT_EQ(typedBy(made, desktop_->keymaps_), text);
  // The 30 letters need three keymaps at least (12 free keys each), and far
  // fewer than one per letter.
  EXPECT_GE(desktop_->keymaps_.size(), 3u);
  EXPECT_LT(desktop_->keymaps_.size(), 15u);
  // The user's keymap once, after the last key; no paste.
  EXPECT_EQ(std::count(made.begin(), made.end(), "user keymap"), 1);
  EXPECT_EQ(made[made.size() - 3], "user keymap");
  EXPECT_TRUE(std::none_of(made.begin(), made.end(), [](const auto& line) {
    return line.starts_with("own") || line == "read clipboard";
  }));
}

TEST_F(GnomeDoubleTest, PastesWhereTheKeymapRouteIsOffOrRefused) {
  const std::string pasted = "x\u00e9";
  const Lines paste = {"focus",
                       "read clipboard",
                       "own text/plain;charset=utf-8=" + pasted +
                           " text/plain=" + pasted + " UTF8_STRING=" + pasted +
                           " STRING=" + pasted + " TEXT=" + pasted,
                       "sync",
                       "key 29 +",
                       "sym 118 +",
                       "sym 118 -",
                       "key 29 -",
                       "serve",
                       "own application/x-inputagent-empty=",
                       "sync",
                       R"({"ok":true})"};
  // Not asked for, or not offered by the session: the paste.
  start(OffLayoutText::kPaste, Keymaps::kTaken);
  EXPECT_EQ(run(typeRequest(pasted)), paste);
  start(OffLayoutText::kOwnKeymap, Keymaps::kRefused);
  EXPECT_EQ(run(typeRequest(pasted)), paste);
  // The session refuses the keymap: nothing typed, all pasted.
  start(OffLayoutText::kOwnKeymap, Keymaps::kTaken);
  desktop_->keymapsTaken_ = 0;
  EXPECT_EQ(run(typeRequest(pasted)), joined({{"keymap refused"}, paste}));
  // It refuses the second: the first keymap's characters as keys, then the
  // user's keymap back, then the rest pasted.
  start(OffLayoutText::kOwnKeymap, Keymaps::kTaken);
  desktop_->keymapsTaken_ = 1;
  std::string text;
  for (uint32_t i = 0; i < 13; ++i) text += utf8(U'\u03b1' + i);
  Lines made = run(typeRequest(text));
  ASSERT_GE(made.size(), 30u);
  EXPECT_EQ(made[0], "keymap 0");
  EXPECT_EQ(made[25], "keymap refused");
  EXPECT_EQ(made[26], "user keymap");
  EXPECT_EQ(made[27], "focus");
  EXPECT_EQ(made[28], "read clipboard");
  EXPECT_EQ(made[29].substr(0, made[29].find(' ', 4)),
            "own text/plain;charset=utf-8=" + utf8(U'\u03b1' + 12));
}

/// Whether `fd` becomes readable within `wait`.
bool readable(int fd, std::chrono::milliseconds wait) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, static_cast<int>(wait.count())) > 0;
}

TEST(GnomeBetweenCommandsTest, WatchesTheBusAndTheCompositorWithOneDescriptor) {
  char folder[] = "/tmp/inputagent-seat-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Variable runtime("XDG_RUNTIME_DIR", folder);
  Variable display("WAYLAND_DISPLAY", "seat-0");
  std::optional<SeatCompositor> compositor;
  compositor.emplace("seat-0", keymapText({}));
  ASSERT_TRUE(compositor->serving());
  std::unique_ptr<WaylandConnection> wayland = WaylandConnection::open();
  ASSERT_TRUE(wayland);
  int bus[2];
  ASSERT_EQ(pipe2(bus, O_CLOEXEC | O_NONBLOCK), 0);
  Lines calls;
  auto desktop = std::make_unique<RecordingDesktop>(calls);
  desktop->descriptor_ = bus[0];
  KeyTable keyCodes = KeyTable::build();
  {
    GnomePlatform platform(std::move(desktop), std::move(wayland));
    Session session{platform, platform.createEventSource(), keyCodes};
    const int watched = platform.eventDescriptor();
    ASSERT_GE(watched, 0);
    EXPECT_FALSE(readable(watched, std::chrono::milliseconds(0)));
    // Something on the bus: the descriptor is readable until it is handled.
    ASSERT_EQ(write(bus[1], "x", 1), 1);
    EXPECT_TRUE(readable(watched, std::chrono::seconds(20)));
    platform.handleEvents();
    EXPECT_FALSE(
        readable(platform.eventDescriptor(), std::chrono::milliseconds(0)));
    // The user takes a layout with e acute between commands: the compositor
    // sends it at once, and it is read before the next command.
    compositor->changeKeymap(keymapText({{{183, 0xe9}}}));
    EXPECT_TRUE(readable(platform.eventDescriptor(), std::chrono::seconds(20)));
    platform.handleEvents();
    EXPECT_FALSE(
        readable(platform.eventDescriptor(), std::chrono::milliseconds(0)));
    calls.clear();
    answer(typeRequest("\u00e9"), session);
    EXPECT_EQ(calls, (Lines{"sym 233 +", "sym 233 -", "sync"}));
  }
  compositor.reset();
  close(bus[0]);
  close(bus[1]);
  std::filesystem::remove_all(folder);
}

TEST_F(GnomeDoubleTest, PastesWithControlShiftVWhereATerminalHasTheFocus) {
  // A terminal is known by the focused object's role before the
  // application's name (a terminal's own dialogs paste with Control+V), by
  // its name where no focused object tells its role; with no answer, the
  // paste is Control+V.
  constexpr uint32_t kEntryRole = 79;
  const Lines controlV = {"key 29 +", "sym 118 +", "sym 118 -", "key 29 -"};
  const Lines controlShiftV = {"key 29 +",  "key 42 +", "sym 118 +",
                               "sym 118 -", "key 42 -", "key 29 -"};
  struct Case {
    std::optional<AccessibleFocus> focus;
    const Lines& keys;
  } cases[] = {
      {AccessibleFocus{"gnome-terminal-server", kTerminalRole}, controlShiftV},
      {AccessibleFocus{"tilix", kTerminalRole}, controlShiftV},
      {AccessibleFocus{"gnome-terminal-server", kEntryRole}, controlV},
      {AccessibleFocus{"kgx", std::nullopt}, controlShiftV},
      {AccessibleFocus{"gnome-text-editor", std::nullopt}, controlV},
      {std::nullopt, controlV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus ? c.focus->application : "no focus");
    desktop_->focus_ = c.focus;
    const Lines calls = run(R"({"cmd":"type","text":"\u00e9"})");
    // The keys between the offer of the text and the user's contents.
    const auto offered = std::find(calls.begin(), calls.end(), "sync");
    const auto served = std::find_if(
        calls.begin(), calls.end(),
        [](const std::string& call) { return call.starts_with("serve"); });
    ASSERT_LT(offered, served);
    EXPECT_EQ(calls.front(), "focus");
    EXPECT_EQ(Lines(offered + 1, served), c.keys);
  }
}

TEST_F(GnomeDoubleTest, MovesOnTheStreamOfTheMonitorThatHoldsThePoint) {
  struct Case {
    const char* line;
    const char* move;
    const char* cursor;
  } cases[] = {
      {R"({"cmd":"move","x":10,"y":20})", "move left 10 20",
       R"({"ok":true,"x":10,"y":20})"},
      {R"({"cmd":"move","x":1300.4,"y":110.5})", "move right 20 11",
       R"({"ok":true,"x":1300,"y":111})"},
      // Below the right monitor, nearest to its bottom edge.
      {R"({"cmd":"move","x":2000,"y":780})", "move right 720 599",
       R"({"ok":true,"x":2000,"y":699})"},
      // Above the right monitor, where the left one is nearer.
      {R"({"cmd":"move","x":1281,"y":0})", "move left 1279 0",
       R"({"ok":true,"x":1279,"y":0})"},
      {R"({"cmd":"move","x":-1e400,"y":1e12})", "move left 0 799",
       R"({"ok":true,"x":0,"y":799})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), (Lines{c.move, "sync", R"({"ok":true})"}));
    EXPECT_EQ(run(R"({"cmd":"cursor"})").back(), c.cursor);
  }
}

TEST_F(GnomeDoubleTest, ALostSessionDeclinesEverything) {
  desktop_->usable_ = false;
  EXPECT_EQ(run(R"({"cmd":"click","x":5,"y":5})"), (Lines{R"({"ok":true})"}));
  EXPECT_EQ(run(R"({"cmd":"type","text":"a\u00e9"})"),
            (Lines{R"({"ok":true})"}));
  EXPECT_EQ(run(R"({"cmd":"trusted"})"), (Lines{R"({"ok":false})"}));
}

/// `program` with `arguments`, run as the session's user in the session's
/// environment, where `changes` replace the variables they name.
std::unique_ptr<ChildProcess> runAsUser(const GnomeTestSession& session,
                                        const std::string& program,
                                        std::vector<std::string> arguments,
                                        std::vector<std::string> changes = {}) {
  std::vector<std::string> env = session.environment();
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(env,
                  [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(change);
  }
  std::vector<std::string> launcher = GnomeTestSession::launcher();
  std::vector<std::string> all(launcher.begin() + 1, launcher.end());
  all.push_back(program);
  all.insert(all.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProcess>(launcher.front(), all, env);
}

/// A full-screen window of the probe program, logging what it receives,
/// in the layout's own coordinates.
class Probe : public ProbeWindow {
 public:
  /// A window covering the first monitor, or the monitor `output` (the
  /// compositor's order, from 0).
  explicit Probe(const GnomeTestSession& session,
                 std::optional<int> output = std::nullopt)
      : ProbeWindow(runAsUser(
            session, INPUTAGENT_PROBE,
            output ? std::vector<std::string>{"gnome-probe", "--fullscreen-on",
                                              std::to_string(*output)}
                   : std::vector<std::string>{"gnome-probe", "--fullscreen"})) {
  }

  /// The events of `kinds` once `last` has arrived (mutter passes the
  /// session's events on from its input thread, after the call's answer),
  /// within a generous bound; key lines without their time stamps.
  Lines until(const std::string& last, std::initializer_list<std::string> kinds,
              std::chrono::seconds bound = std::chrono::seconds(20)) {
    Lines kept;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& line : only(events(), kinds)) {
        // Mutter repeats where the pointer is (as it enters the surface,
        // after a button's release): a motion counts when it moves.
        if (line.starts_with("motion ")) {
          if (line == lastMotion_) continue;
          lastMotion_ = line;
        }
        kept.push_back(line);
      }
      seen = !kept.empty() && kept.back() == last;
    }
    return kept;
  }

 private:
  std::string lastMotion_;
};

class GnomeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new GnomeTestSession(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  void SetUp() override {
    if (!session_->running()) {
      // Continuous integration installs mutter: there, none is a fault.
      if (std::getenv("CI") != nullptr) FAIL() << "mutter did not start";
      GTEST_SKIP() << "no GNOME session: " << GnomeTestSession::unavailable();
    }
    agent_ = runAsUser(*session_, INPUTAGENT_BINARY, {});
    ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
  }

  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// A probe window covering the monitor, focused, with the pointer on it
  /// at (7, 9): mutter places a new full-screen window in its own time, and
  /// the pointer enters it once it is there.
  std::unique_ptr<Probe> openProbe() {
    auto probe = std::make_unique<Probe>(*session_);
    if (!probe->ready()) return nullptr;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int x = 7;; x = x == 7 ? 8 : 7) {
      ask(R"({"cmd":"move","x":)" + std::to_string(x) + R"(,"y":9})");
      const std::string wanted = "motion " + std::to_string(x) + " 9";
      Lines seen = probe->until(wanted, {"motion"}, std::chrono::seconds(2));
      if (!seen.empty() && seen.back() == wanted) break;
      if (std::chrono::steady_clock::now() > deadline) return nullptr;
    }
    ask(R"({"cmd":"move","x":7,"y":9})");
    probe->until("motion 7 9", {"motion"});
    probe->events();
    return probe;
  }

  static GnomeTestSession* session_;
  std::unique_ptr<ChildProcess> agent_;
};

GnomeTestSession* GnomeTest::session_ = nullptr;

const std::string kLeft = std::to_string(BTN_LEFT);

TEST_F(GnomeTest, MovesToExactPixelsAndReportsThem) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const MoveCase& c : moveCases(1280, 800)) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(probe->until(c.motion, {"motion"}), Lines{c.motion});
    EXPECT_EQ(ask(R"({"cmd":"cursor"})"), c.cursor);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, ClicksCarryTheirButtonsCountsAndModifiers) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : clickCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(probe->until(c.events.back(), {"motion", "button", "key"}),
              c.events);
  }
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, DragsAlongTwelveStepsWithTheButtonHeld) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(
      ask(R"({"cmd":"drag","x1":110,"y1":90,"x2":230,"y2":150,"mods":"shift"})"),
      R"({"ok":true})");
  Lines expected = {"motion 110 90", "key +Shift_L -",
                    "button +" + kLeft + " shift"};
  for (int k = 1; k <= 12; ++k) {
    expected.push_back("motion " + std::to_string(110 + 10 * k) + " " +
                       std::to_string(90 + 5 * k));
  }
  expected.insert(expected.end(),
                  {"button -" + kLeft + " shift", "key -Shift_L shift"});
  EXPECT_EQ(probe->until(expected.back(), {"motion", "button", "key"}),
            expected);
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, ScrollsOneWheelNotchPerStep) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(ask(R"({"cmd":"move","x":300,"y":300})"), R"({"ok":true})");
  probe->until("motion 300 300", {"motion"});
  struct Case {
    const char* line;
    Lines events;
  } cases[] = {
      {R"({"cmd":"scroll","amount":2})", {"discrete v 1", "discrete v 1"}},
      {R"({"cmd":"scroll","dir":"up","amount":1})", {"discrete v -1"}},
      {R"({"cmd":"scroll","dir":"left","amount":1,"mods":"ctrl"})",
       {"key +Control_L -", "discrete h -1", "key -Control_L ctrl"}},
      {R"({"cmd":"scroll","dir":"right","amount":3})",
       {"discrete h 1", "discrete h 1", "discrete h 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(probe->until(c.events.back(), {"discrete", "key"}), c.events);
  }
  // A scroll with no direction turns nothing; the marker key that follows
  // is the first thing to arrive.
  EXPECT_EQ(ask(R"({"cmd":"scroll","dir":"nowhere"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"f1"})"), R"({"ok":true})");
  EXPECT_EQ(probe->until("key -F1 -", {"discrete", "key"}),
            (Lines{"key +F1 -", "key -F1 -"}));
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, KeysArriveAsRealSymbolsWithTheirModifiers) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  for (const ProbeCase& c : keyCases()) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(probe->until(c.events.back(), {"key"}), c.events);
  }
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+nosuchkey"})"),
            R"({"error":"Unknown key: ctrl+nosuchkey"})");
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, HoldLastsItsDuration) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(ask(R"({"cmd":"hold","text":"b","duration":0.3})"),
            R"({"ok":true})");
  Lines lines;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lines.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : probe->events()) {
      if (line.starts_with("key ")) lines.push_back(line);
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("key +b - ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("key -b - ")) << lines[1];
  // The compositor's own time stamps, in milliseconds.
  const auto time = [](const std::string& line) {
    return std::stoul(line.substr(line.rfind(' ') + 1));
  };
  EXPECT_GE(time(lines[1]) - time(lines[0]), 300u);
  EXPECT_EQ(probe->held(), "held");
}

TEST_F(GnomeTest, TypesTheLayoutsCharactersOnItsKeys) {
  std::unique_ptr<Probe> probe = openProbe();
  ASSERT_TRUE(probe);
  // Shift comes from the compositor, which finds each keysym's level.
  EXPECT_EQ(ask(R"({"cmd":"type","text":"aZ1!\t\n"})"), R"({"ok":true})");
  const Lines expected = {
      "key +a -",          "key -a -",          "key +Shift_L -",
      "key +Z shift",      "key -Z shift",      "key -Shift_L shift",
      "key +1 -",          "key -1 -",          "key +Shift_L -",
      "key +exclam shift", "key -exclam shift", "key -Shift_L shift",
      "key +Tab -",        "key -Tab -",        "key +Return -",
      "key -Return -"};
  EXPECT_EQ(probe->until(expected.back(), {"key"}), expected);
  EXPECT_EQ(probe->held(), "held");
}

class GnomeTextTest : public GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!TextProbe::built()) {
      if (std::getenv("CI") != nullptr) FAIL() << "the GTK probe is not built";
      GTEST_SKIP() << "no GTK 3";
    }
    probe_ =
        std::make_unique<TextProbe>("gnome-text-probe", session_->environment(),
                                    GnomeTestSession::launcher());
    ASSERT_TRUE(probe_->shown());
    ASSERT_TRUE(probe_->focused());
  }

  /// The clipboard's text once it is `expected`, or as it is when a
  /// generous bound has passed: the window learns of a new clipboard owner
  /// from the compositor's socket in its own time.
  std::optional<std::string> clipboardOnceItHolds(
      const std::optional<std::string>& expected) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::optional<std::string> now = probe_->clipboard();
      if (now == expected || std::chrono::steady_clock::now() >= deadline) {
        return now;
      }
    }
  }

  std::unique_ptr<TextProbe> probe_;
};

TEST_F(GnomeTextTest, TypesMixedTextExactlyAndKeepsTheClipboard) {
  // Nothing on the clipboard before: nothing after.
  EXPECT_EQ(probe_->clipboard(), std::nullopt);
  const std::string text = utf8(mixedText()) + "\ttab\n\u00c5ngstr\u00f6m";
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(probe_->textOnceItHolds(text), text);
  EXPECT_EQ(clipboardOnceItHolds(std::nullopt), std::nullopt);

  // Text copied in the window stays on the clipboard across typing.
  const std::string copied = "copied \u2713 \u03a9";
  ASSERT_TRUE(probe_->clear());
  EXPECT_EQ(ask(typeRequest(copied)), R"({"ok":true})");
  EXPECT_EQ(probe_->textOnceItHolds(copied), copied);
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+a"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+c"})"), R"({"ok":true})");
  EXPECT_EQ(clipboardOnceItHolds(copied), copied);
  ASSERT_TRUE(probe_->clear());
  const std::string more = "\u00e9t\u00e9 \u6f22\u5b57 \U0001F389 e\u0301\n";
  EXPECT_EQ(ask(typeRequest(more)), R"({"ok":true})");
  EXPECT_EQ(probe_->textOnceItHolds(more), more);
  EXPECT_EQ(clipboardOnceItHolds(copied), copied);
}

TEST_F(GnomeTextTest, KeysAndTextKeepTheirOrder) {
  // Typed keys, a paste, and keys again, each its own command.
  struct Step {
    const char* line;
    const char* after;
  } steps[] = {
      {R"({"cmd":"type","text":"ab"})", "ab"},
      {R"({"cmd":"type","text":"\u00e7\u00e0"})", "ab\u00e7\u00e0"},
      {R"({"cmd":"type","text":"cd"})", "ab\u00e7\u00e0cd"},
      {R"({"cmd":"key","text":"backspace"})", "ab\u00e7\u00e0c"},
      {R"({"cmd":"type","text":"\u0416"})", "ab\u00e7\u00e0c\u0416"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    EXPECT_EQ(ask(step.line), R"({"ok":true})");
    EXPECT_EQ(probe_->textOnceItHolds(step.after), step.after);
  }
}

TEST_F(GnomeTextTest, TheKeymapRouteAskedForPastesWhereMutterTakesNoKeymap) {
  // Mutter 43 has no SetKeymap: an agent that asks for the keymap route
  // pastes text off the layout, exactly as without it.
  agent_->closeInput();
  ASSERT_EQ(agent_->wait(), 0);
  agent_ = runAsUser(*session_, INPUTAGENT_BINARY, {},
                     {"INPUTAGENT_GNOME_KEYMAP=1"});
  ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  // A clipboard of the window's own, whatever earlier tests left.
  ASSERT_TRUE(probe_->clear());
  EXPECT_EQ(ask(R"({"cmd":"type","text":"seed"})"), R"({"ok":true})");
  EXPECT_EQ(probe_->textOnceItHolds("seed"), "seed");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+a"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+c"})"), R"({"ok":true})");
  EXPECT_EQ(clipboardOnceItHolds("seed"), "seed");
  ASSERT_TRUE(probe_->clear());
  const std::string text = "ab\u00e7\u0416 \u6f22\n";
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(probe_->textOnceItHolds(text), text);
  EXPECT_EQ(clipboardOnceItHolds("seed"), "seed");
}

/// A terminal's window on the session, whose shell writes every byte it
/// reads to a file, raw (no line editing, no echo; a carriage return, which
/// a terminal sends for Return and for a pasted line feed, as a line feed).
/// GNOME Terminal's client asks its server, which starts by D-Bus
/// activation on the session's bus, for the window and ends; the server
/// runs with GTK's accessibility bridge on.
class TerminalWindow {
 public:
  /// The window of `program` (which runs the command after "--").
  TerminalWindow(const GnomeTestSession& session, const std::string& program)
      : typed_(session.folder() + "/terminal.typed"),
        pidFile_(session.folder() + "/terminal.pid") {
    const std::string shell = "stty raw -echo icrnl && echo $$ > " + pidFile_ +
                              ".new && mv " + pidFile_ + ".new " + pidFile_ +
                              " && exec cat > " + typed_;
    client_ = runAsUser(session, program, {"--", "/bin/sh", "-c", shell});
  }
  ~TerminalWindow() {
    // The shell's end closes the window.
    if (std::optional<std::string> pid = read(pidFile_); pid && !pid->empty()) {
      ::kill(std::stoi(*pid), SIGKILL);
    }
    std::filesystem::remove(pidFile_);
    std::filesystem::remove(typed_);
  }

  /// Whether the shell runs, its terminal set raw, within a generous bound.
  bool ready() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!read(pidFile_)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  /// What the shell has read once it is `expected`, or as it is when a
  /// generous bound has passed.
  std::string typedOnceItHolds(const std::string& expected) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::string now = read(typed_).value_or("");
      if (now == expected || std::chrono::steady_clock::now() >= deadline) {
        return now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static std::optional<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string typed_;
  std::string pidFile_;
  std::unique_ptr<ChildProcess> client_;
};

class GnomeTerminalTest : public GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!TextProbe::built()) {
      if (std::getenv("CI") != nullptr) FAIL() << "the GTK probe is not built";
      GTEST_SKIP() << "no GTK 3";
    }
  }

  /// Types the mixed text, keys and more into a window of the terminal
  /// `program`, whose application registers as `application`, and reads
  /// it back; then pastes there what the clipboard holds.
  void typeIntoTerminal(const std::string& program,
                        const std::string& application);

  /// Whether the active window becomes `application`'s, within a generous
  /// bound.
  bool inFront(const std::string& application) {
    const std::string expected = "\"bundle\":\"" + application + "\"";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ask(R"({"cmd":"frontmost"})").find(expected) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

void GnomeTerminalTest::typeIntoTerminal(const std::string& program,
                                         const std::string& application) {
  // The user's clipboard: text copied in a GTK window, which stays open
  // behind the terminal and serves it.
  TextProbe owner("gnome-owner", session_->environment(),
                  GnomeTestSession::launcher());
  ASSERT_TRUE(owner.shown());
  ASSERT_TRUE(owner.focused());
  const std::string copied = "copied text";
  // Typing into GTK is GnomeTextTest's to prove; here it only sets the
  // scene, and is tried again if a key went astray (seen once in some
  // twenty runs, on a loaded machine, as the window had just taken the
  // focus).
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(owner.clear());
    EXPECT_EQ(ask(typeRequest(copied)), R"({"ok":true})");
    if (owner.textOnceItHolds(copied) == copied) break;
  }
  ASSERT_EQ(owner.text(), copied);
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+a"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+c"})"), R"({"ok":true})");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (owner.clipboard() != copied &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_EQ(owner.clipboard(), copied);

  TerminalWindow terminal(*session_, program);
  ASSERT_TRUE(terminal.ready());
  ASSERT_TRUE(inFront(application));
  // Keys and pastes, each command pasted whole from its first character off
  // the layout.
  std::string expected;
  for (const std::string& text :
       {utf8(mixedText()) + "\ttab\n\u00c5ngstr\u00f6m",
        std::string("keys only\t!\n"),
        std::string("\u00e9t\u00e9 \u6f22\u5b57 \U0001F389 e\u0301\n")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    expected += text;
    EXPECT_EQ(terminal.typedOnceItHolds(expected), expected);
  }
  // The terminal's own paste gives the user's text: the clipboard is as it
  // was.
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+shift+v"})"), R"({"ok":true})");
  expected += copied;
  EXPECT_EQ(terminal.typedOnceItHolds(expected), expected);
}

/// Whether `program` is installed; a failure under continuous integration,
/// which installs it, when not.
bool terminalInstalled(const char* program) {
  if (access(program, X_OK) == 0) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << program << " is missing";
  return false;
}

// GTK 3's VTE: the focused text grid tells its role, "terminal".
TEST_F(GnomeTerminalTest, GnomeTerminalTakesMixedTextAndKeepsTheClipboard) {
  if (!terminalInstalled("/usr/bin/gnome-terminal")) {
    GTEST_SKIP() << "no GNOME Terminal";
  }
  typeIntoTerminal("/usr/bin/gnome-terminal", "gnome-terminal-server");
}

// GNOME Console, on GTK 4: no focused object tells its role, so its
// application's name decides.
TEST_F(GnomeTerminalTest, GnomeConsoleTakesMixedTextAndKeepsTheClipboard) {
  if (!terminalInstalled("/usr/bin/kgx")) GTEST_SKIP() << "no GNOME Console";
  typeIntoTerminal("/usr/bin/kgx", "kgx");
}

class GnomeChromiumTest : public GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ChromiumPage::installed()) {
      if (std::getenv("CI") != nullptr) {
        FAIL() << ChromiumPage::kProgram << " is not installed";
      }
      GTEST_SKIP() << ChromiumPage::kProgram << " is not installed";
    }
  }
};

// Chromium drawing on mutter as a Wayland client: the mixed text, its
// characters off the layout pasted, arrives exactly in each of five runs,
// and the page stays as it was (no reload, navigation or tab).  The page's
// height is not compared: on mutter the window's frame may still settle
// after the page is ready (once seen 42 pixels shorter at first), and a
// paste presses no key that could show a bar.
TEST_F(GnomeChromiumTest, MixedTextArrivesExactlyInFiveRunsOfFive) {
  ChromiumPage page(ChromiumPage::Platform::kWayland, session_->environment(),
                    GnomeTestSession::kUser);
  ASSERT_TRUE(page.ready()) << page.error();
  const std::string text = utf8(mixedText()) + "\ttab\n\u00c5ngstr\u00f6m";
  int exact = 0;
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(page.clear());
    ASSERT_EQ(page.textOnceItHolds(""), "");
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    const std::optional<std::string> typed = page.textOnceItHolds(text);
    exact += typed == text;
    EXPECT_EQ(typed, text);
  }
  EXPECT_EQ(exact, 5);
  EXPECT_TRUE(page.focused());
  EXPECT_EQ(page.navigations(), 0);
  EXPECT_EQ(page.url(), page.openedUrl());
  EXPECT_EQ(page.tabs(), std::vector<std::string>{page.openedUrl()});
}

// A Qt text field on mutter (Qt's own Wayland platform), in the session
// that the move and click tests' agents used before: the mixed text exact
// in each of three runs, and the empty clipboard empty again.
TEST_F(GnomeTest, QtTextFieldTakesMixedTextExactly) {
  if (!TextProbe::built(TextProbe::Toolkit::kQt)) {
    if (std::getenv("CI") != nullptr) FAIL() << "the Qt probe is not built";
    GTEST_SKIP() << "no Qt 5";
  }
  TextProbe probe("gnome-qt-probe", session_->environment(),
                  GnomeTestSession::launcher(), TextProbe::Toolkit::kQt);
  ASSERT_TRUE(probe.shown());
  ASSERT_TRUE(probe.focused());
  EXPECT_EQ(probe.clipboard(), std::nullopt);
  const std::string text = utf8(mixedText()) + "\ttab\n\u00c5ngstr\u00f6m";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(probe.clear());
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    EXPECT_EQ(probe.textOnceItHolds(text), text);
  }
  EXPECT_EQ(probe.clipboard(), std::nullopt);
}

TEST_F(GnomeTest, FrontmostIsTheApplicationOfTheActiveWindow) {
  if (!TextProbe::built()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the GTK probe is not built";
    GTEST_SKIP() << "no GTK 3";
  }
  // No window yet: nothing is in front.
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"","bundle":""})");
  // This window registers on the accessibility bus (the first
  // NO_AT_BRIDGE of its environment is the one GTK reads).
  TextProbe probe("gnome-front", session_->environment({"NO_AT_BRIDGE=0"}),
                  GnomeTestSession::launcher());
  ASSERT_TRUE(probe.shown());
  ASSERT_TRUE(probe.focused());
  const std::string expected =
      R"({"ok":true,"name":"gnome-front","bundle":"gnome-front"})";
  std::string answer;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answer != expected && std::chrono::steady_clock::now() < deadline) {
    answer = ask(R"({"cmd":"frontmost"})");
  }
  EXPECT_EQ(answer, expected);
}

// Mutter lays two virtual monitors out side by side; each has a screen
// stream of its own, and a point of the layout moves the pointer on the
// stream of the monitor that holds it, or else the nearest one.
TEST(GnomeTwoMonitorsTest, MovesToExactPixelsOfTheSecondMonitor) {
  GnomeTestSession session({"1280x800", "1024x768"});
  if (!session.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "mutter did not start";
    GTEST_SKIP() << "no GNOME session: " << GnomeTestSession::unavailable();
  }
  std::unique_ptr<ChildProcess> agent =
      runAsUser(session, INPUTAGENT_BINARY, {});
  const auto ask = [&](const std::string& line) { return agent->ask(line); };
  ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  Probe probe(session, 1);
  ASSERT_TRUE(probe.ready());
  // The probe logs where the pointer is on its window, which covers the
  // second monitor: the layout's coordinates less 1280 across.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int x = 1287;; x = x == 1287 ? 1288 : 1287) {
    ask(R"({"cmd":"move","x":)" + std::to_string(x) + R"(,"y":9})");
    const std::string wanted = "motion " + std::to_string(x - 1280) + " 9";
    Lines seen = probe.until(wanted, {"motion"}, std::chrono::seconds(2));
    if (!seen.empty() && seen.back() == wanted) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the probe never showed on the second monitor";
  }
  const MoveCase cases[] = {
      {R"({"cmd":"move","x":1280,"y":0})", "motion 0 0",
       R"({"ok":true,"x":1280,"y":0})"},
      {R"({"cmd":"move","x":2303,"y":767})", "motion 1023 767",
       R"({"ok":true,"x":2303,"y":767})"},
      {R"({"cmd":"move","x":1791.6,"y":383.4})", "motion 512 383",
       R"({"ok":true,"x":1792,"y":383})"},
      // Beyond the layout's right edge, and below the second monitor, which
      // is shorter than the first: its nearest pixel.
      {R"({"cmd":"move","x":5000,"y":790})", "motion 1023 767",
       R"({"ok":true,"x":2303,"y":767})"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(probe.until(c.motion, {"motion"}).back(), c.motion);
    EXPECT_EQ(ask(R"({"cmd":"cursor"})"), c.cursor);
  }
}

TEST(GnomeLostCompositorTest, KeepsAnsweringWhenTheCompositorGoesAway) {
  GnomeTestSession session;
  if (!session.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "mutter did not start";
    GTEST_SKIP() << "no GNOME session: " << GnomeTestSession::unavailable();
  }
  std::unique_ptr<ChildProcess> agent =
      runAsUser(session, INPUTAGENT_BINARY, {});
  agent->send("{\"cmd\":\"trusted\"}\n{\"cmd\":\"move\",\"x\":5,\"y\":6}\n");
  EXPECT_EQ(agent->readLine(), R"({"ok":true})");
  EXPECT_EQ(agent->readLine(), R"({"ok":true})");
  session.killCompositor();
  ChildProcess::Outcome outcome = agent->communicate(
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

TEST(GnomeChoiceTest, WithoutMutterOnTheBusTheAgentFallsBack) {
  GnomeTestSession session;
  if (!session.running()) {
    if (std::getenv("CI") != nullptr) FAIL() << "mutter did not start";
    GTEST_SKIP() << "no GNOME session: " << GnomeTestSession::unavailable();
  }
  // The compositor is there, but mutter's remote desktop is not on this
  // bus: nothing can drive the compositor's windows.
  std::unique_ptr<ChildProcess> agent =
      runAsUser(session, INPUTAGENT_BINARY, {},
                {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"});
  ChildProcess::Outcome outcome =
      agent->communicate("{\"cmd\":\"trusted\"}\n{\"cmd\":\"cursor\"}\n");
  EXPECT_EQ(outcome.out, "{\"ok\":false}\n{\"ok\":true,\"x\":0,\"y\":0}\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace inputagent
