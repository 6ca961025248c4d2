// TrueType scaler entry points: the caller's input and output records and
// the call order they enforce (sizes, initialise, new font, new
// transformation, glyph lookup, grid fit, metrics, advance width, table
// address, close).
#pragma once
#include <cstdint>

#include "fonts/truetype/tt_scaler.h"

enum : int {
  TT_NO_KEY = 0x1001,
  TT_NO_INPUT = 0x1002,
  TT_NO_CONSTANTS = 0x1004,
  TT_CALL_ORDER = 0x1005,
  TT_NO_OUTPUT = 0x1009,
  TT_GLYPH_RANGE = 0x100A,
  TT_BAD_HEAD = 0x1405,
};

// Call-order state bits of the key.
enum : uint32_t { TT_STATE_INITIALISED = 1, TT_STATE_FONT = 2, TT_STATE_TRANSFORM = 4, TT_STATE_FITTED = 16 };

struct TtInput {
  uint8_t* blocks[8];  // 0 key, 1 constants, 2 unused, 3 work space, 4 font space; 5-7 empty
  TtTableAccess table_access;
  TtTableRelease table_release;
  TtGlyphAccess glyph_access;
  TtGlyphRelease glyph_release;
  void* client;
  // Parameters of the call.
  struct {
    uint16_t platform, encoding;
  } font;
  struct {
    int32_t point_size;  // 16.16
    int16_t xres, yres;  // dots per inch
    int32_t pixel_diameter;  // 16.16
    const TtTransform* matrix;
  } transform;
  struct {
    uint16_t code, glyph;  // the glyph is used when the code is 0xFFFF
  } glyph;
};

struct TtOutput {
  int32_t sizes[8];
  uint16_t glyph_index;
  int32_t linear_advance[2];            // 16.16 pixels
  int32_t bitmap_side_bearing[2];
  int32_t side_bearing_line[2];
  int32_t hinted_side_bearing_line[2];
  int32_t hinted_advance[2];
  int32_t hinted_bitmap_side_bearing[2];
  uint16_t advance_width;               // font units
  int16_t bbox[4];                      // x min, y min, x max, y max (26.6), set by the caller
  uint16_t outline;                     // 1 when the glyph has outline data
  uint16_t contours;
  const int32_t *x, *y;
  const int16_t *first, *last;
  const uint8_t *reversal, *on;
  uint16_t units_per_em;
  const int32_t* cvt;
};

int tt_entry_sizes(TtInput* in, TtOutput* out);
int tt_entry_initialize(TtInput* in, TtOutput* out);
int tt_entry_new_font(TtInput* in, TtOutput* out);
int tt_entry_new_transform(TtInput* in, TtOutput* out);
int tt_entry_new_glyph(TtInput* in, TtOutput* out);
int tt_entry_advance(TtInput* in, TtOutput* out, bool last_fitted);
const uint8_t* tt_entry_table(TtInput* in, TtOutput* out, int slot);
int tt_entry_fit(TtInput* in, TtOutput* out);
int tt_entry_metrics(TtInput* in, TtOutput* out);
int tt_entry_close(TtInput* in, TtOutput* out);
// The key of the input when its state holds every required bit; 0x1005
// (or 0x1002 without an input or key) otherwise.
TtKey* tt_check_call(TtInput* in, uint32_t required, int& status);
