// STAND-INS until annotation writing is built: recording is off, nothing
// is recorded.
#include "symbols/symbols_stubs.h"

void ANNPUT(const int&, const char*, int, const int&, const double*) {}
void ANNZZZ(const int&) {}

// STAND-INS until the symbol windows are built.
void SYMOPN(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMCHS(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMRDW(const double&, const double&, const int&) {}
