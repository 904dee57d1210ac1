#include "input/key_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "input/combination.h"

namespace inputagent {

namespace {

// Codes are the virtual key numbers of a US keyboard layout.  Names are
// lower-case ASCII, in normalization form C already, and none holds "+".
constexpr KeyTable::Entry kKeys[] = {
    {"a", 0},          {"s", 1},
    {"d", 2},          {"f", 3},
    {"h", 4},          {"g", 5},
    {"z", 6},          {"x", 7},
    {"c", 8},          {"v", 9},
    {"b", 11},         {"q", 12},
    {"w", 13},         {"e", 14},
    {"r", 15},         {"y", 16},
    {"t", 17},         {"1", 18},
    {"2", 19},         {"3", 20},
    {"4", 21},         {"6", 22},
    {"5", 23},         {"=", 24},
    {"9", 25},         {"7", 26},
    {"-", 27},         {"8", 28},
    {"0", 29},         {"]", 30},
    {"o", 31},         {"u", 32},
    {"[", 33},         {"i", 34},
    {"p", 35},         {"l", 37},
    {"j", 38},         {"'", 39},
    {"k", 40},         {";", 41},
    {"\\", 42},        {",", 43},
    {"/", 44},         {"n", 45},
    {"m", 46},         {".", 47},
    {"`", 50},         {"return", 36},
    {"enter", 36},     {"tab", 48},
    {"space", 49},     {"backspace", 51},
    {"delete", 51},    {"escape", 53},
    {"esc", 53},       {"forwarddelete", 117},
    {"home", 115},     {"end", 119},
    {"pageup", 116},   {"page_up", 116},
    {"pagedown", 121}, {"page_down", 121},
    {"left", 123},     {"right", 124},
    {"down", 125},     {"up", 126},
    {"f1", 122},       {"f2", 120},
    {"f3", 99},        {"f4", 118},
    {"f5", 96},        {"f6", 97},
    {"f7", 98},        {"f8", 100},
    {"f9", 101},       {"f10", 109},
    {"f11", 103},      {"f12", 111},
};

constexpr auto kSortedKeys = [] {
  auto sorted = std::to_array(kKeys);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

constexpr bool namesAreUnique() {
  for (size_t i = 1; i < kSortedKeys.size(); ++i) {
    if (kSortedKeys[i - 1].first == kSortedKeys[i].first) return false;
  }
  return true;
}
static_assert(namesAreUnique(), "a key name occurs twice");

// The order of std::string_view, where the first bytes decide most steps of
// a search without a call to compare the rest (bytes compare as unsigned
// char, as the standard's character traits do).
bool comesBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

}  // namespace

KeyTable KeyTable::build() { return KeyTable(kSortedKeys); }

std::optional<CGKeyCode> KeyTable::find(std::string_view name) const {
  // Compared in normalization form C: U+037E GREEK QUESTION MARK, for one,
  // is canonically the semicolon.
  auto lookUp = [this](std::string_view key) -> std::optional<CGKeyCode> {
    const auto found =
        std::lower_bound(codes_.begin(), codes_.end(), key,
                         [](const Entry& entry, std::string_view wanted) {
                           return comesBefore(entry.first, wanted);
                         });
    if (found == codes_.end() || found->first != key) return std::nullopt;
    return found->second;
  };
  // ASCII is its own canonical form.
  if (std::ranges::all_of(
          name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return lookUp(name);
  }
  return lookUp(canonicalForm(name));
}

}  // namespace inputagent
