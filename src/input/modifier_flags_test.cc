#include "input/modifier_flags.h"

#include <gtest/gtest.h>

namespace inputagent {
namespace {

TEST(FlagsTest, WordsBecomeMasks) {
  struct Case {
    std::optional<std::string_view> text;
    CGEventFlags mask;
  } cases[] = {
      {std::nullopt, 0},
      {"", 0},
      {"+++", 0},
      {"shift", 0x20000},
      {"cmd", 0x100000},
      {"cmd+shift", 0x120000},
      {"SHIFT+Cmd", 0x120000},
      {"ctrl+control", 0x40000},
      {"super", 0x100000},
      {"meta", 0x100000},
      {"command", 0x100000},
      {"alt", 0x80000},
      {"option", 0x80000},
      {"opt", 0x80000},
      {" shift", 0},
      {"cmd +shift", 0x20000},
      {"shift\t", 0},
      {"+cmd", 0x100000},
      {"cmd+", 0x100000},
      {"cmd++shift", 0x120000},
      {"a+cmd+return", 0x100000},
      {"shift+ctrl+alt+cmd", 0x1E0000},
      {"fn+capslock+help", 0},
      // Full lower-casing: U+0130 becomes "i" and a combining dot, so no word.
      {"sh\xC4\xB0"
       "ft",
       0},
      // The Kelvin sign lower-cases to a plain "k"... which is no word.
      {"\xE2\x84\xAA", 0},
      // Capital sharp s has no simple lower case in words; "SHIFT" in
      // fullwidth letters is not "shift".
      {"\xEF\xBC\xB3\xEF\xBC\xA8\xEF\xBC\xA9\xEF\xBC\xA6\xEF\xBC\xB4", 0},
      // A "+" followed by a combining mark is one character, not a divider.
      {"cmd+\xCC\x81shift", 0},
      {"cmd+\xCC\x81+shift", 0x20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<absent>"));
    EXPECT_EQ(flags(c.text), c.mask);
  }
}

}  // namespace
}  // namespace inputagent
