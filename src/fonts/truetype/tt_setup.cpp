// TrueType scaler set-up: table directory and table access, the memory
// layouts of the font and work spaces, the transformation's analysis into
// ppem, stretch and a residual matrix, FUnit scaling and the cvt, and the
// runs of the font and cvt programs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/truetype/tt_entry.h"
#include "fonts/truetype/tt_fixed.h"
#include "fonts/truetype/tt_interp.h"
#include "fonts/truetype/tt_scaler.h"

namespace {

// Takes a font from its table directory to a state where glyphs can be fitted at one size. The
// directory fills the key's table slots, head and maxp facts copied into the key size blocks 3 and
// 4, and the offsets recorded while sizing are what tt_global and tt_cvt later add to the block
// addresses. A transformation is set, normalised into a ppem and a residual matrix, then analysed
// into stretches, before the cvt is scaled and its program run. Deep failures are thrown by
// tt_raise; the two run functions turn them into statuses, the others let them through.
constexpr uint32_t kConstantsOffset = 1024;
constexpr int kConstantPairs = 20;
constexpr uint32_t kGuard = 0x40000000u;  // the first vector's x: 1.0 in 2.30

// maxp fields (byte offsets in the table).
enum {
  MAXP_NUM_GLYPHS = 4, MAXP_POINTS = 6, MAXP_CONTOURS = 8, MAXP_COMPOSITE_POINTS = 10,
  MAXP_COMPOSITE_CONTOURS = 12, MAXP_TWILIGHT = 16, MAXP_STORAGE = 18, MAXP_FDEFS = 20, MAXP_IDEFS = 22,
  MAXP_STACK = 24
};

constexpr uint32_t kSlotTags[TT_SLOTS] = {
    0x68656164, 0x68686561, 0x6C6F6361, 0x6D617870, 0x63767420, 0x70726570, 0x676C7966,
    0x686D7478, 0x636D6170, 0x6670676D, 0x4F532F32, 0x706F7374, 0x50434C54};

// Rounds up to a multiple of a: align(10, 4) is 12, and a value that is already a multiple stays.
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// INT32_MIN has no positive counterpart, so it gives INT32_MAX instead of overflowing.
int32_t magnitude(int32_t v) { return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v; }

// One zone laid out from offset `start`: touch bytes, contour ends and
// reversal bytes, six coordinate arrays, on-curve bytes.
TtZoneLayout lay_out_zone(uint32_t start, int32_t points, int32_t contours) {
  TtZoneLayout z{};
  const auto p = static_cast<uint32_t>(points), c = static_cast<uint32_t>(contours);
  z.points = points;
  z.contours = contours;
  z.touch = start;
  // With start 0, 5 points and 2 contours: touch 0, first 8, last 12, reversal 16, ux 20, uy 40,
  // on 140, end 146. The 4-byte rounding keeps the 32-bit coordinates aligned, whatever the point
  // count.
  const uint32_t a = align(start + p, 4);
  z.first = a;
  z.last = a + 2 * c;
  z.reversal = a + 4 * c;
  // A contour takes five bytes: two 16-bit ends and one reversal byte.
  const uint32_t arrays = a + align(5 * c, 4);
  z.ux = arrays;
  z.uy = arrays + 4 * p;
  z.ox = arrays + 8 * p;
  z.oy = arrays + 12 * p;
  z.cx = arrays + 16 * p;
  z.cy = arrays + 20 * p;
  z.on = arrays + 24 * p;
  z.end = align(arrays + 25 * p, 2);
  return z;
}

// The stretch of a matrix row pair: the larger magnitude, twice that when
// the two are within 33 of each other.
int32_t stretch_of(int32_t a, int32_t b) {
  const int32_t ma = magnitude(a), mb = magnitude(b);
  const int32_t larger = ma > mb ? ma : mb;
  // For 65536 and 0 the result is 65536; for 46341 and 46341 it is 92682.
  return (ma > mb ? ma - mb : mb - ma) <= 33 ? 2 * larger : larger;
}

// Fetches a program table and runs it as program `index`; 0 without one.
int run_program(TtKey& key, int slot, int index) {
  const uint32_t length = key.tables[slot].length;
  if (length == 0) return 0;
  TtGlobalState& gs = *reinterpret_cast<TtGlobalState*>(key.blocks[4] + key.global_offset);
  // Required here, since the length was just found non-zero; any failure is thrown to the run
  // function that called.
  const uint8_t* p = tt_get_table(key, 0, -1, slot, true);
  gs.program_start[index] = p;
  gs.program_length[index] = length;
  return tt_execute(key, p, p + length);
}

}  // namespace

