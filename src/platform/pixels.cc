#include "platform/pixels.h"

#include <cmath>

namespace inputagent {

namespace {

// From 2^52 up every double is a whole number.
constexpr double kFirstAllWhole = 4503599627370496.0;

}  // namespace

double nearestWhole(double value) {
  // NaN, infinities and large values are their own nearest whole number.
  if (!(std::fabs(value) < kFirstAllWhole)) return value;
  // std::trunc compiles to plain instructions; below 2^52 the fraction is
  // exact, so the comparison with one half decides exactly.
  const double whole = std::trunc(value);
  const double fraction = value - whole;
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // namespace inputagent
