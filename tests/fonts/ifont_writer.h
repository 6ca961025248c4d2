// Writer of Intellifont font directories for tests: the count, 16-byte
// entries and the file names behind them, all little-endian.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ifw {

// The fifteen plugin typefaces, by plugin index.
inline const std::vector<int32_t> kAllPlugins = {6305, 6309, 6307, 6311, 6306, 6310, 6308, 6312,
                                                 5720, 5721, 5723, 5724, 5717, 5718, 5719};

// Collects bytes with the low byte first. Each call returns the object, so the fields of a record
// can be chained in file order. Values are cut to the field's width without a check: u16(-1)
// writes FF FF, and u16(65536) writes two zero bytes.
struct Le {
  std::string b;
  Le& u8(int v) { b += static_cast<char>(v & 0xFF); return *this; }
  Le& u16(int v) { u8(v); return u8(v >> 8); }
  Le& u32(int64_t v) { u16(static_cast<int>(v & 0xFFFF)); return u16(static_cast<int>((v >> 16) & 0xFFFF)); }
};

// Says where one typeface lies in its library. library() appends one for each typeface, and
// directory() or library_file() turns them into a table.
struct DirItem {
  int32_t typeface;
  std::string file = "lib.tfl";
  int32_t block_offset = 0;
  int block_size = 0;
  int flags = 0;
};

inline std::string directory(const std::vector<DirItem>& items) {
  Le d;
  d.u32(static_cast<int64_t>(items.size()));
  std::string names;
  for (const auto& it : items) {
    // The name offset counts from the start of the name area, not of the file. It is the length of
    // the names so far: with "lib.tfl" throughout, the entries get 0, 8, 16 and so on, since names
    // are repeated and not shared.
    d.u32(it.typeface).u16(static_cast<int>(names.size())).u16(0).u32(it.block_offset).u16(it.block_size).u16(it.flags);
    names += it.file + '\0';
  }
  return d.b + names;
}

// Character data of the plain form without contours or skeleton.
inline const std::string kEmptyChar = std::string("\0\0\x0a\0\xff\xff\xff\xff\0\0", 10) + std::string(16, '\0');

struct Char {
  int code;
  std::string data = kEmptyChar;
  int width = 0;
  uint32_t kern = 0;  // the four band bytes of segment 102, first band in the high byte
  int flags = 0;      // segment 104: 0x40 no emboldening, 0x80 no slant
};

// Each part needs all three numbers, as library() reads them without a check. Orientation goes
// into the top four bits of the word that holds the part count, so the count has to stay below
// 4096.
struct Compound {
  int code, width = 0, height = 0, orientation = 0;
  std::vector<std::vector<int>> parts;  // code, x offset, y offset
};

// Segment 100: the global values and classes, the dimension tables
// (value, flags) and the trailing words.
struct Hints {
  std::vector<int> values = {};
  // Only the length of `tops` is written, so `bottoms` must have the same number of entries.
  std::vector<int> tops = {}, bottoms = {};
  std::vector<std::pair<int, int>> ydims = {{0, 0}}, xdims = {{0, 0}};
  std::vector<int> trailing = {0, 1, 0, 32767, 0, 0, 0, 0, 1};
};

// The defaults describe a usable typeface without characters, so Typeface{n} is enough for a
// plugin. When the bits 0x3000 of `flags` equal 0x2000, library() writes the short form of the
// directory and the compounds.
struct Typeface {
  int32_t number;
  int flags = 0;
  std::vector<Char> chars = {};
  std::vector<Compound> compounds = {};
  int unit = 2000, resolution = 2540;  // unit product 5080000
  std::vector<int> spaces = {2195, 4391, 8782};
  bool bad_segment = false;  // a segment running past the header
  bool no_end = false;       // a character directory without its end marker
  bool hinted = true;        // with segment 100
  Hints hints = {};
  int base_line = 0;                     // segment 109's dimension at byte 32
  std::vector<int> threshold = {};       // segment 106: threshold, italic value
  // Applied to the finished segment list, so it can also drop segments 100 and 106.
  std::vector<int> omit = {};            // segment keys left out
};

// Puts six zero bytes before the data. Byte positions given for segments 105 and 109 count from
// behind them. Segment 100 is written without this prefix.
inline std::string segment(const std::string& data) { return std::string(6, '\0') + data; }

