// System libraries loaded at run time: a start that never needs one maps
// nothing of it, and one binary runs where it is missing.

#pragma once

#include <dlfcn.h>

namespace inputagent {

/// Sets `function` to the function `name` of `library` (a handle from
/// dlopen); false when the library lacks it.
template <typename F>
bool findFunction(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace inputagent
