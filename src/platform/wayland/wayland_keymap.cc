#include "platform/wayland/wayland_keymap.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace inputagent {

namespace {

// A key of the US layout: its code, the keysym names of its two levels (the
// second null for keys of one level) and the characters they type.
struct Key {
  EvdevCode code;
  const char* base;
  const char* shifted;
  char32_t baseCharacter;
  char32_t shiftedCharacter;
};

constexpr Key kUsKeys[] = {
    {1, "Escape", nullptr, 0x1B, 0},
    {2, "1", "exclam", U'1', U'!'},
    {3, "2", "at", U'2', U'@'},
    {4, "3", "numbersign", U'3', U'#'},
    {5, "4", "dollar", U'4', U'$'},
    {6, "5", "percent", U'5', U'%'},
    {7, "6", "asciicircum", U'6', U'^'},
    {8, "7", "ampersand", U'7', U'&'},
    {9, "8", "asterisk", U'8', U'*'},
    {10, "9", "parenleft", U'9', U'('},
    {11, "0", "parenright", U'0', U')'},
    {12, "minus", "underscore", U'-', U'_'},
    {13, "equal", "plus", U'=', U'+'},
    {14, "BackSpace", nullptr, U'\b', 0},
    {15, "Tab", nullptr, U'\t', 0},
    {16, "q", "Q", U'q', U'Q'},
    {17, "w", "W", U'w', U'W'},
    {18, "e", "E", U'e', U'E'},
    {19, "r", "R", U'r', U'R'},
    {20, "t", "T", U't', U'T'},
    {21, "y", "Y", U'y', U'Y'},
    {22, "u", "U", U'u', U'U'},
    {23, "i", "I", U'i', U'I'},
    {24, "o", "O", U'o', U'O'},
    {25, "p", "P", U'p', U'P'},
    {26, "bracketleft", "braceleft", U'[', U'{'},
    {27, "bracketright", "braceright", U']', U'}'},
    {28, "Return", nullptr, U'\n', 0},
    {29, "Control_L", nullptr, 0, 0},
    {30, "a", "A", U'a', U'A'},
    {31, "s", "S", U's', U'S'},
    {32, "d", "D", U'd', U'D'},
    {33, "f", "F", U'f', U'F'},
    {34, "g", "G", U'g', U'G'},
    {35, "h", "H", U'h', U'H'},
    {36, "j", "J", U'j', U'J'},
    {37, "k", "K", U'k', U'K'},
    {38, "l", "L", U'l', U'L'},
    {39, "semicolon", "colon", U';', U':'},
    {40, "apostrophe", "quotedbl", U'\'', U'"'},
    {41, "grave", "asciitilde", U'`', U'~'},
    {42, "Shift_L", nullptr, 0, 0},
    {43, "backslash", "bar", U'\\', U'|'},
    {44, "z", "Z", U'z', U'Z'},
    {45, "x", "X", U'x', U'X'},
    {46, "c", "C", U'c', U'C'},
    {47, "v", "V", U'v', U'V'},
    {48, "b", "B", U'b', U'B'},
    {49, "n", "N", U'n', U'N'},
    {50, "m", "M", U'm', U'M'},
    {51, "comma", "less", U',', U'<'},
    {52, "period", "greater", U'.', U'>'},
    {53, "slash", "question", U'/', U'?'},
    {56, "Alt_L", nullptr, 0, 0},
    {57, "space", nullptr, U' ', 0},
    {59, "F1", nullptr, 0, 0},
    {60, "F2", nullptr, 0, 0},
    {61, "F3", nullptr, 0, 0},
    {62, "F4", nullptr, 0, 0},
    {63, "F5", nullptr, 0, 0},
    {64, "F6", nullptr, 0, 0},
    {65, "F7", nullptr, 0, 0},
    {66, "F8", nullptr, 0, 0},
    {67, "F9", nullptr, 0, 0},
    {68, "F10", nullptr, 0, 0},
    {87, "F11", nullptr, 0, 0},
    {88, "F12", nullptr, 0, 0},
    {102, "Home", nullptr, 0, 0},
    {103, "Up", nullptr, 0, 0},
    {104, "Prior", nullptr, 0, 0},
    {105, "Left", nullptr, 0, 0},
    {106, "Right", nullptr, 0, 0},
    {107, "End", nullptr, 0, 0},
    {108, "Down", nullptr, 0, 0},
    {109, "Next", nullptr, 0, 0},
    {111, "Delete", nullptr, 0x7F, 0},
    {125, "Super_L", nullptr, 0, 0},
};

// The agent's virtual key codes with the code of the same key.
constexpr std::pair<CGKeyCode, EvdevCode> kKeyCodes[] = {
    {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},
    {6, 44},    {7, 45},    {8, 46},    {9, 47},    {11, 48},   {12, 16},
    {13, 17},   {14, 18},   {15, 19},   {16, 21},   {17, 20},   {18, 2},
    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},    {24, 13},
    {25, 10},   {26, 8},    {27, 12},   {28, 9},    {29, 11},   {30, 27},
    {31, 24},   {32, 22},   {33, 26},   {34, 23},   {35, 25},   {36, 28},
    {37, 38},   {38, 36},   {39, 40},   {40, 37},   {41, 39},   {42, 43},
    {43, 51},   {44, 53},   {45, 49},   {46, 50},   {47, 52},   {48, 15},
    {49, 57},   {50, 41},   {51, 14},   {53, 1},    {96, 63},   {97, 64},
    {98, 65},   {99, 61},   {100, 66},  {101, 67},  {103, 87},  {109, 68},
    {111, 88},  {115, 102}, {116, 104}, {117, 111}, {118, 62},  {119, 107},
    {120, 60},  {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108},
    {126, 103},
};

