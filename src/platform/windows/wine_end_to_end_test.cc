// The Windows build driving a real Windows input stack under Wine: the agent
// posts, a window of our own logs what arrives, event by event.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/windows/wine_desktop.h"

namespace inputagent {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

constexpr milliseconds kReplyBound{15000};

/// The lines that the receiver window appends to its log.
class ReceiverLog {
 public:
  explicit ReceiverLog(std::string path) : path_(std::move(path)) {}

  /// The complete lines added since the last call.
  Lines take() {
    std::ifstream file(path_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset_));
    std::string text((std::istreambuf_iterator<char>(file)),
                     std::istreambuf_iterator<char>());
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    offset_ += start;
    return lines;
  }

  /// Lines until `done` holds for all taken so far, then whatever follows
  /// within a short while (so that surplus events show); bounded.
  Lines until(const std::function<bool(const Lines&)>& done) {
    Lines all;
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    while (std::chrono::steady_clock::now() < deadline) {
      for (std::string& line : take()) all.push_back(std::move(line));
      if (done(all)) break;
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(150));
    for (std::string& line : take()) all.push_back(std::move(line));
    return all;
  }

  /// Lines until one equals `last`.
  Lines until(const std::string& last) {
    return until([&](const Lines& lines) {
      for (const std::string& line : lines) {
        if (line == last) return true;
      }
      return false;
    });
  }

  /// Lines after a quiet while: for commands that should bring nothing.
  Lines quiet() {
    std::this_thread::sleep_for(milliseconds(300));
    return take();
  }

 private:
  std::string path_;
  size_t offset_ = 0;
};

/// The lines whose kind (their first word) is one of `kinds`.
Lines only(const Lines& lines, std::initializer_list<const char*> kinds) {
  Lines out;
  for (const std::string& line : lines) {
    for (const char* kind : kinds) {
      if (line.rfind(std::string(kind) + " ", 0) == 0) out.push_back(line);
    }
  }
  return out;
}

/// The UTF-16 units of the characters that arrived.
std::u16string characters(const Lines& lines) {
  std::u16string units;
  for (const std::string& line : only(lines, {"ch"})) {
    units.push_back(
        static_cast<char16_t>(std::stoul(line.substr(3), nullptr, 16)));
  }
  return units;
}

std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += static_cast<size_t>(length);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

/// One desktop for the suite with the receiver window in front, and a fresh
/// agent for each test.
class WineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new WineDesktop();
    if (!desktop_->running()) return;
    desktop_->launch(INPUTAGENT_WINDOWS_RECEIVER,
                     {WineDesktop::windowsPath(desktop_->path("receiver.log"))},
                     "receiver.out");
    log_ = new ReceiverLog(desktop_->path("receiver.log"));
    const std::string ready = "ready " + std::to_string(WineDesktop::kWidth) +
                              " " + std::to_string(WineDesktop::kHeight);
    for (int i = 0; i < 300 && !ready_; ++i) {
      for (const std::string& line : log_->take()) ready_ |= line == ready;
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  static void TearDownTestSuite() {
    delete log_;
    log_ = nullptr;
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    if (!ready_) {
      // Continuous integration installs Wine and Xvfb: there, it is a fault.
      if (std::getenv("CI") != nullptr) {
        FAIL() << "Wine did not start: " << desktop_->failure();
      }
      GTEST_SKIP() << "Wine is not available: " << desktop_->failure();
    }
    log_->take();
    agent_ = std::make_unique<WineProgram>(*desktop_, INPUTAGENT_WINDOWS_AGENT,
                                           desktop_->path("agent.err"));
    ASSERT_TRUE(agent_->started());
  }

  void TearDown() override {
    if (!agent_) return;
    agent_->closeInput();
    std::optional<int> status = agent_->wait(kReplyBound);
    ASSERT_TRUE(status.has_value()) << "the agent did not end with its input";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Nothing the agent pressed is still down where it arrived, counting
    // what arrived as the agent ended.
    const Lines last = log_->quiet();
    seen_.insert(seen_.end(), last.begin(), last.end());
    EXPECT_EQ(unbalanced(), Lines{});
    std::ifstream err(desktop_->path("agent.err"));
    std::string written((std::istreambuf_iterator<char>(err)),
                        std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "");
  }

  /// Sends one request and gives the agent's reply, without its line feed.
  std::string ask(const std::string& line) {
    agent_->send(line + "\n");
    std::optional<std::string> reply = agent_->readLine(kReplyBound);
    if (!reply) return "<no reply>";
    reply->pop_back();
    // Replies end with LF alone, never CR LF.
    EXPECT_FALSE(!reply->empty() && reply->back() == '\r') << *reply;
    return *reply;
  }

  /// What arrived until `last` did, remembered for the balance check.
  Lines received(const std::string& last) {
    Lines lines = log_->until(last);
    seen_.insert(seen_.end(), lines.begin(), lines.end());
    return lines;
  }

  /// Keys and buttons that went down and not up in what arrived.
  Lines unbalanced() const {
    std::map<std::string, int> down;
    for (const std::string& line : seen_) {
      std::istringstream words(line);
      std::string kind, what;
      words >> kind >> what;
      if (kind == "kd") down["key " + what] = 1;
      if (kind == "ku") down["key " + what] = 0;
      if (kind == "bd" || kind == "b2") down["button " + what] = 1;
      if (kind == "bu") down["button " + what] = 0;
    }
    Lines held;
    for (const auto& [name, pressed] : down) {
      if (pressed) held.push_back(name);
    }
    return held;
  }

  static WineDesktop* desktop_;
  static ReceiverLog* log_;
  static bool ready_;
  std::unique_ptr<WineProgram> agent_;
  Lines seen_;
};

