// How the agent's key codes and characters become X keysyms.

#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace inputagent {

/// The X keysym of the key that virtual key `code` names on a US layout
/// (0 the "a" key, 36 Return, 117 Delete, ...); nothing for a code the agent
/// never posts.
std::optional<unsigned long> keysymForKeyCode(CGKeyCode code);

/// The keysym that types the character `codePoint`: Latin-1 keysyms below
/// U+0100, Unicode keysyms above; line feed and carriage return are Return,
/// tab is Tab, backspace, escape and delete their keys.  Nothing for other
/// control characters, which no key types.
std::optional<unsigned long> keysymForCharacter(char32_t codePoint);

}  // namespace inputagent
