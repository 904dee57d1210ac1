// The agent typing into Chromium on a headless sway, Chromium drawing there
// as a Wayland client, with the page read back through the browser's
// DevTools pipe.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "channel/utf8.h"
#include "fixtures/child_process.h"
#include "fixtures/chromium/chromium_page.h"
#include "fixtures/mixed_text.h"
#include "fixtures/wayland/wayland_test_compositor.h"

namespace inputagent {
namespace {

/// Characters that no key of the US layout types, all distinct: Latin-1
/// and other accented letters, Greek, Cyrillic, then CJK ideographs, as
/// many as asked.
std::u32string distinctNonAscii(size_t count) {
  std::u32string out;
  for (char32_t c = 0xC0; c <= 0xFF && out.size() < count; ++c) {
    if (c != 0xD7 && c != 0xF7) out += c;
  }
  for (char32_t c = 0x3B1; c <= 0x3C9 && out.size() < count; ++c) {
    if (c != 0x3C2) out += c;
  }
  for (char32_t c = 0x430; c <= 0x44F && out.size() < count; ++c) out += c;
  for (char32_t c = 0x4E00; out.size() < count; c += 3) out += c;
  return out;
}

/// 500 characters as people type them: words with accents, Greek,
/// Cyrillic, 160 distinct CJK ideographs, combining marks and new lines,
/// with more characters beyond U+FFFF (emoji, a mathematical letter, a rare
/// ideograph) than the shared mixed text, for the input method's route.
std::u32string mixedTextBeyondTheBmp() {
  std::u32string text =
      U"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve \u00c5ngstr\u00f6m "
      U"Stra\u00dfe \u0153uvre \u00e7a va? \u00a1Ol\u00e9! 10 \u20ac\n"
      U"\u0391\u03b8\u03ae\u03bd\u03b1 \u03ba\u03b1\u03bb\u03b7\u03bc"
      U"\u03ad\u03c1\u03b1 \u03a9\u03bc\u03ad\u03b3\u03b1 "
      U"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! "
      U"\u0451\u0436\u0438\u043a \u0429\u0443\u043a\u0430\n"
      U"\U0001F600\U0001F389 ok \U0001F44D\U0001F680 \U0001F30D "
      U"\U0001D54F \U00020BB7\n"
      U"e\u0301 a\u030a\u0301 n\u0303 o\u0308\u0304 \u05e9\u05dc\u05d5"
      U"\u05dd \u0645\u0631\u062d\u0628\u0627\n";
  for (char32_t i = 0; i < 160; ++i) {
    text += static_cast<char32_t>(0x4E00 + 7 * i);
    if (i % 40 == 39) text += U'\n';
  }
  const std::u32string filler = U" the quick brown fox \u00e9t\u00e9 \u6f22";
  for (size_t i = 0; text.size() < 499; ++i) text += filler[i % filler.size()];
  return text + U"\n";
}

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
    EXPECT_TRUE(agent_->endsCleanly());
    agent_.reset();
  }

  /// Sends one request and gives the agent's reply.
  std::string ask(const std::string& line) { return agent_->ask(line); }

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
// it started, with no click, each of three times.  (Keys sent before the
// browser has taken up the new keyboard are lost to it, in about one start
// of three without the wait for that.)  The text includes an emoji, which
// comes through the fresh agent's input method.
TEST_F(WaylandChromiumTest, AFreshAgentTypesIntoAPageFocusedBeforeIt) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  std::string expected;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    endAgent();
    startAgent();
    const std::string word =
        "fresh " + std::to_string(start) + " \xC3\xA9\xF0\x9F\x8E\x89\n";
    expected += word;
    EXPECT_EQ(ask(typeRequest(word)), R"({"ok":true})");
    EXPECT_EQ(page->textOnceItHolds(expected), expected);
  }
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->navigations(), 0);
}

// Spare characters go on keys that Chromium neither drops nor takes for a
// command: many distinct ones, more than the spare keys hold at once, end
// in the textarea, and nothing else happens: no reload, no navigation, no
// bookmarks bar (the page would be shorter), nothing typed into the address
// bar (the final new line would have sent it as a search).
TEST_F(WaylandChromiumTest, ManyDistinctCharactersNeverActAsCommands) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  const std::optional<long long> height = page->innerHeight();
  ASSERT_TRUE(height);
  const std::u32string distinct = distinctNonAscii(300);
  ASSERT_EQ(std::set<char32_t>(distinct.begin(), distinct.end()).size(), 300u);
  const std::string text = utf8(distinct) + "\n";
  EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
  EXPECT_EQ(page->textOnceItHolds(text), text);
  EXPECT_EQ(page->navigations(), 0);
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->tabs(), std::vector<std::string>{page->openedUrl()});
  EXPECT_EQ(page->innerHeight(), height);
}

// 500 mixed characters, emoji beyond U+FFFF among them, arrive exactly in
// every one of ten runs, and the page stays as it was.
TEST_F(WaylandChromiumTest, MixedTextArrivesExactlyInTenRunsOfTen) {
  std::unique_ptr<ChromiumPage> page = openPage();
  ASSERT_TRUE(page);
  const std::optional<long long> height = page->innerHeight();
  ASSERT_TRUE(height);
  const std::u32string mixed = mixedTextBeyondTheBmp();
  ASSERT_EQ(mixed.size(), 500u);
  const std::set<char32_t> kinds(mixed.begin(), mixed.end());
  ASSERT_GE(std::count_if(kinds.begin(), kinds.end(),
                          [](char32_t c) { return c >= 0x4E00 && c < 0xA000; }),
            150);
  const std::string text = utf8(mixed);
  int exact = 0;
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(page->clear());
    ASSERT_EQ(page->textOnceItHolds(""), "");
    EXPECT_EQ(ask(typeRequest(text)), R"({"ok":true})");
    const std::optional<std::string> typed = page->textOnceItHolds(text);
    exact += typed == text;
    EXPECT_EQ(typed, text);
  }
  EXPECT_EQ(exact, 10);
  EXPECT_EQ(page->navigations(), 0);
  EXPECT_EQ(page->url(), page->openedUrl());
  EXPECT_EQ(page->tabs(), std::vector<std::string>{page->openedUrl()});
  EXPECT_EQ(page->innerHeight(), height);
}

}  // namespace
}  // namespace inputagent
