// The drawing slots: page, map, canvas, transformation and graph records of
// the up to 20 drawing surfaces, and the accessors other subsystems read
// them through. Slot n (1..20) is canvas n, page n, map n, graph n and
// transformation slot n at once; arrays are indexed by slot (index 0 unused).
#pragma once

constexpr int kSlots = 20;
constexpr int kClasses = 10;
constexpr int kDefaultWindow = 9999;
constexpr double kNotDefined = 9.99e35;

struct PageSlot {
  float size[2] = {0, 0};
  float extent[4] = {0, 0, 0, 0};
  float units_factor = 1.0f;
  float scale = 1.0f;
  float offset[2] = {0, 0};
  float surface[2] = {0, 0};
  float limits[4] = {0, 0, 0, 0};
  int limits_state = 1;
  int extent_warned = 0;
  int size_state = 1;
  int extent_state = 1;
  int units_code = 1;
};
struct PgeCmn {
  PageSlot slot[kSlots + 1];
  int current = 1;
  PageSlot& cur() { return slot[current]; }
};

struct MapSlot {
  double extent[4] = {kNotDefined, kNotDefined, -kNotDefined, -kNotDefined};
  double scale = 1.0;
  double units_factor = 0.0;
  double anchor[2] = {0, 0};
  double given_anchor[2] = {0, 0};
  double angle = 0.0;
  double page_per_map = 1.0;
  float limits[4] = {0, 0, 0, 0};
  float page_anchor[2] = {0, 0};
  float given_page_anchor[2] = {0, 0};
  double shift[2][2] = {{0, 0}, {0, 0}};  // [type - 1][x, y]
  double window[4] = {0, 0, 0, 0};
  double working[4] = {0, 0, 0, 0};
  double origin[2] = {0, 0};
  int scale_state = 1;
  int units_code = 1;
  int map_flag = 2;
  int page_flag = 2;
  int units = 1;
  int previous_units = 0;
  int limits_state = 1;
  int extent_warned = 0;
  int clip = 1;
  int image = 0;
};
struct MapCmn {
  MapSlot slot[kSlots + 1];
  int current = 1;
  MapSlot& cur() { return slot[current]; }
};

struct CanCmn {
  int current = 1;
  int draw_through = 1;
  int open = 1;
  int cls[kSlots + 1] = {0, 1};
  int window[kSlots + 1] = {0, kDefaultWindow};
  int kind[kClasses + 1] = {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int zoom[kClasses + 1] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int loop[4] = {-1, -1, -1, -1};  // counter, saved draw-through, saved canvas, last slot
  double bounds[kClasses + 1][4] = {};
};

struct TrnCmn {
  double forward[kSlots + 1][6] = {};
  double inverse[kSlots + 1][6] = {};
  int current = 1;
};

struct GraphSlot {
  double extent[4] = {kNotDefined, kNotDefined, -kNotDefined, -kNotDefined};
  double offset[2] = {0, 0};
  double xscale = 0.0;
  double yscale = 0.0;
  float limits[4] = {0, 0, 0, 0};
  int limits_mode = 1;
  int clip = 1;
  int warned = 0;
};
struct GraCmn {
  GraphSlot slot[kSlots + 1];
  int current = 1;
  GraphSlot& cur() { return slot[current]; }
};

// The records themselves (tests also set fields no routine writes here).
PgeCmn& pgecmn();
MapCmn& mapcmn();
CanCmn& cancmn();
TrnCmn& trncmn();
GraCmn& gracmn();

// Accessors; a code outside the routine's range is fatal "BAD KINFO (...)".
float VALPGE(const int& kinfo);
double VALMAP(const int& kinfo);
int VALCAN(const int& kinfo);

// Start values and the current slots (the slot switch of map composition,
// trnkur, is in mapcomp/slot_setup.h).
void MAPINI();
void trnini();
void TRNCLR(const int& n);
void pgekur(const int& n);
void MAPKUR(const int& n);
void graini();
void grakur(const int& n);
double VALGRA(const int& kinfo);
