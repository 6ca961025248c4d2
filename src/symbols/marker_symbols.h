// Marker drawing: one layer of a marker symbol through the graphics kernel.
#pragma once
#include <cstdint>

// Draw one 18-word marker layer record at the page point (xp, yp).
void CMKDRW(const double& xp, const double& yp, const int32_t* rec, int& status);
// Draw the current marker symbol at (x, y) in current drawing units; ichar
// above 0 replaces the character of every layer.
void CMARK(const double& x, const double& y, const int& ichar);
void CMARK2(const double& x, const double& y, const int& ichar);
