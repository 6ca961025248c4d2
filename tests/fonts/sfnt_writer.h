// Small TrueType files for the scaler tests: big-endian table builders and
// a writer of the table directory (tables in the order given, duplicates
// kept, so damaged directories can be made too).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sfnt {

struct Bytes {
  std::string b;
  Bytes& u8(int v) { b += static_cast<char>(v & 0xFF); return *this; }
  Bytes& u16(int v) { u8(v >> 8); return u8(v); }
  Bytes& u32(uint32_t v) { u16(static_cast<int>(v >> 16)); return u16(static_cast<int>(v & 0xFFFF)); }
  Bytes& raw(const std::string& s) { b += s; return *this; }
  Bytes& code(const std::vector<int>& ops) { for (int op : ops) u8(op); return *this; }
};

struct Limits {
  int points = 16, contours = 4, twilight = 8, storage = 8, fdefs = 8, idefs = 4, stack = 64, instructions = 255;
};

inline std::string head(int units_per_em = 2048, int flags = 0) {
  Bytes h;
  h.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(flags).u16(units_per_em);
  h.raw(std::string(16, '\0'));  // created, modified
  h.u16(0).u16(0).u16(100).u16(100).u16(0).u16(8).u16(2).u16(0).u16(0);
  return h.b;
}

inline std::string hhea(int number_of_hmetrics = 1) {
  Bytes h;
  h.raw(std::string(34, '\0')).u16(number_of_hmetrics);
  return h.b;
}

inline std::string maxp(const Limits& l) {
  Bytes m;
  m.u32(0x00010000).u16(1).u16(l.points).u16(l.contours).u16(l.points).u16(l.contours).u16(2);
  m.u16(l.twilight).u16(l.storage).u16(l.fdefs).u16(l.idefs).u16(l.stack).u16(l.instructions).u16(0).u16(0);
  return m.b;
}

// A cmap with one subtable per (platform, encoding, subtable bytes).
inline std::string cmap(const std::vector<std::pair<std::pair<int, int>, std::string>>& subs) {
  Bytes c;
  c.u16(0).u16(static_cast<int>(subs.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(subs.size());
  for (const auto& s : subs) {
    c.u16(s.first.first).u16(s.first.second).u32(offset);
    offset += static_cast<uint32_t>(s.second.size());
  }
  for (const auto& s : subs) c.raw(s.second);
  return c.b;
}

inline std::string font(const std::vector<std::pair<std::string, std::string>>& tables) {
  Bytes f;
  const int n = static_cast<int>(tables.size());
  f.u32(0x00010000).u16(n).u16(0).u16(0).u16(0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(n);
  std::string body;
  for (const auto& t : tables) {
    f.raw(t.first).u32(0).u32(offset).u32(static_cast<uint32_t>(t.second.size()));
    std::string padded = t.second;
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    body += padded;
    offset += static_cast<uint32_t>(padded.size());
  }
  return f.b + body;
}

// A font of the given glyph records (glyph 0 first), one hmtx pair each
// (advance 1000, left side bearing = the glyph's xMin), long loca, and the
// extra tables given (a cvt, a cvt program ...).
inline std::string glyph_font(const std::vector<std::string>& glyphs, int flags = 0,
                              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  Bytes loca, glyf, hmtx;
  for (const auto& g : glyphs) {
    loca.u32(static_cast<uint32_t>(glyf.b.size()));
    glyf.raw(g);
    const int x_min = g.size() >= 4 ? static_cast<int16_t>((static_cast<uint8_t>(g[2]) << 8) | static_cast<uint8_t>(g[3])) : 0;
    hmtx.u16(1000).u16(x_min);
  }
  loca.u32(static_cast<uint32_t>(glyf.b.size()));
  std::string head = sfnt::head(2048, flags);
  head[51] = 1;  // long loca
  sfnt::Limits limits;
  std::string maxp = sfnt::maxp(limits);
  maxp[4] = 0;
  maxp[5] = static_cast<char>(glyphs.size());
  std::vector<std::pair<std::string, std::string>> tables = {
      {"head", head}, {"hhea", hhea(static_cast<int>(glyphs.size()))}, {"maxp", maxp}, {"loca", loca.b},
      {"glyf", glyf.b}, {"hmtx", hmtx.b}};
  tables.insert(tables.end(), extra.begin(), extra.end());
  return sfnt::font(tables);
}

// A simple glyph of one contour through the points (on the curve), all
// coordinates as 16-bit deltas.
inline std::string simple_glyph(const std::vector<std::pair<int, int>>& pts, int contours = 1,
                                const std::vector<int>& instructions = {}) {
  Bytes g;
  int x_min = pts[0].first, x_max = x_min, y_min = pts[0].second, y_max = y_min;
  for (auto [x, y] : pts) x_min = std::min(x_min, x), x_max = std::max(x_max, x), y_min = std::min(y_min, y), y_max = std::max(y_max, y);
  g.u16(contours).u16(x_min).u16(y_min).u16(x_max).u16(y_max);
  for (int c = 0; c < contours; ++c) g.u16(static_cast<int>(pts.size()) - 1);
  g.u16(static_cast<int>(instructions.size())).code(instructions);
  for (size_t i = 0; i < pts.size(); ++i) g.u8(1);
  int px = 0, py = 0;
  for (auto [x, y] : pts) g.u16(x - px), px = x;
  for (auto [x, y] : pts) g.u16(y - py), py = y;
  return g.b;
}

}  // namespace sfnt
