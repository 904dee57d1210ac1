// SYNTAX CHECK ONLY: see README.md in this directory.
//
// Carbon, as far as the agent goes: secure event input, from the event
// manager (HIToolbox).  The real umbrella brings further frameworks; this one
// brings only the base types its own declaration needs, so a file that calls
// anything else must include that framework itself.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#include "stub_availability.h"

#ifdef __cplusplus
extern "C" {
#endif

Boolean IsSecureEventInputEnabled(void) STUB_SINCE(10.3);

#ifdef __cplusplus
}
#endif
