// CGM writer graphical primitives and ESCAPE. Binary parameter lists longer
// than one partition (32767 octets) are cut into partitions, each declaring
// exactly its own octets, whatever the VDC, colour and index sizes.
#include <algorithm>
#include <cmath>

#include "cgm/writer/writer_internal.h"

namespace {

// Writes the drawing elements, the cell array and ESCAPE in all three encodings. In binary the
// length of an element is worked out in full before its header goes out, and the code that then
// writes the values must produce exactly that many octets. Point lists share binary_item_list and
// char_point_list, and the three text elements share text_checks and text_element. Cell arrays
// change the colour precision while they are written and pack small cells through one bit buffer,
// which has to be closed at the end of each row. The constant is the largest count a length word
// can hold.
constexpr int64_t kMaxPartition = 32767;

const std::string kBreak12 = "\n" + std::string(12, ' ');
const std::string kBreak18 = "\n" + std::string(18, ' ');

// Character-encoding point list: the first point absolute, the others as the
// displacement from the point before; a POLYGON SET flag after each vertex.
void char_point_list(int n, const int32_t* x, const int32_t* y, const int* flags) {
  const cgmw_state& s = *g_cgmw;
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      cgmw_put_point(&x[0], &y[0]);
    } else if (s.vdc_type == 0) {
      // Widened first, since the difference of two 32-bit coordinates may not fit 32 bits. The x
      // values 100, 130, 90 go out as 100, 30, -40.
      cgmw_char_int(static_cast<int64_t>(x[i]) - x[i - 1]);
      cgmw_char_int(static_cast<int64_t>(y[i]) - y[i - 1]);
    } else {
      cgmw_char_real(cgm_word_real(x[i]) - cgm_word_real(x[i - 1]));
      cgmw_char_real(cgm_word_real(y[i]) - cgm_word_real(y[i - 1]));
    }
    if (flags) cgmw_char_int(flags[i]);
  }
}

// Binary lists of equal-sized items (points or vertices) in partitions of
// `per` items; `single` says whether the whole list fits one partition.
void binary_item_list(int id, int n, int item, bool short_ok, bool single, int per, const int32_t* x,
                      const int32_t* y, const int* flags) {
  // Computed in 64 bits so that a large count cannot overflow before it is compared.
  int64_t total = static_cast<int64_t>(n) * item;
  auto put = [&](int i) {
    cgmw_put_point(&x[i], &y[i]);
    if (flags) cgmw_put_enum(flags[i]);
  };
  // Items are made of coordinate pairs and 2-octet flags, so their size is even and no closing
  // zero octet is needed in either form.
  if (short_ok && total <= 30) {
    cgmw_begin(4, id, static_cast<int>(total));
    for (int i = 0; i < n; ++i) put(i);
    return;
  }
  std::vector<int> parts;
  if (single) {
    parts.push_back(static_cast<int>(total));
  } else {
    // Full partitions first and the remainder last, so that only the last length word lacks the
    // continuation bit. An item is never split between partitions.
    for (int k = 0; k < n / per; ++k) parts.push_back(per * item);
    parts.push_back((n % per) * item);
  }
  cgmw_begin_parts(4, id, parts);
  int i = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    // The first partition's word was already written by cgmw_begin_parts.
    if (p > 0) cgmw_long_word(parts[p], p + 1 < parts.size());
    int count = parts[p] / item;
    for (int k = 0; k < count; ++k) put(i++);
  }
}

// POLYLINE, DISJOINT POLYLINE and POLYGON share the binary and character
// forms; `polygon` selects POLYGON's clear-text line breaks.
void line_list(int id, const char* opcode, const char* keyword, int n, const int32_t* x, const int32_t* y,
               bool polygon) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int item = 2 * cgmw_vdc_octets();
      // 10000 points of 2-octet VDC take 40000 octets and do not fit. At 8190 points a partition
      // they become 32760 and 7240 octets, with the length words 0xFFF8 and 0x1C48.
      bool single = static_cast<int64_t>(n) * item <= kMaxPartition;
      // Four points or more take the long form even where they would fit 30 octets.
      binary_item_list(id, n, item, n < 4, single, 32760 / item, x, y, nullptr);
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      char_point_list(n, x, y, nullptr);
      break;
    default: {
      std::string line = std::string(8, ' ') + keyword;
      for (int i = 0; i < n; ++i) {
        line += " " + cgmw_clear_point(x[i], y[i]);
        int k = i + 1;
        // POLYGON breaks after points 1, 6, 11, the others after 5, 10, 15; the last point is
        // never followed by a break.
        bool brk = polygon ? (k - 1) % 5 == 0 : k % 5 == 0;
        if (brk && i + 1 < n) line += kBreak12;
      }
      cgmw_chars(line + ";\n");
      break;
    }
  }
}

