#include "platform/wayland/desktop_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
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
// names (Name[de]=) are passed over.  Read with stdio rather than iostreams:
// the latter would bring the C++ library's locale machinery, a fifth of the
// program's size, into the self-contained binary.
std::optional<std::string> nameIn(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
      std::fopen(path.c_str(), "re"), &std::fclose);
  if (!in) return std::nullopt;
  std::unique_ptr<char, void (*)(void*)> buffer(nullptr, &std::free);
  size_t capacity = 0;
  bool inEntry = false;
  for (;;) {
    char* data = buffer.release();
    const ssize_t read = getline(&data, &capacity, in.get());
    buffer.reset(data);
    if (read < 0) break;
    std::string_view line(data, static_cast<size_t>(read));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key != "Name") continue;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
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
