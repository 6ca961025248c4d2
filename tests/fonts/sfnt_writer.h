// Small TrueType files for the scaler tests: big-endian table builders and
// a writer of the table directory (tables in the order given, duplicates
// kept, so damaged directories can be made too).
#pragma once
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
  int points = 16, contours = 4, twilight = 8, storage = 8, fdefs = 8, idefs = 4, stack = 64;
};

inline std::string head(int units_per_em = 2048, int flags = 0) {
  Bytes h;
  h.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(flags).u16(units_per_em);
  h.raw(std::string(16, '\0'));  // created, modified
  h.u16(0).u16(0).u16(100).u16(100).u16(0).u16(8).u16(2).u16(0).u16(0);
  return h.b;
}

inline std::string maxp(const Limits& l) {
  Bytes m;
  m.u32(0x00010000).u16(1).u16(l.points).u16(l.contours).u16(l.points).u16(l.contours).u16(2);
  m.u16(l.twilight).u16(l.storage).u16(l.fdefs).u16(l.idefs).u16(l.stack).u16(0).u16(0).u16(0);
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

}  // namespace sfnt
