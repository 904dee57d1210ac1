#include "platform/pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace inputagent {
namespace {

// Same value and same sign of zero as std::round, or both NaN.
void expectSameAsRound(double value) {
  const double expected = std::round(value);
  const double got = nearestWhole(value);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << value;
    return;
  }
  EXPECT_EQ(got, expected) << value;
  EXPECT_EQ(std::signbit(got), std::signbit(expected)) << value;
}

TEST(NearestWholeTest, AgreesWithRoundOnTheHardCases) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {
      0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.2, -0.2,
      // The largest double below one half: adding one half first would
      // round it up.
      0.49999999999999994, -0.49999999999999994,
      // Around 2^52 and 2^53, where the spacing of doubles reaches 1 and 2.
      4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
      4503599627370497.0, 9007199254740993.0, 1e300, -1e300,
      std::numeric_limits<double>::denorm_min(), 32767.5, -32768.5, inf, -inf,
      std::numeric_limits<double>::quiet_NaN()};
  for (double value : cases) expectSameAsRound(value);
}

TEST(NearestWholeTest, AgreesWithRoundOnRandomBitPatterns) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    expectSameAsRound(value);
    // And on values near pixel sizes, where most of the rounding happens.
    expectSameAsRound(std::ldexp(static_cast<double>(bits >> 11), -40));
  }
}

}  // namespace
}  // namespace inputagent