void tt_raise(int status) { throw TtError{status}; }

// Block 1 comes to 1024 + 160 + 40 = 1224 bytes; the layout must match what tt_init_constants
// writes.
void tt_block_sizes(int32_t sizes[3]) {
  sizes[0] = static_cast<int32_t>(sizeof(TtKey));
  sizes[1] = static_cast<int32_t>(kConstantsOffset + kConstantPairs * 8 + kConstantPairs * 2);
  sizes[2] = 8;  // not used
}

void tt_init_constants(uint8_t* block1) {
  uint8_t* c = block1 + kConstantsOffset;
  // Twenty unit vectors (2.30) at steps of 4.5 degrees, then twenty angle
  // weights. Nothing reads them; the first word is the guard.
  for (int k = 0; k < kConstantPairs; ++k) {
    const double a = k * 4.5 * 3.14159265358979323846 / 180.0;
    const auto x = static_cast<int32_t>(std::lround(std::cos(a) * kFracOne));
    const auto y = static_cast<int32_t>(std::lround(std::sin(a) * kFracOne));
    std::memcpy(c + 8 * k, &x, 4);
    std::memcpy(c + 8 * k + 4, &y, 4);
  }
  for (int k = 0; k < kConstantPairs; ++k) {
    const auto w = static_cast<int16_t>(k * 8);
    std::memcpy(c + 8 * kConstantPairs + 2 * k, &w, 2);
  }
  // Stored explicitly, so that tt_guard_intact compares with the same constant and does not depend
  // on how the cosine was rounded.
  const uint32_t guard = kGuard;
  std::memcpy(c, &guard, 4);
}

bool tt_guard_intact(const uint8_t* block1) {
  uint32_t v = 0;
  std::memcpy(&v, block1 + kConstantsOffset, 4);
  return v == kGuard;
}

void tt_read_directory(TtKey& key) {
  // 28 bytes are the 12-byte header and one 16-byte entry, enough to learn the table count before
  // asking for the whole directory.
  const uint8_t* head = key.table_access(key.client, 0, 28);
  if (!head) tt_raise(TT_BAD_DIRECTORY);
  const int n = tt_u16(head + 4);
  const uint8_t* dir = key.table_access(key.client, 0, 12 + 16 * n);
  if (!dir) tt_raise(TT_BAD_DIRECTORY);
  // Tables not found keep length 0, which tt_get_table takes as absent.
  std::memset(key.tables, 0, sizeof key.tables);
  // Going backwards lets the earliest entry win when a tag occurs twice, because it is stored
  // last.
  for (int i = n - 1; i >= 0; --i) {
    const uint8_t* e = dir + 12 + 16 * i;
    const uint32_t tag = tt_u32(e);
    for (int s = 0; s < TT_SLOTS; ++s)
      if (kSlotTags[s] == tag) {
        key.tables[s].offset = tt_u32(e + 8);
        key.tables[s].length = tt_u32(e + 12);
      }
  }
}

void tt_table_location(const TtKey& key, int slot, uint32_t& offset, uint32_t& length) {
  // A slot out of range reads as an empty table, so tt_get_table handles it like an absent one.
  if (slot < 0 || slot >= TT_SLOTS) {
    offset = length = 0;
    return;
  }
  offset = key.tables[slot].offset;
  length = key.tables[slot].length;
}

