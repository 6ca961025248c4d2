// The MIRREN locator split of feature call slot 1 is the map library's
// locator path routine.
#pragma once
#include "maplib/mirren.h"
