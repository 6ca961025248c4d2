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

CORE_PENDING(03, 3)
CORE_PENDING(04, 4)
CORE_PENDING(05, 5)
CORE_PENDING(06, 6)
CORE_PENDING(07, 7)
CORE_PENDING(08, 8)
CORE_PENDING(10, 10)
CORE_PENDING(11, 11)
CORE_PENDING(12, 12)
CORE_PENDING(13, 13)
CORE_PENDING(14, 14)
CORE_PENDING(15, 15)
CORE_PENDING(16, 16)
CORE_PENDING(17, 17)
CORE_PENDING(18, 18)
CORE_PENDING(19, 19)
CORE_PENDING(20, 20)

void PF02Z0(int&, int&, const double*, double*, double*, int&, int& status) {
  prj_report("PF02Z0", "Uninitialized transformation.");
  status = 200;
}
void PI02Z0(int&, int&, const double*, double*, double*, int&, int& status) {
  prj_report("PI02Z0", "Uninitialized transformation.");
  status = 200;
}