const uint8_t* tt_get_table(TtKey& key, uint32_t offset, int32_t count, int slot, bool required) {
  uint32_t table_offset = 0, length = 0;
  tt_table_location(key, slot, table_offset, length);
  if (length == 0) {
    if (required) tt_raise(TT_TABLE_MISSING);
    return nullptr;
  }
  // Reads stay inside the table's own length.
  if (offset > length) tt_raise(TT_LIMIT_BROKEN);
  // The offset was checked first, so length - offset cannot wrap. In a table of 100 bytes, offset
  // 90 with count -1 gives 10 bytes, and with count 20 it raises TT_LIMIT_BROKEN.
  const uint32_t n = count < 0 ? length - offset : static_cast<uint32_t>(count);
  if (n > length - offset) tt_raise(TT_LIMIT_BROKEN);
  // The callback takes a signed 32-bit file offset, so a sum above 0x7FFFFFFF is refused rather
  // than passed on as a negative number.
  if (table_offset > 0x7FFFFFFFu - offset) tt_raise(TT_LIMIT_BROKEN);
  const uint8_t* p = key.table_access(key.client, static_cast<int32_t>(table_offset + offset), static_cast<int32_t>(n));
  if (!p) tt_raise(TT_TABLE_UNREADABLE);
  return p;
}

// Reads the key's copy, so tt_font_setup must have run; fields beyond a short table read as 0.
uint16_t tt_maxp(const TtKey& key, int field_offset) { return tt_u16(key.maxp + field_offset); }

void tt_font_setup(TtKey& key) {
  const uint8_t* head = tt_get_table(key, 0, 54, TT_HEAD, true);
  key.head_flags = tt_u16(head + 16);
  key.units_per_em = tt_u16(head + 18);
  // Every scaling divides by the em: a font without one is refused.
  if (key.units_per_em == 0) tt_raise(TT_BAD_HEAD);
  key.loca_format = static_cast<uint16_t>(tt_s16(head + 50));
  if (key.tables[TT_HHEA].length >= 36) key.number_of_hmetrics = tt_u16(tt_get_table(key, 34, 2, TT_HHEA, true));
  // Cleared first because a maxp table may be shorter than 32 bytes; the limits it lacks then
  // count as zero.
  std::memset(key.maxp, 0, sizeof key.maxp);
  const uint32_t maxp_length = key.tables[TT_MAXP].length;
  const int32_t n = static_cast<int32_t>(maxp_length < 32 ? maxp_length : 32);
  std::memcpy(key.maxp, tt_get_table(key, 0, n, TT_MAXP, true), static_cast<size_t>(n));
  // The cvt is read whole at every size: one reaching past the font's end
  // is refused here.
  if (key.tables[TT_CVT].length > 0) tt_get_table(key, 0, -1, TT_CVT, false);
  // Entries are 16-bit, so an odd last byte is dropped: 7 bytes give 3 entries.
  key.cvt_entries = static_cast<int32_t>(key.tables[TT_CVT].length / 2);
}

// Needs the maxp copy and cvt_entries from tt_font_setup. Besides returning the size it records
// the offsets through which block 4 is read, so it must run before tt_global or tt_cvt is used.
int32_t tt_font_space_size(TtKey& key) {
  uint32_t off = 0;
  key.storage_offset = off;
  off += 4u * tt_maxp(key, MAXP_STORAGE);
  key.fdef_offset = off;
  off += 8u * tt_maxp(key, MAXP_FDEFS);
  key.idef_offset = off;
  off += 8u * tt_maxp(key, MAXP_IDEFS);
  key.cvt_offset = off;
  off += 4u * static_cast<uint32_t>(key.cvt_entries);
  // The arrays before it are multiples of 4 bytes, but the global state holds pointers and may
  // need more: with 8-byte alignment, 108 becomes 112.
  key.global_offset = align(off, alignof(TtGlobalState));
  return static_cast<int32_t>(key.global_offset + sizeof(TtGlobalState));
}

// Lays out block 3 as the stack, the twilight zone with its single contour, then the glyph zone,
// each starting where the one before ends.
int32_t tt_work_space_size(TtKey& key) {
  key.stack_offset = 0;
  key.stack_elements = tt_maxp(key, MAXP_STACK);
  const uint32_t stack_end = 4u * static_cast<uint32_t>(key.stack_elements);
  key.layout[0] = lay_out_zone(stack_end, tt_maxp(key, MAXP_TWILIGHT), 1);
  // The larger of the simple and composite limits, plus the four phantom points that follow a
  // glyph's outline: 100 and 150 give 154.
  const int32_t points = std::max(tt_maxp(key, MAXP_POINTS), tt_maxp(key, MAXP_COMPOSITE_POINTS)) + 4;
  const int32_t contours = std::max(tt_maxp(key, MAXP_CONTOURS), tt_maxp(key, MAXP_COMPOSITE_CONTOURS));
  key.layout[1] = lay_out_zone(key.layout[0].end, points, contours);
  return static_cast<int32_t>(key.layout[1].end);
}

