// CGM interpreter, character encoding: opcodes and the skipping of an
// element's rest, basic-format integers and reals, bit-interleaved direct
// colours, colour lists in their packing modes, absolute and incremental
// point lists with the displacement codes, strings, and METAFILE ELEMENT
// LIST.
#include <climits>
#include <cmath>

#include "cgm/interp/interp.h"

namespace {
constexpr int kEsc = 0x1B;

// Any bit position inside a byte yields that whole byte: bit 40 is in word 1, second byte, reached
// by a shift of 16.
int byte_at(const CgxContext& cx, long bit) { return (cx.record[bit >> 5] >> (24 - 8 * ((bit >> 3) & 3))) & 0xFF; }

// The byte at the position (refilling at the buffer's end): 0 or a code.
int peek(CgxContext& cx, int& b) {
  // A loop rather than a single test, so that a refill that delivers no bits is followed by
  // another.
  while (cx.cbpont >= cx.buffer_bits) {
    int st = 0;
    cgx_fill_buffer(cx, st);
    if (st) return st;
  }
  b = byte_at(cx, cx.cbpont);
  return 0;
}

int next(CgxContext& cx, int& b) {
  int st = peek(cx, b);
  // Moves to the next byte boundary even from the middle of a byte, so 19 becomes 24.
  if (st == 0) cx.cbpont = (cx.cbpont / 8 + 1) * 8;
  return st;
}

// Bit 0x40 separates parameter bytes from opcodes and controls. The readers below stop at a byte
// without it and leave it unread, which is how they notice that the parameters have ended.
bool parameter_byte(int b) { return (b & 0x40) != 0; }

// Basic-format real with its (exponents not allowed, default exponent)
// pair: 1 read, 0 the parameters ended, or a negative code.
int basic_real(CgxContext& cx, int noexp, int defexp, double& value) {
  // The first byte carries a continue bit 0x20, a sign bit 0x10 and, if exponents are allowed, a
  // flag 0x08 above three mantissa bits. So 0x4A 0x43 is mantissa 2 with exponent 3, giving 16.
  int b = 0;
  if (int st = peek(cx, b)) return st;
  if (!parameter_byte(b)) return 0;
  cx.cbpont += 8;
  bool more = b & 0x20, negative = b & 0x10, exponent = false;
  double m;
  if (noexp) {
    m = b & 15;
  } else {
    exponent = b & 8;
    m = b & 7;
  }
  while (more) {
    if (int st = peek(cx, b)) return st;
    if (!parameter_byte(b)) return 0;
    cx.cbpont += 8;
    more = b & 0x20;
    // Later bytes add five bits each. The mantissa is a double, so a long one loses precision
    // instead of overflowing.
    m = m * 32 + (b & 31);
  }
  if (negative) m = -m;
  // An exponent in the data replaces the default one; the two are not added.
  long e = defexp;
  if (exponent) {
    int st = cgx_char_int(cx, e);
    if (st <= 0) return st;
    if (e > 1024 || e < -1024) return -25;
  }
  value = std::ldexp(m, static_cast<int>(e));
  return 1;
}

// Bits from the six low bits of parameter bytes: the number of bits taken
// (fewer when the parameters end) or a negative code.
int take_bits(CgxContext& cx, int nbits, uint32_t& v) {
  // The bit position is the only state: a call may stop inside a byte and the next goes on from
  // there. Taking 8 bits from a byte boundary uses six of one byte and two of the next, leaving
  // the position at bit 4 of the second.
  v = 0;
  for (int i = 0; i < nbits; ++i) {
    if (cx.cbpont % 8 == 0) {
      int b = 0;
      if (int st = peek(cx, b)) return st;
      if (!parameter_byte(b)) return i;
      // Steps over the two marker bits, so the position rests on payload.
      cx.cbpont += 2;
    }
    int bit = (byte_at(cx, cx.cbpont) >> (7 - cx.cbpont % 8)) & 1;
    ++cx.cbpont;
    v = v * 2 + static_cast<uint32_t>(bit);
  }
  return nbits;
}

// Abandons the unread bits of a partly used byte; needed before anything that reads whole bytes,
// such as cgx_char_int.
void align(CgxContext& cx) {
  if (cx.cbpont % 8) cx.cbpont = (cx.cbpont / 8 + 1) * 8;
}

// Three components bit-interleaved at `bits` each: 1 read, 0 ended, or a
// negative code.
int interleaved(CgxContext& cx, int bits, uint32_t rgb[3]) {
  // Bits arrive as r, g, b, r, g, b, highest first. With bits = 2 the sequence 1 0 1 0 1 1 gives r
  // = 2, g = 1, b = 3.
  rgb[0] = rgb[1] = rgb[2] = 0;
  for (int k = 0; k < bits; ++k)
    for (int c = 0; c < 3; ++c) {
      uint32_t bit = 0;
      int st = take_bits(cx, 1, bit);
      if (st <= 0) return st;
      rgb[c] = rgb[c] * 2 + bit;
    }
  return 1;
}

// Returns 0 both when count is reached and when the parameters end early; n tells the two apart.
// The other list readers below work the same way.
int ints(CgxContext& cx, int count, float* values, int& n) {
  for (n = 0; n < count; ++n) {
    long v = 0;
    int st = cgx_char_int(cx, v);
    if (st <= 0) return st;
    values[n] = static_cast<float>(v);
  }
  return 0;
}

int reals(CgxContext& cx, int noexp, int defexp, int count, float* values, int& n) {
  for (n = 0; n < count; ++n) {
    double v = 0;
    int st = basic_real(cx, noexp, defexp, v);
    if (st <= 0) return st;
    values[n] = static_cast<float>(v);
  }
  return 0;
}

// One VDC value, real or integer by the VDC type.
int vdc(CgxContext& cx, double& v) {
  // Returns 1 for a value, 0 when the parameters ended, or a negative code, like the two readers
  // it chooses between.
  if (cx.desc.vdc_type == 1) return basic_real(cx, cx.prec.vdc_noexp, cx.prec.vdc_defexp, v);
  long i = 0;
  int st = cgx_char_int(cx, i);
  v = static_cast<double>(i);
  return st;
}

int direct_colours(CgxContext& cx, int count, float* values, int& n) {
  n = 0;
  while (count - n >= 3) {
    uint32_t rgb[3];
    int st = interleaved(cx, cx.prec.bits[kCgxCD], rgb);
    if (st <= 0) return st;
    // Each colour starts on a new byte, so leftover bits of the last one are dropped.
    align(cx);
    for (uint32_t c : rgb) values[n++] = static_cast<float>(c);
  }
  return 0;
}

// Writes (run, index) or (run, r, g, b) groups. The caller sets colour_list_start for a new list;
// later calls then continue it with the packing mode kept in the context.
int colour_list(CgxContext& cx, int count, float* values, int& n) {
  n = 0;
  if (cx.colour_list_start) {
    long mode = 0;
    int st = cgx_char_int(cx, mode);
    if (st < 0) return st;
    // Cleared once the mode has been read or found missing, but not on an error.
    cx.colour_list_start = false;
    if (st == 0) return 0;
    cx.packing_mode = static_cast<int>(mode);
  }
  const int mode = cx.packing_mode, bits = cx.local_colour_prec;
  const bool direct = cx.desc.colour_mode == 1;
  const int group = direct ? 4 : 2;
  // For indexes, mode 0 is plain integers, 1 is packed bits, 2 is integers with run counts, and 3
  // or more is packed bits with run counts. Direct colours are bit-interleaved in every mode and
  // get run counts from mode 2 up.
  while (count - n >= group) {
    long run = 1;
    int st;
    if (!direct) {
      long index = 0;
      if (mode == 0 || mode == 2) {
        st = cgx_char_int(cx, index);
      } else {
        uint32_t v = 0;
        st = take_bits(cx, bits, v);
        // Turns a bit count into the 1, 0 or negative convention: a field cut short counts as the
        // end of the list.
        st = st < 0 ? st : st == bits ? 1 : 0;
        index = v;
      }
      if (st <= 0) return st;
      if (mode >= 2) {
        // The run count is a whole-byte integer, so a packed index has to be closed off first.
        if (mode >= 3) align(cx);
        if ((st = cgx_char_int(cx, run)) <= 0) return st;
      }
      values[n++] = static_cast<float>(run);
      values[n++] = static_cast<float>(index);
    } else {
      uint32_t rgb[3];
      if ((st = interleaved(cx, bits, rgb)) <= 0) return st;
      // Mode 1 packs colours without gaps: the next one may start in the middle of this byte.
      if (mode != 1) align(cx);
      if (mode >= 2 && (st = cgx_char_int(cx, run)) <= 0) return st;
      values[n++] = static_cast<float>(run);
      for (uint32_t c : rgb) values[n++] = static_cast<float>(c);
    }
  }
  return 0;
}

// One displacement code: a prefix code of classes 0, +-1 and 2 to 6.
int displacement_code(CgxContext& cx, long& value) {
  // The first two bits settle the small values: 00 is 0, 01 is -1 and 10 is 1, while 11 opens the
  // longer classes. Results lie between -24 and 24.
  uint32_t a = 0;
  int st = take_bits(cx, 2, a);
  if (st < 2) return st < 0 ? st : 0;
  if (a == 0) value = 0;
  if (a == 1) value = -1;
  if (a == 2) value = 1;
  if (a != 3) return 1;
  int k = 2;
  uint32_t bit = 1;
  // Counts further 1 bits to find the class, stopping at a 0 or at class 5.
  while (k < 5) {
    if ((st = take_bits(cx, 1, bit)) < 1) return st < 0 ? st : 0;
    if (!bit) break;
    ++k;
  }
  // Class 5 takes one more bit to choose between magnitudes 9 to 16 and 17 to 24.
  if (k == 5 && (st = take_bits(cx, 1, bit)) < 1) return st < 0 ? st : 0;
  static constexpr long kBase[] = {0, 0, 2, 3, 5, 9};
  // A run of 1 bits that reaches class 5 and ends on a 1 continues into
  // the magnitudes above 16.
  long base = kBase[k] + (k == 5 && bit ? 8 : 0);
  uint32_t extra = 0, sign = 0;
  // Classes 2 to 5 carry 0, 1, 2 and 3 extra bits, then a sign. The bits 11 110 01 1 select class
  // 4 with base 5, extra 1 and a minus sign: -6.
  int nextra = k == 5 ? 3 : k - 2;
  if (nextra > 0 && (st = take_bits(cx, nextra, extra)) < nextra) return st < 0 ? st : 0;
  if ((st = take_bits(cx, 1, sign)) < 1) return st < 0 ? st : 0;
  value = base + static_cast<long>(extra);
  if (sign) value = -value;
  return 1;
}

// Starting state of a displacement list. The side lengths are what displace would compute for
// multiplier 1, and must stay in step with it.
void reset_displacement(CgxContext& cx) {
  cx.prev_position = 0;
  cx.multiplier = 1;
  cx.resolution = 0;
  cx.half_side = cx.incr_unit;
  cx.full_side = 2L * cx.incr_unit;
}

// Displacements are whole units, enlarged for real coordinates with a default exponent below -8:
// -10 gives a factor of 4.
double vdc_scale(const CgxContext& cx) {
  int e = cx.prec.vdc_defexp;
  return cx.desc.vdc_type == 1 && e < -8 ? std::ldexp(1.0, -e - 8) : 1.0;
}

// One displacement step: false at the end of the list.
bool displace(CgxContext& cx, long v, double& dx, double& dy) {
  // The code moves a position along the outline of a square centred on the last point, and the
  // offset to that position is the step. The previous position is kept, so codes are relative to
  // it.
  long ext = 0;
  bool resized = false;
  switch (v) {
    case -24: return false;
    case 20:
      // The multiplier stays within 1 to 8 and the resolution within 0 to 3, however often a list
      // asks for more.
      cx.multiplier = std::min(cx.multiplier * 2, 8);
      cx.resolution = std::min(cx.resolution + 1, 3);
      resized = true;
      break;
    case 21:
      cx.multiplier = std::max(cx.multiplier / 2, 1);
      cx.resolution = std::max(cx.resolution - 1, 0);
      resized = true;
      break;
    case -21: cx.multiplier = std::min(cx.multiplier * 2, 8), resized = true; break;
    case -22: cx.multiplier = std::max(cx.multiplier / 2, 1), resized = true; break;
    case 22: cx.resolution = std::min(cx.resolution + 1, 3); break;
    case 23: cx.resolution = std::max(cx.resolution - 1, 0); break;
    // Extends the reach of the code: -23 becomes -43 here, and 24 becomes 64 below.
    case -23: ext = 20; break;
    case 24: ext = 40; break;
    default: break;
  }
  if (resized) {
    // Both lengths derive from the multiplier and must change with it: multiplier 4 and unit 10
    // give 40 and 80.
    cx.half_side = static_cast<long>(cx.multiplier) * cx.incr_unit;
    cx.full_side = 2L * cx.multiplier * cx.incr_unit;
  }
  long signed_ext = v < 0 ? -ext : ext;
  // The resolution scales the code by a power of two: code 3 at resolution 1 from position 5 gives
  // 11.
  long p = static_cast<long>(std::trunc(std::ldexp(static_cast<double>(v + signed_ext), cx.resolution) +
                                        static_cast<double>(cx.prev_position)));
  long h = cx.half_side, f = cx.full_side, mu = static_cast<long>(cx.multiplier) * cx.incr_unit;
  long ap = std::labs(p);
  // Positions run from the middle of the right side, positive upward and negative downward. With
  // unit 10 and multiplier 1, position 25 is on the top at (-5, 10), and -35 is on the left side
  // at (-10, -5). Neighbouring sides agree at the corners.
  if (ap <= h) {
    dx = static_cast<double>(mu);
    dy = static_cast<double>(p);
  } else if (ap <= f + h) {
    dx = static_cast<double>(f - ap);
    dy = static_cast<double>(p > 0 ? h : -h);
  } else {
    dx = static_cast<double>(-mu);
    dy = static_cast<double>(4 * mu - ap);
    if (p < 0) dy = -dy;
  }
  cx.prev_position = p;
  return true;
}

// Outputs absolute points although the data holds increments. The running point lives in the
// context, so a long list can be read over several calls; the caller sets point_list_start for the
// first.
int incremental_points(CgxContext& cx, int count, float* values, int& n) {
  n = 0;
  int st;
  if (cx.point_list_start) {
    if (count < 2) return 0;
    double x = 0, y = 0;
    if ((st = vdc(cx, x)) <= 0 || (st = vdc(cx, y)) <= 0) return st;
    cx.last_x = static_cast<float>(x);
    cx.last_y = static_cast<float>(y);
    values[n++] = cx.last_x;
    values[n++] = cx.last_y;
    // Cleared only after the full starting point was read, so a call without room for it changes
    // nothing.
    cx.point_list_start = false;
    cx.displacement = false;
    int b = 0;
    if ((st = peek(cx, b)) != 0) return st;
    // 0x50 would read as minus zero in the basic format; here it marks a coding byte. Nonzero low
    // six bits in that byte select displacement codes, zero keeps plain increments.
    if ((b & 0x7F) == 0x50) {
      cx.cbpont += 8;
      if ((st = next(cx, b)) != 0) return st;
      cx.displacement = (b & 0x3F) != 0;
      if (cx.displacement) reset_displacement(cx);
    }
  }
  while (count - n >= 2) {
    double dx = 0, dy = 0;
    if (cx.displacement) {
      long v = 0;
      if ((st = displacement_code(cx, v)) <= 0) return st;
      if (!displace(cx, v, dx, dy)) return 0;
      double s = vdc_scale(cx);
      dx *= s;
      dy *= s;
    } else {
      if ((st = vdc(cx, dx)) <= 0 || (st = vdc(cx, dy)) <= 0) return st;
    }
    cx.last_x = static_cast<float>(cx.last_x + dx);
    cx.last_y = static_cast<float>(cx.last_y + dy);
    values[n++] = cx.last_x;
    values[n++] = cx.last_y;
  }
  return 0;
}

// Opcode to class and id (a second byte read where the first asks for it).
int opcode(CgxContext& cx, int first, int& cls, int& id) {
  // Single-byte opcodes cover class 4, ids 1 to 11: 0x20 is id 1.
  if (first >= 0x20 && first <= 0x2A) {
    cls = 4;
    id = first - 31;
    return 0;
  }
  if (first < 0x30 || first > 0x38) return -2;
  if (first == 0x38) return -2;
  int b = 0;
  if (int st = next(cx, b)) return st;
  switch (first) {
    case 0x30: cls = 0, id = b - 31; break;
    case 0x31:
      cls = 1, id = b - 31;
      // The thirteenth entry is mapped to the special id 255, and those after it move down by one
      // to close the gap: 0x2D gives 14, then 13.
      if (id == 13)
        id = 255;
      else if (id > 13)
        --id;
      break;
    case 0x32: cls = 2, id = b == 0x30 ? 17 : b - 31; break;
    case 0x33: cls = 3, id = b - 31; break;
    // Continues the single-byte range: 0x20 gives id 12.
    case 0x34: cls = 4, id = b - 20; break;
    case 0x35:
      // Together with the 0x36 case this covers ids 1 to 47 without overlap: here 1 to 8, 9 to 20
      // and 37 to 44, there 21 to 33, 34 to 36 and 45 to 47.
      cls = 5;
      if (b >= 0x20 && b <= 0x27)
        id = b - 31;
      else if (b >= 0x30 && b <= 0x3B)
        id = b - 39;
      else if (b >= 0x28 && b <= 0x2F)
        id = b - 3;
      else
        return -2;
      break;
    case 0x36:
      cls = 5;
      if (b >= 0x20 && b <= 0x2C)
        id = b - 11;
      else if (b >= 0x30 && b <= 0x32)
        id = b - 14;
      else if (b >= 0x2D && b <= 0x2F)
        id = b;
      else
        return -2;
      break;
    case 0x37:
      if (b == 0x20)
        cls = 6, id = 1;
      else if (b == 0x21)
        cls = 7, id = 1;
      else if (b == 0x22)
        cls = 7, id = 2;
      else if (b == 0x30)
        cls = 7, id = 3;
      else
        return -2;
      break;
  }
  return 0;
}

bool listed_character_element(int cls, int id) {
  // Narrower than opcode, which can decode elements this list refuses, such as class 4 ids 5 and
  // 10. The special id 255 is accepted whatever the class.
  if (id == 255) return true;
  switch (cls) {
    case 0: return id >= 1 && id <= 5;
    case 1: return id >= 1 && id <= 15;
    case 2: return id >= 1 && id <= 7;
    case 3: return id == 1 || id == 2 || id == 5 || id == 6;
    case 4: return (id >= 1 && id <= 4) || (id >= 6 && id <= 9) || (id >= 11 && id <= 19);
    case 5: return (id >= 1 && id <= 18) || (id >= 21 && id <= 30) || id == 34 || id == 35;
    case 6: return true;
    case 7: return id == 1 || id == 2;
    default: return false;
  }
}
}  // namespace

