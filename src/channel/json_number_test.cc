#include "channel/json_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace inputagent {
namespace {

TEST(WholeNumberValueTest, DecidesOnTheExactDecimalValue) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"2", 2},
      {"2.0", 2},
      {"2e0", 2},
      {"200e-2", 2},
      {"0.02E2", 2},
      {"-0", 0},
      {"0.000", 0},
      {"0e999999999999999999999", 0},
      {"-7", -7},
      {"1E18", 1000000000000000000},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775807.000", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"92233720368547758.07e2", INT64_MAX},
      {"2.5", std::nullopt},
      {"3.0000000000000001", std::nullopt},
      {"1e-1", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1e19", std::nullopt},
      {"1e400", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"1e-999999999999999999999", std::nullopt},
      {"100000000000000000000e-2", 1000000000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumberValue(c.text), c.value);
  }
}

// The same double, bit for bit: -0 differs from +0.
testing::AssertionResult sameDouble(double actual, double expected) {
  if (std::bit_cast<uint64_t>(actual) == std::bit_cast<uint64_t>(expected)) {
    return testing::AssertionSuccess();
  }
  char text[80];
  std::snprintf(text, sizeof text, "%.17g instead of %.17g", actual, expected);
  return testing::AssertionFailure() << text;
}

TEST(NumberValueTest, GivesTheNearestDouble) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kSmallest = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0.0},
      {"-0", 0.0},     // A whole zero has no sign...
      {"-0.0", -0.0},  // ...one with a fraction or exponent has.
      {"-0e5", -0.0},
      {"2.5", 2.5},
      {"100.00000000000001", 100.00000000000001},
      {"100.000000000000014210854715202004", 0x1.9000000000001p+6},
      {"0.1", 0.1},
      {"-1.5e-3", -0.0015},
      {"9007199254740993", 9007199254740992.0},  // A tie: to even.
      {"9007199254740995", 9007199254740996.0},
      {"9223372036854775807", 9223372036854775808.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"2.2250738585072011e-308", 2.2250738585072009e-308},
      {"2.2250738585072012e-308", 2.2250738585072014e-308},
      // The ends of the range.
      {"1.7976931348623157e308", kMax},
      {"1.7976931348623158e308", kMax},
      {"1.7976931348623158079e308", kMax},  // Just below the half-way point.
      {"1.797693134862315808e308", kInfinity},  // Just beyond the range.
      {"1.8e308", kInfinity},
      {"-1.8e308", -kInfinity},
      {"1e400", kInfinity},
      {"123456789012345678901234567890e99999999", kInfinity},
      {"4.9406564584124654e-324", kSmallest},
      {"2.4703282292062328e-324", kSmallest},  // Just above half of it.
      {"2.4703282292062327e-324", 0.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"-0.000000000000000000001e-99999999", -0.0},
      {"0e99999999", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(sameDouble(numberValue(c.text), c.value));
  }
}

TEST(NumberValueTest, SeventeenDigitsReadBackAsTheSameDouble) {
  // Other JSON writers print doubles with 17 significant digits; a reader
  // that is one unit off in the last place shows here within a few hundred.
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    double value = std::bit_cast<double>(random());
    if (!std::isfinite(value) || value == 0) continue;
    // Half of them where screen locations lie.
    if (i % 2 == 0) value = std::ldexp(value, -std::ilogb(value) + 12);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    SCOPED_TRACE(text);
    ASSERT_TRUE(sameDouble(numberValue(text), value));
  }
}

}  // namespace
}  // namespace inputagent