// The reference points into block 4 and is good only while the caller leaves that block in place.
TtGlobalState& tt_global(TtKey& key) {
  return *reinterpret_cast<TtGlobalState*>(key.blocks[4] + key.global_offset);
}

int32_t* tt_cvt(TtKey& key) { return reinterpret_cast<int32_t*>(key.blocks[4] + key.cvt_offset); }

void tt_set_transform(TtKey& key, const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres,
                      int32_t pixel_diameter) {
  key.instance = matrix;
  // Taken in double because the product of two 16.16 values does not fit 32 bits. A negative
  // determinant means the matrix flips the outline.
  const double det = static_cast<double>(matrix.xx) * matrix.yy - static_cast<double>(matrix.xy) * matrix.yx;
  key.mirrored = det < 0;
  key.point_size = point_size;
  key.pixel_diameter = pixel_diameter;
  TtTransform& t = key.instance;
  const auto xr = static_cast<int16_t>(xres), yr = static_cast<int16_t>(yres);
  // The ppem follows the larger resolution, so the column producing the other axis shrinks by the
  // ratio. At 12 points, 300 by 150, the ppem is 50 and xy, yy and ty are halved.
  if (xres < yres) {
    t.xx = tt_mul_div16(t.xx, xr, yr);
    t.yx = tt_mul_div16(t.yx, xr, yr);
    t.tx = tt_mul_div16(t.tx, xr, yr);
  } else if (yres < xres) {
    t.xy = tt_mul_div16(t.xy, yr, xr);
    t.yy = tt_mul_div16(t.yy, yr, xr);
    t.ty = tt_mul_div16(t.ty, yr, xr);
  }
  key.ppem = tt_mul_div(point_size, xres > yres ? xres : yres, 72);
}

void tt_normalize_transform(TtKey& key) {
  TtTransform& t = key.instance;
  // Folds the translation into the matrix through the perspective terms. This must precede the
  // conversion of w: xp and w are both 2.30 here, so their scales cancel and the result is 16.16
  // like tx.
  if (t.xp != 0) {
    t.xx -= tt_mul_div(t.xp, t.tx, t.w);
    t.xy -= tt_mul_div(t.xp, t.ty, t.w);
  }
  if (t.yp != 0) {
    t.yx -= tt_mul_div(t.yp, t.tx, t.w);
    t.yy -= tt_mul_div(t.yp, t.ty, t.w);
  }
  t.tx = t.ty = 0;
  // From 2.30 to 16.16 with rounding: 0x40000000 becomes 0x10000.
  t.w = (t.w + 8192) >> 14;
  int32_t m = magnitude(t.xx);
  for (int32_t v : {t.xy, t.yx, t.yy}) m = std::max(m, magnitude(v));
  // Moves the overall scale from the matrix into the ppem, leaving a largest entry of 1.0: a
  // matrix of 2.0 at ppem 12 becomes 1.0 at ppem 24. An all-zero matrix is left alone, as it would
  // divide by zero.
  if (m != kFixOne && m != 0) {
    t.xx = tt_fix_div(t.xx, m);
    t.xy = tt_fix_div(t.xy, m);
    t.yx = tt_fix_div(t.yx, m);
    t.yy = tt_fix_div(t.yy, m);
    key.ppem = tt_fix_mul(key.ppem, m);
  }
  key.ppem_unrounded = key.ppem;
  // Head flag bit 3 asks for whole ppem values, so 12.5 becomes 13.0; the matrix is not adjusted
  // for the difference.
  if (key.head_flags & 8) key.ppem = static_cast<int32_t>((static_cast<uint32_t>(key.ppem) + 0x8000u) & ~0xFFFFu);
}

