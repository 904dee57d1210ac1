// Where on the virtual desktop a pointer move goes, in the pixels the agent
// is given and in the 0..65535 scale of an absolute SendInput move.  Plain
// arithmetic, free of Windows headers, so that the tests run everywhere.

#pragma once

#include <cstdint>

namespace inputagent {

/// The pixel nearest to `value` on one axis of the virtual desktop, which
/// starts at `origin` and spans `extent` pixels (at least one); saturated at
/// its edges, NaN at its origin.
int64_t nearestPixel(double value, int origin, int extent);

/// The absolute coordinate (0..65535) of `pixel` on an axis that starts at
/// `origin` and spans `extent` pixels (1 to 65536): the smallest value that
/// Windows maps back to that pixel, value * extent / 65536, whether it cuts
/// that quotient down or rounds it to nearest.
int32_t normalisedCoordinate(int64_t pixel, int origin, int extent);

}  // namespace inputagent
