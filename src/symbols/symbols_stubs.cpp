// STAND-INS until annotation writing is built: recording is off, nothing
// is recorded.
#include "symbols/symbols_stubs.h"

void ANNPUT(const int&, const char*, int, const int&, const double*) {}
void ANNZZZ(const int&) {}

