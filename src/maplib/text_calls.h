// The symbol library's text routines that the map libraries call: the
// outline of a placed annotation record (selection of annotation by box)
// and the overflow text of a feature (group-by text). The table is filled
// at program start.
#pragma once
#include <vector>

struct annrec;

struct MapTextCalls {
  void (*ANNCPL)(const annrec& rec, const double& gap, const int& level, int& n, std::vector<double>& points,
                 double* box) = nullptr;
  void (*OVFTXT)(const int& feature, const double& x, const double& y, const int& count, const char* text,
                 int length) = nullptr;
};
MapTextCalls& map_text_calls();
