// STAND-INS of routines built later.
#include "maplib/maplib_stubs.h"
