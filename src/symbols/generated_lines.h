// Generated line symbols: the generation state `dlscmn`, the renderers of
// the line types that are not plain kernel lines, the walker that cuts a
// line into equal intervals (breaks) and the generator that turns each
// buffer load into double lines, dashes, rails, dots or markers.
#pragma once
#include <cstdint>

struct dlscmn_t {
  double along = 0;      // marker shift along the line
  double across = 0;     // marker shift across the line
  int32_t type = 0;      // generation type 1..13
  int32_t on[8] = {};    // pattern element: intervals drawn
  int32_t off[8] = {};   // pattern element: intervals skipped
  int32_t marker = 0;    // marker character of marker lines
  int32_t patlen = 1;    // sum of all on and off counts, at least 1
  double outer = 0;      // width - pen width
  double inner = 0;      // pen width + inner width
  double interval = 0;   // distance between breaks along the line
  double pen = 0;        // the layer's pen width
  double offset = 0;     // distance of the generated centre line from the line
  double offparam = 0;   // handed to the offset-line generator
  double angle = 0;      // radians
  double adjust = 0;     // interval fitting tolerance, percent; negative: none
  int32_t swap = 0;      // hazard lines: 1 swaps the two rails
};
dlscmn_t& dlscmn();

// Renderers of one layer: the layer's value vector, its 16-character
// pattern, the layer pen width and the line of n points in page units.
void dbllin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void hzdlin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void dotlin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void mrklin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void hrdlin(const float* v, const char* pattern, int length, const float& pen, const int& dash,
            const int& n, const double* xy);

// Digit values of a pattern string: values[i] = code of character i - 48 up
// to the last non-blank character; the rest of the 16 values are 0.
void brkup(const char* text, int length, int* values);
// Fit whole patterns of `count` intervals to the line of n points by
// stretching or shrinking the interval within `percent` of a pattern.
void intadj(double& interval, const int& count, const double& percent, const int& n, const double* xy);
// Walk the line with the generation state, handing each buffer load of
// resampled points and breaks to GENOUT.
void GENLIN(const int& n, const double* xy);
// Draw |n| points as kernel polylines of at most 500 points sharing joints.
void WRKOUT(const int& n, const double* xy);

// One buffer load: nbrk breaks (1-based positions in xy; a negative last
// entry is the end point that is not a break) and the points.
void GENOUT(const int& nbrk, const int* brk, const double* xy);
// The points of every break on the two rails at offset +- width/2: left and
// right receive nbrk points each; nout = nbrk.
void TRACKS(const int& nbrk, const int* brk, const double* xy, const double& width, const double& offset,
            const double& pen, const int& type, const double& param, double* left, double* right, int& nout);
// Dashes of the pattern along the offset line out with its point map.
void DASHER(const int& nbrk, const int* brk, const double* out, const int* map);
// A cased double line along the n points of xy.
void DBLLER(const int& n, const double* xy);
