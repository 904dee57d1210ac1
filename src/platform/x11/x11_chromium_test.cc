// The agent typing into Chromium on an X display managed by openbox, with
// the page read back through the browser's DevTools pipe.

// GoogleTest first: Xlib defines None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/chromium/chromium_page.h"
#include "fixtures/mixed_text.h"
#include "fixtures/x11/x11_test_display.h"
#include "fixtures/x11/x11_window_manager.h"

namespace inputagent {
namespace {

/// A display of its own with openbox, and a fresh agent on it, for each
/// test: no window of an earlier test holds the focus, and openbox is as
/// idle as at its start.
class X11ChromiumTest : public testing::Test {
 protected:
  void SetUp() override {
    // Continuous integration installs all of these: there, one missing is
    // a fault.
    const bool ci = std::getenv("CI") != nullptr;
    if (!ChromiumPage::installed()) {
      if (ci) FAIL() << ChromiumPage::kProgram << " is not installed";
      GTEST_SKIP() << ChromiumPage::kProgram << " is not installed";
    }
    display_ = std::make_unique<TestDisplay>();
    if (!display_->running()) {
      if (ci) FAIL() << "Xvfb did not start";
      GTEST_SKIP() << "Xvfb is not available";
    }
    if (!WindowManager::installed()) {
      if (ci) FAIL() << WindowManager::kProgram << " is not installed";
      GTEST_SKIP() << WindowManager::kProgram << " is not installed";
    }
    windowManager_ = std::make_unique<WindowManager>(*display_);
    ASSERT_TRUE(windowManager_->running()) << "openbox did not start";
    agent_ = std::make_unique<ChildProcess>(
        INPUTAGENT_BINARY, std::vector<std::string>{},
        std::vector<std::string>{"DISPLAY=" + display_->name()});
  }

  void TearDown() override {
    if (agent_) {
      EXPECT_TRUE(agent_->endsCleanly());
    }
  }

  /// Sends one request and gives the agent's reply.
  std::string ask(const std::string& line) { return agent_->ask(line); }

  /// Chromium showing its page, focused and ready; null with a failure
  /// recorded when it is not.
  std::unique_ptr<ChromiumPage> openPage() {
    auto page = std::make_unique<ChromiumPage>(
        ChromiumPage::Platform::kX11,
        std::vector<std::string>{"DISPLAY=" + display_->name()});
    if (!page->ready()) {
      ADD_FAILURE() << page->error();
      return nullptr;
    }
    return page;
  }

  /// Whether `condition` holds within 10 seconds: what keys do reaches the
  /// page some time after the agent's reply.
  static bool eventually(const std::function<bool()>& condition) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  std::unique_ptr<TestDisplay> display_;
  std::unique_ptr<WindowManager> windowManager_;
  std::unique_ptr<ChildProcess> agent_;
};

TEST_F(X11ChromiumTest, TypesIntoTheFocusedTextareaWithoutAClick) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(ask(R"({"cmd":"type","text":"hello, world\n"})"), R"({"ok":true})");
  EXPECT_EQ(page->textOnceItHolds("hello, world\n"), "hello, world\n");
  EXPECT_TRUE(page->focused());
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->navigations(), 0);
  EXPECT_EQ(page->tabs(), std::vector<std::string>{page->openedUrl()});
}

// The page's checks catch what command keys do to it: the bookmarks bar
// shrinks the page, the address bar takes the focus, a reload is a
// navigation; and its text is read exactly, code point by code point.
TEST_F(X11ChromiumTest, ThePageSeesWhatCommandKeysDo) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  // An accent, CJK, an emoji and a lone high surrogate.
  ASSERT_TRUE(
      page->evaluate("document.getElementById('text').value ="
                     " 'a\\u00e9\\u6f22\\ud83c\\udf89\\ud83c'"));
  EXPECT_EQ(page->text(), "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x8E\x89\xED\xA0\xBC");
  ASSERT_TRUE(page->clear());
  EXPECT_EQ(page->text(), "");

  const long long height = page->innerHeight().value_or(0);
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+shift+b"})"), R"({"ok":true})");
  EXPECT_TRUE(eventually(
      [&] { return page->innerHeight().value_or(height) < height; }));
  EXPECT_EQ(page->navigations(), 0);

  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+r"})"), R"({"ok":true})");
  EXPECT_TRUE(eventually([&] { return page->navigations() == 1; }));
  EXPECT_EQ(page->url(), page->openedUrl()) << page->error();

  EXPECT_TRUE(eventually([&] { return page->focused(); }));
  EXPECT_EQ(ask(R"({"cmd":"key","text":"ctrl+l"})"), R"({"ok":true})");
  EXPECT_TRUE(eventually([&] { return !page->focused(); }));
}

// Mixed text is typed exactly, run after run: no key decoded with an
// earlier binding of its spare key (the browser keeps its own copy of the
// keyboard map, fetched on a second connection when the notice of a change
// comes), nothing typed acts as a browser command, and a click right after
// the text reaches the page.  What the map changes cost the window manager,
// which grabs its keys again at every notice, is a figure of the Chromium
// benchmark; the number of changes is counted by the X11 tests.
TEST_F(X11ChromiumTest, TypesMixedTextExactlyRunAfterRun) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(
      page->evaluate("window.downs = 0; document.addEventListener('mousedown', "
                     "() => { window.downs++; }); true"));
  const std::u32string characters = mixedText();
  ASSERT_EQ(characters.size(), 500u);
  const std::string text = utf8(characters);
  const std::string line = typeRequest(text);
  constexpr int kRuns = 10;
  int exact = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    ASSERT_TRUE(page->clear());
    EXPECT_EQ(ask(line), R"({"ok":true})");
    const std::optional<std::string> typed = page->textOnceItHolds(text);
    EXPECT_EQ(typed, text);
    exact += typed == text;
    EXPECT_EQ(page->navigations(), 0);
    EXPECT_EQ(page->url(), page->openedUrl());
    EXPECT_TRUE(page->focused());
  }
  EXPECT_EQ(exact, kRuns);
  EXPECT_EQ(page->tabs(), std::vector<std::string>{page->openedUrl()});

  // A click right after a type reaches the page.
  EXPECT_EQ(ask(R"({"cmd":"type","text":"\u00e9\u6c00 done"})"),
            R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"click","x":640,"y":500})"), R"({"ok":true})");
  EXPECT_TRUE(eventually([&] {
    const std::optional<boost::json::value> downs =
        page->evaluate("window.downs");
    return downs && downs->is_int64() && downs->as_int64() == 1;
  }));
  EXPECT_EQ(page->navigations(), 0);
}

}  // namespace
}  // namespace inputagent
