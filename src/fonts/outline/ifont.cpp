/*
 * Serves typefaces out of library files: ifont_open reads the character directory and header into
 * an IfontArea hung on the record, and the lookups, widths and kerning then work from that memory.
 * find_char walks the search list and lets ifont_map_char fill a PartsState with directory
 * indices, which ifont_load_char turns into file reads and decoding. ifont_width, kern_pair and
 * char_width_of take their character from the shared parts_state, so a lookup into that state has
 * to come before the width. unit_x and unit_y go with the last width computed and change with the
 * next one.
 */
#include "fonts/outline/ifont.h"

#include <algorithm>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/if_build.h"
#include "fonts/outline/if_char.h"

namespace {

constexpr int kSegments = 12;
constexpr int kBufferSize = 16384;

// The block starts with a 4-byte file offset and a 2-byte size of the header, followed by the
// directory entries. Both buffers belong to the area unless the record's style has bit 0x800.
struct IfontArea {
  uint8_t* block;
  int block_size;
  int count;
  bool short_entries;  // 6-byte entries without a size
  uint8_t* header;
  int header_size;
  // Offsets count from the start of the header, indexed by key - 100; -1 marks an absent segment.
  int32_t seg_offset[kSegments];
  int32_t seg_size[kSegments];
};

PartsState parts_state{};
int16_t unit_x = 0, unit_y = 0;

int16_t rd16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint16_t ru16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Widening before the shifts keeps a top byte of 0x80 or more out of the sign bit.
int32_t rd32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

IfontArea* area_of(FontRecord& r) { return static_cast<IfontArea*>(r.area); }

int entry_size(const IfontArea& a) { return a.short_entries ? 6 : 8; }
const uint8_t* entry_at(const IfontArea& a, int i) { return a.block + 6 + i * entry_size(a); }

// With style bit 0x800 the two buffers are left alone and just the area goes. The failure paths of
// ifont_open clear that bit first, so what they have just read is released.
void area_free(FontRecord& r) {
  IfontArea* a = area_of(r);
  if (!a) return;
  if (!(r.style & 0x800)) {
    mem_free(1, a->block);
    mem_free(1, a->header);
  }
  mem_free(1, a);
  r.area = nullptr;
}

// Records the segments the header lists; false when a descriptor or a
// segment lies outside the header.
bool read_segments(IfontArea& a) {
  for (int i = 0; i < kSegments; i++) a.seg_offset[i] = a.seg_size[i] = -1;
  // Descriptors are 8 bytes from offset 6: key, 4-byte offset, 2-byte size. The closing -1 needs
  // its two bytes alone, hence the two separate bounds checks.
  for (int p = 6;; p += 8) {
    if (p + 2 > a.header_size) return false;
    int key = rd16(a.header + p);
    if (key == -1) return true;
    if (p + 8 > a.header_size) return false;
    int32_t off = rd32(a.header + p + 2);
    int32_t size = rd16(a.header + p + 6);
    // The size is read signed, so a value of 32768 or more turns negative and is refused.
    if (off < 0 || size < 0 || off + size > a.header_size) return false;
    if (key < 100 || key > 111) continue;
    // Keys 101 to 110 carry six leading bytes that are cut off here: offset 200 with size 30 is
    // stored as 206 and 24. Byte positions used elsewhere count from after this cut.
    if (key != 100 && key != 111) {
      if (size < 6) return false;
      off += 6;
      size -= 6;
    }
    a.seg_offset[key - 100] = off;
    a.seg_size[key - 100] = size;
  }
}

bool seg_word(FontRecord& r, int key, int byte, int16_t& out) {
  const uint8_t* d;
  int size;
  if (!ifont_segment(r, key, d, size) || byte < 0 || byte + 2 > size) return false;
  out = rd16(d + byte);
  return true;
}

// Both words count as unsigned, so the product fits 32 bits; 0 means that segment 109 lacks one of
// them.
uint32_t unit_product(FontRecord& r) {
  int16_t res = 0, unit = 0;
  if (!seg_word(r, 109, 56, res) || !seg_word(r, 109, 46, unit)) return 0;
  return static_cast<uint32_t>(static_cast<uint16_t>(res)) * static_cast<uint16_t>(unit);
}

// Converts a design width to 8782 units and sets the escapement units.
int32_t width_units(FontRecord& r, int32_t width) {
  // A product of 5080000 gives 5080000 * 1383 / 100000 / 8 = 8782, the standard unit, and leaves
  // the width alone. With 2540000 a width of 500 becomes 1000 and the units are set to 8782. A
  // product of 0 leaves the width as it is and the units at 0.
  uint32_t product = unit_product(r);
  unit_x = unit_y = outline::to_int16(static_cast<double>(product) * 1383 / 100000 / 8);
  if (product != 0 && product != 5080000) {
    width = outline::to_int16(width * (5080000.0 / product));
    unit_x = unit_y = 8782;
  }
  return width;
}

const FormatHandler kIfont{ifont_open, ifont_close, [](FontRecord&, int32_t, int32_t, int32_t, int32_t) -> uint16_t { return 0; },
                           [](FontRecord&, int) -> uint16_t { return 0; }, ifont_build_char, ifont_emit_outline,
                           ifont_width};

}  // namespace

