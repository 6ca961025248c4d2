// Writer of Intellifont font directories for tests: the count, 16-byte
// entries and the file names behind them, all little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ifw {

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

}  // namespace ifw
