// STAND-IN until the bitmap pattern table is built: there is no table.
#pragma once

// Copies pattern `number` into `bits` (scaled to width x height when both are
// given); 1 here: no pattern table, outputs untouched.
int pattab_get(int number, int flags, int* width, int* height, unsigned char* bits);
