#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace inputagent {

/// The value of the JSON number `text` when that value is a whole number
/// within the signed 64-bit range, decided exactly on its decimal digits
/// ("2", "2.0", "2e0" and "200e-2" all give 2; "2.5", "3.0000000000000001"
/// and "9223372036854775808" give nothing).  `text` must match the JSON
/// number grammar.
std::optional<int64_t> wholeNumberValue(std::string_view text);

/// The double nearest to the value of the JSON number `text` (ties to even),
/// rounded once from the exact decimal value: ±infinity beyond the range of
/// a double, ±0 below its smallest magnitude.  A whole number written without
/// fraction or exponent has no sign when it is zero ("-0" gives +0, "-0.0"
/// gives -0).  `text` must match the JSON number grammar.
double numberValue(std::string_view text);

}  // namespace inputagent
