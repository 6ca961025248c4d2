// Line shading of polygons: the gap structure that holds the shade-line
// parameters of the one polygon being shaded, its rotated frame and the
// growable lists it fills (boundary crossings of a band of lines, window
// crossings), and the routines that fill them: box rotation, clipping of a
// boundary to the window, closing of clipped rings along the window border,
// line crossings and their sort. The walker, the layer band builder and
// the interior point and rectangle finders are in gap_shading.h.
//
// Line frame: for a shade angle a, a point (x, y) has u = x cos + y sin
// (along the lines) and v = y cos - x sin (across them); the shade lines
// are the lines v = constant.
#pragma once
#include <vector>

// The one gap structure.
struct GapCmn {
  double band_end = 0;    // end of the band of lines being built
  double position = 0;    // v from which the next band starts
  double separation = 0;  // distance between lines
  double offset = 0;      // phase of the lines
  double width = 0;       // width of one shade line
  double step = 0;        // distance between the strokes of one line
  double pen_width = 0;
  double cos = 1, sin = 0;
  double rotated[4] = {0, 0, 0, 0};  // lowest u, lowest v, highest u, highest v
  int next = 1;                      // next crossing point to hand out (from 1)
  int count = 0;                     // crossing points in the list
  int strokes = 1;                   // strokes per line
  int arc_file = 0, pal_file = 0;    // coverage files given to GAPSTA
  int polygon = 0;                   // id of the coverage polygon being shaded
  int ring_mode = 0;                 // 1 when GAPSTA shades a closed arc
};
// Handles of the three growable lists (0 = no list).
struct GapMem {
  int crossings = 0;  // reals: point k is (v, u) at elements 2k-1, 2k
  int sides = 0;      // integers: window side of crossing k (1 left, 2 top, 3 right, 4 bottom)
  int points = 0;     // reals: window crossing k is (x, y) at elements 2k-1, 2k
};
GapCmn& gapcmn();
GapMem& gapmem();

// The layer manager's shape cache and shading start, and the base
// library's growable lists, reached through this table. Until the owners
// register their routines every entry answers failure (status -1, or an
// exhausted polygon for lgpnxt).
struct GapCalls {
  // Shape of a layer feature into the cache: its type, box (xmin, ymin,
  // xmax, ymax), part and point counts, and its first points (x, y pairs,
  // at most capacity).
  void (*lyrshp)(const int& feature, const int& capacity, int& type, const double& tolerance, double* box,
                 int& parts, int& count, double* xy, int& status) = nullptr;
  // Up to capacity points of the cached shape from point first (from 1) on.
  void (*lyrpts)(const int& capacity, const int& first, double* xy, int& status) = nullptr;
  void (*lgpsta)(const int& feature, const double& width, const double& separation, const double& angle,
                 const double& offset, const float& pen_width, double& first, int& status) = nullptr;
  void (*lgpnxt)(const int& feature, double& u1, double& u2, double& v, int& status) = nullptr;
  // Growable lists: a create gives a handle > 0; a put at index (from 1)
  // grows the list; a failure gives status -1.
  void (*arraycreint)(int& handle, int& status) = nullptr;
  void (*arraycredble)(int& handle, int& status) = nullptr;
  void (*arrayputint)(const int& handle, const int& index, const int& value, int& status) = nullptr;
  void (*arrayputdble)(const int& handle, const int& index, const double& value, int& status) = nullptr;
  void (*arraygetint)(const int& handle, const int& index, int& value, int& status) = nullptr;
  void (*arraygetdble)(const int& handle, const int& index, double& value, int& status) = nullptr;
  void (*arraycloseint)(const int& handle) = nullptr;
  void (*arrayclosedble)(const int& handle) = nullptr;
};
// Fill the table (the previous one is replaced); gap_calls() reads it.
void gap_register_calls(const GapCalls& calls);
const GapCalls& gap_calls();

void GAPINI();
// Box (x1, y1, x2, y2) through the display projection (in place), then the
// box of its four corners in the line frame.
void ROTBX(double* box, double* rotated, const double& cos, const double& sin);
// Start shading coverage polygon id (ring mode: arc id of arc file when
// the polygon file is -1); first gives the lowest u.
void GAPSTA(const int& arc_file, const int& pal_file, const int& id, const double& width,
            const double& separation, const double& angle, const double& offset, const float& pen_width,
            double& first, int& status);
// Crossings of the lines of one band with the current coverage polygon;
// status 0 with count > 0, -2 no crossing, -1 a list could not grow.
void GAPBLD(const int& arc_file, const int& pal_file, const double& band_start, const double& band_end,
            const double& separation, const double& width, const int& strokes, const double& step,
            const double& cos, const double& sin, int& count, int& status);
