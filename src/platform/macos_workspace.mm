// The frontmost application, from AppKit's shared workspace.

#if !defined(__APPLE__) && !defined(INPUTAGENT_MACOS_SYNTAX_CHECK)
#error "the macOS platform builds on Apple systems only"
#endif

#import <AppKit/AppKit.h>

#include <string>

#include "platform/macos_platform.h"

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

}  // namespace

std::optional<FrontmostApplication> askWorkspaceForFrontmostApplication() {
  // The application object is held until the texts are copied out, and let
  // go with the pool; no later query sees it.
  @autoreleasepool {
    NSRunningApplication* application = [[NSWorkspace sharedWorkspace] frontmostApplication];
    if (application == nil) return std::nullopt;
    FrontmostApplication result;
    result.name = textOf([application localizedName]);
    result.bundle = textOf([application bundleIdentifier]);
    return result;
  }
}

}  // namespace inputagent