// Binary TEXT, RESTRICTED TEXT and APPEND TEXT share the profile checks and
// the string limit.
int text_checks(std::string_view t) {
  const cgmw_state& s = *g_cgmw;
  // All checks come before any output, so a refused text leaves no partial element.
  if ((s.family == kMil28003A || s.pip) && !s.font_list_written) return 505;
  // Read as unsigned so that octets from 128 up do not compare as negative. Octet 0 passes both
  // profile tests.
  for (unsigned char c : t) {
    if (s.family == kMil28003A && c >= 1 && c <= 31) return 504;
    if (s.pip && ((c >= 1 && c <= 31) || (c >= 97 && c <= 127))) return 504;
  }
  if (cgmw_enc() == kBinary && t.size() > 32758) return 33;
  // Makes room in advance; a longer text still works, as cgmw_bytes flushes while it copies.
  if (s.pos + t.size() > cgmw_state::kThreshold) cgmw_flush();
  return 0;
}

// The three text elements: `points` VDC points before the final flag, the
// short form up to `short_max` characters.
void text_element(int id, const char* opcode, const char* keyword, const int32_t* const* xy, int points,
                  int short_max, int final_flag, std::string_view t) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      bool long_string = t.size() > 254;
      // The 3 covers the 2-octet flag and a one-octet count, and a long string needs 2 more. TEXT
      // with ABC and 2-octet VDC has 3 + 3 + 4 = 10 octets and the header 0x408A.
      int len = static_cast<int>(t.size()) + 3 + (long_string ? 2 : 0) + 2 * points * cgmw_vdc_octets();
      // Both limits must hold. With 2-octet VDC, 19 characters of TEXT make 26 octets and stay
      // short, while 20 make 27 and are long all the same.
      if (static_cast<int>(t.size()) <= short_max && len <= 30)
        cgmw_begin(4, id, len);
      else
        cgmw_begin_parts(4, id, {len});
      for (int i = 0; i < points; ++i) cgmw_put_point(xy[2 * i], xy[2 * i + 1]);
      cgmw_put_enum(final_flag);
      cgmw_put_string(long_string, t);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      for (int i = 0; i < points; ++i) cgmw_put_point(xy[2 * i], xy[2 * i + 1]);
      cgmw_put_int(final_flag);
      cgmw_char_string(t);
      break;
    default: {
      std::string line = std::string(8, ' ') + keyword + " ";
      for (int i = 0; i < points; ++i) line += cgmw_clear_point(*xy[2 * i], *xy[2 * i + 1]) + " ";
      line += final_flag ? "FINAL" : "NOTFINAL";
      line += "\n" + std::string(14, ' ') + cgmw_quote(t) + ";\n";
      cgmw_chars(line);
      break;
    }
  }
}

// Bit buffer of cgmw_put_cell, shared by all calls.
struct CellBits {
  // Holds the bits gathered so far at its low end, with count telling how many. They survive
  // between calls, so a row that is not closed would run into the next one.
  int octet = 0;
  int count = 0;
  bool holds = false;
} g_bits;

// Bits a cell component takes when packed below an octet.
int packed_bits(int b) { return b == 1 ? 1 : b == 2 ? 2 : 4; }

}  // namespace

int cgmw_polyline(int n, const int32_t* x, const int32_t* y) {
  line_list(1, "\x20", "LINE", n, x, y, false);
  return 0;
}

int cgmw_disjoint_polyline(int n, const int32_t* x, const int32_t* y) {
  line_list(2, "\x21", "DISJT_LINE", n, x, y, false);
  return 0;
}

int cgmw_polygon(int n, const int32_t* x, const int32_t* y) {
  line_list(7, "\x26", "POLYGON", n, x, y, true);
  return 0;
}

