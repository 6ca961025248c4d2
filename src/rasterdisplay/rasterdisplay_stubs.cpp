// STAND-IN until the bitmap pattern table is built.
#include "rasterdisplay/rasterdisplay_stubs.h"

int pattab_get(int, int, int*, int*, unsigned char*) { return 1; }
