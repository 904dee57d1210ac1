#include "platform/desktop_entry.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace inputagent {

namespace {

std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home != nullptr && *home == '/') {
    folders.emplace_back(home);
  } else if (const char* user = std::getenv("HOME"); user != nullptr && *user) {
    folders.push_back(std::string(user) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = (dirs != nullptr && *dirs != '\0')
                              ? std::string_view(dirs)
                              : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    std::string_view folder = list.substr(0, colon);
    // Relative entries are invalid and ignored.
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

// The Name key of the [Desktop Entry] group; other groups and localised
// names (Name[de]=) are passed over.
std::optional<std::string> nameIn(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  bool inEntry = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string_view key(line.data(), equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key != "Name") continue;
    size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    return line.substr(start);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> desktopEntryName(std::string_view id) {
  if (id.empty() || id.find('/') != std::string_view::npos || id == "." ||
      id == "..") {
    return std::nullopt;
  }
  for (const std::string& folder : dataFolders()) {
    std::string path = folder + "/applications/" + std::string(id) + ".desktop";
    if (std::optional<std::string> name = nameIn(path)) return name;
  }
  return std::nullopt;
}

}  // namespace inputagent
