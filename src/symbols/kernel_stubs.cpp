// STAND-INS until the shade tiles and the dot symbols are built.
#include "symbols/kernel_stubs.h"

void CSHTCL() {}

void GENDOT(const float&, const float&, float&, const int&) {}