WineDesktop* WineTest::desktop_ = nullptr;
ReceiverLog* WineTest::log_ = nullptr;
bool WineTest::ready_ = false;

std::string at(int x, int y) {
  return R"({"cmd":"move","x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + "}";
}

std::string cursorAt(int x, int y) {
  return R"({"ok":true,"x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + "}";
}

TEST_F(WineTest, MovesLandOnEveryPixelExactly) {
  // Every column and every row of an odd-sized screen: coordinates rounded
  // the wrong way on their way to 0..65535 land one pixel short on many.
  // The pointer is there when the reply comes, with no wait.  (Wine answers
  // GetCursorPos from the X pointer, which injected moves leave where it
  // was, once 100 ms have passed since the last move: "cursor" is asked
  // right after each move here.)
  //
  // Under load, more than 100 ms may pass between a move and the query after
  // it (or Wine may still be taking the X pointer's place from the events of
  // the receiver's mapping); Wine then answers with the X pointer, which
  // rests in the middle of the screen.  Only that answer is asked again,
  // after the same move: a pixel that the arithmetic misses is missed every
  // time.
  const std::string resting =
      cursorAt(WineDesktop::kWidth / 2, WineDesktop::kHeight / 2);
  auto landing = [&](int x, int y) {
    std::string reply;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (ask(at(x, y)) != R"({"ok":true})") return std::string("no move");
      reply = ask(R"({"cmd":"cursor"})");
      if (reply != resting) break;
    }
    return reply;
  };
  for (int x = 0; x < WineDesktop::kWidth; ++x) {
    ASSERT_EQ(landing(x, 300), cursorAt(x, 300));
  }
  for (int y = 0; y < WineDesktop::kHeight; ++y) {
    ASSERT_EQ(landing(500, y), cursorAt(500, y));
  }
  // The window has seen the last of them (it may lag behind the pointer).
  const std::string last =
      "mv 500 " + std::to_string(WineDesktop::kHeight - 1) + " -";
  EXPECT_EQ(only(received(last), {"mv"}).back(), last);
  // Halves round to the nearest pixel, and the window sees the same place.
  EXPECT_EQ(ask(R"({"cmd":"move","x":100.4,"y":200.6})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"cursor"})"), cursorAt(100, 201));
  EXPECT_EQ(only(received("mv 100 201 -"), {"mv"}).back(), "mv 100 201 -");
  // Far off the screen: the pointer stops at its edge, nothing breaks.
  EXPECT_EQ(ask(R"({"cmd":"move","x":-1e400,"y":1e12})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"cursor"})"), cursorAt(0, WineDesktop::kHeight - 1));
  EXPECT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
}

