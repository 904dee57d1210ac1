// SYNTAX CHECK ONLY: see macos_declarations.h.
#pragma once
#include "macos_declarations.h"
