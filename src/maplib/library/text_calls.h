// The routine of a higher floor that the map libraries call: the symbol
// library's outline of a placed annotation record (selection of annotation
// by box). The table is filled at program start.
#pragma once
#include <vector>

#include "host/call_slot.h"

struct annrec;

struct MapTextCalls {
  CALL_SLOT(MapTextCalls, ANNCPL,
            void(const annrec& rec, const double& gap, const int& level, int& n, std::vector<double>& points,
                 double* box));
};
MapTextCalls& map_text_calls();
