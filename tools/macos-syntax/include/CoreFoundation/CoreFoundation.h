// SYNTAX CHECK ONLY: see README.md in this directory.
//
// Core Foundation, as far as the agent goes: base types, releasing an
// object, and turning the current thread's run loop.
#pragma once
#include <stdint.h>

#include "stub_availability.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef uint16_t UniChar;
typedef unsigned long UniCharCount;
typedef double CFTimeInterval;
typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;

void CFRelease(CFTypeRef cf) STUB_SINCE(10.0);

typedef CFStringRef CFRunLoopMode;
extern const CFRunLoopMode kCFRunLoopDefaultMode STUB_SINCE(10.0);

typedef enum CFRunLoopRunResult : int32_t {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4,
} CFRunLoopRunResult;

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode,
                                      CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled)
    STUB_SINCE(10.0);

#ifdef __cplusplus
}
#endif