TEST_F(WineTest, ClicksCarryTheirButtonsModifiersAndCounts) {
  // Each case at its own place: presses close together in time and place
  // are counted as one double click by Windows, across commands too.
  struct Case {
    const char* line;
    Lines arrived;
  } cases[] = {
      {R"({"cmd":"click","x":40,"y":50})", {"bd L 40 50 l", "bu L 40 50 -"}},
      {R"({"cmd":"click","x":140,"y":50,"button":"right","count":2})",
       {"bd R 140 50 r", "bu R 140 50 -", "b2 R 140 50 r", "bu R 140 50 -"}},
      {R"({"cmd":"click","x":240,"y":50,"count":3})",
       {"bd L 240 50 l", "bu L 240 50 -", "b2 L 240 50 l", "bu L 240 50 -",
        "bd L 240 50 l", "bu L 240 50 -"}},
      {R"({"cmd":"click","x":340,"y":50,"button":"middle","mods":"ctrl+shift"})",
       {"kd 10 2a 0", "kd 11 1d 0", "bd M 340 50 SCm", "bu M 340 50 SC",
        "kd e8 00 0", "ku e8 00 0", "ku 10 2a 0", "ku 11 1d 0"}},
      {R"({"cmd":"click","x":440,"y":50,"mods":"cmd+alt"})",
       {"kd 12 38 0", "kd 5b 5b 1", "bd L 440 50 AWl", "bu L 440 50 AW",
        "kd e8 00 0", "ku e8 00 0", "ku 12 38 0", "ku 5b 5b 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(received(c.arrived.back()), {"kd", "ku", "bd", "b2", "bu"}),
              c.arrived);
  }
  // Down and up press and release where the pointer is.
  EXPECT_EQ(ask(at(600, 400)), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"down"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"up"})"), R"({"ok":true})");
  EXPECT_EQ(only(received("bu L 600 400 -"), {"bd", "bu"}),
            (Lines{"bd L 600 400 l", "bu L 600 400 -"}));
}

TEST_F(WineTest, DragsAlongTwelveStepsWithTheButtonHeld) {
  EXPECT_EQ(
      ask(R"({"cmd":"drag","x1":100,"y1":100,"x2":220,"y2":160,"mods":"shift"})"),
      R"({"ok":true})");
  const Lines all = received("ku 10 2a 0");
  // Shift going up alone would switch an input method's mode: a keystroke
  // of a key that no keyboard has comes before its release.
  EXPECT_EQ(only(all, {"kd", "ku", "bd", "bu"}),
            (Lines{"kd 10 2a 0", "bd L 100 100 Sl", "bu L 220 160 S",
                   "kd e8 00 0", "ku e8 00 0", "ku 10 2a 0"}));
  // Only the moves with the button down, before its release.
  Lines held;
  bool down = false;
  for (const std::string& line : all) {
    if (line.rfind("bd ", 0) == 0) down = true;
    if (line.rfind("bu ", 0) == 0) down = false;
    if (down && line.rfind("mv ", 0) == 0) held.push_back(line);
  }
  Lines expected;
  for (int k = 1; k <= 12; ++k) {
    expected.push_back("mv " + std::to_string(100 + 10 * k) + " " +
                       std::to_string(100 + 5 * k) + " Sl");
  }
  EXPECT_EQ(held, expected);
}

TEST_F(WineTest, ReleasesWhatItHoldsWhenItsInputEnds) {
  // A button left down by "down", released when the input ends; TearDown
  // checks that its release arrived.
  EXPECT_EQ(ask(at(600, 400)), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"down"})"), R"({"ok":true})");
  EXPECT_EQ(only(received("bd L 600 400 l"), {"bd", "bu"}),
            Lines{"bd L 600 400 l"});
  // A hold whose input ends before it does: the hold runs to its end, and
  // then the agent releases the button too.
  agent_->send(R"({"cmd":"hold","text":"q","duration":0.3})"
               "\n");
  agent_->closeInput();
  const Lines all = log_->until([](const Lines& lines) {
    bool key = false, button = false;
    for (const std::string& line : lines) {
      key |= line == "ku 51 10 0";
      button |= line == "bu L 600 400 -";
    }
    return key && button;
  });
  seen_.insert(seen_.end(), all.begin(), all.end());
  EXPECT_EQ(only(all, {"kd", "ku", "bu"}),
            (Lines{"kd 51 10 0", "ku 51 10 0", "bu L 600 400 -"}));
}

