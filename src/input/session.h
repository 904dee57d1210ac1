#pragma once

#include "input/key_table.h"
#include "platform/platform.h"

namespace inputagent {

/// What every handler works with; made once at start-up and unchanged for
/// the whole run.
struct Session {
  Platform& platform;
  /// The one event source; null when the platform gave none, and events are
  /// then made without a source.
  EventSource* source;
  const KeyTable& keyCodes;
};

}  // namespace inputagent
