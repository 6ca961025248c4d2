// Drawing units and the map-to-page transformation of the drawing slots:
// the units selection, the rebuild of a slot's transformation, the window
// loaders of the graphics kernel and the kernel's raster matrices.
#pragma once

void CUNITS(const int& units, int& status);
void CMAP();
void CMPPGE();
void CMPMAP();
void CMPGRA();
void CWHERE(double& x, double& y);
void TRNRAS(double* m, int* rect);
void TRNRST(double* a, double* g, int& h, int* rect);
