#include "platform/wayland/desktop_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace inputagent {
namespace {

TEST(DesktopEntryTest, NameComesFromTheFirstDataFolderWithTheEntry) {
  char base[] = "/tmp/inputagent-entries-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string root = base;
  auto write = [&](const std::string& folder, const std::string& id,
                   const std::string& text) {
    std::filesystem::create_directories(root + folder + "/applications");
    std::ofstream(root + folder + "/applications/" + id + ".desktop") << text;
  };
  write("/home", "mine", "[Desktop Entry]\nName=Mine At Home\n");
  write("/one", "mine", "[Desktop Entry]\nName=Mine Elsewhere\n");
  write("/one", "org.example.Tool",
        "# comment\n[Desktop Action new]\nName=New Window\n"
        "[Desktop Entry]\nName[de]=Werkzeug\nName = Tool\nExec=tool\n");
  write("/two", "unnamed", "[Desktop Entry]\nExec=unnamed\n");
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  setenv("XDG_DATA_DIRS",
         ("relative:" + root + "/one:" + root + "/two").c_str(), 1);

  EXPECT_EQ(desktopEntryName("mine"), "Mine At Home");
  EXPECT_EQ(desktopEntryName("org.example.Tool"), "Tool");
  EXPECT_EQ(desktopEntryName("unnamed"), std::nullopt);
  EXPECT_EQ(desktopEntryName("absent"), std::nullopt);
  EXPECT_EQ(desktopEntryName(""), std::nullopt);
  EXPECT_EQ(desktopEntryName("../one/applications/mine"), std::nullopt);

  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace inputagent
