#include "query/status_queries.h"

#include <optional>
#include <string>

#include "channel/utf8.h"

namespace inputagent {

namespace {

// Platform texts are not ours to trust: made valid so the reply is written.
std::string validText(const std::optional<std::string>& text) {
  return text ? toValidUtf8(*text) : std::string();
}

}  // namespace

Reply trustedCommand(const Request&, Session& session) {
  return Reply::ok(session.platform.isProcessTrusted());
}

Reply secureCommand(const Request&, Session& session) {
  return Reply::success().with("secure",
                               session.platform.isSecureEventInputEnabled());
}

Reply frontmostCommand(const Request&, Session& session) {
  const std::optional<FrontmostApplication> application =
      session.platform.frontmostApplication();
  if (!application) return Reply::success().with("name", "").with("bundle", "");
  return Reply::success()
      .with("name", validText(application->name))
      .with("bundle", validText(application->bundle));
}

}  // namespace inputagent
