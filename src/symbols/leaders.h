// Leaders: lines in a chosen line symbol that join a displaced symbol or
// text back to its location, optionally with arrow heads.
#pragma once

struct ldrcmn_t {
  float min_length = 0;   // page units
  float arrow_length = 0; // page units, one wing
  float arrow_angle = 0;  // degrees between shaft and wing
  int symbol = 0;         // leader line symbol
  int kind = 0;           // 1 half arrow, else full
  int ends = 0;           // 0 last point, 1 first, 2 both; below 0 none
  int on = 0;             // leader switch
  int arrow = 0;          // arrow switch
  int fill = 0;           // 0 strokes, else filled
};
// The leader settings (set by their owner; tests set them here).
ldrcmn_t& ldrcmn();

void LDRPNT(const double& x1, const double& y1, const double& x2, const double& y2);
void LDRLIN(const int& n, double* xy, int& status);
void LDRPOL(const double& x, const double& y, const int& n, const double* xs, const double* ys);
void drwarw(const int& n, const double* xy, const float& length, const float& angle, const int& kind,
            const int& fill, const int& ends);
