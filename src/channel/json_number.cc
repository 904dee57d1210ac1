#include "channel/json_number.h"

#include <fast_float/fast_float.h>

#include <string>

namespace inputagent {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> wholeNumberValue(std::string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;

  // The value is digits × 10^exponent.
  std::string digits;
  int64_t exponent = 0;
  while (i < text.size() && isDigit(text[i])) digits += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      digits += text[i++];
      --exponent;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i++] == '-';
    }
    // Saturate: past 10^12 the outcome no longer depends on the exact value,
    // and the sum below cannot overflow.
    int64_t written = 0;
    while (i < text.size() && isDigit(text[i])) {
      if (written < 1'000'000'000'000) written = written * 10 + (text[i] - '0');
      ++i;
    }
    exponent += negativeExponent ? -written : written;
  }

  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;  // Zero, whatever its form.
  digits.erase(0, first);
  const size_t last = digits.find_last_not_of('0');
  exponent += static_cast<int64_t>(digits.size() - 1 - last);
  digits.erase(last + 1);

  // The last digit is not zero now, so a negative exponent leaves a fraction.
  if (exponent < 0) return std::nullopt;
  if (static_cast<int64_t>(digits.size()) + exponent > 19) return std::nullopt;
  digits.append(static_cast<size_t>(exponent), '0');
  const std::string_view limit =
      negative ? "9223372036854775808" : "9223372036854775807";
  if (digits.size() == limit.size() && digits > limit) return std::nullopt;

  // Accumulate towards the sign so that the most negative value fits.
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (negative ? -(c - '0') : (c - '0'));
  }
  return value;
}

double numberValue(std::string_view text) {
  // fast_float rather than std::from_chars: the same correctly rounded
  // algorithm, and macOS 11's C++ library has no floating-point from_chars.
  double value = 0;
  fast_float::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 && text.find_first_of(".eE") == std::string_view::npos) {
    return 0;
  }
  return value;
}

}  // namespace inputagent