PartsState& char_parts() { return parts_state; }
const FormatHandler& ifont_handler() { return kIfont; }
int16_t ifont_unit_x() { return unit_x; }

bool ifont_char_entry(FontRecord& r, int index, int16_t& width, int16_t& flags) {
  return index >= 0 && seg_word(r, 104, index * 4, width) && seg_word(r, 104, index * 4 + 2, flags);
}
int16_t ifont_unit_y() { return unit_y; }

// The pointer handed out lies inside the area's header, so it must not be used after ifont_close.
bool ifont_segment(FontRecord& r, int key, const uint8_t*& data, int& size) {
  IfontArea* a = area_of(r);
  if (!a || key < 100 || key > 111 || a->seg_offset[key - 100] < 0) return false;
  data = a->header + a->seg_offset[key - 100];
  size = a->seg_size[key - 100];
  return true;
}

// The name argument is ignored: the file comes from the directory entry at r.dir_pos. Failures
// give 66 without a directory entry, 67 for memory or the block and 68 for the header; those after
// the file was opened close it again.
uint16_t ifont_open(const char*, FontRecord& r) {
  DirEntry e;
  if (!dir_entry(r.dir_pos, e)) return 66;
  r.typeface = e.typeface;
  r.style = static_cast<int16_t>(e.flags);
  if (uint16_t status = fontrec_open_file(dir_file_name(e), &r)) return status;
  auto* a = static_cast<IfontArea*>(fontrec_alloc(sizeof(IfontArea)));
  if (!a) {
    fontrec_close_file(&r);
    return 67;
  }
  r.area = a;
  a->short_entries = (e.flags & 0x3000) == 0x2000;
  a->block = static_cast<uint8_t*>(file_read_new(r.file, e.block_size, e.block_offset));
  a->block_size = e.block_size;
  // The entries end with the code -1 inside the block.
  bool ended = false;
  const int es = entry_size(*a);
  // The marker must have both its bytes inside the block, which also bounds the scan when no
  // marker exists.
  for (int i = 0; a->block && a->block_size >= 6 && 6 + i * es + 2 <= a->block_size; i++) {
    if (rd16(entry_at(*a, i)) == -1) {
      a->count = i;
      // A 6-byte entry's size is the next offset: the end marker needs its offset.
      ended = !a->short_entries || 6 + (i + 1) * es <= a->block_size;
      break;
    }
  }
  if (!ended) {
    r.style &= ~0x800;
    area_free(r);
    fontrec_close_file(&r);
    return 67;
  }
  // Reached once the marker was found, which proves that the block holds these first six bytes.
  a->header_size = ru16(a->block + 4);
  a->header = static_cast<uint8_t*>(file_read_new(r.file, static_cast<uint16_t>(a->header_size), rd32(a->block)));
  if (!a->header || !read_segments(*a)) {
    r.style &= ~0x800;
    area_free(r);
    fontrec_close_file(&r);
    return 68;
  }
  return 0;
}

// area_free comes last and clears r.area, after which segment and character lookups on this record
// report nothing found.
void ifont_close(FontRecord& r) {
  ifont_face_forget(r);
  fontrec_close_file(&r);
  area_free(r);
}

