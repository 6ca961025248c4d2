#include "symbols/symbols_stubs.h"

// STAND-INS until the symbol windows are built.
void SYMOPN(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMCHS(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMRDW(const double&, const double&, const int&) {}
