#include "platform/wayland/wayland_keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inputagent {
namespace {

/// The keymap as a client compiles it, and the keysyms its keys give.
class Compiled {
 public:
  explicit Compiled(const std::string& text)
      : context_(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                 xkb_context_unref),
        keymap_(xkb_keymap_new_from_string(context_.get(), text.c_str(),
                                           XKB_KEYMAP_FORMAT_TEXT_V1,
                                           XKB_KEYMAP_COMPILE_NO_FLAGS),
                xkb_keymap_unref) {}
  bool ok() const { return keymap_ != nullptr; }
  /// The keymap as the compositor hands it on to its clients.
  std::string text() const {
    std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1),
        std::free);
    return text ? text.get() : "";
  }

  /// The keysym's name that `code` gives with `modifiers` held ("-" none).
  std::string name(EvdevCode code, uint32_t modifiers = 0) const {
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
        xkb_state_new(keymap_.get()), xkb_state_unref);
    xkb_state_update_mask(state.get(), modifiers, 0, 0, 0, 0, 0);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), code + 8);
    char buffer[64];
    xkb_keysym_get_name(sym, buffer, sizeof buffer);
    return sym == XKB_KEY_NoSymbol ? "-" : buffer;
  }

  /// The modifiers that pressing `code` sets.
  uint32_t modifiersOf(EvdevCode code) const {
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
        xkb_state_new(keymap_.get()), xkb_state_unref);
    xkb_state_update_key(state.get(), code + 8, XKB_KEY_DOWN);
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
  }

 private:
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap_;
};

// Every virtual key code of the key table with the symbol that key gives on
// a US keyboard, written out here from the key list, not from the code.
constexpr std::pair<CGKeyCode, const char*> kKeys[] = {
    {0, "a"},        {1, "s"},          {2, "d"},
    {3, "f"},        {4, "h"},          {5, "g"},
    {6, "z"},        {7, "x"},          {8, "c"},
    {9, "v"},        {11, "b"},         {12, "q"},
    {13, "w"},       {14, "e"},         {15, "r"},
    {16, "y"},       {17, "t"},         {18, "1"},
    {19, "2"},       {20, "3"},         {21, "4"},
    {22, "6"},       {23, "5"},         {24, "equal"},
    {25, "9"},       {26, "7"},         {27, "minus"},
    {28, "8"},       {29, "0"},         {30, "bracketright"},
    {31, "o"},       {32, "u"},         {33, "bracketleft"},
    {34, "i"},       {35, "p"},         {36, "Return"},
    {37, "l"},       {38, "j"},         {39, "apostrophe"},
    {40, "k"},       {41, "semicolon"}, {42, "backslash"},
    {43, "comma"},   {44, "slash"},     {45, "n"},
    {46, "m"},       {47, "period"},    {48, "Tab"},
    {49, "space"},   {50, "grave"},     {51, "BackSpace"},
    {53, "Escape"},  {96, "F5"},        {97, "F6"},
    {98, "F7"},      {99, "F3"},        {100, "F8"},
    {101, "F9"},     {103, "F11"},      {109, "F10"},
    {111, "F12"},    {115, "Home"},     {116, "Prior"},
    {117, "Delete"}, {118, "F4"},       {119, "End"},
    {120, "F2"},     {121, "Next"},     {122, "F1"},
    {123, "Left"},   {124, "Right"},    {125, "Down"},
    {126, "Up"},
};

TEST(WaylandKeymapTest, EveryKeyCodeGivesItsUsSymbol) {
  Compiled us(keymapText({}));
  ASSERT_TRUE(us.ok());
  for (const auto& [code, name] : kKeys) {
    SCOPED_TRACE(code);
    std::optional<EvdevCode> evdev = evdevCodeForKeyCode(code);
    ASSERT_TRUE(evdev);
    EXPECT_EQ(us.name(*evdev), name);
  }
  for (CGKeyCode unknown :
       std::initializer_list<CGKeyCode>{10, 52, 54, 127, 65535}) {
    EXPECT_EQ(evdevCodeForKeyCode(unknown), std::nullopt);
  }
}

