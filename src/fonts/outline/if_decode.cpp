// Intellifont character data: the face globals of the typeface, the plain
// and the compressed character forms decoded into contour records in the
// work area, the skeletal point lists, the corner list and the contour walk.
// Every count and index of the data is checked against what was read.
#include <algorithm>
#include <cstring>

#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"

namespace {

// Turns a typeface's global segments and one character's bytes into shared module state: the face
// tables, the character, its corner list and contour records in the caller's work area. Both
// decoders unpack one contour at a time into a common buffer, and put_contour appends it as a
// record. skeleton_lists then walks the records to number the skeletal points and find corners,
// and the table indices are checked last because their limits are the counts from that walk. The
// face globals must be set up before a character is decoded. Tables stay as pointers into the
// source data, so that data and the work area must outlive their use.
IfFaceGlobals face;
IfChar chr;
IfCorner corners[kMaxCorners + 1];
const uint8_t kZeros[256] = {};

int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint16_t leu16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Bounded little-endian reader; a read past the end marks it bad and
// yields zeros, so the caller checks `ok` once at the end of a block.
struct Reader {
  const uint8_t* d;
  int size;
  int pos;
  bool ok = true;
  // A failed read leaves pos where it was, and `ok` stays false even if a later, shorter read
  // fits. A start position beyond size fails here too, so offsets from the data need no check of
  // their own.
  bool need(int n) {
    if (n < 0 || pos + n > size) {
      ok = false;
      return false;
    }
    return true;
  }
  int u8() { return need(1) ? d[pos++] : 0; }
  int16_t s16() {
    if (!need(2)) return 0;
    pos += 2;
    return le16(d + pos - 2);
  }
  uint16_t u16() { return static_cast<uint16_t>(s16()); }
  // n bytes in place (zeros when short; n is at most 255 here).
  const uint8_t* bytes(int n) {
    if (n > static_cast<int>(sizeof kZeros) || !need(n)) {
      ok = false;
      return kZeros;
    }
    pos += n;
    return d + pos - n;
  }
  // Parity is taken relative to `from`, not to the start of the data. The skipped byte is not
  // checked; the next read catches an overrun.
  void align2(int from) {
    if ((pos - from) & 1) pos++;
  }
};

// Layout is a count, n words, then n flag bytes: from position 0 with n = 3 that is 2 + 6 + 3 = 11
// bytes, padded to 12. pos moves by the full n even when fewer entries are kept, or the following
// table would be read from the wrong place.
bool read_dims(Reader& r, IfDimTable& t) {
  const int n = r.u16();
  if (!r.ok || !r.need(3 * n)) return false;
  // The cap also keeps 255 free to mean "none" in `second`, as the highest index is 254.
  t.n = std::min(n, 255);  // only the first 255 are used
  t.values = r.d + r.pos;
  r.pos += 2 * n;
  t.flags = r.d + r.pos;
  r.pos += n;
  r.align2(0);
  t.second = 255;
  for (int i = 0; i < t.n; i++)
    if (t.flags[i] & 4) {
      t.second = i;
      break;
    }
  return true;
}

// Skeleton table of the plain form: count, grouped, associations, groups,
// the interpolation list; padded to an even position.
void read_table(Reader& r, IfSkeleton& s, bool compressed) {
  const int start = r.pos;
  if (!compressed) {
    r.u8();  // the stored count; the points' flags are counted instead
    s.grouped = r.u8();
    s.n = r.u8();
  }
  s.assoc = r.bytes(s.n);
  s.assoc_flags = r.bytes(s.n);
  if (!compressed) s.g = r.u8();
  s.lower = r.bytes(s.g);
  s.upper = r.bytes(s.g);
  s.counts = r.bytes(s.g);
  // The compressed form has no stored list length, so it is the sum of the group counts. A sum
  // above 256 makes bytes() fail, which rejects the character.
  if (compressed) {
    s.k = 0;
    for (int i = 0; i < s.g; i++) s.k += s.counts[i];
  } else {
    s.k = r.u8();
  }
  s.interp = r.bytes(s.k);
  if (!compressed) r.align2(start);
}

void read_groups(Reader& r, IfAlignment& a, int grouped) {
  a.sizes = r.bytes(a.groups);
  a.members = r.bytes(grouped);
  a.classes = r.bytes(a.groups);
}

// The association list names its children breadth-first; every child must
// lie within the list.
bool tree_fits(const IfSkeleton& s) {
  int i = 0;
  for (int j = 0; j < s.n; j++) {
    if (j == i) i++;
    i += s.assoc_flags[j] >> 5;
    if (i > s.n) return false;
  }
  return true;
}

bool below(const uint8_t* list, int n, int limit) {
  for (int i = 0; i < n; i++)
    if (list[i] >= limit) return false;
  return true;
}

bool table_valid(const IfSkeleton& s, const IfDimTable& dims) {
  return below(s.assoc, s.n, s.count) && below(s.lower, s.g, s.count) && below(s.upper, s.g, s.count) &&
         below(s.interp, s.k, s.count) && tree_fits(s) && s.dim_index < dims.n;
}

// The group sizes must add up to the member count, since the members are one run cut up by those
// sizes. Class numbers are then checked against the table in force, and that table's value indices
// against the values in force.
bool alignment_valid(const IfChar& c) {
  const IfAlignment& a = c.align;
  int total = 0;
  for (int i = 0; i < a.groups; i++) total += a.sizes[i];
  if (total != c.y.grouped || !below(a.members, c.y.grouped, c.y.count)) return false;
  const int classes = a.nclasses > 0 ? a.nclasses : face.nclasses;
  if (!below(a.classes, a.groups, classes)) return false;
  // Local values count only together with local classes; with local classes but no local values,
  // the local classes index the face's values.
  const int values = a.nclasses > 0 && a.nvalues > 0 ? a.nvalues : face.nvalues;
  if (a.nclasses > 0) return below(a.tops, a.nclasses, values) && below(a.bottoms, a.nclasses, values);
  return below(face.tops, face.nclasses, values) && below(face.bottoms, face.nclasses, values);
}

// Work area cursor: records are 2-byte aligned.
struct Work {
  uint8_t* base;
  int size;
  int used = 0;
  // Compares with the space left instead of adding to `used`, and returns null without moving the
  // cursor when the request does not fit. Rounding up keeps later int16_t data aligned, provided
  // the base is even.
  uint8_t* take(int n) {
    n = (n + 1) & ~1;
    if (n > size - used) return nullptr;
    uint8_t* p = base + used;
    used += n;
    return p;
  }
};

// One decoded contour record: the stored points with their flag bytes,
// the midpoints inserted behind them, the first point repeated.
struct Stored {
  int n;
  int m;
  bool direction;
  // Bit 0 set means no midpoint follows the point; bits 2 and 3 mark a skeletal point on x and y.
  // Bit 1 matters in the compressed form, where it is set when no midpoint precedes the point.
  uint8_t flag[4096];
  int16_t x[4096], y[4096];
  const uint8_t* dx;
  const uint8_t* dy;
};

// The record size must agree with the step in ifont_next_contour. With n = 3, m = 2 and midpoints
// kept, np is 5 and the record takes 4 + 4 + 24 = 32 bytes.
uint16_t put_contour(Work& w, const Stored& s) {
  const int np = chr.with_midpoints ? s.n + s.m : s.n;
  uint8_t* rec = w.take(4 + ((s.n + 1) & ~1) + (np + 1) * 4);
  if (!rec) return 703;
  const uint16_t mword = static_cast<uint16_t>(s.m | (s.direction ? 0x8000 : 0));
  rec[0] = s.n & 0xFF, rec[1] = static_cast<uint8_t>(s.n >> 8);
  rec[2] = mword & 0xFF, rec[3] = static_cast<uint8_t>(mword >> 8);
  std::memcpy(rec + 4, s.flag, s.n);
  auto* pts = reinterpret_cast<int16_t*>(rec + 4 + ((s.n + 1) & ~1));
  int k = 0, mid = 0;
  for (int i = 0; i < s.n; i++) {
    pts[2 * k] = s.x[i], pts[2 * k + 1] = s.y[i];
    k++;
    if (!(s.flag[i] & 1) && chr.with_midpoints) {
      const int j = i + 1 < s.n ? i + 1 : 0;
      // The offset is a signed byte from the middle of the chord: x values 100 and 205 with offset
      // byte 0xFE give 152 - 2 = 150. The last stored point pairs with the first.
      pts[2 * k] = static_cast<int16_t>(((s.x[i] + s.x[j]) >> 1) + static_cast<int8_t>(s.dx[mid]));
      pts[2 * k + 1] = static_cast<int16_t>(((s.y[i] + s.y[j]) >> 1) + static_cast<int8_t>(s.dy[mid]));
      k++;
    }
    if (!(s.flag[i] & 1)) mid++;
  }
  pts[2 * k] = pts[0], pts[2 * k + 1] = pts[1];
  chr.contours++;
  return 0;
}

int midpoints_of(const Stored& s) {
  int m = 0;
  for (int i = 0; i < s.n; i++) m += !(s.flag[i] & 1);
  return m;
}

// Used for the compressed form, whose header has no box. Midpoints are not included, so a curve
// may reach outside the result.
void box_of(const Stored& s, bool first) {
  for (int i = 0; i < s.n; i++) {
    if (first && i == 0) {
      chr.box[0] = chr.box[2] = s.x[0];
      chr.box[1] = chr.box[3] = s.y[0];
      continue;
    }
    chr.box[0] = std::min(chr.box[0], s.x[i]);
    chr.box[1] = std::min(chr.box[1], s.y[i]);
    chr.box[2] = std::max(chr.box[2], s.x[i]);
    chr.box[3] = std::max(chr.box[3], s.y[i]);
  }
}

// About 20 KB, hence static rather than on the stack, and overwritten by each contour. Decoding is
// therefore not reentrant.
Stored stored;

// The second to fourth header words are offsets from the start of the data to the metrics,
// skeleton and contour blocks; 0xFFFF marks either of the last two as absent.
uint16_t decode_plain(const uint8_t* d, int size, Work& w) {
  Reader r{d, size, 0};
  r.u16();
  const uint16_t metrics = r.u16(), skeleton = r.u16(), contour = r.u16();
  r.u16();
  if (!r.ok) return 702;
  Reader m{d, size, metrics};
  for (int16_t& v : chr.box) v = m.s16();
  chr.origin_x = m.s16(), chr.origin_y = m.s16();
  chr.esc_x = m.s16(), chr.esc_y = m.s16();
  if (!m.ok) return 702;
  if (skeleton != 0xFFFF) {
    chr.has_skeleton = true;
    Reader s{d, size, skeleton};
    read_table(s, chr.y, false);
    // The padding after the local classes is counted from here, not from the start of the data.
    const int start = s.pos;
    IfAlignment& a = chr.align;
    a.ref = s.s16();
    a.groups = s.u8();
    read_groups(s, a, chr.y.grouped);
    a.nclasses = s.u8();
    a.tops = s.bytes(a.nclasses);
    a.bottoms = s.bytes(a.nclasses);
    s.align2(start);
    a.nvalues = s.s16();
    // Keeps the value bytes at 254 or less, within the limit of bytes().
    if (a.nvalues < 0 || a.nvalues > 127) return 702;
    a.values = s.bytes(2 * a.nvalues);
    read_table(s, chr.x, false);
    chr.italic = s.s16();
    chr.italic_mode = s.s16();
    // The dimension indices come x first, although the skeleton tables come y first.
    chr.x.dim_index = s.u8();
    chr.y.dim_index = s.u8();
    if (!s.ok) return 702;
  }
  // No contour block is a valid character with zero contours, not an error.
  if (contour == 0xFFFF) return 0;
  Reader c{d, size, contour};
  const int count = c.s16();
  const int flags = c.s16();
  if (!c.ok || count < 0) return 702;
  // Accepts only the value 2 in bits 1 and 2. Flags 0x0104 pass, and their bit 8 also sets the
  // origin flag.
  if (((flags >> 1) & 3) + 1 != 3) return 702;
  chr.origin_flag = flags & 0x100;
  for (int i = 0; i < count; i++) {
    // c.pos stays at the start of the directory, and entry i is found 4 * i bytes on: an offset
    // word, a skipped byte and the direction byte.
    Reader e{d, size, c.pos + 4 * i};
    const uint16_t at = e.u16();
    e.u8();
    const bool direction = e.u8() == 1;
    Reader p{d, size, at};
    stored.n = p.u16();
    stored.m = p.u16();
    stored.direction = direction;
    if (!e.ok || !p.ok || stored.n == 0 || stored.n > 4096 || !p.need(4 * stored.n + 2 * stored.m)) return 702;
    for (int k = 0; k < stored.n; k++) {
      const uint16_t v = leu16(d + p.pos + 2 * k);
      // The low 14 bits are the coordinate and the top two are flags. An x word 0xC064 gives 100
      // with flag bits 3; a y word 0x4032 gives 50 and adds 4, so the flag byte becomes 7.
      stored.x[k] = v & 0x3FFF;
      stored.flag[k] = static_cast<uint8_t>(v >> 14);
    }
    for (int k = 0; k < stored.n; k++) {
      const uint16_t v = leu16(d + p.pos + 2 * (stored.n + k));
      stored.y[k] = v & 0x3FFF;
      stored.flag[k] |= static_cast<uint8_t>((v >> 14) << 2);
    }
    // put_contour steps through the offsets by the flags, not by m, so a mismatch would take it
    // outside the bytes checked above.
    if (midpoints_of(stored) != stored.m) return 702;
    stored.dx = d + p.pos + 4 * stored.n;
    stored.dy = stored.dx + stored.m;
    if (uint16_t st = put_contour(w, stored)) return st;
  }
  return 0;
}

// MSB-first bit reader over the packed points.
struct Bits {
  const uint8_t* d;
  int size;
  int64_t bit;
  bool ok = true;
  uint32_t take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      const int64_t byte = bit >> 3;
      if (byte >= size) {
        ok = false;
        return 0;
      }
      v = v << 1 | ((d[byte] >> (7 - (bit & 7))) & 1);
      bit++;
    }
    return v;
  }
  // Sign-extends an n-bit value by flipping its top bit and subtracting that bit's weight: for n =
  // 10, 0x3FF becomes 511 - 512 = -1, and 5 becomes 517 - 512 = 5.
  int32_t take_signed(int n) {
    const uint32_t v = take(n);
    return static_cast<int32_t>(v ^ (1u << (n - 1))) - (1 << (n - 1));
  }
};