int cgmw_polymarker(int n, const int32_t* x, const int32_t* y) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int item = 2 * cgmw_vdc_octets();
      int per = 32760 / item;
      binary_item_list(3, n, item, n <= 3, n < per, per, x, y, nullptr);
      break;
    }
    case kCharacter:
      cgmw_chars("\x22");
      char_point_list(n, x, y, nullptr);
      break;
    default: {
      std::string line = std::string(8, ' ') + "MARKER ";
      for (int i = 0; i < n; ++i) {
        // Puts four markers on a line, breaking before the next one so that none follows the last.
        if (i > 0 && i % 4 == 0) line += kBreak12;
        line += cgmw_clear_point(x[i], y[i]);
        if (i + 1 < n) line += " ";
      }
      cgmw_chars(line + ";\n");
      break;
    }
  }
  return 0;
}

int cgmw_polygon_set(int n, const int32_t* x, const int32_t* y, const int* flags) {
  static const char* const words[4] = {"INVIS", "VIS", "CLOSEINVIS", "CLOSEVIS"};
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // The extra 2 octets are the flag after each vertex. With 2-octet VDC an item is 6 octets,
      // so five vertices make 30 and still fit the short form.
      int item = 2 * cgmw_vdc_octets() + 2;
      int per = 32000 / item;
      binary_item_list(8, n, item, true, n < per, per, x, y, flags);
      break;
    }
    case kCharacter:
      cgmw_chars("\x27");
      char_point_list(n, x, y, flags);
      break;
    default: {
      std::string line = std::string(8, ' ') + "POLYGON_SET";
      for (int i = 0; i < n; ++i) {
        // The mask keeps the index inside the four words; the other encodings write the flag as
        // given.
        line += " " + cgmw_clear_point(x[i], y[i]) + " " + words[flags[i] & 3] + ", ";
        if (i % 3 == 0 && i + 1 < n) line += kBreak12;
      }
      cgmw_chars(line + ";\n");
      break;
    }
  }
  return 0;
}

int cgmw_text(const int32_t* x, const int32_t* y, int final_flag, std::string_view s) {
  if (int rc = text_checks(s)) return rc;
  const int32_t* xy[2] = {x, y};
  text_element(4, "\x23", "TEXT", xy, 1, 19, final_flag, s);
  return 0;
}

int cgmw_restricted_text(const int32_t* dw, const int32_t* dh, const int32_t* x, const int32_t* y,
                         int final_flag, std::string_view s) {
  if (int rc = text_checks(s)) return rc;
  // Width and height go out as a coordinate pair ahead of the position, so text_element needs no
  // special case for them.
  const int32_t* xy[4] = {dw, dh, x, y};
  text_element(5, "\x24", "RESTR_TEXT", xy, 2, 11, final_flag, s);
  return 0;
}

int cgmw_append_text(int final_flag, std::string_view s) {
  if (int rc = text_checks(s)) return rc;
  // APPEND TEXT has two blanks between its keyword and the final word.
  text_element(6, "\x25", "APND_TEXT ", nullptr, 0, 19, final_flag, s);
  return 0;
}

// One cell at local precision b (the caller has put the cell precision in
// force); a null record ends a row, writing out a part-filled bit octet.
int cgmw_put_cell(int b, const int* colour) {
  if (!colour) {
    // The bits move to the high end of the octet: three 1-bit cells 1, 0, 1 are written as 0xA0.
    if (g_bits.holds) cgmw_octet(g_bits.octet << (8 - g_bits.count));
    g_bits = {};
    return 0;
  }
  if (b >= 8) {
    cgmw_put_colour(colour);
    return 0;
  }
  // The width is 1, 2 or 4, with 3 rounded up to 4. These all divide 8, so count reaches exactly 8
  // and no value is split between octets.
  int bits = packed_bits(b);
  int mask = (1 << bits) - 1;
  // A direct cell adds three values, so at 4 bits it takes 12 bits and the next cell starts in the
  // middle of an octet.
  int nvalues = g_cgmw->dcur.colour_mode ? 3 : 1;
  for (int i = 0; i < nvalues; ++i) {
    g_bits.octet = (g_bits.octet << bits) | (colour[i] & mask);
    g_bits.count += bits;
    g_bits.holds = true;
    if (g_bits.count == 8) {
      cgmw_octet(g_bits.octet);
      g_bits = {};
    }
  }
  return 0;
}