// Sign and magnitude: four bits in the first byte, five in each later one. 0x62 0x45 is 2 * 32 + 5
// = 69. Returns 1, 0 when the parameters ended, or a negative code; value is written only with 1.
int cgx_char_int(CgxContext& cx, long& value) {
  int b = 0;
  if (int st = peek(cx, b)) return st;
  if (!parameter_byte(b)) return 0;
  cx.cbpont += 8;
  bool more = b & 0x20, negative = b & 0x10;
  long v = b & 15;
  while (more) {
    if (int st = peek(cx, b)) return st;
    if (!parameter_byte(b)) return 0;
    cx.cbpont += 8;
    more = b & 0x20;
    // The first test keeps the multiplication in the second from overflowing a long.
    if (v > (LONG_MAX >> 6) || v * 32 + (b & 31) > INT_MAX) return -51;  // beyond the integer range
    v = v * 32 + (b & 31);
  }
  value = negative ? -v : v;
  return 1;
}

void cgx_char_header(CgxContext& cx, int& status) {
  // Expects the previous element's parameters to be used up: a leftover parameter byte here is
  // refused with -2 by opcode. The class and id change only on success.
  int b = 0;
  // Format effectors between elements are not metafile data.
  do status = next(cx, b);
  while (status == 0 && b < 0x20);
  if (status) return;
  int cls = 0, id = 0;
  status = opcode(cx, b, cls, id);
  if (status) return;
  cx.cdopcl = cls;
  cx.cdopid = id;
}

