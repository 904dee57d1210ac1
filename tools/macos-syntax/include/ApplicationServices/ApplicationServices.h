// SYNTAX CHECK ONLY: see README.md in this directory.
//
// ApplicationServices: brings Core Foundation and Core Graphics (Quartz Event
// Services), and declares the accessibility services (HIServices).
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

#include "stub_availability.h"

#ifdef __cplusplus
extern "C" {
#endif

Boolean AXIsProcessTrusted(void) STUB_SINCE(10.4);

#ifdef __cplusplus
}
#endif
