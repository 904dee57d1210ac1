#pragma once

#include <cstdint>
#include <string_view>

#include "input/session.h"

namespace inputagent {

/// Enters `text` as keyboard events that carry it as their Unicode string,
/// a chunk of at most kTypeChunkUnits UTF-16 units per key-down and key-up.
/// A carriage return followed by a line feed is one line break (the line
/// feed alone); a lone carriage return stays.
void type(Session& session, std::string_view text);

/// UTF-16 units per chunk: the macOS input service silently cuts a string
/// beyond 20 units.
inline constexpr size_t kTypeChunkUnits = 16;
/// Microseconds after every chunk.
inline constexpr uint32_t kTypeChunk = 12000;

}  // namespace inputagent
