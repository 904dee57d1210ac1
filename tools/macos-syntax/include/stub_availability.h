// SYNTAX CHECK ONLY: see README.md in this directory.
//
// The first macOS version that offers a declaration, as the documentation
// gives it; the check compiles for macOS 11 with -Wunguarded-availability, so
// a call that needs a later system turns it red.
#pragma once
#define STUB_SINCE(version) \
  __attribute__((availability(macos, introduced = version)))
