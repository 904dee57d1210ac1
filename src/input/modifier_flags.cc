#include "input/modifier_flags.h"

#include <string>
#include <utility>

#include "input/combination.h"

namespace inputagent {

namespace {

constexpr std::pair<std::string_view, CGEventFlags> kWords[] = {
    {"shift", kCGEventFlagMaskShift},      {"ctrl", kCGEventFlagMaskControl},
    {"control", kCGEventFlagMaskControl},  {"alt", kCGEventFlagMaskAlternate},
    {"option", kCGEventFlagMaskAlternate}, {"opt", kCGEventFlagMaskAlternate},
    {"cmd", kCGEventFlagMaskCommand},      {"command", kCGEventFlagMaskCommand},
    {"super", kCGEventFlagMaskCommand},    {"meta", kCGEventFlagMaskCommand},
};

}  // namespace

CGEventFlags flags(std::optional<std::string_view> text) {
  CGEventFlags mask = 0;
  for (const std::string& piece : splitAtPlus(lowerCase(text.value_or("")))) {
    for (const auto& [word, wordMask] : kWords) {
      if (piece == word) mask |= wordMask;
    }
  }
  return mask;
}

}  // namespace inputagent
