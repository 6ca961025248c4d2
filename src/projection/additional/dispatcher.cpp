// ADDPRJ: routes a pair through one of the additional projections; codes 38
// and 43 reuse the core polar stereographic and transverse Mercator.
#include <cstring>

#include "projection/additional/additional.h"
#include "projection/conventions.h"
#include "projection/core/core.h"
#include "vkbase/messages.h"

namespace {

AdditionalProjection routine_of(int code) {
  switch (code) {
    default: return nullptr;
  }
}

void dispatch(int& key, const double* in, const int& code, int& zone, const double* params,
              double* out, int& status, int direction) {
  if (code <= 37) {
    nonftlC("Projection flag out ot range.", 0);
    status = -1;
    return;
  }
  double pair[2] = {in[0], in[1]};
  if (code == 38 || code == 43) {
    if (direction == 1)
      (code == 38 ? PI06Z0 : PI09Z0)(key, zone, params, pair, out, status);
    else
      (code == 38 ? PF06Z0 : PF09Z0)(key, zone, params, out, pair, status);
    return;
  }
  if (code == 45 || code > 55) return;
  AdditionalProjection r = routine_of(code);
  if (!r) {
    prj_report("ADDPRJ", "Uninitialized transformation.");
    status = code * 100;
    return;
  }
  r(key, direction, params, pair, out, status);
}

}  // namespace

void ADDPRJ_inverse(int& key, const double* in, const int& code, int& zone, const int&, const int&,
                    const double* params, double* out, int& status) {
  dispatch(key, in, code, zone, params, out, status, 1);
}

void ADDPRJ_forward(int& key, const double* in, const int& code, int& zone, const int&, const int&,
                    const double* params, double* out, int& status) {
  dispatch(key, in, code, zone, params, out, status, 0);
}
