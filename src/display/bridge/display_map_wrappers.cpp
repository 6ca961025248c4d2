// The wrappers of the routine-style map routines: those of higher floors
// through the table of display_calls, so that tests can watch what they
// pass, those of lower floors called directly.
#include "display/bridge/display_map_wrappers.h"

#include <cstring>

#include "display/bridge/display_calls.h"
#include "host/display_settings.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "projection/affine.h"

namespace display {
namespace {
// Turns calls with plain values into calls of routines that take references and report through
// output arguments. Most wrappers go through c(), which asks display_calls() afresh on each call,
// so a slot replaced in the table counts from the next call on. Where a routine reports a status
// through a reference, the wrapper gives it a local that starts at 0 and returns that local.
DisplayCalls& c() { return display_calls(); }
// A null text counts as length 0, but the wrappers still hand the null pointer itself on.
int length_of(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
}  // namespace

void redrawC(int code) { ::REDRAW(code); }
int valcanC(int item) { return ::VALCAN(item); }

void cansp2C(const char* name, int name_length, void* placement, void* size, double x1, double y1,
             double x2, double y2, int window_type, void* redraw, int* status) {
  // The one length goes in twice, by value as the text's length and by reference as the name
  // length. The name is not measured here, so the caller's count decides.
  int n = name_length;
  c().CANSP2(name, n, n, placement, size, x1, y1, x2, y2, window_type, redraw, status);
}

void caninfC(int window, const char* text) { c().CANINF(window, text, length_of(text)); }

int symopnC(int kind, const char* list, int display_flag, int display_value, int window) {
  int status = 0;
  c().SYMOPN(kind, list, length_of(list), display_flag, display_value, window, status);
  return status;
}

int symchsC(int kind, const char* list, int display_flag, int display_value, int window) {
  int status = 0;
  c().SYMCHS(kind, list, length_of(list), display_flag, display_value, window, status);
  return status;
}

void gtobndC(int cls, double* x1, double* y1, double* x2, double* y2) {
  c().GTOBND(cls, x1, y1, x2, y2);
}

void mapkurC(int map) { ::MAPKUR(map); }
void rdwcanC(int canvas) { ::RDWCAN(canvas); }

void canzm2C(int window, int mode, double x1, double y1, double x2, double y2) {
  c().CANZM2(window, mode, x1, y1, x2, y2);
}

void canpn2C(int window, double x, double y) { c().CANPN2(window, x, y); }

void mapiniC() { ::MAPINI(); }

double valmapC(int item) { return c().VALMAP(item); }

int affinvC(const double* coefficients, double* inverse) {
  // Stays 0 when the routine does not write it.
  int status = 0;
  ::AFFINV(coefficients, inverse, status);
  return status;
}

void mmultC(void* a, void* b, void* c_) {
  ::MMULT(static_cast<const double*>(a), static_cast<const double*>(b), static_cast<double*>(c_));
}

}  // namespace display
