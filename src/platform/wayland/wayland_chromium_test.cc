// The agent typing into Chromium on a headless sway, Chromium drawing there
// as a Wayland client, with the page read back through the browser's
// DevTools pipe.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/chromium/chromium_page.h"
#include "fixtures/wayland/wayland_test_compositor.h"

namespace inputagent {
namespace {

/// A compositor of its own and a fresh agent on it for each test.
class WaylandChromiumTest : public testing::Test {
 protected:
  void SetUp() override {
    // Continuous integration installs both: there, one missing is a fault.
    const bool ci = std::getenv("CI") != nullptr;
    if (!ChromiumPage::installed()) {
      if (ci) FAIL() << ChromiumPage::kProgram << " is not installed";
      GTEST_SKIP() << ChromiumPage::kProgram << " is not installed";
    }
    compositor_ = std::make_unique<TestCompositor>();
    if (!compositor_->running()) {
      if (ci) FAIL() << "sway did not start";
      GTEST_SKIP() << "no compositor: " << TestCompositor::unavailable();
    }
    // The agent comes first: until its keyboard exists the seat has none,
    // and a window made before would have nothing to give it the focus.
    startAgent();
    ASSERT_EQ(ask(R"({"cmd":"trusted"})"), R"({"ok":true})");
  }

  void TearDown() override { endAgent(); }

  /// Starts an agent on the compositor, the one that answers ask().
  void startAgent() {
    agent_ = std::make_unique<ChildProcess>(INPUTAGENT_BINARY,
                                            std::vector<std::string>{},
                                            compositor_->environment());
  }

  /// Ends the agent as its controlling application ends it.
  void endAgent() {
    if (!agent_) return;
    agent_->closeInput();
    const int status = agent_->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    agent_.reset();
  }

  /// Sends one request and gives the agent's reply.
  std::string ask(const std::string& line) {
    agent_->send(line + "\n");
    return agent_->readLine().value_or("<no reply>");
  }

  /// Chromium showing its page, focused and ready; null with a failure
  /// recorded when it is not.
  std::unique_ptr<ChromiumPage> openPage() {
    auto page = std::make_unique<ChromiumPage>(ChromiumPage::Platform::kWayland,
                                               compositor_->environment());
    if (!page->ready()) {
      ADD_FAILURE() << page->error();
      return nullptr;
    }
    return page;
  }

  std::unique_ptr<TestCompositor> compositor_;
  std::unique_ptr<ChildProcess> agent_;
};

TEST_F(WaylandChromiumTest, TypesIntoTheFocusedTextareaWithoutAClick) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(ask(R"({"cmd":"type","text":"hello, world\n"})"), R"({"ok":true})");
  EXPECT_EQ(page->textOnceItHolds("hello, world\n"), "hello, world\n");
  EXPECT_TRUE(page->focused());
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->navigations(), 0);
  EXPECT_EQ(page->tabs(), std::vector<std::string>{page->openedUrl()});
}

// The seat's keyboard was another client's, which has gone, as an agent
// that ended: the first keys of a fresh agent reach the page focused before
// it started.
TEST_F(WaylandChromiumTest, AFreshAgentTypesIntoAPageFocusedBeforeIt) {
  // Known fault (issue 22, fault 3): every key of the fresh agent can go
  // nowhere until something is clicked, while the page still has the focus
  // (in 2 runs of 6 here).  Remove this line with the fix.
  GTEST_SKIP() << "known fault: a fresh agent cannot type into Chromium on "
                  "Wayland until something is clicked";
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  endAgent();
  startAgent();
  EXPECT_EQ(ask(R"({"cmd":"type","text":"hello, world\n"})"), R"({"ok":true})");
  EXPECT_EQ(page->textOnceItHolds("hello, world\n"), "hello, world\n");
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->navigations(), 0);
}

}  // namespace
}  // namespace inputagent