TEST(WaylandKeymapTest, ShiftGivesTheUpperLevelAndModifierKeysSetTheirBits) {
  Compiled us(keymapText({}));
  ASSERT_TRUE(us.ok());
  EXPECT_EQ(us.name(*evdevCodeForKeyCode(0), kModShift), "A");
  EXPECT_EQ(us.name(*evdevCodeForKeyCode(6), kModShift | kModControl), "Z");
  EXPECT_EQ(us.name(*evdevCodeForKeyCode(18), kModShift), "exclam");
  EXPECT_EQ(us.name(*evdevCodeForKeyCode(50), kModShift), "asciitilde");
  EXPECT_EQ(us.name(*evdevCodeForKeyCode(36), kModShift), "Return");
  EXPECT_EQ(us.modifiersOf(kEvdevLeftShift), kModShift);
  EXPECT_EQ(us.modifiersOf(kEvdevLeftControl), kModControl);
  EXPECT_EQ(us.modifiersOf(kEvdevLeftAlt), kModAlt);
  EXPECT_EQ(us.modifiersOf(kEvdevLeftMeta), kModSuper);
}

TEST(WaylandKeymapTest, AsciiTypesOnUsKeysAtTheRightLevel) {
  Compiled us(keymapText({}));
  ASSERT_TRUE(us.ok());
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    std::optional<UsKey> key = usKeyFor(c);
    ASSERT_TRUE(key);
    xkb_keysym_t expected = c;  // ASCII keysyms are the characters.
    char name[64];
    xkb_keysym_get_name(expected, name, sizeof name);
    EXPECT_EQ(us.name(key->code, key->level == Level::kShifted ? kModShift : 0),
              name);
  }
  EXPECT_EQ(usKeyFor(U'\n')->code, *evdevCodeForKeyCode(36));
  EXPECT_EQ(usKeyFor(U'\r')->code, *evdevCodeForKeyCode(36));
  EXPECT_EQ(usKeyFor(U'\t')->code, *evdevCodeForKeyCode(48));
  EXPECT_EQ(usKeyFor(U'\u00E9'), std::nullopt);
  EXPECT_EQ(usKeyFor(0x01), std::nullopt);
}

// Codes that Chromium gives a meaning by code whatever the keymap binds
// there (KEY_BOOKMARKS, KEY_BACK, KEY_FORWARD, KEY_HOMEPAGE, KEY_REFRESH,
// KEY_SEARCH, the media and volume keys), or drops because its table of key
// codes lacks them (it decodes no key it cannot name): each once carried
// typed characters, which then acted as browser commands or vanished.
constexpr EvdevCode kTakenOrDroppedByChromium[] = {
    KEY_BOOKMARKS, KEY_BACK,      KEY_FORWARD,   KEY_HOMEPAGE,
    KEY_REFRESH,   KEY_SEARCH,    KEY_MUTE,      KEY_VOLUMEDOWN,
    KEY_VOLUMEUP,  KEY_PLAYPAUSE, KEY_NEXTSONG,  KEY_PREVIOUSSONG,
    KEY_STOPCD,    KEY_MAIL,      KEY_CALC,      KEY_COPY,
    KEY_PASTE,     KEY_CUT,       KEY_UNDO,      KEY_FIND,
    KEY_KPJPCOMMA, KEY_MACRO,     KEY_PROPS,     KEY_MENU,
    KEY_SETUP,     KEY_XFER,      KEY_PROG1,     KEY_PROG2,
    KEY_WWW,       KEY_MSDOS,     KEY_DIRECTION, KEY_CYCLEWINDOWS,
    KEY_COMPUTER,  KEY_CLOSECD,   KEY_REWIND,    KEY_EXIT,
};

