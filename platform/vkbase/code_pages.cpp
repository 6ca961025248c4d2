// Code-page conversions: the identity on this single-code-page platform.
#include "vkbase/code_pages.h"

int cpgcnvtnuC(char*, int) { return 0; }

void cpgcnvtunC(char*, int) {}

void CPGCNVTNU(char*, int, const int&) {}

void CPGCNVTUN(char*, int, const int&) {}