// F13 to F24: known to every client by code, bound to nothing.
constexpr EvdevCode kFreeCodes[] = {183, 184, 185, 186, 187, 188,
                                    189, 190, 191, 192, 193, 194};

// Keysyms at and above this stand for the Unicode character they add to it.
constexpr uint32_t kUnicodeKeysyms = 0x01000000;

void appendKey(std::string& text, EvdevCode code, const char* type,
               const std::string& symbols) {
  text += "    key <I";
  text += std::to_string(code + 8);
  text += "> { type = \"";
  text += type;
  text += "\", symbols[Group1] = [ ";
  text += symbols;
  text += " ] };\n";
}

}  // namespace

uint32_t modifierMask(CGEventFlags flags) {
  uint32_t mask = 0;
  if ((flags & kCGEventFlagMaskShift) != 0) mask |= kModShift;
  if ((flags & kCGEventFlagMaskControl) != 0) mask |= kModControl;
  if ((flags & kCGEventFlagMaskAlternate) != 0) mask |= kModAlt;
  if ((flags & kCGEventFlagMaskCommand) != 0) mask |= kModSuper;
  return mask;
}

std::optional<EvdevCode> evdevCodeForKeyCode(CGKeyCode code) {
  for (const auto& [known, evdev] : kKeyCodes) {
    if (known == code) return evdev;
  }
  return std::nullopt;
}

std::optional<UsKey> usKeyFor(char32_t c) {
  if (c == 0) return std::nullopt;
  if (c == U'\r') c = U'\n';
  for (const Key& key : kUsKeys) {
    if (key.baseCharacter == c) return UsKey{key.code, Level::kBase};
    if (key.shiftedCharacter == c) return UsKey{key.code, Level::kShifted};
  }
  return std::nullopt;
}

std::optional<uint32_t> characterKeysym(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return std::nullopt;
  if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
  if (c > 0x10FFFF) return std::nullopt;
  if (c < 0x100) return c;
  return kUnicodeKeysyms | c;
}

std::span<const EvdevCode> freeCodes() { return kFreeCodes; }

bool sameBindings(std::span<const Binding> a, std::span<const Binding> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Binding& x, const Binding& y) {
                      return x.code == y.code && x.keysym == y.keysym;
                    });
}

std::optional<EvdevCode> boundCode(std::span<const Binding> bindings,
                                   uint32_t keysym) {
  for (const Binding& b : bindings) {
    if (b.keysym == keysym) return b.code;
  }
  return std::nullopt;
}

