#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace inputagent {

/// The names that requests use for keys, and their virtual key codes.
class KeyTable {
 public:
  /// The table of every key name the agent knows; made at compile time, so
  /// it costs nothing at start-up.
  static KeyTable build();

  /// The code of `name`, which the caller has lower-cased; canonically
  /// equivalent texts find the same key.
  std::optional<CGKeyCode> find(std::string_view name) const;

  size_t size() const { return codes_.size(); }

  using Entry = std::pair<std::string_view, CGKeyCode>;

 private:
  KeyTable(std::span<const Entry> codes, std::span<const uint8_t> slots)
      : codes_(codes), slots_(slots) {}

  // `name` in the table, byte for byte.
  std::optional<CGKeyCode> findExactly(std::string_view name) const;

  std::span<const Entry> codes_;  // Each name once.
  // An open-addressed hash table of indices into codes_; its size is a power
  // of two, and it always has empty slots.
  std::span<const uint8_t> slots_;
};

}  // namespace inputagent
