// Geometry and listing services used when annotation is drawn and written:
// the line a text piece is set along, points along a line, directions, the
// annotation subclasses of a coverage, and empty attribute rows.
#pragma once

// The line along which a piece whose position code is below 10 is set: the
// piece's line points (interleaved x, y pairs) as they are; the anchor
// (ax, ay) only places the piece. At most `count` points go to `result`.
void ANNFLP(const double& ax, const double& ay, const double* line, const int& count, double* result,
            int& rcount);
// The same for codes of 10 and above, which the text itself may lengthen;
// here the piece's line as it is. status 0, or -1 when count is below 2.
void ANNPLA(const double* line, const int& count, const double& ax, const double& ay, const char* text,
            const int& nchars, double* result, int& rcount, int& status);
// The point (x, y) at `distance` along the line of `count` points from its
// first point (a negative distance: back from its last point), clamped to
// the line, and the 1-based index of the point that begins the segment
// holding it.
void ALONG(const int& count, const double* points, const double& distance, int& index, double& x, double& y);
// Direction in degrees (anticlockwise from the x axis, 0 up to 360) from
// the first point to the second; 0 when they are equal.
double AZMUTH(const double& x1, const double& y1, const double& x2, const double& y2);

// Routine forms of the class listing (copenC and friends): COPEN gives a
// listing of kind cls (6: the annotation subclasses) with status 0, or -1
// when there is no coverage; CENTRY gives the next entry's class and name
// (blank-padded) with status 0, or -1 past the last; CCLOSE frees it.
void COPEN(int& listing, const char* cover, int length, const int& cls, int& status);
void CENTRY(const int& listing, int& cls, char* name, int length, int& status);
void CCLOSE(const int& listing);

// An empty row of an open table in `buffer` (room for `words` words): blanks
// for text, date, integer and number items, zero bytes for binary and
// float ones. status 0, -1 when the table is not open, -2 when the row does
// not fit.
void TAVIBF(const int& table, int* buffer, const int& words, int& status);
