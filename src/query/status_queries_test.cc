#include "query/status_queries.h"

#include "fixtures/test_support.h"

namespace inputagent {
namespace {

using StatusQueriesTest = AgentTest;

TEST_F(StatusQueriesTest, TrustedCarriesTheResultInOk) {
  platform.trusted = false;
  EXPECT_EQ(run(R"({"cmd":"trusted"})"), R"({"ok":false})");
  platform.trusted = true;
  EXPECT_EQ(run(R"({"cmd":"trusted","x":1})"), R"({"ok":true})");
  EXPECT_EQ(platform.calls(), (Calls{"isProcessTrusted", "finish"}));
}

TEST_F(StatusQueriesTest, SecureIsAlwaysOk) {
  platform.secure = true;
  EXPECT_EQ(run(R"({"cmd":"secure","x":1,"text":"a"})"),
            R"({"ok":true,"secure":true})");
  platform.secure = false;
  EXPECT_EQ(run(R"({"cmd":"secure"})"), R"({"ok":true,"secure":false})");
  EXPECT_EQ(platform.calls(), (Calls{"isSecureEventInputEnabled", "finish"}));
}

TEST_F(StatusQueriesTest, FrontmostGivesEmptyTextsForWhatIsMissing) {
  struct Case {
    std::optional<FrontmostApplication> application;
    const char* reply;
  } cases[] = {
      {std::nullopt, R"({"ok":true,"name":"","bundle":""})"},
      {FrontmostApplication{"Terminal", std::nullopt},
       R"({"ok":true,"name":"Terminal","bundle":""})"},
      {FrontmostApplication{std::nullopt, "org.example.Editor"},
       R"({"ok":true,"name":"","bundle":"org.example.Editor"})"},
      {FrontmostApplication{" Caf\xC3\xA9 \"1\"", "a/b"},
       R"({"ok":true,"name":" Café \"1\"","bundle":"a/b"})"},
      // Text from the platform is made valid before it is written.
      {FrontmostApplication{"bad\xFF", "\xC3"},
       R"({"ok":true,"name":"bad�","bundle":"�"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    platform.frontmost = c.application;
    EXPECT_EQ(run(R"({"cmd":"frontmost"})"), c.reply);
    EXPECT_EQ(platform.calls(), (Calls{"frontmostApplication", "finish"}));
  }
}

}  // namespace
}  // namespace inputagent
