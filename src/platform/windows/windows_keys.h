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

/// A key and the modifiers that the layout needs with it for the symbol
/// that its name means.
struct LayoutKey {
  VirtualKey key;
  /// Shift, Control and Alt (kCGEventFlagMask...) that the symbol needs on
  /// the layout: Control and Alt together stand for AltGr.
  CGEventFlags modifiers = 0;
};

/// The key that agent key code `code` names (0 the "a" key, 36 Return, 117
/// forward delete...) on keyboard layout `layout`: letters and digits by
/// their virtual key, punctuation by the key and modifiers that give its
/// symbol on the layout, named keys by their virtual key.  Nothing for a
/// code the agent never posts, or punctuation the layout cannot type.
std::optional<LayoutKey> virtualKeyFor(CGKeyCode code, HKL layout);

/// Whether `key` pressed with `modifiers` (kCGEventFlagMask...) is a dead
/// key on `layout`: one that types nothing itself and waits to put its
/// accent on the next character.
bool isDeadKey(const VirtualKey& key, CGEventFlags modifiers, HKL layout);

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
