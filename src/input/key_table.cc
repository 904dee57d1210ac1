#include "input/key_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "input/combination.h"

namespace inputagent {

namespace {

// Codes are the virtual key numbers of a US keyboard layout.  Names are
// lower-case ASCII, and none holds "+".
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

static_assert(std::ranges::all_of(kKeys,
                                  [](const KeyTable::Entry& entry) {
                                    return isAscii(entry.first);
                                  }),
              "a key name is not ASCII");

// FNV-1a: where the search for a name starts in the slots.
constexpr uint32_t hashOf(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr uint8_t kEmpty = 0xFF;
constexpr size_t kSlotCount = 256;  // Over three slots a name: short probes.
static_assert((kSlotCount & (kSlotCount - 1)) == 0, "a power of two");
static_assert(kSortedKeys.size() < kSlotCount / 2 &&
              kSortedKeys.size() < kEmpty);

constexpr std::array<uint8_t, kSlotCount> kSlots = [] {
  std::array<uint8_t, kSlotCount> slots{};
  slots.fill(kEmpty);
  for (size_t i = 0; i < kSortedKeys.size(); ++i) {
    size_t slot = hashOf(kSortedKeys[i].first) % kSlotCount;
    while (slots[slot] != kEmpty) slot = (slot + 1) % kSlotCount;
    slots[slot] = static_cast<uint8_t>(i);
  }
  return slots;
}();

}  // namespace

KeyTable KeyTable::build() { return KeyTable(kSortedKeys, kSlots); }

std::optional<CGKeyCode> KeyTable::find(std::string_view name) const {
  // Canonically equivalent texts find the same key: U+037E GREEK QUESTION
  // MARK, for one, is the semicolon.  Every name in the table is ASCII, so
  // only a text with an ASCII equivalent can name a key.
  if (isAscii(name)) return findExactly(name);
  const std::optional<std::string> ascii = asciiEquivalent(name);
  if (!ascii) return std::nullopt;
  return findExactly(*ascii);
}

std::optional<CGKeyCode> KeyTable::findExactly(std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hashOf(name) & mask; slots_[slot] != kEmpty;
       slot = (slot + 1) & mask) {
    const Entry& entry = codes_[slots_[slot]];
    if (entry.first == name) return entry.second;
  }
  return std::nullopt;
}

}  // namespace inputagent
