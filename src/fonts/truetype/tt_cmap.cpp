// TrueType character maps: the choice of one cmap subtable for a platform
// and encoding, and the lookups of formats 0, 2, 4 and 6. Every read stays
// inside the chosen subtable; a read that would leave it maps to glyph 0.
#include <algorithm>

#include "fonts/truetype/tt_scaler.h"

namespace {

// A subtable's bytes with checked big-endian reads.
struct Sub {
  const uint8_t* p;
  uint32_t n;
  bool ok = true;
  uint16_t u16(uint32_t at) {
    if (at > n || n - at < 2) {
      ok = false;
      return 0;
    }
    return tt_u16(p + at);
  }
  uint8_t u8(uint32_t at) {
    if (at >= n) {
      ok = false;
      return 0;
    }
    return p[at];
  }
};

// Offsets within the subtable (its 6-byte header included).
uint16_t map0(Sub& s, uint16_t code) { return code > 255 ? 0 : s.u8(6 + code); }

// A code below 256 whose key is 0 is a one-byte character, looked up by its
// own value in subheader 0; any other code is a two-byte character whose
// high byte keys its subheader and whose low byte is looked up there (a
// high byte keyed 0 starts no two-byte character).
uint16_t map2(Sub& s, uint16_t code) {
  const unsigned high = code >> 8;
  const uint32_t headers = 6 + 512;
  const unsigned byte = code & 0xFF;
  uint32_t header = headers;
  if (code > 0xFF || s.u16(6 + 2 * byte) != 0) {
    const uint16_t key = s.u16(6 + 2 * high);
    if (key == 0) return 0;
    header += key;
  }
  const uint16_t first = s.u16(header), count = s.u16(header + 2);
  const uint16_t delta = s.u16(header + 4), range = s.u16(header + 6);
  const auto index = static_cast<uint16_t>(byte - first);
  if (index >= count) return 0;
  const uint16_t g = s.u16(header + 6 + range + 2u * index);
  return g == 0 ? 0 : static_cast<uint16_t>(g + delta);
}

uint16_t map4(Sub& s, uint16_t code) {
  const uint16_t seg_x2 = s.u16(6);
  const uint32_t segments = seg_x2 / 2u;
  if (segments == 0) return 0;
  const uint32_t ends = 14;
  // endCount of the segment at byte offset `at` from the array; past the
  // last segment it reads as the end of the code space.
  auto end_at = [&](uint32_t at) -> uint32_t { return at / 2 < segments ? s.u16(ends + at) : 0x10000u; };
  uint32_t at = 0;
  if (seg_x2 >= 16) {
    uint32_t range = s.u16(8);
    const int selector = std::min<int>(s.u16(10), 15);
    const uint32_t shift = s.u16(12);
    if (end_at(range) <= code) at += shift;
    for (int i = 0; i < selector - 3; ++i) {
      range >>= 1;
      if (end_at(at + range) < code) at += range;
    }
  }
  while (at / 2 < segments && end_at(at) < code) at += 2;
  if (at / 2 >= segments) return 0;  // no final 0xFFFF segment
  const uint32_t starts = ends + seg_x2 + 2, deltas = starts + seg_x2, ranges = deltas + seg_x2;
  const uint16_t start = s.u16(starts + at);
  if (start > code) return 0;
  const uint16_t delta = s.u16(deltas + at), range = s.u16(ranges + at);
  if (range == 0) return static_cast<uint16_t>(code + delta);
  const uint16_t g = s.u16(ranges + at + range + 2u * (code - start));
  return g == 0 ? 0 : static_cast<uint16_t>(g + delta);
}

uint16_t map6(Sub& s, uint16_t code) {
  const uint16_t first = s.u16(6), count = s.u16(8);
  const auto index = static_cast<uint16_t>(code - first);
  return index < count ? s.u16(10 + 2u * index) : 0;
}

}  // namespace

int tt_select_cmap(TtKey& key, int platform, int encoding) {
  key.cmap_kind = TT_CMAP_NONE;
  key.cmap_offset = 0;
  key.cmap_length = 0;
  if (platform == 0xFFFF) return 0;
  const uint32_t length = key.tables[TT_CMAP].length;
  const uint8_t* cmap = tt_get_table(key, 0, -1, TT_CMAP, true);
  if (length < 4 || tt_u16(cmap) != 0) return TT_NO_CMAP_ENCODING;
  const uint32_t records = std::min<uint32_t>(tt_u16(cmap + 2), (length - 4) / 8);
  for (uint32_t i = 0; i < records; ++i) {
    const uint8_t* r = cmap + 4 + 8 * i;
    if (tt_u16(r) != platform || tt_u16(r + 2) != encoding) continue;
    const uint32_t offset = tt_u32(r + 4);
    if (offset > length || length - offset < 6) return TT_CMAP_FORMAT;
    const uint8_t* sub = cmap + offset;
    const uint16_t format = tt_u16(sub);
    const uint32_t declared = tt_u16(sub + 2);
    const uint32_t bytes = std::min(declared < 6 ? length - offset : declared, length - offset);
    switch (format) {
      case 0: key.cmap_kind = TT_CMAP_0; break;
      case 2: key.cmap_kind = TT_CMAP_2; break;
      case 4: key.cmap_kind = TT_CMAP_4; break;
      case 6: key.cmap_kind = TT_CMAP_6; break;
      default: return TT_CMAP_FORMAT;
    }
    key.cmap_offset = static_cast<int32_t>(offset + 6);
    key.cmap_length = static_cast<int32_t>(bytes - 6);
    return 0;
  }
  return TT_NO_CMAP_ENCODING;
}

uint16_t tt_map_code(TtKey& key, uint16_t code) {
  if (key.cmap_kind == TT_CMAP_NONE) return 0;
  const uint32_t start = static_cast<uint32_t>(key.cmap_offset) - 6;
  Sub s{tt_get_table(key, start, key.cmap_length + 6, TT_CMAP, true), static_cast<uint32_t>(key.cmap_length) + 6};
  uint16_t g = 0;
  switch (key.cmap_kind) {
    case TT_CMAP_0: g = map0(s, code); break;
    case TT_CMAP_2: g = map2(s, code); break;
    case TT_CMAP_4: g = map4(s, code); break;
    case TT_CMAP_6: g = map6(s, code); break;
  }
  return s.ok ? g : 0;
}
