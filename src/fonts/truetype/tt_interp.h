// TrueType instruction interpreter: the local state of one run, the zone
// views over block 3, rounding, and the run itself. Every stack, storage,
// cvt, definition, point, contour and zone access is checked; a breach
// leaves with 0x1103.
#pragma once
#include <cstdint>

#include "fonts/truetype/tt_scaler.h"

// One zone's arrays, located in block 3 for the current run.
struct TtZoneView {
  uint8_t* touch;
  int16_t* first;
  int16_t* last;
  uint8_t* reversal;
  int32_t *ux, *uy, *ox, *oy, *cx, *cy;
  uint8_t* on;
  int32_t capacity, capacity_contours;
  TtZone* counts;  // points and contours in use
};

// The arrays of zone z (1: from the current component's first point on).
TtZoneView tt_zone_view(TtKey& key, int z);

struct TtLocalState;
using TtHandler = void (*)(TtLocalState&);

struct TtLocalState {
  TtKey* key;
  TtGlobalState* gs;
  TtZoneView zone[2];        // 0 twilight, 1 glyph
  int zp[3];                 // zone numbers of zp0, zp1, zp2
  int16_t pv[2], fv[2], dv[2];
  int32_t* stack;            // base
  int32_t top;               // next free entry
  const uint8_t* ip;
  const uint8_t* run_start;  // the byte range being run
  const uint8_t* run_end;
  int32_t rp[3];
  int32_t loop;
  uint8_t opcode;
  int32_t dot;               // freedom . projection, 2.14
  int32_t depth;             // nesting of CALL, LOOPCALL and defined instructions
  int64_t steps;             // instructions run so far
  int32_t* storage;
  int32_t* cvt;
  TtFunctionDef* fdefs;
  TtFunctionDef* idefs;
  bool stretched_reads;      // cvt and single width read through the stretch
};

constexpr int kTtMaxNesting = 64;
constexpr int64_t kTtMaxSteps = 5000000;

// Runs [start, end) of a program on the key's zones: 0, 0x1101, 0x1102 or
// 0x1103.
int tt_execute(TtKey& key, const uint8_t* start, const uint8_t* end);
void tt_interpret(TtLocalState& s, const uint8_t* start, const uint8_t* end);
[[noreturn]] void tt_error_exit(TtLocalState& s, int status);

// Stack and checked access for the handlers.
int32_t tt_pop(TtLocalState& s);
void tt_push(TtLocalState& s, int32_t v);
TtZoneView& tt_zone_of(TtLocalState& s, int zp, int32_t point);  // checks the point
int32_t tt_cvt_read(TtLocalState& s, int32_t index);
void tt_cvt_write(TtLocalState& s, int32_t index, int32_t value);
int32_t tt_single_width(TtLocalState& s);
int32_t tt_cvt_stretch(TtLocalState& s);
// Rounds a distance with the current round state and a compensation.
int32_t tt_round(TtLocalState& s, int32_t d, int32_t compensation);
int32_t tt_round_with(const TtParamBlock& p, int32_t state, int32_t d, int32_t compensation);
void tt_set_super_round(TtParamBlock& p, int32_t n, bool diagonal);

// The dispatch table: 256 handlers; the vector and point instructions are
// installed by their own file.
void tt_install_point_instructions();
extern TtHandler tt_instruction_table[256];