// Binary search, so the directory must ascend by unsigned 16-bit code. For codes 5, 9, 12 and a
// wanted 12 it probes index 1, then index 2. An empty directory starts with high at -1 and returns
// -1.
int ifont_find_char(FontRecord& r, int code) {
  IfontArea* a = area_of(r);
  if (!a) return -1;
  int low = 0, high = a->count - 1;
  const uint16_t want = static_cast<uint16_t>(code);
  while (low <= high) {
    int mid = (low + high) / 2;
    uint16_t c = ru16(entry_at(*a, mid));
    if (c == want) return mid;
    if (c < want)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

// Tries the code as a simple character first, then as a compound in segment 108. Returns 0 when
// found, -1 when this typeface lacks it, 69 for an absent or malformed segment, 805 for too many
// parts and 806 when a part cannot be found.
int ifont_map_char(FontRecord& r, int code, PartsState& ps, int position) {
  ps.substitute_width = ps.substitute_flags = 0;
  ps.substituted = false;
  // The bounds are exclusive: typefaces 93709 to 93716 and 93726 to 93729 use other codes for
  // these three characters.
  if ((r.typeface > 93708 && r.typeface < 93717) || (r.typeface > 93725 && r.typeface < 93730)) {
    if (code == 7249) code = 1710;
    if (code == 7250) code = 1782;
    if (code == 7251) code = 1783;
  }
  int index = ifont_find_char(r, code);
  if (index >= 0) {
    ps.compound = false;
    ps.count = 1;
    ps.orientation = 0;
    ps.parts[0] = CharPart{static_cast<int16_t>(code), position, static_cast<int16_t>(index), 0, 0, 0, 0, 0, 0};
    return 0;
  }
  const uint8_t* d;
  int size;
  if (!ifont_segment(r, 108, d, size) || size < 2) return 69;
  const bool short_form = (r.style & 0x3000) == 0x2000;
  const int head = short_form ? 6 : 8;
  int n = ru16(d), p = 2;
  for (int i = 0; i < n; i++) {
    if (p + head > size) return 69;
    uint16_t c = ru16(d + p);
    int16_t width = rd16(d + p + 2);
    int16_t height = short_form ? 0 : rd16(d + p + 4);
    // The last word of the head packs the part count in bits 0-10 and the orientation in bits
    // 12-14: 0x3002 means two parts in orientation 3.
    uint16_t word = ru16(d + p + head - 2);
    int count = word & 0x7FF;
    // The whole record is checked before it is used or skipped. In the long form a two-part record
    // takes 8 + 12 = 20 bytes.
    if (p + head + count * 6 > size) return 69;
    if (c != static_cast<uint16_t>(code)) {
      p += head + count * 6;
      continue;
    }
    ps.compound_width = width;
    ps.compound_height = height;
    // Must precede the loop below, which writes into the fixed array of kMaxParts.
    if (count > kMaxParts) return 805;
    ps.compound = true;
    ps.count = count;
    ps.orientation = (word >> 12) & 7;
    bool missing = false;
    for (int k = 0; k < count; k++) {
      const uint8_t* q = d + p + head + k * 6;
      CharPart& part = ps.parts[k];
      part.code = rd16(q);
      // Orientation bit 2 mirrors the x offsets and bit 4 the y offsets.
      part.x_offset = (ps.orientation & 2) ? static_cast<int16_t>(-rd16(q + 2)) : rd16(q + 2);
      part.y_offset = (ps.orientation & 4) ? static_cast<int16_t>(-rd16(q + 4)) : rd16(q + 4);
      part.position = position;
      part.index = static_cast<int16_t>(ifont_find_char(r, part.code));
      if (part.index < 0) {
        // The search for a missing part starts at the next position, as this typeface has just
        // been tried.
        part.position = position + 1;
        missing = true;
      }
    }
    if (!missing) return 0;
    for (int k = 0; k < count; k++) {
      CharPart& part = ps.parts[k];
      if (part.index >= 0) continue;
      bool found = false;
      for (int pos = part.position; pos < font_spec().search_count && !found; pos++) {
        // Position 0 has no slot in search; position n is described by search[n - 1], and a
        // negative value there ends the search.
        if (pos > 0 && font_spec().search[pos - 1] < 0) return 806;
        FontRecord* other = nullptr;
        if (fontrec_get(pos, false, other)) return 806;
        int idx = ifont_find_char(*other, part.code);
        if (idx < 0) continue;
        part.position = pos;
        part.index = static_cast<int16_t>(idx);
        // There is one pair of substitute fields, so with several substituted parts the last one
        // found sets them.
        ifont_char_entry(*other, idx, ps.substitute_width, ps.substitute_flags);
        ps.substituted = true;
        found = true;
      }
      if (!found) return 806;
    }
    // The search may have fetched other typefaces; fetching the compound's own again makes it the
    // last one requested.
    FontRecord* first = nullptr;
    if (fontrec_get(position, false, first)) return 806;
    return 0;
  }
  ps.orientation = 0;
  return -1;
}

// Works from the position and index a lookup stored in the part, and leaves the data in the shared
// outline buffer, which the next load overwrites.
uint16_t ifont_load_char(const CharPart& part) {
  FontRecord* r = nullptr;
  if (uint16_t status = fontrec_get(part.position, false, r)) return status;
  DirEntry e;
  if (!dir_entry(r->dir_pos, e)) return 70;
  if (uint16_t status = fontrec_open_file(dir_file_name(e), r)) return status;
  if (!ifont_face_globals(*r)) return 605;
  IfontArea* a = area_of(*r);
  if (!a || part.index < 0 || part.index >= a->count) return 70;
  const uint8_t* ent = entry_at(*a, part.index);
  int32_t offset = rd32(ent + 2);
  // Short entries hold no size, so it is the distance to the next offset: 1000 followed by 1180
  // gives 180. For the last character the end marker supplies that offset, which ifont_open made
  // sure of.
  int32_t size = a->short_entries ? rd32(ent + 6 + 2) - offset : ru16(ent + 6);
  if (size > kBufferSize) return 703;
  auto* buffer = static_cast<uint8_t*>(outline_buffer());
  if (size < 0 || !buffer) return 70;
  if (!file_read_at(r->file, offset, static_cast<uint16_t>(size), buffer)) return 70;
  // The decoder's work space: the rest of the buffer from a 4-byte boundary.
  const int work = (size + 3) & ~3;
  return ifont_decode_char(buffer, size, buffer + std::min(work, kBufferSize), kBufferSize - std::min(work, kBufferSize));
}

// Reads parts_state, so r must be the record that the last lookup into it returned. Compounds
// carry their own width; a simple character without a segment-104 entry gives 0 and zero units.
int32_t ifont_width(FontRecord& r) {
  const PartsState& ps = parts_state;
  int32_t width;
  if (ps.compound) {
    width = ps.compound_width;
  } else {
    int16_t w, f;
    if (!ifont_char_entry(r, ps.parts[0].index, w, f)) {
      unit_x = unit_y = 0;
      return 0;
    }
    width = w;
  }
  return width_units(r, width);
}

// Adds, for four height bands, the low nibble of the left character to the high nibble of the
// right one, and takes the smallest sum. A failed lookup or a compound gives 0. Both lookups
// overwrite parts_state, which afterwards describes the last character looked up.
int32_t kern_pair(int kind, int left, int right) {
  uint8_t bytes[2][4];
  const int codes[2] = {left, right};
  for (int s = 0; s < 2; s++) {
    FontRecord* r = nullptr;
    if (find_char(codes[s], parts_state, r) || parts_state.compound) return 0;
    const uint8_t* d;
    int size;
    int at = 6 + parts_state.parts[0].index * 4;
    if (!ifont_segment(*r, kind == 0 ? 102 : 103, d, size) || at + 4 > size) return 0;
    // Copied out because the lookup of the second character replaces parts_state and may fetch
    // another record.
    std::memcpy(bytes[s], d + at, 4);
  }
  int least = 256;
  for (int band = 0; band < 4; band++) least = std::min(least, (bytes[1][band] >> 4) + (bytes[0][band] & 0xF));
  // Adding 27, half of 54, rounds to the nearest: a least sum of 3 gives 26373 / 54 = 488.
  return (least * 8782 + 27) / 54;
}

// Returns 0 with the record in out, 607 when the code is a space whose width was worked out here,
// or an error status. A record without a symbol set ends the search with its own result; the
// others pass it on to the next position.
uint16_t find_char(int code, PartsState& ps, FontRecord*& out) {
  uint16_t status = 64;
  for (int i = 0; i < font_spec().search_count; i++) {
    FontRecord* r = nullptr;
    if (uint16_t s = fontrec_get(i, false, r)) return s;
    int found = r->font_format == 0 ? ifont_map_char(*r, code, ps, i)
                                    : (r->handler->fmt_map_char ? r->handler->fmt_map_char(*r, code) : 64);
    out = r;
    if (found == 0) return 0;
    if (found == 806) return 806;
    status = found < 0 ? 64 : static_cast<uint16_t>(found);
    if (!r->has_symbol_set) return status;
  }
  // No typeface has the character. Clearing the units keeps those of an earlier width from being
  // taken for this one; width_units sets them again for a space.
  unit_x = unit_y = 0;
  if ((font_spec().flags & 0x3000) == 0x2000 || code == 0) return 64;
  if ((font_spec().flags & 0x3000) != 0) return 64;
  FontRecord* r = nullptr;
  if (fontrec_get(0, false, r)) return 64;
  out = r;
  int16_t width;
  int byte;
  // These space codes have no outline; their widths are words at fixed bytes of segment 105 in the
  // font at position 0.
  switch (code) {
    case 1751: byte = 6; break;
    case 813: case 1752: byte = 8; break;
    case 814: case 1753: byte = 10; break;
    case 812: byte = 58; break;
    default: return 69;
  }
  if (!seg_word(*r, 105, byte, width)) return 69;
  parts_state.space_width = width_units(*r, width);
  return 607;
}

// Status 607 counts as success here, with the width already in parts_state; other failures come
// out as width 0.
int32_t char_width_of(int code) {
  FontRecord* r = nullptr;
  uint16_t status = find_char(code, parts_state, r);
  if (status == 607) return parts_state.space_width;
  if (status != 0 || !r || !r->handler->fmt_char_width) return 0;
  return r->handler->fmt_char_width(*r);
}
