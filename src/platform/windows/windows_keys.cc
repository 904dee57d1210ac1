#include "platform/windows/windows_keys.h"

#include <utility>

namespace inputagent {

namespace {

// An agent key code and what it stands for: a character for the keys that
// are found by what they type, else a named virtual key.
struct Entry {
  CGKeyCode code;
  wchar_t character;
  WORD virtualKey;
};

// Agent key codes are the key positions of a US keyboard.
constexpr Entry kKeys[] = {
    {0, L'a', 0},       {1, L's', 0},        {2, L'd', 0},
    {3, L'f', 0},       {4, L'h', 0},        {5, L'g', 0},
    {6, L'z', 0},       {7, L'x', 0},        {8, L'c', 0},
    {9, L'v', 0},       {11, L'b', 0},       {12, L'q', 0},
    {13, L'w', 0},      {14, L'e', 0},       {15, L'r', 0},
    {16, L'y', 0},      {17, L't', 0},       {18, L'1', 0},
    {19, L'2', 0},      {20, L'3', 0},       {21, L'4', 0},
    {22, L'6', 0},      {23, L'5', 0},       {24, L'=', 0},
    {25, L'9', 0},      {26, L'7', 0},       {27, L'-', 0},
    {28, L'8', 0},      {29, L'0', 0},       {30, L']', 0},
    {31, L'o', 0},      {32, L'u', 0},       {33, L'[', 0},
    {34, L'i', 0},      {35, L'p', 0},       {37, L'l', 0},
    {38, L'j', 0},      {39, L'\'', 0},      {40, L'k', 0},
    {41, L';', 0},      {42, L'\\', 0},      {43, L',', 0},
    {44, L'/', 0},      {45, L'n', 0},       {46, L'm', 0},
    {47, L'.', 0},      {50, L'`', 0},       {36, 0, VK_RETURN},
    {48, 0, VK_TAB},    {49, 0, VK_SPACE},   {51, 0, VK_BACK},
    {53, 0, VK_ESCAPE}, {117, 0, VK_DELETE}, {115, 0, VK_HOME},
    {119, 0, VK_END},   {116, 0, VK_PRIOR},  {121, 0, VK_NEXT},
    {123, 0, VK_LEFT},  {124, 0, VK_RIGHT},  {125, 0, VK_DOWN},
    {126, 0, VK_UP},    {122, 0, VK_F1},     {120, 0, VK_F2},
    {99, 0, VK_F3},     {118, 0, VK_F4},     {96, 0, VK_F5},
    {97, 0, VK_F6},     {98, 0, VK_F7},      {100, 0, VK_F8},
    {101, 0, VK_F9},    {109, 0, VK_F10},    {103, 0, VK_F11},
    {111, 0, VK_F12},
};

// The keys whose scan codes carry the E0 prefix: without the extended flag
// an application reads the arrows as the numeric keypad's 2, 4, 6, 8 and
// Delete as its decimal point.
constexpr WORD kExtendedKeys[] = {
    VK_INSERT, VK_DELETE, VK_HOME,     VK_END,    VK_PRIOR,   VK_NEXT,
    VK_LEFT,   VK_RIGHT,  VK_UP,       VK_DOWN,   VK_LWIN,    VK_RWIN,
    VK_APPS,   VK_RMENU,  VK_RCONTROL, VK_DIVIDE, VK_NUMLOCK, VK_SNAPSHOT,
};

}  // namespace

VirtualKey withScanCode(WORD code, HKL layout) {
  VirtualKey key;
  key.code = code;
  key.scan = static_cast<WORD>(MapVirtualKeyExW(code, MAPVK_VK_TO_VSC, layout));
  for (WORD extended : kExtendedKeys) {
    if (extended == code) key.flags = KEYEVENTF_EXTENDEDKEY;
  }
  return key;
}

std::optional<LayoutKey> virtualKeyFor(CGKeyCode code, HKL layout) {
  for (const Entry& entry : kKeys) {
    if (entry.code != code) continue;
    if (entry.virtualKey != 0) {
      return LayoutKey{withScanCode(entry.virtualKey, layout), 0};
    }
    const wchar_t c = entry.character;
    // The virtual keys of letters and digits are their upper-case characters
    // on every layout, and shortcuts are read by virtual key: the key moves
    // with the layout, the code does not.
    if (c >= L'a' && c <= L'z') {
      return LayoutKey{withScanCode(c - L'a' + L'A', layout), 0};
    }
    if (c >= L'0' && c <= L'9') return LayoutKey{withScanCode(c, layout), 0};
    // Punctuation sits on different keys on different layouts, some behind
    // Shift or AltGr: the name means its symbol, so the key that types it
    // there is pressed with what it needs.
    const SHORT found = VkKeyScanExW(c, layout);
    if (found == -1) return std::nullopt;
    const unsigned state = (static_cast<unsigned>(found) >> 8) & 0xFF;
    // Beyond Shift (1), Control (2) and Alt (4) lie the Kana and OEM
    // shift states, which no modifier of the agent's gives.
    if ((state & ~7u) != 0) return std::nullopt;
    LayoutKey key{withScanCode(static_cast<WORD>(found & 0xFF), layout), 0};
    if (state & 1) key.modifiers |= kCGEventFlagMaskShift;
    if (state & 2) key.modifiers |= kCGEventFlagMaskControl;
    if (state & 4) key.modifiers |= kCGEventFlagMaskAlternate;
    return key;
  }
  return std::nullopt;
}

bool isDeadKey(const VirtualKey& key, CGEventFlags modifiers, HKL layout) {
  BYTE state[256] = {};
  if (modifiers & kCGEventFlagMaskShift)
    state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
  if (modifiers & kCGEventFlagMaskControl) {
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
  }
  if (modifiers & kCGEventFlagMaskAlternate) {
    state[VK_MENU] = state[VK_LMENU] = 0x80;
  }
  wchar_t out[8];
  // Flag 4 (Windows 10 1607 and later) leaves the keyboard state of this
  // thread as it was; where it is not known, a dead key leaves its accent
  // pending in this thread only, and a second call takes it out again.
  const int typed = ToUnicodeEx(key.code, key.scan, state, out, 8, 4, layout);
  if (typed >= 0) return false;
  ToUnicodeEx(key.code, key.scan, state, out, 8, 4, layout);
  return true;
}

std::optional<WORD> virtualKeyForControl(char16_t character) {
  switch (character) {
    case u'\n':
    case u'\r':
      return VK_RETURN;
    case u'\t':
      return VK_TAB;
    case u'\b':
      return VK_BACK;
    case 0x1B:
      return VK_ESCAPE;
    case 0x7F:
      return VK_DELETE;
    default:
      return std::nullopt;
  }
}

bool isUntypable(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit < 0xA0);
}

}  // namespace inputagent