void tt_analyse_transform(TtKey& key) {
  const TtTransform& t = key.instance;
  auto small = [](int32_t v) { return v >= -33 && v <= 33; };
  const bool exact = t.xx == kFixOne && t.yy == kFixOne && t.xy == 0 && t.yx == 0 && t.xp == 0 && t.yp == 0;
  // Entries within 33/65536 of the identity count as the identity, so rounding in the earlier
  // divisions does not turn an upright size into a transformed one.
  const bool near = t.xx >= 65503 && t.xx <= 65569 && t.yy >= 65503 && t.yy <= 65569 && small(t.xy) &&
                    small(t.yx) && small(t.xp) && small(t.yp);
  key.identity = exact || near;
  if (key.identity) {
    key.x_stretch = key.y_stretch = kFixOne;
  } else {
    key.x_stretch = stretch_of(t.xx, t.xy);
    key.y_stretch = stretch_of(t.yx, t.yy);
  }
  key.instance_x_stretch = key.x_stretch;
  key.instance_y_stretch = key.y_stretch;
  TtGlobalState& gs = tt_global(key);
  gs.identity = key.identity;
  gs.x_stretch = key.x_stretch;
  gs.y_stretch = key.y_stretch;
  // Both a diagonal and an off-diagonal entry must be non-zero, so an exact quarter turn does not
  // count as rotated.
  const bool rotated = (t.xx != 0 || t.yy != 0) && (t.xy != 0 || t.yx != 0);
  // Opposite diagonal entries, a pure mirror, are not a stretch; 1.0 and 0.5 are, and set bit 1.
  const bool stretched = t.xx != t.yy && t.xx + t.yy != 0;
  gs.rotate_stretch = static_cast<uint8_t>((rotated ? 1 : 0) | (stretched ? 2 : 0));
}

void tt_set_default_state(TtKey& key) {
  TtGlobalState& gs = tt_global(key);
  TtParamBlock& d = gs.defaults;
  d = TtParamBlock{};
  d.cvt_cut_in = 68;
  d.min_distance = 64;
  d.round_state = TT_ROUND_GRID;
  d.delta_base = 9;
  d.delta_shift = 3;
  d.angle_weight = 128;
  d.auto_flip = 1;
  // Limits that every access checks.
  gs.max_storage = tt_maxp(key, MAXP_STORAGE);
  gs.max_fdefs = tt_maxp(key, MAXP_FDEFS);
  gs.max_idefs = tt_maxp(key, MAXP_IDEFS);
  // Comes from tt_work_space_size, which must have run before.
  gs.max_stack = key.stack_elements;
  gs.max_twilight = tt_maxp(key, MAXP_TWILIGHT);
}

void tt_scale_cvt(TtKey& key) {
  TtGlobalState& gs = tt_global(key);
  // The factor wanted is 64 * ppem / units_per_em, giving 26.6 pixels. Ppem 12 at 2048 units
  // reduces to 6/1024, then 384/1024, so 2048 units scale to 768, which is 12 pixels.
  int64_t n = key.ppem, d = static_cast<int64_t>(key.units_per_em) << 16;
  const uint64_t both = static_cast<uint64_t>(n | d);
  const int t = both ? __builtin_ctzll(both) : 0;
  if (t >= 2) {
    n >>= t - 1;
    d >>= t - 1;
  }
  // The factor 64 goes into the numerator while it still fits 32 bits, otherwise it is taken out
  // of the denominator.
  if (n > 0x1FFFFFF) d >>= 6;
  else n <<= 6;
  // The shift by 6 can empty a small denominator, and tt_fix_div needs a divisor.
  if (d == 0) d = 1;
  gs.funit_numerator = static_cast<int32_t>(n);
  gs.funit_denominator = static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
  gs.funit_shift = 0;
  if (n > 0x7FFF) {
    gs.funit_kind = TT_FUNIT_FIXMUL;
    // The ratio is worked out once in 16.16, and each value then costs one multiplication.
    gs.funit_factor = tt_fix_div(gs.funit_numerator, gs.funit_denominator);
  } else if ((d & (d - 1)) == 0) {
    gs.funit_kind = TT_FUNIT_SHIFT;
    gs.funit_shift = __builtin_ctzll(static_cast<uint64_t>(d));
  } else {
    gs.funit_kind = TT_FUNIT_DIVIDE;
  }
  const uint8_t* table = key.cvt_entries ? tt_get_table(key, 0, 2 * key.cvt_entries, TT_CVT, false) : nullptr;
  // The funit fields have to be complete by now, since tt_scale_funits reads them for every entry.
  int32_t* cvt = tt_cvt(key);
  for (int32_t i = 0; table && i < key.cvt_entries; ++i) cvt[i] = tt_scale_funits(gs, tt_s16(table + 2 * i));
}

