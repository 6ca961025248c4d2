// The CGM driver's drawing entries: lines, polygons and their rings, tile
// patterns, text with its attribute cache, markers, clipping, image rows
// as cell-array strips, and escapes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "cgm/writer/cgm_writer.h"
#include "plot/cgm/cgm_driver.h"
#include "drawing/rings.h"
#include "drawing/patterns.h"
#include "vkbase/messages.h"

namespace {

// Split n interleaved points into the x and y buffers.
void split_points(CgdCommon& d, int n, const std::int32_t* points) {
  // The shared buffers keep their capacity between calls, and the next primitive overwrites their
  // contents.
  d.x.resize(static_cast<size_t>(n));
  d.y.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    d.x[static_cast<size_t>(i)] = points[2 * i];
    d.y[static_cast<size_t>(i)] = points[2 * i + 1];
  }
}

// The local colour precision of cell arrays and pattern tables.
int cell_precision() { return cgdcmn().encoding == 4 ? 255 : 8; }

// The number is handed over first, to stand for %1% in the text.
void refuse_pattern(const char* text, int pattern) {
  MESINT(pattern);
  NONFTL(text, static_cast<int>(std::char_traits<char>::length(text)), 0);
}

// An escape's integer: the text read with "%d".
bool escape_value(const std::string& text, int& value) { return std::sscanf(text.c_str(), "%d", &value) == 1; }

}  // namespace

void CGDPLN(const int& n, const std::int32_t* points) {
  if (!CGDBEG() || n < 1) return;
  CgdCommon& d = cgdcmn();
  split_points(d, n, points);
  // Longer lines go out in pieces that share their end points.
  for (int start = 0;; start += kCgdPolylinePoints - 1) {
    // For 25000 points the pieces start at 0, 9999 and 19998 and hold 10000, 10000 and 5002
    // points. A further piece begins only when points remain after the shared one, so it has at
    // least two.
    const int m = std::min(kCgdPolylinePoints, n - start);
    CGMPolyline(m, d.x.data() + start, d.y.data() + start);
    if (start + m >= n) break;
  }
}

// A width of zero or less goes out as 1, the same width the header sets.
void CGDSLW(const int& width) {
  if (!CGDBEG()) return;
  const std::int32_t w = width > 0 ? width : 1;
  CGMLineWidth(&w);
}

// Closes the outline, lets RNGSPI split it into rings laid end to end in x and y, and then builds
// one edge flag per point. The vectors stay larger than the result, so only the returned count
// says how many points are valid.
int CGDRNG(int n, const std::int32_t* points, std::vector<std::int32_t>& x,
           std::vector<std::int32_t>& y, std::vector<int>& flags) {
  CgdCommon& d = cgdcmn();
  // Ring splitting finds a ring only where the outline returns to a vertex:
  // an outline that does not end at its start is closed first.
  d.work.assign(points, points + 2 * static_cast<size_t>(n));
  if (n > 1 && !(d.work[0] == d.work[2 * static_cast<size_t>(n) - 2] &&
                 d.work[1] == d.work[2 * static_cast<size_t>(n) - 1])) {
    d.work.push_back(d.work[0]);
    d.work.push_back(d.work[1]);
  }
  const int m = static_cast<int>(d.work.size() / 2);
  // At most m + m / 3 points in at most m / 3 rings.
  x.resize(static_cast<size_t>(m + m / 3 + 1));
  y.resize(x.size());
  d.lengths.resize(static_cast<size_t>(m / 3 + 1));
  int rings = 0;
  RNGSPI(m, d.work.data(), rings, d.lengths.data(), x.data(), y.data(), 1, 1, 1, 1);
  const int visible = d.outline != 0 ? 1 : 0;
  flags.clear();
  for (int r = 0; r < rings; ++r) {
    const int len = d.lengths[static_cast<size_t>(r)];
    // The flags follow POLYGON SET: 0 or 1 for an edge that is hidden or visible, 2 or 3 for the
    // same edge closing its ring. Visible rings of 4 and 5 points give 1 1 1 3 1 1 1 1 3.
    for (int i = 0; i + 1 < len; ++i) flags.push_back(visible);
    if (len > 0) flags.push_back(visible != 0 ? 3 : 2);
  }
  return static_cast<int>(flags.size());
}