void cgx_char_skip(CgxContext& cx, int& status) {
  status = 0;
  bool in_string = false;
  for (;;) {
    int b = 0;
    int st = peek(cx, b);
    if (st == -24) return;  // the data ended: nothing left to skip
    if (st) {
      status = st;
      return;
    }
    // The top bit is ignored when classifying bytes.
    b &= 0x7F;
    if (b == kEsc) {
      cx.cbpont += 8;
      if ((st = peek(cx, b)) == -24) return;
      if (st) {
        status = st;
        return;
      }
      b &= 0x7F;
      // Other bytes after ESC are not consumed here; the next pass judges them like any byte.
      if (b == 'X' || b == '\\') {
        in_string = b == 'X';
        cx.cbpont += 8;
      }
      continue;
    }
    // Stops in front of the next opcode, leaving it for cgx_char_header. Inside a string the same
    // byte values are text, such as the digits 0x30 to 0x39, and must not end the skip.
    if (!in_string && b >= 0x20 && b <= 0x3F) return;
    cx.cbpont += 8;
  }
}

void cgx_char_params(CgxContext& cx, int type, int count, float* values, int& status) {
  int n = 0, st = 0;
  const CgxPrecision& p = cx.prec;
  switch (type) {
    case kCgxCI:
    case kCgxIX:
    case kCgxE:
    case kCgxI:
    case kCgxName: st = ints(cx, count, values, n); break;
    case kCgxVDC:
    case kCgxPoint:
      if (cx.desc.vdc_type == 1)
        st = reals(cx, p.vdc_noexp, p.vdc_defexp, count, values, n);
      else
        st = ints(cx, count, values, n);
      break;
    case kCgxR:
    case kCgxFloat: st = reals(cx, p.real_noexp, p.real_defexp, count, values, n); break;
    case kCgxCD: st = direct_colours(cx, count, values, n); break;
    case kCgxColourList: st = colour_list(cx, count, values, n); break;
    case kCgxIncrPoint: st = incremental_points(cx, count, values, n); break;
    default: break;
  }
  // An error hides the count, even if some values were already stored.
  status = st < 0 ? st : n;
}