inline std::string hint_segment(const Hints& h) {
  Le s;
  s.u16(static_cast<int>(h.values.size()));
  for (int v : h.values) s.u16(v);
  s.u16(static_cast<int>(h.tops.size()));
  for (int v : h.tops) s.u8(v);
  for (int v : h.bottoms) s.u8(v);
  for (const auto* dims : {&h.ydims, &h.xdims}) {
    s.u16(static_cast<int>(dims->size()));
    for (const auto& d : *dims) s.u16(d.first);
    for (const auto& d : *dims) s.u8(d.second);
    // The flag bytes can leave an odd length, and the next count is a 16-bit word. One dimension
    // takes 2 + 2 + 1 bytes, so one zero follows.
    if (s.b.size() & 1) s.u8(0);
  }
  for (int v : h.trailing) s.u16(v);
  return s.b;
}

// ---- Character data

struct Point {
  int x, y;
  bool curve = false;   // a midpoint follows this point
  bool xs = false, ys = false;  // x and y skeletal point
  // Stored as one byte each, so they have to lie in -128 to 127. They count from the halfway point
  // to the next point, with halves rounded down.
  int mdx = 0, mdy = 0;  // the midpoint's deltas
  // Only packed_char() reads this. A forced form must be able to hold the step, because bits that
  // do not fit are masked off.
  int form = -1;         // packed form 0-4, -1 the smallest
};

struct Contour {
  std::vector<Point> pts;
  bool direction = false;
};

// A contour of curve points on a circle, each midpoint put back on it;
// with xs or ys, skeletal points at the extremes (x at 0 and 180 degrees,
// y at 90 and 270).
inline Contour circle(int cx, int cy, int r, int n, bool xs = false, bool ys = false) {
  Contour c;
  const double pi = 3.14159265358979323846;
  auto at = [&](double a, int& x, int& y) {
    x = static_cast<int>(std::lround(cx + r * std::cos(a)));
    y = static_cast<int>(std::lround(cy + r * std::sin(a)));
  };
  for (int i = 0; i < n; i++) {
    // For the last point b is a full turn, which closes the contour on the first point.
    const double a = 2 * pi * i / n, b = 2 * pi * (i + 1) / n;
    Point p{0, 0, true};
    int nx, ny, mx, my;
    at(a, p.x, p.y);
    at(b, nx, ny);
    at((a + b) / 2, mx, my);
    // With centre 500, radius 400 and n = 4, the first point has x 900 and the next 500. The
    // halfway x is 700, the circle at 45 degrees has 783, so the delta is 83.
    p.mdx = mx - ((p.x + nx) >> 1);
    p.mdy = my - ((p.y + ny) >> 1);
    // Compared in integers to avoid rounding. With n = 8 the x points are 0 and 4 and the y points
    // 2 and 6; an n that is not a multiple of 4 misses some extremes.
    p.xs = xs && (4 * i == 0 || 4 * i == 2 * n);
    p.ys = ys && (4 * i == n || 4 * i == 3 * n);
    c.pts.push_back(p);
  }
  return c;
}

// Skeleton table of one axis.
struct Table {
  std::vector<std::pair<int, int>> assoc = {};  // skeletal index, flag byte
  // Exactly these three numbers are written for each group, so a shorter one would be read past
  // its end.
  std::vector<std::vector<int>> groups = {};    // lower, upper, count
  std::vector<int> interp = {};
  int dim = 0;
};

struct Glyph {
  std::vector<Contour> contours = {};
  bool skeleton = false;
  Table x = {}, y = {};
  int ref = 0;  // plain: the y reference value; compressed: its index in the global values
  std::vector<std::vector<int>> align = {};  // members of each alignment group
  std::vector<int> classes = {};             // class of each group
  std::vector<int> tops = {}, bottoms = {}, values = {};  // local classes and values (plain form)
  // The plain form stores the mode itself, the compressed form only whether it is nonzero.
  int italic = 0, italic_mode = 0;
  bool origin_flag = false;
  int format = 3;
  // The compressed form has no place for the origin and stores the escapement less 2980.
  int origin_x = 0, origin_y = 0, esc_x = 1000;
};

