// SYNTAX CHECK ONLY: see README.md in this directory.
//
// Foundation, as far as the agent goes; it brings Core Foundation.  An
// Objective-C framework: plain C or C++ cannot include it.
#pragma once
#ifndef __OBJC__
#error "Foundation is an Objective-C framework"
#endif

#include <CoreFoundation/CoreFoundation.h>

#include "stub_availability.h"

// BOOL is the C++ bool on arm64 and a signed char on x86_64.
#if defined(__arm64__) || defined(__aarch64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES __objc_yes
#define NO __objc_no
#define nil nullptr

typedef unsigned long NSUInteger;
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

__attribute__((objc_root_class)) STUB_SINCE(10.0) @interface NSObject
@end

STUB_SINCE(10.0)
@interface NSData : NSObject
@property(readonly) const void* bytes;
@property(readonly) NSUInteger length;
@end

STUB_SINCE(10.0)
@interface NSString : NSObject
- (NSData*)dataUsingEncoding:(NSStringEncoding)encoding allowLossyConversion:(BOOL)lossy;
@end
