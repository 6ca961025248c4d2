// Intellifont characters: the typeface's face globals, the decoding of a
// character's data (plain and compressed forms) into contours, skeletal
// lists and corners, the device transformation, the skeletal grid fitting
// and the path output with fitted cubic curves.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"

// ---- Face globals (segments 100, 105, 106, 109 of the current typeface)

struct IfDimTable {
  int n = 0;
  const uint8_t* values = nullptr;  // n int16, little-endian
  const uint8_t* flags = nullptr;   // n bytes
  int second = 255;                 // first entry with flag 4, 255 none
  int16_t value(int i) const;
};

struct IfFaceGlobals {
  const FontRecord* record = nullptr;  // the record these belong to, none when invalid
  int16_t threshold = 210;             // first size threshold
  int16_t italic = 0;                  // italic value of the typeface (1.15)
  bool hint = false;                   // segment 100 present and not empty
  int nvalues = 0;
  const uint8_t* values = nullptr;  // int16 each
  int nclasses = 0;
  const uint8_t* tops = nullptr;
  const uint8_t* bottoms = nullptr;
  IfDimTable y, x;
  int16_t trailing[9] = {};  // words after the x dimension table
  int16_t value(int i) const;
};

IfFaceGlobals& if_face();
// 1 when set up (or already set up for this record), 0 when segment 105 or
// 109 is missing or segment 100 is damaged.
int ifont_face_globals(FontRecord& record);
// Called when a typeface closes.
void ifont_face_forget(const FontRecord& record);

// ---- Decoded character

struct IfSkeleton {
  int count = 0;    // skeletal points on the axis, counted from the point flags
  int grouped = 0;  // y: points named by the alignment groups
  int n = 0;        // associations
  const uint8_t* assoc = nullptr;
  const uint8_t* assoc_flags = nullptr;
  int g = 0;  // interpolation groups
  const uint8_t* lower = nullptr;
  const uint8_t* upper = nullptr;
  const uint8_t* counts = nullptr;
  int k = 0;  // interpolation list
  const uint8_t* interp = nullptr;
  int dim_index = 0;
  uint8_t* per_contour = nullptr;  // skeletal points in each contour
  int16_t* points = nullptr;       // decoded point number of each skeletal point
};

struct IfAlignment {
  int16_t ref = 0;  // the character's y reference value
  int groups = 0;
  const uint8_t* sizes = nullptr;
  const uint8_t* members = nullptr;
  const uint8_t* classes = nullptr;
  int nclasses = 0;  // local classes
  const uint8_t* tops = nullptr;
  const uint8_t* bottoms = nullptr;
  int nvalues = 0;  // local values
  const uint8_t* values = nullptr;
};

struct IfChar {
  bool compressed = false;
  bool origin_flag = false;  // origin placement (the character set-up reads it)
  bool has_skeleton = false;
  bool with_midpoints = false;  // quality levels 2 and 3
  int16_t box[4] = {};          // x min, y min, x max, y max (design units)
  int16_t origin_x = 0, origin_y = 0;
  int16_t esc_x = 0, esc_y = 0;
  int contours = 0;
  uint8_t* first = nullptr;  // first contour record in the work area
  IfSkeleton x, y;
  IfAlignment align;
  int16_t italic = 0;
  int16_t italic_mode = 0;
};

IfChar& if_char();

// A contour record in the work area: n, the midpoint word (count and the
// direction bit), n flag bytes padded to even, then n' + 1 points (x, y).
struct IfContour {
  int n = 0, m = 0, np = 0;  // stored points, midpoints, decoded points
  bool direction = false;
  uint8_t* flags = nullptr;
  int16_t* points = nullptr;  // np + 1 pairs, the last repeats the first
  uint8_t* record = nullptr;
  int index = -1;
};

bool ifont_first_contour(IfContour& c);
bool ifont_next_contour(IfContour& c);

// Decodes the character data into the work area; 0, 702, 703, 904, 906.
// Reads the quality level of the scaling and the face globals.
uint16_t ifont_decode_char(const uint8_t* data, int size, uint8_t* work, int work_size);

constexpr int kMaxCorners = 143;
struct IfCorner {
  int16_t contour = -1, point = 0;
  int16_t x = 0, y = 0;
  uint8_t idx[4] = {255, 255, 255, 255};  // x at p, x at c, y at p, y at c
};
// The corner list, ended by contour -1.
IfCorner* if_corners();

// ---- Device transformation (packed points: x low half, y high half)

inline uint32_t if_pack(int32_t x, int32_t y) {
  return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}
inline int16_t if_px(uint32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int16_t if_py(uint32_t p) { return static_cast<int16_t>(p >> 16); }

struct IfDeviceOffset {
  int16_t x = 0, y = 0;
};
IfDeviceOffset& if_device_offset();

uint32_t if_xform_fixed(uint32_t design);
uint32_t if_xform_general(uint32_t design);
uint32_t if_xform_inverse(uint32_t device);
// The fixed transformation when an orientation class is set, else the
// general one.
uint32_t if_xform(uint32_t design);
int32_t to_sixteenths(int32_t v, int axis);  // axis 0 x, 1 y
int32_t mul_norm16(int32_t a, int16_t b, int16_t& shift);
int32_t mul_div16(int16_t a, int16_t b, int16_t c);

// ---- Grid fitting

constexpr int kMaxSkelPoints = 96;
struct IfSkelPoint {
  int16_t original, working, fitted, unslanted;
  uint8_t rtype;
};

struct IfFitState {
  IfSkelPoint x[kMaxSkelPoints], y[kMaxSkelPoints];
  int nx = 0, ny = 0;
  int32_t box[4] = {};   // fitted box in device units
  int32_t reversals = 0;  // run-list mode: vertical direction changes
  bool corners = true;    // corner intersections asked for
};
IfFitState& if_fit();

// 0, 610, 611 or 612.
uint16_t if_skel_fit_character();
uint32_t if_walker_map(uint32_t design);

// ---- Path output

struct IfPathOps {
  uint16_t (*begin_contour)(void* ctx, int direction);
  uint16_t (*move_to)(void* ctx, int32_t x, int32_t y);
  uint16_t (*line_to)(void* ctx, int32_t x, int32_t y);
  uint16_t (*curve_to)(void* ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  uint16_t (*end_contour)(void* ctx);
  void* ctx;
};
void if_path_set_ops(const IfPathOps& ops);
uint16_t if_path_emit(int32_t dx, int32_t dy);

// Vector angle in half-degrees, -360 (exclusive) .. 360.
int if_angle(int32_t x, int32_t y);
const int16_t* if_atan_table();  // 229 values
const int32_t* if_tan_table();   // 181 values, 16.16
