// ADRGGRID: an ADRG image (or the part of it inside a box) to one grid of
// a band or a stack of its three bands, with a projection file.
#pragma once

// Command 10: the entry routine reads image, output, band and the box.
void ADRGGRD();
void adrggridC(const char* image, int imagelen, const char* output, int outlen, const int& band, const double* box,
               int& status);
// 1 on success, -1 on failure (every failure reported here).
int AdrgToGrid(const char* image, const char* output, int band, const double* box);
// 1 written, 0 for an image kind without projection, -1 on failure.
int adrg_write_prj(const char* image, const char* output, int band);
