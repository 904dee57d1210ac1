#pragma once

#include <cstdint>
#include <string_view>

#include "channel/reply.h"
#include "channel/request.h"
#include "input/session.h"

namespace inputagent {

/// The two wheel values, in lines, of a scroll of `amount` steps towards
/// `direction` ("up", "down", "left", "right"; any other word turns
/// nothing): three lines a step.  Values beyond the signed 32-bit range
/// saturate at its limits.
struct Wheels {
  int32_t vertical;
  int32_t horizontal;
};
Wheels wheelsFor(int64_t amount, std::string_view direction);

/// "scroll": moves the pointer first when the request has an "x", then
/// posts one scroll-wheel event carrying the flags of "mods".
Reply scrollCommand(const Request& request, Session& session);

/// Lines that one step of "amount" turns.
inline constexpr int64_t kLinesPerStep = 3;

}  // namespace inputagent
