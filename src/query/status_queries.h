#pragma once

#include <string>

#include "input/session.h"

namespace inputagent {

/// Whether this process may post input.
bool isTrusted(Session& session);

/// Whether secure keyboard entry is on.
bool isSecureInputOn(Session& session);

/// The application that receives keyboard input, as the platform gives its
/// texts; each empty where the platform gives none.
struct ApplicationNames {
  std::string name;
  std::string bundle;
};
ApplicationNames frontmostApplication(Session& session);

}  // namespace inputagent
