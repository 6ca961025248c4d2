// Neatlines: the border of the map's data area as a densified rectangle,
// optionally given in the coordinates of a projection file.
#pragma once
#include <string>

constexpr int kNeatlinePoints = 500;

// The neatline settings. Nothing in the system writes them; tests set them.
struct NtlCmn {
  double box[4] = {0, 0, 0, 0};
  int mode = 0;                 // -1 none; 0 the map's visible extent; else the box
  std::string projection_name;  // blank or empty: no projection file
};
NtlCmn& ntlcmn();

void NTLSET(int& status);
// Build the point list (x, y pairs) with side codes 1 left, 3 top, 2 right,
// 4 bottom; n is 0 when the box has no extent.
void NTLBLD(const float& margin, int& n, double* xy, int* side, int& status);
double NTLNUD(const double& v, const int& dir);
// The neatline in page units; x and y hold kNeatlinePoints each.
void ntlpol(int& n, float* x, float* y, int& status);
