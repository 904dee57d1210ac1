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

CGEventFlags flagOfWord(std::string_view word) {
  for (const auto& [name, mask] : kWords) {
    if (word == name) return mask;
  }
  return 0;
}

CGEventFlags flags(std::optional<std::string_view> text) {
  if (!text || text->empty()) return 0;
  CGEventFlags mask = 0;
  const std::string lowered = lowerCase(*text);
  for (std::string_view piece : splitAtPlus(lowered)) {
    mask |= flagOfWord(piece);
  }
  return mask;
}

}  // namespace inputagent
