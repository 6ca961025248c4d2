// The selection call-backs of the feature library (feature slots 2, 3 and 4)
// are the selection services.
#pragma once
#include "host/selection.h"