// Bit 0 means no midpoint follows, bit 1 none precedes, bits 2 and 3 mark the x and y skeletal
// points. The contour is closed, so point 0 looks back to the last one. A corner between straight
// lines gives 3. Callers put the low pair above x and the high pair above y.
inline int point_flags(const Contour& c, size_t i) {
  const Point& p = c.pts[i];
  const Point& prev = c.pts[i ? i - 1 : c.pts.size() - 1];
  return (p.curve ? 0 : 1) | (prev.curve ? 0 : 2) | (p.xs ? 4 : 0) | (p.ys ? 8 : 0);
}

inline int skeletal_count(const Glyph& g, bool x) {
  int n = 0;
  for (const auto& c : g.contours)
    for (const auto& p : c.pts) n += x ? p.xs : p.ys;
  return n;
}

// Counts the members over all alignment groups, so a point listed in two groups counts twice.
inline int grouped_count(const Glyph& g) {
  int n = 0;
  for (const auto& a : g.align) n += static_cast<int>(a.size());
  return n;
}

// The body of a skeleton table: associations, groups, interpolation list.
inline void table_body(Le& o, const Table& t, bool plain) {
  for (const auto& a : t.assoc) o.u8(a.first);
  for (const auto& a : t.assoc) o.u8(a.second);
  // The plain form keeps its counts beside the lists. The compressed form has the group counts in
  // its header and writes no length for the interpolation list.
  if (plain) o.u8(static_cast<int>(t.groups.size()));
  // The groups go out by column: {1, 2, 3} and {4, 5, 6} become 1 4 2 5 3 6.
  for (int k = 0; k < 3; k++)
    for (const auto& gr : t.groups) o.u8(gr[static_cast<size_t>(k)]);
  if (plain) o.u8(static_cast<int>(t.interp.size()));
  for (int v : t.interp) o.u8(v);
}

// Writes all sizes, then all members, then the classes. The callers store only the number of
// groups, so `classes` needs one entry for each.
inline void groups_body(Le& o, const Glyph& g) {
  for (const auto& a : g.align) o.u8(static_cast<int>(a.size()));
  for (const auto& a : g.align)
    for (int m : a) o.u8(m);
  for (int c : g.classes) o.u8(c);
}

// The plain form: header, metrics, skeleton, contour block, contours.
inline std::string plain_char(const Glyph& g) {
  // The sections are built apart because the header in front needs their offsets: the header takes
  // 10 bytes, the metrics 16, so a skeleton starts at 26.
  Le out;
  int box[4] = {16383, 16383, 0, 0};
  for (const auto& c : g.contours)
    for (const auto& p : c.pts) {
      box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
      box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
    }
  // Without points the minima would keep their starting value of 16383.
  if (g.contours.empty()) box[0] = box[1] = 0;
  Le metrics;
  for (int v : box) metrics.u16(v);
  metrics.u16(g.origin_x).u16(g.origin_y).u16(g.esc_x).u16(0);
  Le skel;
  if (g.skeleton) {
    const size_t start = skel.b.size();
    skel.u8(skeletal_count(g, false)).u8(grouped_count(g)).u8(static_cast<int>(g.y.assoc.size()));
    table_body(skel, g.y, true);
    // Each section is padded to an even length so that the 16-bit words after it stay on even
    // offsets.
    if ((skel.b.size() - start) & 1) skel.u8(0);
    const size_t align = skel.b.size();
    skel.u16(g.ref).u8(static_cast<int>(g.align.size()));
    groups_body(skel, g);
    skel.u8(static_cast<int>(g.tops.size()));
    for (int v : g.tops) skel.u8(v);
    for (int v : g.bottoms) skel.u8(v);
    if ((skel.b.size() - align) & 1) skel.u8(0);
    skel.u16(static_cast<int>(g.values.size()));
    for (int v : g.values) skel.u16(v);
    const size_t xstart = skel.b.size();
    skel.u8(skeletal_count(g, true)).u8(0).u8(static_cast<int>(g.x.assoc.size()));
    table_body(skel, g.x, true);
    if ((skel.b.size() - xstart) & 1) skel.u8(0);
    skel.u16(g.italic).u16(g.italic_mode).u8(g.x.dim).u8(g.y.dim);
  }
  const int metrics_at = 10, skel_at = metrics_at + 16;
  int contour_at = skel_at + static_cast<int>(skel.b.size());
  contour_at += contour_at & 1;
  Le block;
  block.u16(static_cast<int>(g.contours.size())).u16((g.format - 1) << 1 | (g.origin_flag ? 0x100 : 0));
  // Contour offsets count from the start of the character data. With one contour and no skeleton
  // the block is at 26 and its contour at 26 + 4 + 4 = 34.
  int at = contour_at + 4 + 4 * static_cast<int>(g.contours.size());
  Le body;
  for (const auto& c : g.contours) {
    block.u16(at + static_cast<int>(body.b.size())).u8(0).u8(c.direction ? 1 : 0);
    int m = 0;
    for (const auto& p : c.pts) m += p.curve;
    body.u16(static_cast<int>(c.pts.size())).u16(m);
    // Coordinates have 14 bits below the two flags, so a value outside 0 to 16383 would spill into
    // them.
    for (size_t i = 0; i < c.pts.size(); i++) body.u16(c.pts[i].x | (point_flags(c, i) & 3) << 14);
    for (size_t i = 0; i < c.pts.size(); i++) body.u16(c.pts[i].y | (point_flags(c, i) >> 2) << 14);
    for (const auto& p : c.pts)
      if (p.curve) body.u8(p.mdx);
    for (const auto& p : c.pts)
      if (p.curve) body.u8(p.mdy);
  }
  // 0xFFFF in an offset field marks a part that is absent.
  out.u16(0).u16(metrics_at).u16(g.skeleton ? skel_at : 0xFFFF).u16(g.contours.empty() ? 0xFFFF : contour_at).u16(0);
  out.b += metrics.b + skel.b;
  out.b.resize(static_cast<size_t>(contour_at));
  if (!g.contours.empty()) out.b += block.b + body.b;
  return out.b;
}