TEST(WaylandKeymapTest, FreeCodesAreKeysEveryClientKnowsAndNoneActsOn) {
  std::span<const EvdevCode> free = freeCodes();
  // The twelve function keys past F12: named in every client's table of key
  // codes (so no client drops them), on no PC keyboard, and bound to no
  // command by browsers, toolkits or compositors.
  const std::vector<EvdevCode> f13ToF24 = {KEY_F13, KEY_F14, KEY_F15, KEY_F16,
                                           KEY_F17, KEY_F18, KEY_F19, KEY_F20,
                                           KEY_F21, KEY_F22, KEY_F23, KEY_F24};
  EXPECT_EQ(std::vector<EvdevCode>(free.begin(), free.end()), f13ToF24);
  for (EvdevCode code : free) {
    // X clients under Xwayland read keycodes (8 more) below 256 only.
    EXPECT_LT(code + 8, 256u) << code;
    for (EvdevCode taken : kTakenOrDroppedByChromium) EXPECT_NE(code, taken);
  }
}

TEST(WaylandKeymapTest, OtherCharactersGoOnFreeKeysAtOneLevel) {
  Compiled us(keymapText({}));
  std::span<const EvdevCode> free = freeCodes();
  std::vector<Binding> extra;
  for (size_t i = 0; i < free.size(); ++i) {
    // No real key of the layout is shadowed.
    EXPECT_EQ(us.name(free[i]), "-") << free[i];
    extra.push_back(
        {free[i], *characterKeysym(static_cast<char32_t>(0x4E00 + i))});
  }
  extra.front().keysym = *characterKeysym(U'\u00E9');
  Compiled bound(keymapText(extra));
  ASSERT_TRUE(bound.ok());
  EXPECT_EQ(bound.name(free[0]), "eacute");
  EXPECT_EQ(bound.name(free[0], kModShift), "eacute");
  EXPECT_EQ(bound.name(free[1]), "U4E01");
  char last[16];
  std::snprintf(last, sizeof last, "U%X",
                static_cast<unsigned>(0x4E00 + free.size() - 1));
  EXPECT_EQ(bound.name(free.back()), last);
  // Real keys are where they were.
  EXPECT_EQ(bound.name(*evdevCodeForKeyCode(0)), "a");
  EXPECT_EQ(characterKeysym(U'\U0001F600'), 0x101F600u);
  EXPECT_EQ(characterKeysym(0xD800), std::nullopt);
  EXPECT_EQ(characterKeysym(0x85), std::nullopt);
}

/// `bindings` as "code:keysym" words, the keysym in hex.
std::string shown(std::span<const Binding> bindings) {
  std::string out;
  for (const Binding& b : bindings) {
    char word[32];
    std::snprintf(word, sizeof word, "%s%u:%x", out.empty() ? "" : " ", b.code,
                  b.keysym);
    out += word;
  }
  return out;
}

