// STAND-INS until the canvas table is built: the answers the graphics
// kernel gets from it in its initial state.
#pragma once

// Canvas table item 1..7; item 2 is the current canvas (1, the main
// canvas, here), the others 0. Any other item is fatal "BAD KINFO (VALCAN)".
int VALCAN(const int& item);
// Make another canvas current (for tests of what depends on it).
void kernel_stub_select_canvas(int canvas);
// STAND-IN until the region memory is built: free it (nothing to free).
// Counts its calls for tests.
void RGLEND();
int kernel_stub_rglend_calls();