void CGDPGN(const int& n, const std::int32_t* points) {
  if (!CGDBEG() || n < 1) return;
  CgdCommon& d = cgdcmn();
  // Up to six points go out as one plain POLYGON, without ring splitting and without edge flags,
  // so the outline flag has no effect on them.
  if (n <= 6) {
    split_points(d, n, points);
    CGMPolygon(n, d.x.data(), d.y.data());
    return;
  }
  const int count = CGDRNG(n, points, d.x, d.y, d.flags);
  if (count > 0) CGMPolygonSet(count, d.x.data(), d.y.data(), d.flags.data());
}

// Only stores the flag; CGDRNG turns it into edge flags when the next polygon is split.
void CGDPED(const int& outline) { cgdcmn().outline = outline; }

// Loading a tile writes nothing to the metafile and doesn't begin it. CGDSTL fetches the bits from
// the pattern table when the tile is selected.
void CGDLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits) {
  pattab_set(tile, width, height, reinterpret_cast<const std::uint8_t*>(bits));
}

// Expands a stored one-bit tile into coloured cells, then writes it as a pattern table entry and
// selects it. The sign of the tile number is ignored. A refused tile returns before anything is
// written for it, so the previous fill stays in force.
void CGDSTL(const int& tile, const int& size_a, const int& size_b, ClrRec foreground,
            ClrRec background) {
  if (!CGDBEG()) return;
  CgdCommon& d = cgdcmn();
  const int p = std::abs(tile);
  static std::array<std::uint8_t, kCgdPatternBytes> bits;
  int w = 0, h = 0;
  const int rc = pattab_get(p, 1, w, h, std::span<std::uint8_t>(bits));
  // The product is taken in 64 bits so that a large width and height can't overflow before the
  // comparison.
  if (rc == 5 || (rc == 0 && static_cast<long long>(w) * h > kCgdPatternCells)) {
    refuse_pattern("Tile pattern %1% is too large for a CGM pattern table (8192 bytes, 65536 cells).", p);
    return;
  }
  if (rc != 0) {
    refuse_pattern("Tile pattern %1% is not defined.", p);
    return;
  }
  int fg[3], bg[3];
  cgd_colour(foreground, false, fg);
  cgd_colour(background, false, bg);
  // The style is written only on a change. CGDSFC sets interior back to 0, so a tile after a solid
  // fill writes it again.
  if (d.interior != 1) {
    CGMFillIntStyle(2);
    d.interior = 1;
  }
  // Each row starts on a byte boundary: a tile 10 wide takes 2 bytes a row.
  const size_t row = static_cast<size_t>(w + 7) / 8;
  d.cells.resize(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
  int* cell = d.cells.data();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c, cell += 3) {
      // The leftmost column is the highest bit. Column 9 is in byte 1 of its row, shifted right by
      // 6.
      const bool set = bits[static_cast<size_t>(r) * row + static_cast<size_t>(c) / 8] >> (7 - c % 8) & 1;
      std::copy_n(set ? fg : bg, 3, cell);
    }
  CGMPatternTable(p, w, h, cell_precision(), d.cells.data());
  CGMPatternIndex(p);
  // A size of 0 takes the tile's own width or height, one unit per cell. The vectors go out as
  // height (0, b) and then width (a, 0), which keeps the pattern upright.
  const std::int32_t zero = 0, a = size_a != 0 ? size_a : w, b = size_b != 0 ? size_b : h;
  CGMPatternSize(&zero, &b, &a, &zero);
}

