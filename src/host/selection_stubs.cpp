// Stand-ins for the selection call-backs until the selection system exists.
#include "host/selection_stubs.h"

namespace {
int state_word = 0;
}

int VALSEL(const int&) { return 0; }
void SELSTA(const int& value) { state_word = value; }
void SELGIB(const char*, int, const char*, int, const char*, int, int*) {}
