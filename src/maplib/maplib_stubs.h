// STAND-INS until the selection sets' traversal calls are built: no
// selected set applies.
#pragma once

// Makes the selected set of a cover, feature class and subclass current;
// here no set applies: s and t are 0.
void selmemC(const char* cover, int feature_class, const char* subclass, int* s, int* t);
// The next selected record of the current set; 0 at the end (always here).
void selnxtC(int* record);

// STAND-IN until annotation placement is built: the outline of an
// annotation's placed text is its placement points (at most
// ANNCPL_MAX_POINTS) and their extent; offset and option are not used.
struct annrec;
constexpr int ANNCPL_MAX_POINTS = 500;
void ANNCPL(const annrec& rec, const double& offset, const int& option, int& n, double* points, double* extent);