int32_t tt_scale_funits(const TtGlobalState& gs, int32_t v) {
  const int64_t n = gs.funit_numerator, d = gs.funit_denominator;
  switch (gs.funit_kind) {
    case TT_FUNIT_FIXMUL:
      return tt_fix_mul(v, gs.funit_factor);
    case TT_FUNIT_SHIFT:
      // Halves round upwards: with 384/1024, 4 gives 2 but -4 gives -1.
      return static_cast<int32_t>((v * n + d / 2) >> gs.funit_shift);
    default:
      // Negative values are scaled by magnitude, so halves round away from zero on both sides.
      return v >= 0 ? static_cast<int32_t>((v * n + d / 2) / d) : -static_cast<int32_t>((-v * n + d / 2) / d);
  }
}

// Multiplies (x, y) as a row vector. The results are held in locals because x and y are both input
// and output; tx and ty are not added.
void tt_transform_vector(int32_t& x, int32_t& y, const TtTransform& t) {
  const int32_t nx = tt_fix_mul(x, t.xx) + tt_fix_mul(y, t.yx);
  const int32_t ny = tt_fix_mul(x, t.xy) + tt_fix_mul(y, t.yy);
  const int32_t w = tt_fix_mul(x, t.xp) + tt_fix_mul(y, t.yp) + t.w;
  if (w != kFixOne && w != 0) {
    x = tt_fix_div(nx, w);
    y = tt_fix_div(ny, w);
  } else {
    x = nx;
    y = ny;
  }
}

int tt_run_font_program(TtKey& key) {
  TtGlobalState& gs = tt_global(key);
  // Instruction definitions are counted afresh on each run of the font program.
  gs.idef_count = 0;
  gs.program_index = 1;
  try {
    return run_program(key, TT_FPGM, 1);
  } catch (const TtError& e) {
    return e.status;
  }
}

int tt_run_cvt_program(TtKey& key) {
  TtGlobalState& gs = tt_global(key);
  // The shift by 10 turns 16.16 into 26.6 with rounding: a pixel diameter of 1.0 gives 27, in
  // 64ths of a pixel.
  const int32_t black = (0x16A0A - key.pixel_diameter + 0x200) >> 10;
  gs.compensation[0] = 0;
  gs.compensation[1] = black;
  gs.compensation[2] = -black;
  gs.compensation[3] = 0;
  gs.in_cvt_program = 1;
  gs.ppem = static_cast<int16_t>((key.ppem + 0x8000) >> 16);
  gs.point_size = static_cast<int16_t>((key.point_size + 0x8000) >> 16);
  gs.ppem_fixed = key.ppem;
  // The defaults are rebuilt before each run, so nothing an earlier size's program set carries
  // over.
  tt_set_default_state(key);
  gs.current = gs.defaults;
  key.x_stretch = gs.x_stretch;
  key.y_stretch = gs.y_stretch;
  int status = 0;
  try {
    // Must precede the program, which works on the scaled values; it is inside the try because
    // fetching the table can raise.
    tt_scale_cvt(key);
    gs.program_index = 0;
    // The twilight zone starts at the origin for every size.
    const TtZoneLayout& z = key.layout[0];
    for (uint32_t off : {z.ox, z.oy, z.cx, z.cy}) std::memset(key.blocks[3] + off, 0, 4u * static_cast<uint32_t>(z.points));
    // Its one contour runs over all its points.
    if (z.points > 0) {
      const int16_t ends[2] = {0, static_cast<int16_t>(z.points - 1)};
      std::memcpy(key.blocks[3] + z.first, &ends[0], 2);
      std::memcpy(key.blocks[3] + z.last, &ends[1], 2);
    }
    key.zones[0] = {z.points, 1};
    status = run_program(key, TT_PREP, 0);
  } catch (const TtError& e) {
    status = e.status;
  }
  // The state the program leaves becomes the default for glyphs, unless it set bit 1 of
  // instruct_control, which keeps the built-in defaults.
  if (!(gs.current.instruct_control & 2)) gs.defaults = gs.current;
  gs.in_cvt_program = 0;
  return status;
}
