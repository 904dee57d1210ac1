// What the status queries ask of the Windows desktop: the application in
// front, whether the input desktop is a secure one, and whether injected
// input can reach the window in front.

#pragma once

#if !defined(_WIN32)
#error "the Windows desktop queries are for Windows"
#endif

#include <optional>
#include <string>

#include "platform/platform.h"

namespace inputagent {

/// Which desktop receives input now.
enum class InputDesktop {
  kDefault,  // The user's own desktop.
  kSecure,   // Another one: a UAC prompt, the lock screen, the sign-in screen.
};

/// The desktop that receives input: the secure one when it cannot even be
/// opened, which is how Windows shields the Winlogon desktop.
InputDesktop inputDesktop();

/// Whether the agent's injected input reaches the window in front: not on a
/// secure desktop, and not to a process of higher integrity, which Windows
/// shields silently (User Interface Privilege Isolation).
bool canReachForeground();

/// The name of the application in executable `path`: the file description
/// of its version resource, else its product name, else the file name
/// without extension.
std::string nameOfExecutable(const std::wstring& path);

/// The application whose window is in front: `name` the file description of
/// its executable's version resource (what Task Manager shows), else its
/// product name, else the file name without extension;
/// `bundle` the application user model ID of a packaged application, else the
/// executable's full path.  Nothing when no window is in front or its process
/// cannot be asked.
std::optional<FrontmostApplication> foregroundApplication();

}  // namespace inputagent
