#include "platform/kde/kwin_layout.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace inputagent {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string firstOf(std::string_view list) {
  return std::string(trimmed(list.substr(0, list.find(','))));
}

// The whole file, read with stdio (iostreams would bring the C++ library's
// locale machinery into the self-contained binary); nothing without one.
std::optional<std::string> fileText(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
      std::fopen(path.c_str(), "re"), &std::fclose);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    text.append(buffer, n);
  }
  return text;
}

}  // namespace

std::optional<KeyboardLayout> chosenLayout(std::string_view kxkbrc) {
  bool inLayout = false;
  bool used = false;
  std::optional<std::string> layouts;
  std::string variants;
  while (!kxkbrc.empty()) {
    const size_t end = kxkbrc.find('\n');
    const std::string_view line = trimmed(kxkbrc.substr(0, end));
    kxkbrc.remove_prefix(end == std::string_view::npos ? kxkbrc.size()
                                                       : end + 1);
    if (!line.empty() && line.front() == '[') {
      inLayout = line == "[Layout]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inLayout || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Use") used = value == "true";
    if (key == "LayoutList") layouts = std::string(value);
    if (key == "VariantList") variants = std::string(value);
  }
  if (!used || !layouts || firstOf(*layouts).empty()) return std::nullopt;
  return KeyboardLayout{firstOf(*layouts), firstOf(variants)};
}

bool kwinLayoutIsUs() {
  std::string config;
  if (const char* home = std::getenv("XDG_CONFIG_HOME");
      home != nullptr && *home == '/') {
    config = home;
  } else if (const char* user = std::getenv("HOME");
             user != nullptr && *user != '\0') {
    config = std::string(user) + "/.config";
  }
  std::optional<KeyboardLayout> layout;
  if (!config.empty()) {
    if (std::optional<std::string> text = fileText(config + "/kxkbrc")) {
      layout = chosenLayout(*text);
    }
  }
  if (!layout) {
    const char* names = std::getenv("XKB_DEFAULT_LAYOUT");
    const char* variants = std::getenv("XKB_DEFAULT_VARIANT");
    layout = KeyboardLayout{firstOf(names != nullptr ? names : "us"),
                            firstOf(variants != nullptr ? variants : "")};
    if (layout->layout.empty()) layout->layout = "us";
  }
  return *layout == KeyboardLayout{"us", ""};
}

}  // namespace inputagent