TEST(WaylandKeymapTest, RunsKeepBoundKeysAndTakeAllKeysAnewOnlyWhenFull) {
  // Characters from U+0100 on need a key, bound to their own code.
  const auto toBind = [](char32_t c) -> std::optional<uint32_t> {
    if (c < 0x100) return std::nullopt;
    return static_cast<uint32_t>(c);
  };
  // Twelve bound already: every free key taken.
  std::vector<Binding> full;
  for (uint32_t i = 0; i < 12; ++i) full.push_back({183 + i, 0x400 + i});
  std::u32string fourteen;
  for (char32_t c = 0x3b1; c < 0x3b1 + 14; ++c) fourteen += c;
  struct Case {
    const char* what;
    std::u32string text;
    std::vector<Binding> bound;
    size_t end;
    std::string bindings;
  } cases[] = {
      {"nothing to bind", U"abc", {}, 3, ""},
      {"bound keys keep their codes",
       U"\u03b1\u03c9a\u03b2",
       {{183, 0x3c9}},
       4,
       "183:3c9 184:3b1 185:3b2"},
      {"up to the twelfth new character",
       fourteen,
       {},
       12,
       "183:3b1 184:3b2 185:3b3 186:3b4 187:3b5 188:3b6 189:3b7 190:3b8 "
       "191:3b9 192:3ba 193:3bb 194:3bc"},
      {"what is bound types before the keys are taken anew",
       U"\u0400\u0401a\u03b1", full, 3, shown(full)},
      {"all keys anew when the first character does not fit", U"\u03b1\u0400",
       full, 2, "183:3b1 184:400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeymapRun run = nextKeymapRun(c.text, 0, c.bound, toBind);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(shown(run.bindings), c.bindings);
  }
  // From the middle of a text.
  EXPECT_EQ(nextKeymapRun(fourteen, 12, {}, toBind).end, 14u);
}

// Xwayland compiles each keymap it gets with xkbcomp into a file of
// sections, then loads it: these are the sections of that file.
constexpr uint16_t kXkmTypes = 1 << 0;
constexpr uint16_t kXkmCompatibility = 1 << 1;
constexpr uint16_t kXkmSymbols = 1 << 2;
constexpr uint16_t kXkmIndicators = 1 << 3;
constexpr uint16_t kXkmKeyNames = 1 << 4;
constexpr uint16_t kXkmVirtualModifiers = 1 << 6;

/// The sections that xkbcomp writes for keymap `text`; nothing when it
/// fails.
std::optional<uint16_t> xkmSections(const std::string& text) {
  char folder[] = "/tmp/inputagent-xkm-XXXXXX";
  if (mkdtemp(folder) == nullptr) return std::nullopt;
  const std::string source = std::string(folder) + "/keymap.xkb";
  const std::string compiled = std::string(folder) + "/keymap.xkm";
  std::ofstream(source) << text;
  const std::string command =
      "/usr/bin/xkbcomp -w 0 -xkm " + source + " " + compiled;
  std::optional<uint16_t> sections;
  if (std::system(command.c_str()) == 0) {
    // A header of four bytes, then the file's type, its first and last
    // keycode, the number of sections and the mask of sections present.
    std::ifstream file(compiled, std::ios::binary);
    unsigned char head[10] = {};
    if (file.read(reinterpret_cast<char*>(head), sizeof head)) {
      sections = static_cast<uint16_t>(head[8] | head[9] << 8);
    }
  }
  std::filesystem::remove_all(folder);
  return sections;
}

TEST(WaylandKeymapTest, CompilesForXwaylandWithEverySectionItLoads) {
  if (access("/usr/bin/xkbcomp", X_OK) != 0) GTEST_SKIP() << "no xkbcomp";
  // Xwayland keeps its own map for a keymap that lacks the virtual
  // modifiers, and crashes on a request for the indicators when they are
  // missing; both follow from what the text declares.
  const std::vector<Binding> none;
  const std::vector<Binding> some = {
      {freeCodes()[0], *characterKeysym(U'\u00E9')},
      {freeCodes()[1], *characterKeysym(U'\U0001F600')}};
  for (const std::vector<Binding>* extra : {&none, &some}) {
    Compiled compiled(keymapText(*extra, "inputagent-3"));
    ASSERT_TRUE(compiled.ok());
    const std::optional<uint16_t> sections = xkmSections(compiled.text());
    ASSERT_TRUE(sections);
    for (uint16_t needed :
         {kXkmTypes, kXkmCompatibility, kXkmSymbols, kXkmIndicators,
          kXkmKeyNames, kXkmVirtualModifiers}) {
      EXPECT_NE(*sections & needed, 0) << needed;
    }
    // The name that tells which keymap Xwayland has taken stays.
    EXPECT_NE(compiled.text().find("xkb_keycodes \"inputagent-3\""),
              std::string::npos);
  }
}

}  // namespace
}  // namespace inputagent
