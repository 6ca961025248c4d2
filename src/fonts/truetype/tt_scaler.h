// TrueType scaler: the records held in the caller's five memory blocks,
// table access through the caller's callbacks, the analysis of the
// transformation, FUnit scaling, and the font and cvt program runs.
//
// The scaler allocates nothing. Block 0 holds the key, block 1 the
// interpreter's constants, block 3 the stack and the two zones, block 4 the
// storage, definitions, scaled cvt and global state. Everything inside the
// blocks is addressed by offsets, so the caller may move them between calls.
#pragma once
#include <cstddef>
#include <cstdint>

// Statuses of the scaler.
enum : int {
  TT_BAD_DIRECTORY = 0x1007,
  TT_UNDEFINED_OPCODE = 0x1101,
  TT_GUARD_CHANGED = 0x1102,
  TT_LIMIT_BROKEN = 0x1103,
  TT_NO_CMAP_ENCODING = 0x1406,
  TT_TABLE_UNREADABLE = 0x1408,
  TT_TABLE_MISSING = 0x1409,
  TT_CMAP_FORMAT = 0x140A,
};

// The error exit: thrown by any deep failure, caught by the operation that
// armed it (an interpreter run or an entry point), which returns the status.
struct TtError {
  int status;
};
[[noreturn]] void tt_raise(int status);

using TtTableAccess = const uint8_t* (*)(void* client, int32_t offset, int32_t length);
using TtTableRelease = void (*)(void* client, const void* bytes);
using TtGlyphAccess = const uint8_t* (*)(void* client, int glyph, int32_t offset, int32_t* length,
                                          void** handle);
using TtGlyphRelease = void (*)(void* handle);

// Row by row: xx, xy, x-perspective, yx, yy, y-perspective, x-translation,
// y-translation, w. 16.16 except the perspective terms (2.30) and w (2.30
// as passed, 16.16 after set-up).
struct TtTransform {
  int32_t xx, xy, xp, yx, yy, yp, tx, ty, w;
};

enum TtSlot {
  TT_HEAD, TT_HHEA, TT_LOCA, TT_MAXP, TT_CVT, TT_PREP, TT_GLYF, TT_HMTX, TT_CMAP, TT_FPGM, TT_OS2, TT_POST,
  TT_PCLT, TT_SLOTS
};

// Offsets in block 3 of one zone's arrays, and its capacity.
struct TtZoneLayout {
  uint32_t touch, first, last, reversal, ux, uy, ox, oy, cx, cy, on, end;
  int32_t points, contours;
};

// A zone's counts in use (its arrays are in block 3).
struct TtZone {
  int32_t points;
  int32_t contours;
};

enum TtCmapKind : int32_t { TT_CMAP_NONE, TT_CMAP_0, TT_CMAP_2, TT_CMAP_4, TT_CMAP_6 };

struct TtKey {
  void* client;
  TtTableAccess table_access;
  TtTableRelease table_release;
  TtGlyphAccess glyph_access;
  TtGlyphRelease glyph_release;
  int32_t cmap_kind;
  int32_t cmap_offset;     // subtable offset in cmap + 6
  int32_t cmap_length;     // the subtable's bytes from cmap_offset on
  uint16_t glyph_index;
  uint16_t zone_index;
  uint8_t* blocks[5];
  uint32_t stack_offset;
  int32_t stack_elements;
  TtZoneLayout layout[2];
  TtZone zones[2];
  uint16_t units_per_em;
  int32_t point_size;      // 16.16
  int32_t ppem;            // 16.16, as used
  int32_t ppem_unrounded;  // 16.16, before head flag bit 3
  TtTransform instance;
  TtTransform component;
  uint8_t component_plain;
  uint8_t identity;
  uint16_t loca_format;
  uint16_t head_flags;
  int32_t pixel_diameter;  // 16.16
  int16_t advance_width, left_side_bearing;
  uint32_t state_bits;
  uint32_t storage_offset, fdef_offset, idef_offset, cvt_offset, global_offset;
  int32_t cvt_entries;
  int32_t glyph_bytes;
  uint8_t maxp[32];
  struct {
    uint32_t offset, length;
  } tables[TT_SLOTS];
  uint16_t number_of_hmetrics;
  uint8_t mirrored;
  int32_t x_stretch, y_stretch, instance_x_stretch, instance_y_stretch;
  uint8_t cvt_pending, fpgm_pending;
  // Glyph loading: where the current component's points and contours start
  // in the glyph zone, what is loaded so far, and the composite's state.
  int32_t glyph_point_base, glyph_contour_base;
  int32_t points_loaded, contours_loaded;
  int32_t component_count;
  uint8_t composite;
  uint16_t component_flags;
  int16_t component_arg1, component_arg2;
  int32_t saved_metrics[4];  // origin x, y and advance x, y of USE_MY_METRICS
  uint8_t metrics_saved;
};