uint16_t decode_packed(const uint8_t* d, int size, Work& w) {
  if (size < 12) return 702;
  const uint16_t flags = leu16(d);
  chr.italic_mode = (flags >> 14) & 1;
  chr.origin_flag = flags & 0x2000;
  // The origin is fixed in this form, and the stored word is the distance from it: 1000 gives
  // esc_x 3980.
  chr.origin_x = 2980, chr.origin_y = 5380;
  chr.esc_x = static_cast<int16_t>(le16(d + 2) + 2980), chr.esc_y = 5380;
  chr.italic = le16(d + 10);
  // This header pattern ends decoding with success, no contours and no skeleton.
  if (d[4] == 0 && d[5] == 0 && d[6] == 0 && d[7] == 128) return 0;
  Reader r{d, size, 12};
  // With both bytes zero there are no skeleton tables, and the contours start right after the
  // 12-byte header.
  if (d[4] || d[5]) {
    chr.has_skeleton = true;
    chr.y.grouped = d[4];
    chr.y.n = d[5];
    // One byte holds both group counts: 0x32 means 2 groups on y and 3 on x.
    chr.y.g = d[6] & 0xF;
    chr.x.g = d[6] >> 4;
    chr.x.n = d[8];
    chr.align.groups = d[7];
    // The header holds an index into the face's values, not the reference value itself, so the
    // face globals must belong to this typeface.
    if (d[9] >= face.nvalues) return 702;
    chr.align.ref = face.value(d[9]);
    read_table(r, chr.y, true);
    read_groups(r, chr.align, chr.y.grouped);
    read_table(r, chr.x, true);
    chr.x.dim_index = r.u8();
    chr.y.dim_index = r.u8();
    if (!r.ok) return 702;
  }
  for (bool last = false; !last;) {
    if (chr.contours == 64) return 906;
    const uint16_t word = r.u16();
    // The count has ten bits, so it cannot exceed the buffers. A word 0xC005 means five points,
    // direction set, last contour.
    stored.n = word & 0x3FF;
    stored.direction = word & 0x4000;
    last = word & 0x8000;
    const uint16_t x0 = r.u16(), y0 = r.u16();
    if (!r.ok || stored.n == 0) return 702;
    stored.x[0] = x0 & 0x3FFF, stored.y[0] = y0 & 0x3FFF;
    stored.flag[0] = static_cast<uint8_t>((x0 >> 14) | (y0 >> 14) << 2);
    Bits b{d, size, static_cast<int64_t>(r.pos) * 8};
    for (int i = 1; i < stored.n; i++) {
      const uint32_t head = b.take(4);
      int32_t x = stored.x[i - 1], y = stored.y[i - 1];
      // The lowest of the four head bits selects the coding: clear means two 10-bit deltas, 24
      // bits in all with the head; set means two more bits choose among the other four cases.
      // Cases 1 and 2 replace one coordinate and keep the other from the previous point.
      switch ((head & 1) ? 1 + b.take(2) : 0) {
        case 0: x += b.take_signed(10), y += b.take_signed(10); break;
        case 1: x = static_cast<int32_t>(b.take(14)); break;
        case 2: y = static_cast<int32_t>(b.take(14)); break;
        case 3: x += b.take_signed(11), y += b.take_signed(11); break;
        default:
          x = static_cast<int32_t>(b.take(14));
          b.take(2);
          y = static_cast<int32_t>(b.take(14));
      }
      // Deltas can leave the 14-bit range that absolute coordinates have, so the sum is checked,
      // not the bits read.
      if (!b.ok || x < 0 || x > 16383 || y < 0 || y > 16383) return 702;
      stored.x[i] = static_cast<int16_t>(x), stored.y[i] = static_cast<int16_t>(y);
      // Drops the coding bit, because bit 0 has another meaning in the flag byte; the loop below
      // fills it in.
      stored.flag[i] = static_cast<uint8_t>((head >> 1) << 1);
    }
    // Bit 1 clear on a point: a midpoint precedes it, so none is ended
    // by the point before.
    for (int i = 0; i < stored.n; i++) {
      const int next = i + 1 < stored.n ? i + 1 : 0;
      // Changing bit 0 in place is harmless, since the loop reads bit 1 of the next point. A next
      // flag of 2 sets bit 0 here (no midpoint between); a next flag of 0 clears it.
      stored.flag[i] = static_cast<uint8_t>((stored.flag[i] & ~1) | ((stored.flag[next] >> 1) & 1));
    }
    // The midpoint offsets start on a whole byte: a bit position of 149 moves on to byte 19.
    r.pos = static_cast<int>((b.bit + 7) >> 3);
    stored.m = midpoints_of(stored);
    if (!r.need(2 * stored.m)) return 702;
    stored.dx = d + r.pos;
    stored.dy = stored.dx + stored.m;
    r.pos += 2 * stored.m;
    // Must come before put_contour, which raises the contour count that tells box_of to start a
    // new box.
    box_of(stored, chr.contours == 0);
    if (uint16_t st = put_contour(w, stored)) return st;
  }
  return 0;
}