// Delivers a string in pieces with the same status values as the binary reader: 1 finished, 2 more
// to come, 0 no string. string_open tells a later call to continue instead of looking for ESC X.
void cgx_char_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status) {
  length = 0;
  status = 0;
  int b = 0, c = 0;
  if (!cx.string_open) {
    for (;;) {
      if ((status = peek(cx, b)) != 0) return;
      // The byte stays unread, so other readers can still take it.
      if (b != kEsc) return;  // no string here
      cx.cbpont += 8;
      if ((status = next(cx, c)) != 0) return;
      if (c == 'X') break;
    }
    cx.string_open = true;
  }
  for (;;) {
    // Tested before looking for the end: a string of exactly capacity characters returns 2, and
    // the next call returns 1 with length 0.
    if (length >= capacity) {
      status = 2;
      return;
    }
    if ((status = peek(cx, b)) != 0) {
      cx.string_open = false;
      return;
    }
    if (b == kEsc) {
      // An ESC pair is not split over two calls, so it waits for the next one. The length test
      // lets a call with capacity 1 still advance, keeping just the ESC.
      if (capacity - length < 2 && length > 0) {
        status = 2;
        return;
      }
      cx.cbpont += 8;
      if ((status = next(cx, c)) != 0) {
        cx.string_open = false;
        return;
      }
      // Any pair other than the terminator is ordinary content and is stored.
      if (c == '\\') break;
      if (buffer) buffer[length] = b;
      ++length;
      if (length < capacity) {
        if (buffer) buffer[length] = c;
        ++length;
      }
      continue;
    }
    cx.cbpont += 8;
    if (buffer) buffer[length] = b;
    ++length;
  }
  cx.string_open = false;
  status = 1;
}