// Clip one boundary piece of count points (x, y pairs) to the window
// (xmin, ymin, xmax, ymax). points must hold room for count + 2 (count - 1)
// points; run_ends, sides and crossings (x, y pairs) room for 2 (count - 1)
// entries. The emitted points replace the piece.
void GAPCLP(const double* window, double* points, int& count, int& inside, int& runs, int* run_ends,
            int* sides, double* crossings, int& ncross);
// Append the crossings of the band's lines with rings of (u, v) points
// (ring i ends at point ring_ends[i], from 1) to the crossing list; next
// is the next element of the list (from 1). status -1 when the list cannot
// grow.
void GAPCRS(const double& band_start, const double& band_end, const double* uv, const int& count,
            const double& separation, const int& rings, const int* ring_ends, const int& strokes,
            const double& step, int& next, int& status);
void SRTGAP(const int& count);
int GAPPOL();
void GAPREV(double* xy, const int& count);
double GAPDST(const double& x1, const double& y1, const double& x2, const double& y2);
void GAPXCR(const double& low, const double& high, const double* p1, const double* p2, const double& x,
            double& y, int& hit);
void GAPYCR(const double* window, const double& high, const double* p1, const double* p2, const double& y,
            double& xout, double& yout, int& hit);
void GAPTGL(int& inside, int& runs);
double GAPNUD(const double& value, const int& sign);

// Shared by the start routines of coverage and layer polygons: clear the
// lists, keep the parameters, work out the strokes (one when pen width x
// factor reaches the width), rotate the box (map units) and create the
// lists. first gives the lowest u; status -1 when a list cannot be made.
void gap_begin(double* box, const double& width, const double& separation, const double& angle,
               const double& offset, const float& pen_width, const float& factor, double& first, int& status);
// Free those of the three lists that exist and clear their handles.
void gap_free_lists();

// The growable lists through the registered routines (status -1 when
// none is registered or the call fails).
namespace gaplist {
void create_int(int& handle, int& status);
void create_dble(int& handle, int& status);
void put_int(int handle, int index, int value, int& status);
void put_dble(int handle, int index, double value, int& status);
int get_int(int handle, int index, int& status);
double get_dble(int handle, int index, int& status);
void close_int(int& handle);  // and clear the handle
void close_dble(int& handle);
}  // namespace gaplist

// Window bookkeeping of one band: the window, the clipping state carried
// from piece to piece, whether the polygon's first boundary point lay
// inside the window, the parity count of the window's lower-left corner,
// and the window crossings recorded so far.
struct GapWindow {
  double box[4] = {0, 0, 0, 0};
  int inside = 0;
  int first_inside = 0;
  int corner_count = 0;
  int crossings = 0;
  // Count the edges of a piece that strictly span the window's bottom and
  // cross it right of its left side (while no crossing is recorded).
  void count_corner(const double* xy, int n);
  // Record a piece's window crossings in the side and point lists.
  void record(const int* sides, const double* points, int n, int& status);
};
// The window's frame: map units moved to (x0, y0) and turned by the map
// angle (c, s its cosine and sine); the identity unless turned.
struct GapFrame {
  bool turned = false;
  double x0 = 0, y0 = 0, c = 1, s = 0;
  void to(double& x, double& y) const;
  void back(double& x, double& y) const;
};
// One boundary piece of n points (x, y pairs in map units, projected) into
// the band's crossings: unless relation is 0 (the polygon lies inside the
// window) it is clipped to the window in its frame and its window
// crossings recorded. xy may grow.
void gap_piece(std::vector<double>& xy, int n, int relation, GapWindow& w, const GapFrame& frame,
               const double& band_start, const double& band_end, const double& separation, const int& strokes,
               const double& step, const double& cos, const double& sin, int& next, int& status);
// Close the clipped rings along the window border (or add the window as a
// ring when the polygon holds it) and append the crossings of the band's
// lines with those paths.
void gap_close_window(const GapWindow& w, const GapFrame& frame, const double& band_start,
                      const double& band_end, const double& separation, const int& strokes,
                      const double& step, const double& cos, const double& sin, int& next, int& status);
// End a band: close along the window border, then count the crossing
// points; status 0 with count > 0, -2 without crossings, -1 when the list
// could not grow.
void gap_end_band(const GapWindow& w, const GapFrame& frame, const double& band_start, const double& band_end,
                  const double& separation, const int& strokes, const double& step, const double& cos,
                  const double& sin, int& next, int& count, int& status);
// Rotate (x, y) pairs into (u, v) pairs of the line frame, in place.
void gap_rotate(double* xy, int n, double cos, double sin);
// Lines of the band [start, end] at the separation.
int gap_band_lines(double start, double end, double separation);
