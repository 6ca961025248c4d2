// Writer of Intellifont font directories for tests: the count, 16-byte
// entries and the file names behind them, all little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ifw {

// The fifteen plugin typefaces, by plugin index.
inline const std::vector<int32_t> kAllPlugins = {6305, 6309, 6307, 6311, 6306, 6310, 6308, 6312,
                                                 5720, 5721, 5723, 5724, 5717, 5718, 5719};

struct Le {
  std::string b;
  Le& u8(int v) { b += static_cast<char>(v & 0xFF); return *this; }
  Le& u16(int v) { u8(v); return u8(v >> 8); }
  Le& u32(int64_t v) { u16(static_cast<int>(v & 0xFFFF)); return u16(static_cast<int>((v >> 16) & 0xFFFF)); }
};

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
    d.u32(it.typeface).u16(static_cast<int>(names.size())).u16(0).u32(it.block_offset).u16(it.block_size).u16(it.flags);
    names += it.file + '\0';
  }
  return d.b + names;
}

struct Char {
  int code;
  std::string data = "xy";
  int width = 0;
  uint32_t kern = 0;  // the four band bytes of segment 102, first band in the high byte
};

struct Compound {
  int code, width = 0, height = 0, orientation = 0;
  std::vector<std::vector<int>> parts;  // code, x offset, y offset
};

struct Typeface {
  int32_t number;
  int flags = 0;
  std::vector<Char> chars = {};
  std::vector<Compound> compounds = {};
  int unit = 2000, resolution = 2540;  // unit product 5080000
  std::vector<int> spaces = {2195, 4391, 8782};
  bool bad_segment = false;  // a segment running past the header
  bool no_end = false;       // a character directory without its end marker
};

inline std::string segment(const std::string& data) { return std::string(6, '\0') + data; }

// A library file of typefaces; their directory items name it as `file`.
inline std::string library(const std::vector<Typeface>& faces, const std::string& file,
                           std::vector<DirItem>& items) {
  std::string out;
  for (const auto& f : faces) {
    const bool short_form = (f.flags & 0x3000) == 0x2000;
    Le w104, k102, c108, s105, s109;
    for (const auto& c : f.chars) {
      w104.u16(c.width).u16(0);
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
    s105.b.resize(58);
    s105.u16(1000);
    s109.b = std::string(46, '\0');
    s109.u16(f.unit);
    s109.b.resize(56);
    s109.u16(f.resolution);
    const std::vector<std::pair<int, std::string>> segs = {
        {102, segment(std::string(6, '\0') + k102.b)}, {104, segment(w104.b)}, {105, segment(s105.b)},
        {108, segment(c108.b)}, {109, segment(s109.b)}};
    const int descriptors = 6 + static_cast<int>(segs.size()) * 8 + 2;
    Le header;
    header.b = std::string(6, '\0');
    std::string body;
    for (const auto& [key, data] : segs) {
      int size = static_cast<int>(data.size()) + (f.bad_segment && key == 109 ? 100 : 0);
      header.u16(key).u32(descriptors + static_cast<int>(body.size())).u16(size);
      body += data;
    }
    header.u16(-1);
    header.b += body;
    const int es = short_form ? 6 : 8;
    const int block_size = 6 + (static_cast<int>(f.chars.size()) + (f.no_end ? 0 : 1)) * es;
    const int64_t block_at = static_cast<int64_t>(out.size());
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
      block.u16(-1).u32(data_at);
      if (!short_form) block.u16(0);
    }
    out += block.b + header.b;
    for (const auto& c : f.chars) out += c.data;
    items.push_back({f.number, file, static_cast<int32_t>(block_at), block_size, f.flags});
  }
  return out;
}

}  // namespace ifw