// MSB-first bit writer.
struct BitsOut {
  std::string b;
  int bits = 0;
  // Writes the low n bits of v, highest first, opening a zero byte whenever the last is full.
  // put(5, 3) and put(0, 1) give A0, with the unused bits left zero.
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (bits % 8 == 0) b += '\0';
      if ((v >> i) & 1) b.back() = static_cast<char>(b.back() | (0x80 >> (bits % 8)));
      bits++;
    }
  }
};

// Tells whether v fits in n bits of two's complement; for n = 10 that is -512 to 511.
inline bool fits(int v, int n) { return v >= -(1 << (n - 1)) && v < (1 << (n - 1)); }

// The compressed form: 12-byte header, skeleton, nibble-packed contours.
inline std::string packed_char(const Glyph& g) {
  Le out;
  const bool empty = g.contours.empty();
  // The top bit of the first word is set here, while the plain form starts with a zero word.
  out.u16(0x8000 | (g.italic_mode ? 0x4000 : 0) | (g.origin_flag ? 0x2000 : 0)).u16(g.esc_x - 2980);
  if (empty) {
    // An empty character has 128 where the number of alignment groups would stand, and ends after
    // the 12-byte header.
    out.u8(0).u8(0).u8(0).u8(128);
  } else {
    out.u8(g.skeleton ? grouped_count(g) : 0).u8(g.skeleton ? static_cast<int>(g.y.assoc.size()) : 0);
    // The two group counts share a byte, so neither axis may have more than 15 groups. Two y
    // groups and one x group give 0x12.
    out.u8(static_cast<int>(g.y.groups.size()) | static_cast<int>(g.x.groups.size()) << 4);
    out.u8(static_cast<int>(g.align.size()));
  }
  out.u8(static_cast<int>(g.x.assoc.size())).u8(g.ref).u16(g.italic);
  if (empty) return out.b;
  if (g.skeleton) {
    table_body(out, g.y, false);
    groups_body(out, g);
    table_body(out, g.x, false);
    out.u8(g.x.dim).u8(g.y.dim);
  }
  for (size_t ci = 0; ci < g.contours.size(); ci++) {
    const Contour& c = g.contours[ci];
    // No contour count is stored; bit 15 marks the last contour.
    out.u16(static_cast<int>(c.pts.size()) | (c.direction ? 0x4000 : 0) | (ci + 1 == g.contours.size() ? 0x8000 : 0));
    const int f0 = point_flags(c, 0);
    // The first point is stored whole, with all four flags, since the later ones may be given
    // relative to the point before.
    out.u16(c.pts[0].x | (f0 & 3) << 14).u16(c.pts[0].y | (f0 >> 2) << 14);
    BitsOut bits;
    for (size_t i = 1; i < c.pts.size(); i++) {
      const Point& p = c.pts[i];
      const int dx = p.x - c.pts[i - 1].x, dy = p.y - c.pts[i - 1].y;
      int form = p.form;
      // A step along one axis needs only the new coordinate. Otherwise the narrowest pair of
      // deltas is taken: dx = 600 with dy = 10 passes 511 but not 1023, so it gets form 3. Beyond
      // that both coordinates are written in full.
      if (form < 0) form = dy == 0 ? 1 : dx == 0 ? 2 : fits(dx, 10) && fits(dy, 10) ? 0 : fits(dx, 11) && fits(dy, 11) ? 3 : 4;
      // Bit 0 is left out, because it equals bit 1 of the next point, and for the last point bit 1
      // of the first.
      bits.put(static_cast<uint32_t>(point_flags(c, i) >> 1), 3);
      bits.put(form ? 1 : 0, 1);
      if (form) bits.put(static_cast<uint32_t>(form - 1), 2);
      switch (form) {
        case 0: bits.put(static_cast<uint32_t>(dx) & 0x3FF, 10), bits.put(static_cast<uint32_t>(dy) & 0x3FF, 10); break;
        case 1: bits.put(static_cast<uint32_t>(p.x), 14); break;
        case 2: bits.put(static_cast<uint32_t>(p.y), 14); break;
        case 3: bits.put(static_cast<uint32_t>(dx) & 0x7FF, 11), bits.put(static_cast<uint32_t>(dy) & 0x7FF, 11); break;
        // The two filler bits bring this form to 36 bits. The others take 20, 24 or 28, so each
        // point ends on a nibble.
        default: bits.put(static_cast<uint32_t>(p.x), 14), bits.put(0, 2), bits.put(static_cast<uint32_t>(p.y), 14);
      }
    }
    // Each contour has its own bit writer, so an odd nibble is filled up and the midpoint deltas
    // start on a whole byte.
    out.b += bits.b;
    for (const auto& p : c.pts)
      if (p.curve) out.u8(p.mdx);
    for (const auto& p : c.pts)
      if (p.curve) out.u8(p.mdy);
  }
  return out.b;
}

