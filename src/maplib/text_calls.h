// The routines of higher floors that the map libraries call: the symbol
// library's outline of a placed annotation record (selection of annotation
// by box), the text symbols' decimals setting and numbers as text (item
// channels). The table is filled at program start.
#pragma once
#include <vector>

#include "host/call_slot.h"

struct annrec;

struct MapTextCalls {
  CALL_SLOT(MapTextCalls, ANNCPL,
            void(const annrec& rec, const double& gap, const int& level, int& n, std::vector<double>& points,
                 double* box));
  CALL_SLOT(MapTextCalls, VALCTX, float(const int& itype));
  CALL_SLOT(MapTextCalls, CTXPRE, void(const int& decimals));
  CALL_SLOT(MapTextCalls, CTXNUM, void(const double& value, char* text, int length));
};
MapTextCalls& map_text_calls();