TEST_F(WineTest, ReleasesWhatItHoldsOnCtrlC) {
  // A button left down by "down", and a key in the middle of a long hold.
  EXPECT_EQ(ask(at(650, 420)), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"down"})"), R"({"ok":true})");
  agent_->send(R"({"cmd":"hold","text":"q","duration":8})"
               "\n");
  EXPECT_EQ(only(received("kd 51 10 0"), {"kd", "ku", "bd", "bu"}),
            (Lines{"bd L 650 420 l", "kd 51 10 0"}));
  // The console's handler releases both at once; the process then ends as
  // Ctrl+C ends it (not with status 0, so it is waited for here), seconds
  // before the hold would have.
  agent_->interrupt();
  EXPECT_TRUE(agent_->wait(kReplyBound).has_value());
  agent_.reset();
  const Lines all = log_->until([](const Lines& lines) {
    return only(lines, {"ku", "bu"}).size() >= 2;
  });
  Lines released = only(all, {"kd", "ku", "bd", "bu"});
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (Lines{"bu L 650 420 -", "ku 51 10 0"}));
}

TEST_F(WineTest, ScrollsOneNotchPerStepUpAndRightPositive) {
  struct Case {
    const char* line;
    Lines arrived;
  } cases[] = {
      {R"({"cmd":"scroll","amount":2})", {"wv -240 -"}},
      {R"({"cmd":"scroll","dir":"up","amount":1})", {"wv 120 -"}},
      {R"({"cmd":"scroll","dir":"left","amount":1,"mods":"ctrl"})",
       {"kd 11 1d 0", "wh -120 C", "kd e8 00 0", "ku e8 00 0", "ku 11 1d 0"}},
      {R"({"cmd":"scroll","dir":"right","amount":3})", {"wh 360 -"}},
      // Messages carry 16 bits of delta: a large turn comes in pieces.
      {R"({"cmd":"scroll","dir":"up","amount":300})",
       {"wv 32760 -", "wv 3240 -"}},
      // A huge amount is capped at 1000 notches, and answered.
      {R"({"cmd":"scroll","amount":715827882})",
       {"wv -32760 -", "wv -32760 -", "wv -32760 -", "wv -21720 -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(only(received(c.arrived.back()), {"kd", "ku", "wv", "wh"}),
              c.arrived);
  }
  EXPECT_EQ(ask(R"({"cmd":"scroll","dir":"nowhere"})"), R"({"ok":true})");
  EXPECT_EQ(only(log_->quiet(), {"wv", "wh"}), Lines{});
  // With a place, the pointer goes there first.
  EXPECT_EQ(ask(R"({"cmd":"scroll","x":321,"y":123,"dir":"up","amount":1})"),
            R"({"ok":true})");
  EXPECT_EQ(only(received("wv 120 -"), {"mv", "wv"}),
            (Lines{"mv 321 123 -", "wv 120 -"}));
}

TEST_F(WineTest, KeyNamesPressVirtualKeysWithScanCodes) {
  // Virtual key, scan code and extended flag as a US keyboard gives them.
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"a", "41 1e 0"},
      {"z", "5a 2c 0"},
      {"1", "31 02 0"},
      {"0", "30 0b 0"},
      {"=", "bb 0d 0"},
      {"-", "bd 0c 0"},
      {"]", "dd 1b 0"},
      {"[", "db 1a 0"},
      {"'", "de 28 0"},
      {";", "ba 27 0"},
      {"\\\\", "dc 2b 0"},
      {",", "bc 33 0"},
      {"/", "bf 35 0"},
      {".", "be 34 0"},
      {"`", "c0 29 0"},
      {"return", "0d 1c 0"},
      {"tab", "09 0f 0"},
      {"space", "20 39 0"},
      {"backspace", "08 0e 0"},
      {"escape", "1b 01 0"},
      {"forwarddelete", "2e 53 1"},
      {"home", "24 47 1"},
      {"end", "23 4f 1"},
      {"pageup", "21 49 1"},
      {"pagedown", "22 51 1"},
      {"left", "25 4b 1"},
      {"right", "27 4d 1"},
      {"down", "28 50 1"},
      {"up", "26 48 1"},
      {"f1", "70 3b 0"},
      {"f5", "74 3f 0"},
      {"f10", "79 44 0"},
      {"f12", "7b 58 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(std::string(R"({"cmd":"key","text":")") + c.name + "\"}"),
              R"({"ok":true})");
    const std::string up = std::string("ku ") + c.key;
    EXPECT_EQ(only(received(up), {"kd", "ku"}),
              (Lines{std::string("kd ") + c.key, up}));
  }
  EXPECT_EQ(ask(R"({"cmd":"key","text":"cmd+nokey"})"),
            R"({"error":"Unknown key: cmd+nokey"})");
  EXPECT_EQ(only(log_->quiet(), {"kd", "ku"}), Lines{});
}