struct TtParamBlock {
  int32_t cvt_cut_in, sw_cut_in, single_width;
  int32_t scan_control, instruct_control;
  int32_t min_distance;
  int32_t round_state;
  int32_t sround_mask, s45_period;
  int16_t period, phase, threshold;
  int16_t delta_base, delta_shift, angle_weight, sw_funits;
  uint8_t auto_flip;
};

enum TtRoundState : int32_t {
  TT_ROUND_GRID, TT_ROUND_HALF, TT_ROUND_DOUBLE, TT_ROUND_DOWN, TT_ROUND_UP, TT_ROUND_OFF, TT_ROUND_SUPER,
  TT_ROUND_SUPER45
};

struct TtFunctionDef {
  int32_t offset;    // of the body from the start of its program
  uint16_t length;
  uint8_t program;   // 0 cvt program or glyph, 1 font program
  uint8_t opcode;    // instruction definitions: the opcode; function definitions: 1 when defined
};

enum TtFunitKind : int32_t { TT_FUNIT_FIXMUL, TT_FUNIT_SHIFT, TT_FUNIT_DIVIDE };

struct TtGlobalState {
  int16_t ppem, point_size;
  int32_t ppem_fixed;
  int32_t compensation[4];
  TtParamBlock defaults, current;
  int32_t funit_kind, funit_factor, funit_numerator, funit_denominator, funit_shift;
  uint8_t identity, rotate_stretch;  // bit 0 rotated, bit 1 stretched
  int32_t x_stretch, y_stretch;
  uint8_t in_cvt_program, program_index;
  int32_t idef_count;
  // Limits from maxp, checked by every access.
  int32_t max_storage, max_fdefs, max_idefs, max_stack, max_twilight;
  // The two programs as fetched for the current run (0 prep or glyph, 1 fpgm).
  const uint8_t* program_start[2];
  uint32_t program_length[2];
};

// Sizes of blocks 0, 1 and 2.
void tt_block_sizes(int32_t sizes[3]);
// Writes the interpreter's constant block (with its guard word) into block 1.
void tt_init_constants(uint8_t* block1);
bool tt_guard_intact(const uint8_t* block1);

void tt_read_directory(TtKey& key);
void tt_table_location(const TtKey& key, int slot, uint32_t& offset, uint32_t& length);
// The bytes [offset, offset + count) of a table (count < 0: to its end),
// bounded by the table's own length. nullptr for an absent table unless
// required (then 0x1409); 0x1408 when the callback gives nothing.
const uint8_t* tt_get_table(TtKey& key, uint32_t offset, int32_t count, int slot, bool required);
// Copies head, hhea and maxp facts into the key.
void tt_font_setup(TtKey& key);
int32_t tt_font_space_size(TtKey& key);
int32_t tt_work_space_size(TtKey& key);

// The caller's part of a new transformation: copies the matrix, sets the
// mirrored flag, point size and pixel diameter, scales the column of the
// smaller resolution and computes the ppem.
void tt_set_transform(TtKey& key, const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres,
                      int32_t pixel_diameter);
void tt_normalize_transform(TtKey& key);
void tt_analyse_transform(TtKey& key);
void tt_set_default_state(TtKey& key);
// Statuses of the runs (0, or the interpreter's error).
int tt_run_font_program(TtKey& key);
int tt_run_cvt_program(TtKey& key);
// Scales the cvt into block 4 and chooses the FUnit scaling.
void tt_scale_cvt(TtKey& key);
int32_t tt_scale_funits(const TtGlobalState& gs, int32_t v);
void tt_transform_vector(int32_t& x, int32_t& y, const TtTransform& t);

// Views into the blocks.
TtGlobalState& tt_global(TtKey& key);
int32_t* tt_cvt(TtKey& key);
uint16_t tt_maxp(const TtKey& key, int field_offset);

// Big-endian reads.
inline uint16_t tt_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline int16_t tt_s16(const uint8_t* p) { return static_cast<int16_t>(tt_u16(p)); }
inline uint32_t tt_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Glyph loading and grid fitting of the key's current glyph: 0 or a status
// (0x1401-0x1403, 0x1407, 0x1409, or the interpreter's).
int tt_fit_glyph(TtKey& key, bool grid_fit);
void tt_get_hmetrics(TtKey& key, int glyph);
void tt_get_glyph_location(TtKey& key, int glyph, uint32_t& offset, uint32_t& length);

enum : int {
  TT_GLYPH_POINTS = 0x1401,
  TT_GLYPH_INSTRUCTIONS = 0x1402,
  TT_GLYPH_CONTOURS = 0x1403,
  TT_GLYPH_FORMAT = 0x1407,
};

// Character maps: installs the lookup for a platform and encoding; 0,
// 0x1406 or 0x140A. tt_map_code gives the glyph index of a code.
int tt_select_cmap(TtKey& key, int platform, int encoding);
uint16_t tt_map_code(TtKey& key, uint16_t code);
