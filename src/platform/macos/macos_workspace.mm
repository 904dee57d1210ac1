// The frontmost application, from AppKit's shared workspace.

#ifndef __APPLE__
#error "the macOS platform builds on Apple systems only"
#endif

// AppKit brings Foundation and, with it, Core Foundation's run loop.
#import <AppKit/AppKit.h>

#include <string>

#include "platform/macos/macos_platform.h"

namespace inputagent {

namespace {

// The text of `string`; characters that UTF-8 cannot carry, such as a lone
// surrogate, are replaced rather than losing the whole text.
std::optional<std::string> textOf(NSString* string) {
  if (string == nil) return std::nullopt;
  NSData* bytes = [string dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
  if (bytes == nil) return std::string();
  return std::string(static_cast<const char*>([bytes bytes]), [bytes length]);
}

// The workspace learns of application switches through notices that the
// main run loop delivers, and its `frontmostApplication` (like the
// properties of every NSRunningApplication) changes only while that run loop
// turns in a common mode.  The agent has no run loop of its own, so without
// this the first answer would stand for the rest of the run.  Each turn here,
// in the default mode (one of the common modes), handles what is already
// pending and never waits; a turn of zero seconds handles one or two sources,
// so turning goes on until a turn handles nothing, or up to a bound, so that
// a flood of notices cannot hold the reply back.
//
// Chosen over reading the frontmost process from another source: this keeps
// the workspace's own notion of "frontmost" (the application that receives
// key events), which no window list or process list gives reliably.  A
// switch whose notice has not yet reached the agent when it asks is reported
// by the next query.  The agent reads commands on the main thread, so the
// run loop turned here is the main one.
void deliverPendingWorkspaceNotices() {
  constexpr int kMaxTurns = 64;
  for (int turn = 0; turn < kMaxTurns; ++turn) {
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) != kCFRunLoopRunHandledSource) {
      break;
    }
  }
}

}  // namespace

std::optional<FrontmostApplication> askWorkspaceForFrontmostApplication() {
  // Objects that the run loop or the workspace hand back autoreleased are let
  // go with this pool; the application object is held until its texts are
  // copied out, and no later query sees it.
  @autoreleasepool {
    deliverPendingWorkspaceNotices();
    NSRunningApplication* application = [[NSWorkspace sharedWorkspace] frontmostApplication];
    if (application == nil) return std::nullopt;
    FrontmostApplication result;
    result.name = textOf([application localizedName]);
    result.bundle = textOf([application bundleIdentifier]);
    return result;
  }
}

}  // namespace inputagent