namespace {

// Cells written at the local precision: the colour (or colour index)
// precision is replaced for the element and restored after it.
struct CellPrecision {
  int direct, bits, octets, saved;
  explicit CellPrecision(int b) {
    cgmw_state& s = *g_cgmw;
    direct = s.dcur.colour_mode;
    // A reference, so the change below acts on the writer's own precision, which cgmw_put_colour
    // reads. The destructor restores it on leaving cgmw_cell_array, using the stored direct to
    // find the same field.
    CgmwIntPrec& p = direct ? s.colour_prec : s.colour_index_prec;
    saved = p.octets;
    // Zero asks for the precision already in force.
    bits = b ? b : p.octets * 8;
    if (bits >= 8) {
      // Rounds down to whole octets, at most 4: 16 bits give 2 octets and 12 bits give 1.
      octets = std::min(bits / 8, 4);
      bits = octets * 8;
      p.octets = octets;
    } else {
      bits = packed_bits(bits);
      octets = 0;
    }
  }
  ~CellPrecision() {
    cgmw_state& s = *g_cgmw;
    (direct ? s.colour_prec : s.colour_index_prec).octets = saved;
  }
  int ncomp() const { return direct ? 3 : 1; }
  // Octets of k cells (k a multiple of 16 below one octet a value).
  int64_t octets_of(int64_t k) const { return (k * ncomp() * bits + 7) / 8; }
};

}  // namespace

int cgmw_cell_array(const int32_t* px, const int32_t* py, const int32_t* qx, const int32_t* qy,
                    const int32_t* rx, const int32_t* ry, int nx, int ny, int b, const int* cells) {
  cgmw_state& s = *g_cgmw;
  CellPrecision cp(b);
  auto cell = [&](int64_t i) { return cells + 3 * i; };
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int64_t row = cp.octets_of(nx);
      // Rows start at an even offset, so an odd row counts one zero octet more.
      int64_t padded = row + (row % 2);
      // Three integers, six coordinates and a 2-octet enumeration: 20 octets when integers and VDC
      // take 2 each. Five 1-octet indices then add 6 a row, so one row makes 26 and is short, and
      // two make 32 and are long.
      int head = 3 * s.int_prec.octets + 6 * cgmw_vdc_octets() + 2;
      int64_t data = ny * padded;
      int64_t total = head + data;
      // Pieces: partitions of at most `per` cells within a row.
      int64_t per;
      // Whole octets need an even number of cells, and direct colour at 1 octet gives 10920.
      // Packed cells go in multiples of 16, which fill an even number of octets, because the bit
      // buffer is emptied only at a row's end and not between partitions.
      if (cp.bits >= 8)
        per = (kMaxPartition - 2) / (cp.ncomp() * cp.octets) / 2 * 2;
      else
        per = (kMaxPartition - 3) * 8 / (cp.ncomp() * cp.bits) / 16 * 16;
      std::vector<int> parts;
      bool pieces = false;
      if (total > 30) {
        // An indexed array that fits goes into one partition. Otherwise the fixed parameters get a
        // partition of their own and the cells follow, in one if they fit or else cut up row by
        // row.
        if (!cp.direct && total <= kMaxPartition) {
          parts.push_back(static_cast<int>(total));
        } else {
          parts.push_back(head);
          if (data <= kMaxPartition - 1) {
            parts.push_back(static_cast<int>(data));
          } else {
            pieces = true;
            for (int r = 0; r < ny; ++r)
              for (int64_t c0 = 0; c0 < nx; c0 += per) {
                int64_t k = std::min<int64_t>(per, nx - c0);
                int64_t len = cp.octets_of(k);
                // The zero octet after an odd row belongs to the row's last piece. After the last
                // row it is the element's closing octet and is not counted.
                if (c0 + k == nx && r + 1 < ny) len += len % 2;
                parts.push_back(static_cast<int>(len));
              }
          }
        }
        cgmw_begin_parts(4, 9, parts);
      } else {
        cgmw_begin(4, 9, static_cast<int>(total));
      }
      size_t part = 0;
      auto next_part = [&]() {
        ++part;
        cgmw_long_word(parts[part], part + 1 < parts.size());
      };
      cgmw_put_point(px, py);
      cgmw_put_point(qx, qy);
      cgmw_put_point(rx, ry);
      cgmw_put_int(nx);
      cgmw_put_int(ny);
      cgmw_put_int(b);
      cgmw_put_enum(1);
      // With just two partitions the second length word falls here, between the fixed parameters
      // and the cells.
      if (parts.size() > 1 && !pieces) next_part();
      for (int r = 0; r < ny; ++r) {
        for (int64_t c = 0; c < nx; ++c) {
          // Also true at the first cell of each row, so every row starts a partition. A row of
          // 40000 1-octet indices is cut into 32764 and 7236.
          if (pieces && c % per == 0) next_part();
          cgmw_put_cell(cp.bits, cell(static_cast<int64_t>(r) * nx + c));
        }
        // Empties the bit buffer before the row's zero octet; the other way round, the last cells
        // would land behind the padding.
        cgmw_put_cell(cp.bits, nullptr);
        if (row % 2) cgmw_octet(0);
      }
      // Rows are even by now, so this adds an octet only when the fixed parameters are odd, as
      // with 3-octet integers.
      cgmw_pad();
      break;
    }
    case kCharacter: {
      cgmw_chars("\x28");
      cgmw_put_point(px, py);
      cgmw_put_point(qx, qy);
      cgmw_put_point(rx, ry);
      cgmw_put_int(nx);
      cgmw_put_int(ny);
      cgmw_put_int(b);
      cgmw_put_int(0);
      int bits = b ? b : s.colour_prec.bits;
      for (int64_t i = 0; i < static_cast<int64_t>(nx) * ny; ++i) {
        const int* c = cell(i);
        if (cp.direct)
          cgmw_put_colour_bits_at(c[0], c[1], c[2], bits);
        else
          cgmw_char_int(c[0]);
      }
      break;
    }
    default: {
      std::string line = std::string(8, ' ') + "CELL_ARRAY " + cgmw_clear_point(*px, *py) + "," +
                         cgmw_clear_point(*qx, *qy) + "," + cgmw_clear_point(*rx, *ry) + ", " +
                         std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(b) + kBreak18;
      cgmw_chars(line);
      for (int r = 0; r < ny; ++r) {
        std::string row;
        for (int c = 0; c < nx; ++c) {
          row += cgmw_clear_colour(cell(static_cast<int64_t>(r) * nx + c), cp.direct) + " ";
          // The first line holds 16 cells, 0 to 15, and the later ones 15 each.
          if (c > 0 && c % 15 == 0 && c + 1 < nx) row += kBreak18;
        }
        cgmw_chars(row + kBreak18);
      }
      cgmw_chars(";\n");
      cgmw_flush();
      break;
    }
  }
  return 0;
}