// Compares each attribute with the last one written and sends only the changes before the string.
// The cache is valid for one metafile, which is why CGDINI resets it.
void CGDTXT(const char* text, int length, const int& n, const int&, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            ClrRec colour, const int& x, const int& y) {
  if (!CGDBEG()) return;
  CgdCommon& d = cgdcmn();
  // The smaller of n and length counts, held between 0 and 320. Trailing blanks are then cut, so
  // an all-blank text becomes an empty string.
  std::string s(text, static_cast<size_t>(std::clamp(std::min(n, length), 0, kCgdTextLength)));
  s.erase(s.find_last_not_of(' ') + 1);
  const float h = height;
  // The up vector is the base line direction turned a quarter turn. Both are scaled by the height
  // because they are cut to integers: the cosine of 0.5 radians would become 0 unscaled, but gives
  // 87 at height 100.
  if (angle != d.text_angle || slant != d.text_slant) {
    const double a = angle;
    const std::int32_t up[2] = {static_cast<std::int32_t>(std::cos(a + 1.5707963) * h),
                                static_cast<std::int32_t>(std::sin(a + 1.5707963) * h)};
    const std::int32_t base[2] = {static_cast<std::int32_t>(std::cos(a) * h),
                                  static_cast<std::int32_t>(std::sin(a) * h)};
    CGMCharOrientation(&up[0], &up[1], &base[0], &base[1]);
    d.text_angle = angle;
    d.text_slant = slant;
  }
  // The expansion factor is 1 when the height is 1.5 times the width. Height 30 with width 20
  // gives 1, and with width 10 gives 0.5.
  if (h != d.text_height || width != d.text_width) {
    const std::int32_t ch = static_cast<std::int32_t>(h);
    CGMCharHeight(&ch);
    // A size without width or height keeps the natural expansion.
    CGMCharExpansionFactor(h > 0.0f && width > 0.0f ? 1.0 / ((h / width) / 1.5) : 1.0);
    d.text_height = h;
    d.text_width = width;
  }
  if (gap != d.text_gap) {
    CGMCharSpacing(gap);
    d.text_gap = gap;
  }
  int c[3];
  cgd_colour(colour, true, c);
  // Indexed colour has its index in the first element, so only that one is compared.
  const bool changed = d.direct ? !std::equal(c, c + 3, d.text_colour) : c[0] != d.text_colour[0];
  if (changed) {
    CGMTextColour(c);
    std::copy_n(c, 3, d.text_colour);
  }
  const std::int32_t px = x, py = y;
  CGMText(&px, &py, 1, s.c_str());
}

// Answers -1 for every font, after beginning the metafile if that is still possible.
void CGDFNT(const int&, int& answer) {
  CGDBEG();
  answer = -1;
}

namespace {
// The advances of the stroke font a reader sets the metafile's text in
// when it has no font of its own for it (the metafile names none), as
// fractions of the character width.
constexpr float kTextWidths[] = {
#include "plot/cgm/cgm_text_widths.inc"
};
// One width for each code from 32 to 126, 126 - 32 + 1 = 95, which keeps the index codes[i] - 32
// inside the table.
static_assert(std::size(kTextWidths) == 95);
}  // namespace

void CGDTXW(const int&, const int& n, const int* codes, const std::int32_t*, float* widths, int& spaced,
            int& status) {
  status = 1;
  // All codes are checked before any width is stored, so a refusal leaves widths untouched with
  // status 1. Measuring text doesn't begin the metafile.
  spaced = 1;
  for (int i = 0; i < n; ++i)
    if (codes[i] < 32 || codes[i] > 126) return;
  // Every text goes out in the reader's font, whatever the kernel's font:
  // characters the kernel places one by one stand as in a TEXT of them.
  for (int i = 0; i < n; ++i) widths[i] = kTextWidths[codes[i] - 32];
  status = 0;
}