KeymapRun nextKeymapRun(
    std::u32string_view text, size_t start, std::span<const Binding> bound,
    const std::function<std::optional<uint32_t>(char32_t)>& keysymToBind) {
  const std::span<const EvdevCode> free = freeCodes();
  KeymapRun run{{bound.begin(), bound.end()}, start};
  std::vector<Binding>& keymap = run.bindings;
  for (bool fresh = false; run.end < text.size(); ++run.end) {
    std::optional<uint32_t> keysym = keysymToBind(text[run.end]);
    if (!keysym || boundCode(keymap, *keysym)) continue;
    if (keymap.size() == free.size()) {
      if (run.end > start || fresh) break;
      keymap.clear();
      fresh = true;
    }
    const auto taken = [&](EvdevCode code) {
      return std::any_of(keymap.begin(), keymap.end(),
                         [&](const Binding& b) { return b.code == code; });
    };
    const EvdevCode* code =
        std::find_if_not(free.data(), free.data() + free.size(), taken);
    keymap.push_back({*code, *keysym});
  }
  return run;
}

std::string keymapText(std::span<const Binding> extra, std::string_view name) {
  std::string text;
  text.reserve(8192 + extra.size() * 64);
  text +=
      "xkb_keymap {\n"
      "  xkb_keycodes \"";
  text += name;
  text +=
      "\" {\n"
      "    minimum = 8;\n"
      "    maximum = 255;\n"
      // Xwayland hands the keymap to xkbcomp and loads the compiled file,
      // whose sections follow what the text declares: without a virtual
      // modifier the file lacks the section of virtual modifiers, which
      // Xwayland requires, and it keeps its own US map instead; without an
      // indicator the file lacks the indicators, and Xwayland takes the
      // keymap but then crashes on the first client that asks for the
      // indicator map (xkbcomp reading the map back does).
      "    indicator 1 = \"Caps Lock\";\n";
  auto declare = [&](EvdevCode code) {
    text += "    <I" + std::to_string(code + 8) +
            "> = " + std::to_string(code + 8) + ";\n";
  };
  for (const Key& key : kUsKeys) declare(key.code);
  for (const Binding& binding : extra) declare(binding.code);
  text +=
      "  };\n"
      "  xkb_types \"inputagent\" {\n"
      "    virtual_modifiers NumLock;\n"
      "    type \"ONE_LEVEL\" {\n"
      "      modifiers = none;\n"
      "      level_name[Level1] = \"Any\";\n"
      "    };\n"
      "    type \"TWO_LEVEL\" {\n"
      "      modifiers = Shift;\n"
      "      map[Shift] = Level2;\n"
      "      level_name[Level1] = \"Base\";\n"
      "      level_name[Level2] = \"Shift\";\n"
      "    };\n"
      "    type \"ALPHABETIC\" {\n"
      "      modifiers = Shift + Lock;\n"
      "      map[Shift] = Level2;\n"
      "      map[Lock] = Level2;\n"
      "      level_name[Level1] = \"Base\";\n"
      "      level_name[Level2] = \"Caps\";\n"
      "    };\n"
      "  };\n"
      "  xkb_compatibility \"inputagent\" {\n"
      "    indicator \"Caps Lock\" { modifiers = Lock; };\n"
      "    interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
      "    interpret Control_L { action = SetMods(modifiers = Control); };\n"
      "    interpret Alt_L { action = SetMods(modifiers = Mod1); };\n"
      "    interpret Super_L { action = SetMods(modifiers = Mod4); };\n"
      "  };\n"
      "  xkb_symbols \"inputagent\" {\n";
  for (const Key& key : kUsKeys) {
    if (key.shifted == nullptr) {
      appendKey(text, key.code, "ONE_LEVEL", key.base);
    } else {
      const bool letter =
          key.baseCharacter >= U'a' && key.baseCharacter <= U'z';
      appendKey(text, key.code, letter ? "ALPHABETIC" : "TWO_LEVEL",
                std::string(key.base) + ", " + key.shifted);
    }
  }
  for (const Binding& binding : extra) {
    // A keysym as a number: xkb reads one below 10 as a digit's keysym, and
    // every keysym bound here is above.
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", binding.keysym);
    appendKey(text, binding.code, "ONE_LEVEL", number);
  }
  text +=
      "    modifier_map Shift { <I50> };\n"
      "    modifier_map Control { <I37> };\n"
      "    modifier_map Mod1 { <I64> };\n"
      "    modifier_map Mod4 { <I133> };\n"
      "  };\n"
      "};\n";
  return text;
}

}  // namespace inputagent