// Per contour the skeletal points of each axis with their decoded point
// numbers, then the corners.
uint16_t skeleton_lists(Work& w) {
  const int axis_bit[2] = {4, 8};
  IfSkeleton* axes[2] = {&chr.x, &chr.y};
  for (int a = 0; a < 2; a++) {
    IfSkeleton& s = *axes[a];
    s.per_contour = w.take(chr.contours);
    if (!s.per_contour) return 703;
    s.count = 0;
    IfContour c;
    for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
      int here = 0;
      for (int i = 0; i < c.n; i++) here += (c.flags[i] & axis_bit[a]) != 0;
      // The count per contour is kept in one byte.
      if (here > 255) return 703;
      s.per_contour[c.index] = static_cast<uint8_t>(here);
      s.count += here;
    }
    s.points = reinterpret_cast<int16_t*>(w.take(2 * s.count));
    if (!s.points && s.count) return 703;
    int k = 0;
    for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
      int number = 0;
      for (int i = 0; i < c.n; i++) {
        if (c.flags[i] & axis_bit[a]) s.points[k++] = static_cast<int16_t>(number);
        // Converts stored numbering to decoded numbering: if a midpoint follows point 0 but not
        // point 1, stored points 0, 1 and 2 become 0, 2 and 3.
        number += (!(c.flags[i] & 1) && chr.with_midpoints) ? 2 : 1;
      }
    }
  }
  int nc = 0;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    for (int i = 0; i < c.np; i++) {
      const int prev = i ? i - 1 : c.np - 1;
      // A corner is a decoded point equal to the one before it, with point 0 compared to the last.
      // The second of the pair is recorded. A contour of one point would match itself, so it is
      // skipped.
      if (c.np < 2 || c.points[2 * i] != c.points[2 * prev] || c.points[2 * i + 1] != c.points[2 * prev + 1]) continue;
      if (nc == kMaxCorners) return 904;
      corners[nc++] = IfCorner{static_cast<int16_t>(c.index), static_cast<int16_t>(i)};
    }
  }
  corners[nc] = IfCorner{};
  return 0;
}

