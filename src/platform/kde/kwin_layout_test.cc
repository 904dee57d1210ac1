#include "platform/kde/kwin_layout.h"

#include <gtest/gtest.h>

namespace inputagent {
namespace {

TEST(KwinLayoutTest, KdeSettingsChooseTheirFirstLayoutWhenInUse) {
  struct Case {
    const char* kxkbrc;
    std::optional<KeyboardLayout> chosen;
  } cases[] = {
      {"[Layout]\nLayoutList=us\nUse=true\n", KeyboardLayout{"us", ""}},
      {"[Layout]\nDisplayNames=,\nLayoutList=de,us\nUse=true\n"
       "VariantList=nodeadkeys,\n",
       KeyboardLayout{"de", "nodeadkeys"}},
      {"[Layout]\r\nUse = true\r\nLayoutList = us , "
       "fr\r\nVariantList=dvorak\r\n",
       KeyboardLayout{"us", "dvorak"}},
      // Not in use: KWin keeps its default.
      {"[Layout]\nLayoutList=de\nUse=false\n", std::nullopt},
      {"[Layout]\nLayoutList=de\n", std::nullopt},
      // The keys of another group do not count.
      {"[Other]\nLayoutList=de\nUse=true\n[Layout]\nUse=true\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kxkbrc);
    EXPECT_EQ(chosenLayout(c.kxkbrc), c.chosen);
  }
}

}  // namespace
}  // namespace inputagent
