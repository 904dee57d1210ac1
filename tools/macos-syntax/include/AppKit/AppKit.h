// SYNTAX CHECK ONLY: see README.md in this directory.
//
// AppKit, as far as the agent goes: the shared workspace and running
// applications; it brings Foundation.  The real umbrella brings further
// frameworks; this one brings only what its own declarations need.
#pragma once
#ifndef __OBJC__
#error "AppKit is an Objective-C framework"
#endif

#import <Foundation/Foundation.h>

#include "stub_availability.h"

STUB_SINCE(10.6)
@interface NSRunningApplication : NSObject
@property(readonly, copy) NSString* localizedName STUB_SINCE(10.6);
@property(readonly, copy) NSString* bundleIdentifier STUB_SINCE(10.6);
@end

STUB_SINCE(10.0)
@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace STUB_SINCE(10.0);
@property(readonly, strong) NSRunningApplication* frontmostApplication STUB_SINCE(10.7);
@end
