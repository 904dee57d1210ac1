// The remote desktop session's messages as mutter receives them: the agent
// against a stand-in for mutter's remote desktop on a bus of the test's own,
// which records every call of the session.  Newer mutter's keymap calls
// cannot be tried on the mutter 43 of the end-to-end tests.

#include "platform/gnome/mutter_remote_desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fixtures/child_process.h"
#include "platform/wayland/wayland_keymap.h"

namespace inputagent {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

/// A bus of its own with the stand-in on it, whose session's
/// KeymapCapabilities is as `capabilities` says (see the fixture).
class FakeMutter {
 public:
  explicit FakeMutter(const std::string& capabilities) {
    char folder[] = "/tmp/inputagent-fake-mutter-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    const std::string socket = folder_ + "/bus";
    address_ = "unix:path=" + socket;
    daemon_ = std::make_unique<ChildProcess>(
        kDaemon,
        std::vector<std::string>{"--session", "--address=" + address_,
                                 "--nofork", "--nopidfile"},
        std::vector<std::string>{"PATH=/usr/bin:/bin"});
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access(socket.c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fake_ = std::make_unique<ChildProcess>(
        INPUTAGENT_FAKE_REMOTE_DESKTOP,
        std::vector<std::string>{address_, capabilities},
        std::vector<std::string>{"PATH=/usr/bin:/bin"});
    ready_ = fake_->readLine() == "ready";
  }

  ~FakeMutter() {
    fake_.reset();
    daemon_.reset();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  bool ready() const { return ready_; }

  /// A session started on the bus.
  std::unique_ptr<MutterRemoteDesktop> start() {
    return MutterRemoteDesktop::start(DbusConnection::openAddress(address_));
  }

  /// Every call recorded, once the session has stopped.
  Lines calls() {
    Lines lines;
    while (std::optional<std::string> line = fake_->readLine()) {
      lines.push_back(*line);
    }
    return lines;
  }

 private:
  std::string folder_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  std::unique_ptr<ChildProcess> fake_;
  bool ready_ = false;
};

/// `text` as the stand-in shows a keymap's file: escaped, its NUL shown.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text + '\0') {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

class MutterRemoteDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kDaemon, X_OK) != 0) {
      // Continuous integration installs dbus-daemon: there, none is a fault.
      if (std::getenv("CI") != nullptr) FAIL() << "dbus-daemon is missing";
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
  }
};

TEST_F(MutterRemoteDesktopTest, TakesKeymapsWhereTheSessionSaysItDoes) {
  struct Case {
    const char* capabilities;
    bool takes;
  } cases[] = {
      // Mutter 43 to 49: no such property.
      {"absent", false},
      // Mutter 50 declares the property but leaves it empty.
      {"empty", true},
      {"xkb", true},
      {"other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    FakeMutter mutter(c.capabilities);
    ASSERT_TRUE(mutter.ready());
    std::unique_ptr<MutterRemoteDesktop> desktop = mutter.start();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->takesKeymaps(), c.takes);
    // A session that takes none is never sent one.
    EXPECT_EQ(desktop->setKeymap(keymapText({})), c.takes);
    EXPECT_EQ(desktop->resetKeymap(), c.takes);
    desktop.reset();
    Lines expected = {"Start", "Get KeymapCapabilities", "EnableClipboard"};
    if (c.takes) {
      expected.push_back(
          "SetKeymap a{sv} keymap-type=u:0 xkb-keymap-format=u:1 "
          "xkb-keymap=h:text=" +
          shown(keymapText({})));
      expected.push_back("SetKeymap a{sv}");
    }
    expected.push_back("Stop");
    EXPECT_EQ(mutter.calls(), expected);
  }
}

TEST_F(MutterRemoteDesktopTest, SendsTheKeymapSealedAndGivesTheUsersBack) {
  FakeMutter mutter("xkb");
  ASSERT_TRUE(mutter.ready());
  std::unique_ptr<MutterRemoteDesktop> desktop = mutter.start();
  ASSERT_TRUE(desktop);
  const std::string first = keymapText({{{183, 0x010003b1}}});
  const std::string second = keymapText({{{183, 0xe9}, {184, 0x010020ac}}});
  // A keymap, a key on it, the user's keymap back; then a keymap that the
  // session's end gives back, as mutter keeps it past the session.
  EXPECT_TRUE(desktop->setKeymap(first));
  desktop->keycode(183, KeyDirection::kDown);
  desktop->keycode(183, KeyDirection::kUp);
  EXPECT_TRUE(desktop->resetKeymap());
  EXPECT_TRUE(desktop->setKeymap(second));
  desktop.reset();
  const std::string set =
      "SetKeymap a{sv} keymap-type=u:0 xkb-keymap-format=u:1 xkb-keymap=h:";
  EXPECT_EQ(
      mutter.calls(),
      (Lines{"Start", "Get KeymapCapabilities", "EnableClipboard",
             set + "text=" + shown(first), "NotifyKeyboardKeycode 183 true",
             "NotifyKeyboardKeycode 183 false", "SetKeymap a{sv}",
             set + "text=" + shown(second), "SetKeymap a{sv}", "Stop"}));
}

}  // namespace
}  // namespace inputagent