int cgmw_escape(int id, int nints, const int* ints, int nreals, const double* reals, std::string_view str) {
  cgmw_state& s = *g_cgmw;
  // The record is assembled in the 1024-character scratch; a longer one is
  // refused.
  constexpr size_t kMax = cgmw_state::kScratch;
  std::string rec = std::to_string(nints) + " ";
  // Stops as soon as the record is too long, so a huge count does not build a huge string before
  // the refusal below.
  for (int i = 0; i < nints && rec.size() <= kMax; ++i) rec += std::to_string(ints[i]) + " ";
  rec += std::to_string(nreals) + " ";
  // Large enough for any double: the longest takes 318 characters, with sign, 309 digits, point, 6
  // decimals and blank.
  char b[400];
  for (int i = 0; i < nreals && rec.size() <= kMax; ++i) {
    std::snprintf(b, sizeof b, "%f ", reals[i]);
    rec += b;
  }
  // Tested before the string is copied, and again below once its length, quotes and blank are
  // added. Nothing has been written by then.
  if (rec.size() + str.size() > kMax) return 502;
  // The integers 5 and 7, the real 0.5 and the string abc give the record 2 5 7 1 0.500000 3
  // "abc".
  rec += std::to_string(str.size()) + " \"" + std::string(str) + "\"";
  if (rec.size() > kMax) return 502;
  s.scratch = rec;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      bool long_string = rec.size() > 250;
      // The identifier, a one-octet count and the record, plus 2 octets when the count takes the
      // long string form.
      int len = s.int_prec.octets + 1 + static_cast<int>(rec.size()) + (long_string ? 2 : 0);
      if (rec.size() < 27 && len <= 30)
        cgmw_begin(6, 1, len);
      else
        cgmw_begin_parts(6, 1, {len});
      cgmw_put_int(id);
      cgmw_put_string(long_string, rec);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x37\x20");
      cgmw_put_int(id);
      cgmw_char_string(rec);
      break;
    default:
      cgmw_clear_line("Escape " + cgmw_clear_int(id, s.int_prec) + " " + cgmw_quote(rec));
      break;
  }
  return 0;
}
