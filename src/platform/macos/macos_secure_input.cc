// Secure keyboard entry, from Carbon's event manager: the one call of the
// agent that needs Carbon, kept apart so that each macOS source includes the
// one framework it calls.

#ifndef __APPLE__
#error "the macOS platform builds on Apple systems only"
#endif

#include <Carbon/Carbon.h>

#include "platform/macos/macos_platform.h"

namespace inputagent {

bool askCarbonForSecureEventInput() { return IsSecureEventInputEnabled() != 0; }

}  // namespace inputagent