// A library file of typefaces; their directory items name it as `file`.
inline std::string library(const std::vector<Typeface>& faces, const std::string& file,
                           std::vector<DirItem>& items, int64_t base = 0) {
  std::string out;
  for (const auto& f : faces) {
    const bool short_form = (f.flags & 0x3000) == 0x2000;
    Le w104, k102, c108, s105, s109;
    for (const auto& c : f.chars) {
      w104.u16(c.width).u16(c.flags);
      k102.u8(static_cast<int>(c.kern >> 24)).u8(static_cast<int>(c.kern >> 16)).u8(static_cast<int>(c.kern >> 8)).u8(static_cast<int>(c.kern));
    }
    c108.u16(static_cast<int>(f.compounds.size()));
    for (const auto& c : f.compounds) {
      c108.u16(c.code).u16(c.width);
      if (!short_form) c108.u16(c.height);
      c108.u16(c.orientation << 12 | static_cast<int>(c.parts.size()));
      for (const auto& p : c.parts) c108.u16(p[0]).u16(p[1]).u16(p[2]);
    }
    s105.b = std::string(6, '\0');
    for (int v : f.spaces) s105.u16(v);
    // Fills with zeros up to the fixed place of the next word; more than 26 space widths would be
    // cut off here.
    s105.b.resize(58);
    s105.u16(1000);
    s109.b = std::string(32, '\0');
    s109.u16(f.base_line);
    s109.b.resize(46);
    s109.u16(f.unit);
    s109.b.resize(54);
    s109.u16(f.resolution).u16(f.resolution);
    std::vector<std::pair<int, std::string>> all = {
        {102, segment(std::string(6, '\0') + k102.b)}, {104, segment(w104.b)}, {105, segment(s105.b)},
        {108, segment(c108.b)}, {109, segment(s109.b)}};
    if (f.hinted) all.insert(all.begin(), {100, hint_segment(f.hints)});
    if (!f.threshold.empty()) {
      Le s106;
      for (int v : f.threshold) s106.u16(v);
      all.push_back({106, segment(s106.b)});
    }
    std::vector<std::pair<int, std::string>> segs;
    for (const auto& sg : all)
      if (std::find(f.omit.begin(), f.omit.end(), sg.first) == f.omit.end()) segs.push_back(sg);
    // Six leading bytes, eight for each segment and two for the end key. With six segments the
    // first one's data start at 56, counted from the header.
    const int descriptors = 6 + static_cast<int>(segs.size()) * 8 + 2;
    Le header;
    header.b = std::string(6, '\0');
    std::string body;
    for (const auto& [key, data] : segs) {
      // Only the stated size grows, not the data. Segment 109 is last unless a threshold adds 106,
      // so the size then reaches beyond the header.
      int size = static_cast<int>(data.size()) + (f.bad_segment && key == 109 ? 100 : 0);
      header.u16(key).u32(descriptors + static_cast<int>(body.size())).u16(size);
      body += data;
    }
    header.u16(-1);
    header.b += body;
    const int es = short_form ? 6 : 8;
    // The block is a 6-byte head and one entry per character plus the end marker: two characters
    // in the long form take 6 + 3 * 8 = 30 bytes.
    const int block_size = 6 + (static_cast<int>(f.chars.size()) + (f.no_end ? 0 : 1)) * es;
    // `base` is the number of bytes the caller will put before the result, so that offsets count
    // from the start of the file.
    const int64_t block_at = base + static_cast<int64_t>(out.size());
    const int64_t header_at = block_at + block_size;
    int64_t data_at = header_at + static_cast<int64_t>(header.b.size());
    Le block;
    block.u32(header_at).u16(static_cast<int>(header.b.size()));
    for (const auto& c : f.chars) {
      block.u16(c.code).u32(data_at);
      if (!short_form) block.u16(static_cast<int>(c.data.size()));
      data_at += static_cast<int64_t>(c.data.size());
    }
    if (!f.no_end) {
      // The marker carries the offset where the data end. In the short form, which stores no
      // sizes, this bounds the last character.
      block.u16(-1).u32(data_at);
      if (!short_form) block.u16(0);
    }
    // The order must stay block, header, data, as the offsets above were worked out for it.
    out += block.b + header.b;
    for (const auto& c : f.chars) out += c.data;
    items.push_back({f.number, file, static_cast<int32_t>(block_at), block_size, f.flags});
  }
  return out;
}