// METAFILE ELEMENT LIST of the character encoding: a string of opcodes,
// each of an element this reader knows, and basic integers.
void cgx_char_element_list(CgxContext& cx, int& status) {
  int b = 0, c = 0;
  status = 0;
  for (;;) {
    // Everything before the opening ESC X is consumed and ignored.
    if ((status = next(cx, b)) != 0) return;
    if (b != kEsc) continue;
    if ((status = next(cx, c)) != 0) return;
    if (c == 'X') break;
  }
  const int saved_cls = cx.cdopcl, saved_id = cx.cdopid;
  for (;;) {
    if ((status = peek(cx, b)) != 0) return;
    if (b == kEsc) {
      cx.cbpont += 8;
      if ((status = next(cx, c)) != 0) return;
      if (c == '\\') break;
      continue;
    }
    if (parameter_byte(b)) {
      long v = 0;
      // The integer is read just to step over it; its value is unused.
      if ((status = cgx_char_int(cx, v)) < 0) return;
      continue;
    }
    cx.cbpont += 8;
    int cls = 0, id = 0;
    if ((status = opcode(cx, b, cls, id)) != 0) return;
    // One element outside the known set rejects the whole list with -2, leaving the rest of the
    // string unread.
    if (!listed_character_element(cls, id)) {
      status = -2;
      return;
    }
  }
  cx.cdopcl = saved_cls;
  cx.cdopid = saved_id;
  status = 0;
}