// The index is tested before `rec` is read, because after the last contour `rec` points past the
// records. On false, c still describes the contour it held.
bool contour_at(IfContour& c, uint8_t* rec, int index) {
  if (index >= chr.contours) return false;
  c.record = rec;
  c.index = index;
  c.n = leu16(rec);
  const uint16_t mword = leu16(rec + 2);
  c.m = mword & 0x7FFF;
  c.direction = mword & 0x8000;
  c.np = chr.with_midpoints ? c.n + c.m : c.n;
  c.flags = rec + 4;
  c.points = reinterpret_cast<int16_t*>(rec + 4 + ((c.n + 1) & ~1));
  return true;
}

}  // namespace

int16_t IfDimTable::value(int i) const { return i >= 0 && i < n ? le16(values + 2 * i) : 0; }
int16_t IfFaceGlobals::value(int i) const { return i >= 0 && i < nvalues ? le16(values + 2 * i) : 0; }

IfFaceGlobals& if_face() { return face; }
IfChar& if_char() { return chr; }
IfCorner* if_corners() { return corners; }

int ifont_face_globals(FontRecord& rec) {
  // The cache goes by the record's address, so ifont_face_forget must run before that address can
  // serve another typeface.
  if (face.record == &rec) return 1;
  const uint8_t* d;
  int size;
  int16_t threshold = 0, italic = 0;
  if (ifont_segment(rec, 106, d, size) && size >= 4) threshold = le16(d), italic = le16(d + 2);
  const uint8_t* s109;
  int size109;
  // Segment 105 need only exist. Segment 109 must have 58 bytes because the last word read below
  // is at offset 56.
  if (!ifont_segment(rec, 105, d, size) || !ifont_segment(rec, 109, s109, size109) || size109 < 58) return 0;
  // Built in a local copy, so a damaged segment 100 leaves the previous face and its record in
  // place.
  IfFaceGlobals g;
  if (ifont_segment(rec, 100, d, size) && size > 0) {
    g.hint = true;
    g.italic = italic;
    Reader r{d, size, 0};
    g.nvalues = r.s16();
    if (g.nvalues < 0 || !r.need(2 * g.nvalues)) return 0;
    g.values = d + r.pos;
    r.pos += 2 * g.nvalues;
    g.nclasses = r.s16();
    if (g.nclasses < 0 || !r.need(2 * g.nclasses)) return 0;
    g.tops = d + r.pos;
    g.bottoms = d + r.pos + g.nclasses;
    r.pos += 2 * g.nclasses;
    if (!read_dims(r, g.y) || !read_dims(r, g.x)) return 0;
    // A segment that ends early gives zeros for the words it lacks instead of failing.
    for (int16_t& t : g.trailing) t = r.pos + 2 <= size ? r.s16() : 0;
    if (g.trailing[1] == 0 || g.trailing[3] == 0) g.trailing[1] = g.trailing[3] = 0x7FFF;
  }
  // Segment 106 has priority, then the first trailing word, then 210; zero counts as not given.
  g.threshold = threshold ? threshold : g.trailing[0] ? g.trailing[0] : 210;
  g.record = &rec;
  face = g;
  // The design space the scaling works in.
  DesignSpace& ds = scale_design();
  ds.typeface_dim = le16(s109 + 32);
  ds.size_unit = leu16(s109 + 46);
  ds.res_y = leu16(s109 + 54);
  ds.res_x = leu16(s109 + 56);
  ds.small_threshold = face.threshold;
  return 1;
}

