#include "channel/json_number.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace inputagent