// The marker type is written with every marker, and the two size arguments are not used.
void CGDMRK(const int& x, const int& y, const int& marker, const float&, const float&) {
  if (!CGDBEG()) return;
  CGMMarkerType(marker);
  const std::int32_t px = x, py = y;
  CGMPolymarker(1, &px, &py);
}

void CGDCLP(const int& x1, const int& y1, const int& x2, const int& y2) {
  // An empty or reversed rectangle is ignored, and the last clip rectangle written stays in force.
  if (!CGDBEG() || x2 <= x1 || y2 <= y1) return;
  const std::int32_t rect[4] = {x1, y1, x2, y2};
  CGMClipRectangle(rect);
}

void CGDCLI(const int& flag) {
  if (CGDBEG()) CGMClipIndicator(flag);
}

// Cuts the image into strips of whole rows, the first row at the top, each sent as its own cell
// array. In direct colour the values are packed pixels, in indexed colour they are colour indices.
void CGDIMR(const int& x, const int& y, const int& width, const int& height, const int& columns,
            const int& rows, const std::int32_t* values) {
  if (!CGDBEG() || columns < 1 || rows < 1) return;
  // With 300 columns a strip has 16000 / 300 = 53 rows. More than 16000 columns give 0 rows, and
  // nothing is drawn; the loop could not advance with that step.
  const int k0 = kCgdStripCells / columns;
  if (k0 < 1) return;
  CgdCommon& d = cgdcmn();
  const int precision = cell_precision();
  const double s = static_cast<double>(height) / rows;
  for (int r0 = 0; r0 < rows; r0 += k0) {
    const int k = std::min(k0, rows - r0);
    const size_t count = static_cast<size_t>(k) * static_cast<size_t>(columns);
    d.cells.resize(3 * count);
    const std::int32_t* v = values + static_cast<size_t>(r0) * static_cast<size_t>(columns);
    for (size_t i = 0; i < count; ++i) {
      int* cell = d.cells.data() + 3 * i;
      if (d.direct) {
        CGDPIX(v[i], cell[0], cell[1], cell[2]);
      } else {
        cell[0] = v[i];
        cell[1] = cell[2] = 0;
      }
    }
    // Both edges are computed from the row count, not by adding up strip heights, so one strip's
    // bottom is exactly the next one's top. For 300 rows in height 1000 and strips of 100 rows,
    // the offsets are 1000, 666, 333 and 0.
    const std::int32_t top = y + static_cast<std::int32_t>((rows - r0) * s);
    const std::int32_t bottom = y + static_cast<std::int32_t>((rows - r0 - k) * s);
    // The corners are top left, bottom right and top right: rows run from the first to the third,
    // and the second sets the far side.
    const std::int32_t px = x, qx = x + width, rx = x + width;
    CGMCellArray(&px, &top, &qx, &bottom, &rx, &top, columns, k, precision, d.cells.data());
  }
}

// A text that starts with an integer and has one of the listed codes is written as that CGM
// element. Anything else, including a listed code with unreadable text, goes out as an ESCAPE
// under its code.
void CGDESC(const int& code, const char* text, int length) {
  if (!CGDBEG()) return;
  std::string s(text, static_cast<size_t>(std::clamp(length, 0, kCgdTextLength)));
  s.erase(s.find_last_not_of(' ') + 1);
  int v = 0;
  if (escape_value(s, v)) {
    switch (code) {
      case 10304: CGMTransparency(v != 0 ? 1 : 0); return;
      case 10502: CGMLineType(v); return;
      case 10522: CGMFillIntStyle(v); return;
      case 10524: CGMHatchIndex(v); return;
      case 10525: CGMPatternIndex(v); return;
      case 10527: CGMEdgeType(v); return;
      case 10530: CGMEdgeVisbility(v != 0 ? 1 : 0); return;
      default: break;
    }
  }
  CGMEscape(code, 0, nullptr, 0, nullptr, s.c_str());
}