TEST_F(WineTest, CombinationsHoldTheirModifiersAroundTheKeys) {
  EXPECT_EQ(ask(R"({"cmd":"key","text":"Cmd+Shift+Z","repeat":2})"),
            R"({"ok":true})");
  EXPECT_EQ(only(received("ku 5b 5b 1"), {"kd", "ku"}),
            (Lines{"kd 10 2a 0", "kd 5b 5b 1", "kd 5a 2c 0", "ku 5a 2c 0",
                   "kd 5a 2c 0", "ku 5a 2c 0", "ku 10 2a 0", "ku 5b 5b 1"}));
  // The characters that applications make of them.
  struct Case {
    const char* line;
    std::u16string typed;
    const char* last;
  } cases[] = {
      {R"({"cmd":"key","text":"shift+a"})", u"A", "ku 10 2a 0"},
      {R"({"cmd":"key","text":"ctrl+c"})", u"\x03", "ku 11 1d 0"},
      {R"({"cmd":"key","text":"return"})", u"\r", "ku 0d 1c 0"},
      {R"({"cmd":"key","text":"shift+1","repeat":3})", u"!!!", "ku 10 2a 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ask(c.line), R"({"ok":true})");
    EXPECT_EQ(characters(received(c.last)), c.typed);
  }
}

TEST_F(WineTest, HoldsAKeyForItsDuration) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(R"({"cmd":"hold","text":"x","duration":0.4})"),
            R"({"ok":true})");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(400));
  EXPECT_LT(took, milliseconds(2000));
  EXPECT_EQ(only(received("ku 58 2d 0"), {"kd", "ku"}),
            (Lines{"kd 58 2d 0", "ku 58 2d 0"}));
  EXPECT_EQ(ask(R"({"cmd":"hold","text":"nokey"})"),
            R"({"error":"Unknown key"})");
}

TEST_F(WineTest, TypesMixedTextExactly) {
  // Accents, Greek, CJK, emoji (one with a skin tone), combining marks, a
  // line feed and a tab.  The first emoji's halves fall on both sides of the
  // first 16-unit chunk boundary.
  const std::string text =
      "abcdefghijklmno\xF0\x9F\x98\x80 h\xC3\xA9llo w\xC3\xB6rld, \xC3\xA7"
      "a "
      "va? \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\xBC\xA2\xE5\xAD\x97 "
      "\xE2\x9C\x93 e\xCC\x81\xCC\x82 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n"
      "\tnext line \xC3\xB1 end";
  std::u16string expected = utf16(text);
  ASSERT_TRUE(expected[15] >= 0xD800 && expected[15] < 0xDC00);
  ASSERT_GT(expected.size(), 48u);
  for (char16_t& unit : expected) {
    if (unit == u'\n') unit = u'\r';  // Return gives a carriage return.
  }
  std::string json;
  for (char c : text) {
    if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else {
      json += c;
    }
  }
  EXPECT_EQ(ask(R"({"cmd":"type","text":")" + json + "\"}"), R"({"ok":true})");
  const Lines all = log_->until([&](const Lines& lines) {
    return characters(lines).size() >= expected.size();
  });
  seen_.insert(seen_.end(), all.begin(), all.end());
  EXPECT_EQ(characters(all), expected);
  // Return and Tab as their keys, every other character as a packet.
  for (const std::string& line : only(all, {"kd"})) {
    EXPECT_TRUE(line.rfind("kd e7 ", 0) == 0 || line == "kd 0d 1c 0" ||
                line == "kd 09 0f 0")
        << line;
  }
  EXPECT_EQ(ask(R"({"cmd":"type","text":""})"), R"({"ok":true})");
  EXPECT_EQ(only(log_->quiet(), {"kd", "ch"}), Lines{});
}

