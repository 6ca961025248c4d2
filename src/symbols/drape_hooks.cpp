// Drape hooks without a drape engine: nothing is drawn, no surface exists.
#include "symbols/drape_hooks.h"

void DRPSET(const int&, int& status) { status = 0; }
void DRPLIN(const double*, const int&, const int&, const int&) {}
void DRPMRK(const double*) {}
void DRPTXT(const int&, const char*, int) {}
void DRPPLY(const int&, const double*, const double*) {}
void DRPSRF(const float&, const float&, const float&, const float&) {}
double DRPVAL(const int&) { return 0.0; }
void DRPX13(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*) {}
void DRPX03(void*, void*, void*) {}
