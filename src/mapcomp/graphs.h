// Graph frames: the limits, extent and clipping of the current graph and the
// set-up and copies that derive its scales.
#pragma once

void GRALMT(const float& x1, const float& y1, const float& x2, const float& y2);
void graclp(const int& flag);
void graxtn(const double& x1, const double& y1, const double& x2, const double& y2);
void GRASET(int& status);
void GRACPY();
