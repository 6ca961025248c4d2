// Slots of the symbol windows (`symcmn`) and the change notice through which
// the symbol tables flag the windows that show a changed symbol.
#pragma once
#include <cstdint>

constexpr int SYM_SLOTS = 20;       // symbol windows open at once
constexpr int SYM_MAXNUM = 1035;    // symbol numbers 0..1035 in a window

struct symcmn_t {
  int32_t drawn[SYM_SLOTS][SYM_MAXNUM + 1] = {};   // 1 once drawn in the current redraw
  float position[SYM_SLOTS][SYM_MAXNUM + 1] = {};  // -10 not listed, 0 listed, -1 missing, else page y
  float height[SYM_SLOTS] = {};                    // content height, page units
  float width[SYM_SLOTS] = {};                     // page width at the last redraw
  int32_t window[SYM_SLOTS] = {};                  // display window id; -1 free
  int32_t kind[SYM_SLOTS] = {};                    // 1 line, 2 marker, 3 shade, 4 text; +10 single symbol
  int32_t numbers[SYM_SLOTS] = {};                 // 1 = cells labelled with their numbers
  int32_t selected[SYM_SLOTS] = {};                // -1 none
  int32_t redraw[SYM_SLOTS] = {};                  // needs redraw
  int32_t busy = 0;                                // a redraw is running
};
symcmn_t& symcmn();

// Free all slots and clear the busy flag.
void SYMINI();
// Flag the windows showing symbol `n` of `kind` (0 = every window; n = -1
// every symbol of the kind) for redraw.
void SYMCHG(const int& kind, const int& n);
