// The plot-file library: the ".PLT" vector plot file that the graphics
// kernel's plot-file device writes (pen, move, draw, panel and text records
// in inches on the page), with the plot scale and the nesting suspension
// that map composition and symbol drawing put around work that must not
// reach the plot file (the metafile device honours the same flag).
#pragma once

// The library's process-wide record.
struct PlotFileCommon {
  char name[128] = {};  // expanded name of the file being written, blank when none
  int unit = -1;        // plot-file unit, -1 when none is open
  float last_angle = 0.0f;
  float last_height = 0.0f;
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
  float cosine = 1.0f, sine = 0.0f;
  float scale = 1.0f;
  int drawn = 0;
  int suspended = 0;
  int counter = 0;
};
PlotFileCommon& metafl();

// Create a plot file (closing one that is open); status is the creator's.
void PLTOPN(const char* name, int length, int& status);
// Scale 1, no unit, no name.
void PLTINI();
// Close the plot file being written; nothing when none is open.
void PLTCLS();
// Begin a plot: reset the extents and text size, write origin and scale.
void PLTBEG();
// Operation 3 move, 2 draw, 10 panel begin (x fill value, y outline flag),
// 11 panel vertex, 12 panel end, 999 end of plot (close and stamp the
// extents, even while suspended).
void PLTDRW(const float& x, const float& y, const int& operation);
// Select a pen.
void PLTPEN(const int& pen);
// Write n characters of text (n 1 or more) at x, y with a height and an
// angle in degrees.
void PLTSYM(const float& x, const float& y, const float& height, const char* text, int length,
            const float& angle, const int& n);
// The plot scale applied when the plot file is an echo of another device.
void PLTSCL(const float& scale);
// A nonzero flag nests one suspension deeper, zero one shallower (never
// below none).
void PLTSUS(const int& flag);
// End every suspension.
void PLTRST();
// The suspended flag, returned and stored in `flag`.
int PLTQSU(int& flag);
// The drawn flag (something visible was written).
void PLTQDR(int& drawn);
void PLTQD2(int& drawn);
// The name of the plot file being written, blank when none.
void PLTNAM(char* text, int length);
// The page item in subroutine form: the value VALPGE gives.
void VALPGS(const int& item, float& value);
