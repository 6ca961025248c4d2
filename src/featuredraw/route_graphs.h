// Route graphs: every route of a route system as one row of a graph frame
// whose x axis is the route measure (strip maps).
#pragma once
#include <cstdint>

// Symbol and unit state saved when a route drawing starts and put back
// when it ends.
struct RouteSymbolState {
  int32_t line_symbol = 0, text_symbol = 0, text_position = 0, units = 0, marker_symbol = 0;
  int32_t text_colour[3] = {0, 0, 0};
  float text_angle = 0, marker_angle = 0;
  void save();
  // Line, text and marker symbols, angles, position and text colour, in
  // that order.
  void restore_symbols() const;
  void restore_units() const;
};

struct sgcmn_t {
  float limits[4] = {0, 0, 0, 0};  // page limits of the graph; all 0 = whole page
  double mmin = static_cast<float>(1e35);
  double mmax = -static_cast<float>(1e35);
  double y1 = 0.0;
  double next_row = 1.0;
  int32_t mode = 0;                // 0 map drawing, else route graph
  int32_t min_fixed = 0, max_fixed = 0;
  RouteSymbolState saved;
  double extent[4] = {0, 0, 0, 0};
  float glimits[4] = {0, 0, 0, 0};
  int32_t clip = 0;
  int store = 0;                   // route identifiers in arrival order
  int hash = 0;                    // identifier -> row
  int32_t sort_next = 1, sort_rank = 1;
  int32_t initialised = 0;
};
sgcmn_t& sgcmn();
// Test-only setters: nothing in the system sets the mode, the page limits
// or the fixed measure range.
void sgcmn_set_mode(int mode);
void sgcmn_set_limits(float x1, float y1, float x2, float y2);
void sgcmn_fix_measures(int min_fixed, double mmin, int max_fixed, double mmax);

void SGRSET(int& status);
void SGSCAN(const char* cover, int clen, const char* system, int slen, int& status);
void SECEXT(const char* cover, int clen, const char* system, int slen, int& next_row, float& mmin, float& mmax,
            int& status);
void SGINIT(int& status);
void SGEND();
void SEGIDX(const int& id, int& row, int& status);
void SEGTOL(float& tolerance);
void SEGCLP(const float& m1, const float& m2, float& lo, float& hi);
void SEGGLN(const float& m1, const float& m2, const int& row, const int& symbol, const double& offset, int& status);
