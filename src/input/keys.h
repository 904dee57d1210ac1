#pragma once

#include <cstdint>
#include <string_view>

#include "input/session.h"

namespace inputagent {

/// Whether a key name was known; for an unknown one nothing is posted.
enum class KeyResult { kPressed, kUnknown };

/// Presses the key combination `text` (modifier words and a key name joined
/// by "+", matched after full lower-casing) `repeatCount` times, clamped to
/// 1..100.
KeyResult key(Session& session, std::string_view text, int64_t repeatCount);

/// Presses the one key that `name` names (no "+" splitting, no modifier
/// words), holds it for `seconds` (at most ten), and releases it.
KeyResult hold(Session& session, std::string_view name, double seconds);

/// Microseconds after every press of "key".
inline constexpr uint32_t kKeyPress = 15000;
/// The most presses one "key" request makes.
inline constexpr int64_t kMaxRepeat = 100;
/// The longest hold, in seconds.
inline constexpr double kMaxHoldSeconds = 10;

/// The hold time in microseconds for a "duration" of `seconds`: at most ten
/// seconds, and no pause for a negative duration.
uint32_t holdMicroseconds(double seconds);

}  // namespace inputagent
