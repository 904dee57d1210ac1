#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"

namespace inputagent {

/// Presses the key combination `text` (modifier words and a key name joined
/// by "+") `repeatCount` times, clamped to 1..100.  Gives the error text when
/// the combination names no key; then nothing is posted.
std::optional<std::string> key(Session& session, std::string_view text,
                               int64_t repeatCount);

/// "key".
Reply keyCommand(const Request& request, Session& session);
/// "hold": presses one named key, holds it for "duration" seconds (at most
/// ten), and releases it.
Reply holdCommand(const Request& request, Session& session);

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