void ifont_face_forget(const FontRecord& rec) {
  // Clearing the record is enough to force a rebuild. The table pointers keep their old values
  // until then, so they must not be used in between.
  if (face.record == &rec) face.record = nullptr;
}

bool ifont_first_contour(IfContour& c) { return contour_at(c, chr.first, 0); }

bool ifont_next_contour(IfContour& c) {
  uint8_t* next = c.record + 4 + ((c.n + 1) & ~1) + (c.np + 1) * 4;
  return contour_at(c, next, c.index + 1);
}

uint16_t ifont_decode_char(const uint8_t* data, int size, uint8_t* work, int work_size) {
  chr = IfChar{};
  // Fixed here for the whole character: put_contour and contour_at both derive record sizes from
  // it, and a change in between would break the walk.
  chr.with_midpoints = scale_state().quality >= 2;
  chr.first = work;
  corners[0] = IfCorner{};
  if (size < 2) return 702;
  Work w{work, std::max(work_size, 0)};
  chr.compressed = leu16(data) & 0x8000;
  uint16_t status = chr.compressed ? decode_packed(data, size, w) : decode_plain(data, size, w);
  if (status) return status;
  // Has to run before the checks below, which compare table indices with the skeletal point counts
  // it produces.
  if ((status = skeleton_lists(w))) return status;
  if (chr.has_skeleton &&
      (!table_valid(chr.x, face.x) || !table_valid(chr.y, face.y) || !alignment_valid(chr)))
    return 702;
  return 0;
}
