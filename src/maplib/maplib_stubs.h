// STAND-INS of routines built later.
#pragma once

// The selection calls that callers of this header use (selmemC, selnxtC).
#include "maplib/selection.h"
