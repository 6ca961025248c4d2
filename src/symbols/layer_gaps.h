// Shade lines of layer polygons: the start of one polygon and its interior
// segments, walked over the layer manager's shape cache.
#pragma once

void LGPSTA(const int& cursor, const double& width, const double& separation, const double& angle,
            const double& offset, const float& limit, double& first, int& status);
void LGPNXT(const int& cursor, double& x1, double& x2, double& y, int& status);
// Put the cache, the shade-line entries and the growable arrays into the
// shade-line routines' call table.
void lyr_register_gap_calls();
