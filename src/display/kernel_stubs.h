// STAND-INS until the display system and the canvas table are built: the
// answers the graphics kernel gets from them in their initial state.
#pragma once

// Canvas table item 1..7; item 2 is the current canvas (1, the main
// canvas, here), the others 0. Any other item is fatal "BAD KINFO (VALCAN)".
int VALCAN(const int& item);
// Stores the kernel's transform and its inverse in the current canvas
// (nothing here: there is no canvas).
void IGLTRANS(const float* forward, const float* inverse);
// 1 when dynamic panning of the screen canvas is on; off here.
int GETDYNPAN();
// Make another canvas current (for tests of what depends on it).
void kernel_stub_select_canvas(int canvas);