// A library file as a font index names it: order mark, the tag of the
// typeface table, the table, then the typefaces.
inline std::string library_file(const std::vector<Typeface>& faces) {
  // The order mark takes 2 bytes, the tag entry 8 and the entry that ends the tags 8. With one
  // typeface the table adds 14, so the first block lies at 32.
  const int head = 2 + 8 + 8;
  const int table = 10 * static_cast<int>(faces.size()) + 4;
  std::vector<DirItem> items;
  const std::string body = library(faces, "", items, head + table);
  Le out;
  out.u16(68).u16(2).u32(head).u16(0).u16(-1).u32(0).u16(0);
  for (const auto& it : items) out.u32(it.typeface).u32(it.block_offset).u16(it.block_size);
  out.u32(-1);
  return out.b + body;
}

// A font index naming typeface 9000 and all fifteen plugins in one
// library file at `path`; `faces` go first into that library.
inline std::string index_library(std::vector<Typeface> faces, const std::string& path, std::string& index) {
  // Replaces whatever `index` held. The line for 9000 is written in any case, so `faces` has to
  // contain that typeface, and the caller has to store the returned bytes at `path`.
  index = "INTELLIFONT f9000 " + path + " 9000\n";
  for (int32_t n : kAllPlugins) {
    faces.push_back(Typeface{n});
    index += "INTELLIFONT p" + std::to_string(n) + " " + path + " " + std::to_string(n) + "\n";
  }
  return library_file(faces);
}

}  // namespace ifw
