// Overposting: named templates of occupied cells over the page, the
// overposting settings and the tests that place text and markers on free
// cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One template: a grid of columns x rows cells over a box in page units.
// A row's bit string stays empty until a cell of that row is first set.
struct OvpTemplate {
  std::string name;
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  float cell_width = 0, cell_height = 0;
  int columns = 0;
  int rows = 0;
  std::vector<std::vector<uint8_t>> row;
  bool occupied(int r, int c) const;
};

// The store (terminated-string style): a terminated name and its length,
// numbers by value, the result code returned.
int tmpiniC();
int tmpclaC();
int tmpclrC(const char* name, int length);
int tmpdlaC();
int tmpdelC(const char* name, int length);
int tmpcreC(const char* name, int length, double xmin, double ymin, double xmax, double ymax,
            double cell);
int tmpplyC(const char* name, int length, int n, const float* x, const float* y);
int tmprmvC(const char* name, int length, int n, const float* x, const float* y);
int tmptstC(const char* name, int length, int n, const float* x, const float* y, double dx, double dy);
int tmpfndC(const char* name, int length, double dist, double step, int n, const float* x, const float* y,
            float* dx, float* dy);
int tmptadC(const char* name, int length, double dist, double step, int n, const float* x, const float* y,
            float* dx, float* dy);
void tmpdftC(int flag);
// The first template whose name begins with the given one, or null.
const OvpTemplate* tmp_lookup(const char* name, int length);

// Template routines (routine style: blank-padded names with their lengths).
void TMPINI();
void TMPCLA(int& status);
void TMPCLR(const char* name, int length, int& status);
void TMPDLA(int& status);
void TMPDEL(const char* name, int length, int& status);
void TMPCRE(const char* name, int length, const float& xmin, const float& ymin, const float& xmax,
            const float& ymax, const float& cell, int& status);
void TMPPLY(const char* name, int length, const int& n, const float* x, const float* y, int& status);
void TMPRMV(const char* name, int length, const int& n, const float* x, const float* y, int& status);
void TMPTST(const char* name, int length, const int& n, const float* x, const float* y, const float& dx,
            const float& dy, int& status);
void TMPFND(const char* name, int length, const float& dist, const float& step, const int& n, const float* x,
            const float* y, float& dx, float& dy, int& status);
void TMPTAD(const char* name, int length, const float& dist, const float& step, const int& n, const float* x,
            const float* y, float& dx, float& dy, int& status);
void TMPDFT(const int& flag);

// The overposting settings (one area). Nothing in the system writes the
// area fields; tests set them.
struct OvpCmn {
  std::string area_name;  // blank or empty: no area template
  float area_box[4] = {1.0e10f, 1.0e10f, -1.0e10f, -1.0e10f};
  float cell_size = 0;
  float search_distance = 0;
  float search_step = 0;
  int areas_in_use = 0;
  int area_active = 0;
  int text_move = 1;
  int text_strict = 0;
  int marker_move = 0;
  int marker_strict = 0;
};
OvpCmn& ovpcmn();

void ovpini();
void OVPRST(const int& option, const char* name, int length, int& status);
void OVPTMP(int& status);
int QOVPST();

// Placing text and markers, blocking areas (points in current units).
void OVPTXT(const int& n, double* x, double* y, int& status);
void OVPTX2(const int& n, double* x, double* y, int& status);
void OVPMRK(double& x, double& y, const float& width, const float& height, const float& angle, int& status);
void OVPBLK(const int& n, const double* x, const double* y);
// Position of (px, py) against the polygon of n points: 1 inside, 2 outside,
// 3 on a vertex, 4 on an edge, 99 fewer than 3 vertices or out of range.
void PNTPLY(const float* x, const float* y, const int& n, const float& px, const float& py, int& result);
