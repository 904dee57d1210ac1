#include "query/status_queries.h"

#include <optional>

namespace inputagent {

bool isTrusted(Session& session) { return session.platform.isProcessTrusted(); }

bool isSecureInputOn(Session& session) {
  return session.platform.isSecureEventInputEnabled();
}

ApplicationNames frontmostApplication(Session& session) {
  const std::optional<FrontmostApplication> application =
      session.platform.frontmostApplication();
  if (!application) return {};
  return {application->name.value_or(""), application->bundle.value_or("")};
}

}  // namespace inputagent
