// Core projection codes whose routines are not built yet: each answers with
// its code's uninitialised-transformation status. A routine leaves this file
// when its projection is written.
#include "projection/core/core.h"
#include "projection/conventions.h"

#define CORE_PENDING(nn, code)                                                                \
  void PF##nn##Z0(int&, int&, const double*, double*, double*, int& status) {                 \
    prj_report("PF" #nn "Z0", "Uninitialized transformation.");                               \
    status = code * 100;                                                                      \
  }                                                                                           \
  void PI##nn##Z0(int&, int&, const double*, double*, double*, int& status) {                 \
    prj_report("PI" #nn "Z0", "Uninitialized transformation.");                               \
    status = code * 100;                                                                      \
  }

CORE_PENDING(20, 20)

void PF02Z0(int&, int&, const double*, double*, double*, int&, int& status) {
  prj_report("PF02Z0", "Uninitialized transformation.");
  status = 200;
}
void PI02Z0(int&, int&, const double*, double*, double*, int&, int& status) {
  prj_report("PI02Z0", "Uninitialized transformation.");
  status = 200;
}
