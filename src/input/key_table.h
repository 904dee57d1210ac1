#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace inputagent {

/// The names that requests use for keys, and their virtual key codes.
class KeyTable {
 public:
  /// The table of every key name the agent knows.
  static KeyTable build();

  /// The code of `name`, which the caller has lower-cased; canonically
  /// equivalent texts find the same key.
  std::optional<CGKeyCode> find(std::string_view name) const;

  size_t size() const { return codes_.size(); }

 private:
  std::map<std::string, CGKeyCode, std::less<>> codes_;
};

}  // namespace inputagent
