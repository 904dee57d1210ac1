#pragma once

namespace inputagent {

/// `value` rounded to the nearest whole number, halves away from zero: the
/// result of std::round, NaN and infinities included.
///
/// Written out because std::round is a call into the maths library, and on
/// Linux that library is otherwise never loaded: the agent starts measurably
/// sooner without it.
double nearestWhole(double value);

}  // namespace inputagent
