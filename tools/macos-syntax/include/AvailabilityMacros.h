// SYNTAX CHECK ONLY: see README.md in this directory.
//
// The deployment target as a number, for third-party headers that include
// this when they see __APPLE__ (GoogleTest).
#pragma once
#define MAC_OS_X_VERSION_MIN_REQUIRED \
  __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
