// Marker drawing: one layer of a marker symbol through the graphics kernel.
#pragma once
#include <cstdint>

// Draw one 18-word marker layer record at the page point (xp, yp).
void CMKDRW(const double& xp, const double& yp, const int32_t* rec, int& status);