TEST_F(WineTest, TypesCarriageReturnAndLineFeedAsOneReturn) {
  // Text copied on Windows: CR LF is one Return, and a lone CR or LF one
  // each.
  EXPECT_EQ(ask(R"({"cmd":"type","text":"a\r\nb\rc\nd\r\r\ne"})"),
            R"({"ok":true})");
  const std::u16string expected = u"a\rb\rc\rd\r\re";
  const Lines all = log_->until([&](const Lines& lines) {
    return characters(lines).size() >= expected.size();
  });
  seen_.insert(seen_.end(), all.begin(), all.end());
  EXPECT_EQ(characters(all), expected);
  EXPECT_EQ(only(all, {"kd"}).size(), expected.size());
}

TEST_F(WineTest, AnswersQueriesAboutTheDesktop) {
  // The receiver's version resource names it by its file description, not
  // its product name; its path is its bundle.
  std::string path;
  for (char c : WineDesktop::windowsPath(INPUTAGENT_WINDOWS_RECEIVER)) {
    if (c == '\\') path += '\\';
    path += c;
  }
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})"),
            R"({"ok":true,"name":"Input Receiver","bundle":")" + path + "\"}");
  EXPECT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
  // Lines may end with CR LF; replies still end with LF alone.
  agent_->send("{\"cmd\":\"cursor\"}\r\n");
  std::optional<std::string> reply = agent_->readLine(kReplyBound);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->substr(0, 10), R"({"ok":true)");
  EXPECT_EQ(reply->substr(reply->size() - 2), "}\n");
  EXPECT_EQ(ask("nonsense"), R"({"error":"bad command"})");
  // In text mode, ^Z would end the input and a NUL byte cut the line.
  EXPECT_EQ(ask("\x1a"), R"({"error":"bad command"})");
  EXPECT_EQ(ask(std::string("{\"cmd\":\"secure\"}\0", 15)),
            R"({"error":"bad command"})");
  EXPECT_EQ(ask(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
  EXPECT_EQ(ask(R"({"cmd":"Cursor"})"), R"({"error":"unknown command"})");
}

TEST_F(WineTest, NamesApplicationsAsTaskManagerDoes) {
  // The file description first, then the product name, then the file name.
  const std::string plain = desktop_->path("plain.exe");
  std::ofstream(plain) << "not a program\n";
  const std::string log = desktop_->path("names.log");
  desktop_->launch(INPUTAGENT_WINDOWS_NAMES,
                   {WineDesktop::windowsPath(log),
                    WineDesktop::windowsPath(INPUTAGENT_WINDOWS_RECEIVER),
                    WineDesktop::windowsPath(INPUTAGENT_WINDOWS_AGENT),
                    WineDesktop::windowsPath(INPUTAGENT_WINDOWS_NAMES),
                    WineDesktop::windowsPath(plain)},
                   "names.out");
  ReceiverLog names(log);
  EXPECT_EQ(
      names.until([](const Lines& lines) { return lines.size() >= 4; }),
      (Lines{"Input Receiver", "inputagent", "Application Names", "plain"}));
  // The receiver is still in front.
  EXPECT_EQ(ask(R"({"cmd":"frontmost"})").substr(0, 34),
            R"({"ok":true,"name":"Input Receiver")");
}

TEST_F(WineTest, KeepsGoingWhenItsReaderGoes) {
  EXPECT_EQ(ask(R"({"cmd":"cursor"})").substr(0, 10), R"({"ok":true)");
  // Writes to a pipe nobody reads fail; on Windows no signal ends the agent.
  agent_->closeOutput();
  std::string requests;
  for (int i = 0; i < 20; ++i) {
    requests += R"({"cmd":"move","x":70,"y":80})"
                "\n"
                R"({"cmd":"key","text":"shift+q"})"
                "\n";
  }
  EXPECT_TRUE(agent_->send(requests));
  // Every command is still carried out; TearDown sees the agent end with
  // status 0 and nothing left pressed.
  const Lines all = log_->until(
      [](const Lines& lines) { return characters(lines).size() >= 20; });
  seen_.insert(seen_.end(), all.begin(), all.end());
  EXPECT_EQ(characters(all), std::u16string(20, u'Q'));
}

}  // namespace
}  // namespace inputagent
