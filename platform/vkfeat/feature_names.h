// Feature-library names of a coverage's side files by kind, the coverage
// extent, and the pseudo items of the tabular database.
#pragma once

// Name of a coverage's side file of `kind` into a field: 46, 47, 48 the bin
// indexes of label points, arcs and polygons ("bin46" ... in the coverage
// directory); 49 and 93 the bin indexes of a subclass ("bin49.SUB", or
// "bin49" without one); 90 the polygon file of a region subclass
// ("pal.SUB"). Any other kind gives a blank name.
void FNAME(const char* cover, int length, const char* subclass, int sublen, char* name, int namelen,
           const int& kind);
// Terminated-string form; `name` receives at most `size` - 1 characters.
void fnameC(const char* cover, const char* subclass, char* name, int size, int kind);
// Coverage extent (xmin, ymin, xmax, ymax) from its boundary; status 0, or
// -1 when the coverage has no boundary.
void BOXGET(const char* cover, int length, double* box, int& status);
int boxcmpC(const double* a, const double* b);

// Pseudo items, numbered from 5000: $HIDDEN is 5001. PSEUDO_ITEM gives the
// number of a pseudo item's name, 0 when there is none; PSEUDO_VALUE the
// value of pseudo item `index` (its number less 5000), status 0 or -1.
constexpr int PSEUDO_BASE = 5000;
constexpr double HIDDEN_VALUE = -99999.0;
void PSEUDO_ITEM(const char* name, int length, int& number);
void PSEUDO_VALUE(const int& index, double& value, int& status);
