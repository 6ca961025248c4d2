// The display projection record: the one process-wide transformation the map
// display applies (side 1 = data drawn, side 2 = the map's reference system),
// and the routines that switch off, query, name, save and restore its sides.
#pragma once
#include <cstdint>

// Sides are 1 and 2; arrays indexed by side use [side - 1].
struct PrjCmn {
  char datum_name[16];          // datum last found in the datum parameter file
  double datum_spheroid[2][2];  // a, b (meters) per side, datums -8888 / -9999
  double datum_shift[2][7];     // dx, dy, dz, rx, ry, rz, ds per side
  // Affine sets: [0] side 1 forward, [1] side 2 forward, [2] side 1 inverse,
  // [3] side 2 inverse; c11 c12 c13 c21 c22 c23.
  double affine[4][6];
  double PPARM[2][15];  // projection parameters 1..15 at [side-1][i-1]
  double DENSIF[2];
  double CENMER;  // seam meridian (radians) last entered at a prompt
  double GENER[2];
  double RZUNIT[2];
  double XSHIFT[2];
  double YSHIFT[2];
  int32_t SYS[2];  // projection code, -1 when the side is off
  int32_t IDAT[2];
  int32_t ZONE[2];  // zone; also the side's initialisation identity
  int32_t IUNIT[2];
  double RUNIT[2];
  int32_t SPHERE[2];
  int32_t FLIP;  // 1: side 1 into side 2; 2: side 2 into side 1
  int32_t IDENI[2];
  int32_t IGENER[2];
  int32_t IZUNIT[2];
  int32_t QUADRANT[2];
  char FORMAT[2][80];
  char CZUNIT[2][40];
  // [0] redefinition pending; [1], [2] the engine's initialisation keys of
  // the source and the target slot.
  int32_t DIRTY[3];
  char NAMFIL[2][128];
};

// The record itself (zeroed at load). Projection-subsystem code reads and
// writes it directly; other subsystems use the routines below.
extern PrjCmn prjcmn;

// Number of 32-bit words in one side's save area.
constexpr int PRJSAVE_WORDS = 150;

void PRJCLR(const int& side);
void PRJSET(const char* name, int length, const int& side);
void PRJNAM(char* name, int length, const int& side);
int VALPRJ(const int& side, const int& kinfo);
void PRJDIR(const int& direction);
void PRJSCF(const int& value);
void PRJGCF(int& value);
void PRJGDY(const int& slot, int& key);
void PRJSDY(const int& slot, const int& key);
void PRJGCM(double& meridian);
void PRJSAV(const int& side, int32_t* save);
void PRJRST(const int& side, const int32_t* save);
void PRJDMP();
void PRJUNS();

// True when the display projection as a whole is off (either side off,
// UNKNOWN, or named "OFF").
bool prj_display_off();
