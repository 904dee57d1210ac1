// How the agent's key codes and typed characters become Windows virtual keys
// with the scan codes that many applications read instead.

#pragma once

#if !defined(_WIN32)
#error "the Windows key map is for Windows"
#endif

#include <windows.h>

#include <optional>

#include "platform/platform.h"

namespace inputagent {

/// A key as SendInput takes it: virtual key, scan code, and whether the key
/// is one of the extended keys (the navigation block, the Windows keys).
struct VirtualKey {
  WORD code = 0;
  WORD scan = 0;
  DWORD flags = 0;  // KEYEVENTF_EXTENDEDKEY or 0.
};

/// The key that agent key code `code` names (0 the "a" key, 36 Return, 117
/// forward delete...) on keyboard layout `layout`: letters and digits by
/// their character, punctuation by the key that gives it on the layout,
/// named keys by their virtual key.  Nothing for a code the agent never
/// posts, or punctuation the layout has no key for.
std::optional<VirtualKey> virtualKeyFor(CGKeyCode code, HKL layout);

/// Virtual key `code` with its scan code on `layout` and its extended flag.
VirtualKey withScanCode(WORD code, HKL layout);

/// The key that types control character `character`: line feed and carriage
/// return are Return, tab is Tab, backspace, escape and delete their keys.
/// Nothing for every other character.
std::optional<WORD> virtualKeyForControl(char16_t character);

/// Whether `unit` is a control character that no key types, skipped when
/// typing (C0 and C1 controls other than those above).
bool isUntypable(char16_t unit);

}  // namespace inputagent
