// TIFF file structure layer: header, directories and tag data in either byte
// order; space for writing is handed out front to back from offset 8.
#include "image/tiff/tif_file.h"

#include <algorithm>
#include <cstring>

#include "image/image.h"
#include "image/utilities.h"

namespace {

bool big(const tif_file* tf) { return tf->file_order == TIF_MM; }

// Numbers are built from single bytes, so the host's own order plays no part: bytes 01 02 give 258
// in an MM file and 513 in an II file.
uint16_t get16(const tif_file* tf, const uint8_t* p) {
  return big(tf) ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
uint32_t get32(const tif_file* tf, const uint8_t* p) {
  return big(tf) ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                 : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}
void put16(const tif_file* tf, uint8_t* p, uint16_t v) {
  if (big(tf)) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}
void put32(const tif_file* tf, uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[big(tf) ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

bool valid(const tif_file* tf) { return tf && tf->magic == TIF_MAGIC; }
// Tells whether the directory belongs to this file; the pointer is only compared with the slots,
// not followed.
bool owns(const tif_file* tf, const tif_ifd* dir) {
  if (!dir) return false;
  for (const auto& s : tf->slots)
    if (s.get() == dir) return true;
  return false;
}

// File bytes of n elements of a type, converted from native numbers.
void to_file(const tif_file* tf, int type, const void* data, uint32_t n, uint8_t* out) {
  const auto* in = static_cast<const uint8_t*>(data);
  switch (type) {
    case TIF_SHORT: case TIF_SSHORT:
      for (uint32_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        put16(tf, out + 2 * i, v);
      }
      break;
    case TIF_LONG: case TIF_SLONG: case TIF_RATIONAL: case TIF_SRATIONAL: {
      // A rational is two 32-bit numbers, numerator and denominator, each converted by itself: 3
      // rationals are 6 words.
      const uint32_t words = (type == TIF_RATIONAL || type == TIF_SRATIONAL) ? 2 * n : n;
      for (uint32_t i = 0; i < words; ++i) {
        uint32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        put32(tf, out + 4 * i, v);
      }
      break;
    }
    case TIF_DOUBLE:
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t v;
        std::memcpy(&v, in + 8 * i, 8);
        for (int k = 0; k < 8; ++k) out[8 * i + (big(tf) ? 7 - k : k)] = static_cast<uint8_t>(v >> (8 * k));
      }
      break;
    default:
      std::memcpy(out, in, static_cast<size_t>(n) * static_cast<size_t>(tif_type_size(type)));
  }
}

// Native numbers of n elements of a type from file bytes (in place allowed).
void from_file(const tif_file* tf, int type, const uint8_t* in, uint32_t n, void* data) {
  auto* out = static_cast<uint8_t*>(data);
  switch (type) {
    case TIF_SHORT: case TIF_SSHORT:
      for (uint32_t i = 0; i < n; ++i) {
        // Each element is taken out completely before it is put back, which is what lets in and
        // data be the same buffer.
        const uint16_t v = get16(tf, in + 2 * i);
        std::memcpy(out + 2 * i, &v, 2);
      }
      break;
    case TIF_LONG: case TIF_SLONG: case TIF_RATIONAL: case TIF_SRATIONAL: {
      const uint32_t words = (type == TIF_RATIONAL || type == TIF_SRATIONAL) ? 2 * n : n;
      for (uint32_t i = 0; i < words; ++i) {
        const uint32_t v = get32(tf, in + 4 * i);
        std::memcpy(out + 4 * i, &v, 4);
      }
      break;
    }
    case TIF_DOUBLE:
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= uint64_t{in[8 * i + (big(tf) ? 7 - k : k)]} << (8 * k);
        std::memcpy(out + 8 * i, &v, 8);
      }
      break;
    default:
      std::memmove(out, in, static_cast<size_t>(n) * static_cast<size_t>(tif_type_size(type)));
  }
}

// The pointer stays usable while tags are added, since entries is sized once when the directory is
// made and only count grows.
tif_entry* find(tif_ifd* dir, int tag) {
  for (int i = 0; i < dir->count; ++i)
    if (dir->entries[static_cast<size_t>(i)].tag == tag) return &dir->entries[static_cast<size_t>(i)];
  return nullptr;
}

bool seek(tif_file* tf, int64_t offset) { return img_seek(tf->stream, offset, SEEK_SET) == 0; }

size_t write_bytes(tif_file* tf, const void* p, size_t n) { return std::fwrite(p, 1, n, tf->stream); }

bool inside(const tif_file* tf, int64_t offset, int64_t n) { return tif_inside(tf, offset, n); }

// Remembers what was touched last, so that successive raw pieces of the same tag or element carry
// on instead of starting anew.
void note_access(tif_file* tf, const tif_ifd* dir, int tag, int select) {
  tf->last_dir = dir;
  tf->last_tag = static_cast<uint16_t>(tag);
  tf->last_element = select;
}

bool same_access(const tif_file* tf, const tif_ifd* dir, int tag) {
  return tf->last_dir == dir && tf->last_tag == tag;
}

}  // namespace

bool tif_inside(const tif_file* tf, int64_t offset, int64_t n) {
  // When writing, file_size is not measured, so there is nothing to test against.
  if (tf->mode == 1) return true;
  // Comparing n with what remains avoids a sum that could overflow: in a file of 100 bytes, offset
  // 90 allows n up to 10.
  return offset >= 0 && n >= 0 && offset <= tf->file_size && n <= tf->file_size - offset;
}

int tif_type_size(int type) {
  static const int sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  // Types outside the table give 0, which whole-list writes and list reads take as a refusal.
  return type >= 0 && type <= 12 ? sizes[type] : 0;
}

// Returns null on failure. For writing, nothing touches the stream yet, as the header goes out in
// tifClose. For reading, the file's size, byte order and first directory offset are settled here.
std::unique_ptr<tif_file> tifOpen(std::FILE* stream, int host_order, int version, int mode) {
  if (!stream) return nullptr;
  std::unique_ptr<tif_file> tf;
  try {
    tf = std::make_unique<tif_file>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  tf->stream = stream;
  tf->host_order = static_cast<uint16_t>(host_order);
  tf->mode = mode == 1 ? 1 : 0;
  if (tf->mode == 1) {
    tf->file_order = tf->host_order;
    tf->version = 42;
    tf->first_dir = 0;
    return tf;
  }
  if (std::fseek(stream, 0, SEEK_END) != 0) return nullptr;
  tf->file_size = std::ftell(stream);
  if (tf->file_size < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return nullptr;
  uint8_t h[8];
  if (std::fread(h, 1, 8, stream) != 8) return nullptr;
  // Both bytes of a valid mark are equal, so it reads the same in either order.
  const uint16_t mark = static_cast<uint16_t>(h[0] | h[1] << 8);
  // Only the two marks begin a TIFF file; one that does not carry the
  // host's mark is read in the other order.
  if (mark != TIF_II && mark != TIF_MM) return nullptr;
  tf->file_order = mark == tf->host_order ? tf->host_order : (tf->host_order == TIF_II ? TIF_MM : TIF_II);
  tf->version = get16(tf.get(), h + 2);
  tf->first_dir = get32(tf.get(), h + 4);
  if (tf->version != version) return nullptr;
  return tf;
}

// Reserves n bytes by moving next_free forward; nothing is written and no space is given back
// later.
int64_t tifAlloc(tif_file* tf, uint32_t n) {
  if (!valid(tf)) return -1;
  const int64_t at = tf->next_free;
  // Offsets in the file are 32 bits wide; the sum is taken in 64 bits so that it cannot wrap and
  // pass the test.
  if (int64_t{tf->next_free} + n > 0xFFFFFFFFll) return -1;
  tf->next_free += n;
  return at;
}

// Takes the first empty slot and returns null when none is left. The file keeps ownership of the
// directory, so the pointer ends with tifClose.
tif_ifd* tifNewIFD(tif_file* tf, int capacity) {
  if (!valid(tf)) {
    img_printf("magic number wrong \n");
    return nullptr;
  }
  if (capacity < 0 || capacity > 0xFFFF) return nullptr;
  for (auto& slot : tf->slots) {
    if (slot) continue;
    try {
      slot = std::make_unique<tif_ifd>();
      slot->entries.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
      slot.reset();
      return nullptr;
    }
    slot->capacity = static_cast<uint16_t>(capacity);
    // The space is fixed now, so the capacity cannot grow later. A directory needs 2 + 12 n + 4
    // bytes: for capacity 10 that is 126 of the 132 reserved.
    const int64_t at = tifAlloc(tf, static_cast<uint32_t>(12 + 12 * capacity));
    if (at < 0) {
      slot.reset();
      return nullptr;
    }
    slot->offset = static_cast<uint32_t>(at);
    tf->changed = 1;
    return slot.get();
  }
  return nullptr;
}

int tifSetTag(tif_file* tf, tif_ifd* dir, int tag, int type, uint32_t count, uint32_t value) {
  if (!valid(tf)) {
    img_printf("bad magic number\n");
    return 0;
  }
  if (!owns(tf, dir)) return 0;
  // Setting a tag again replaces its count and value but keeps its type and takes no new entry.
  if (tif_entry* e = find(dir, tag)) {
    e->count = count;
    e->value = value;
    e->inline_data = false;
    return 1;
  }
  if (dir->count >= dir->capacity) {
    img_printf("no more room for new tags\n");
    return 0;
  }
  tif_entry& e = dir->entries[dir->count++];
  e = tif_entry{};
  e.tag = static_cast<uint16_t>(tag);
  e.type = static_cast<uint16_t>(type);
  e.count = count;
  e.value = value;
  return 1;
}

// Returns 0 on failure, otherwise the element count for TIF_VALUE and for a whole list, 1 for a
// single list element, and the number of bytes written for the raw modes.
int tifWriteTag(tif_file* tf, tif_ifd* dir, int tag, int type, int select, const void* data,
                uint32_t count, int mode) {
  if (!valid(tf) || !owns(tf, dir) || tf->mode != 1) return 0;
  int result = 0;
  switch (mode) {
    case TIF_VALUE: {
      uint32_t v;
      // Four bytes are read whatever the type, so even a SHORT must be passed as a 32-bit number.
      std::memcpy(&v, data, 4);
      result = tifSetTag(tf, dir, tag, type, count, v) ? static_cast<int>(count) : 0;
      break;
    }
    case TIF_LIST: {
      const int size = tif_type_size(type);
      const uint64_t bytes = uint64_t{static_cast<uint32_t>(size)} * count;
      // A negative select writes the whole list; otherwise one element of an existing list is
      // replaced.
      if (select < 0) {
        if (size == 0 || bytes > 0x7FFFFFFF) return 0;
        // At least four bytes, zero filled, because a short list is copied as a full four-byte
        // field: one SHORT leaves two zero bytes.
        std::vector<uint8_t> buf(static_cast<size_t>(std::max<uint64_t>(bytes, 4)), 0);
        to_file(tf, type, data, count, buf.data());
        if (bytes <= 4) {
          if (!tifSetTag(tf, dir, tag, type, count, 0)) return 0;
          tif_entry* e = find(dir, tag);
          std::memcpy(e->raw, buf.data(), 4);
          e->inline_data = true;
          e->value = get32(tf, e->raw);
          return static_cast<int>(count);
        }
        const int64_t at = tifAlloc(tf, static_cast<uint32_t>(bytes));
        if (at < 0 || !tifSetTag(tf, dir, tag, type, count, static_cast<uint32_t>(at))) return 0;
        // tifSetTag keeps the type of an entry that already exists, so the list's type is set
        // here.
        find(dir, tag)->type = static_cast<uint16_t>(type);
        if (!seek(tf, at)) return 0;
        return write_bytes(tf, buf.data(), static_cast<size_t>(bytes)) == bytes ? static_cast<int>(count) : 0;
      }
      tif_entry* e = find(dir, tag);
      if (!e || static_cast<uint32_t>(select) >= e->count) return 0;
      const int es = tif_type_size(e->type);
      uint8_t one[8] = {};
      to_file(tf, e->type, data, 1, one);
      if (e->inline_data) {
        std::memcpy(e->raw + select * es, one, static_cast<size_t>(es));
        e->value = get32(tf, e->raw);
        result = 1;
      } else {
        result = seek(tf, int64_t{e->value} + int64_t{select} * es) &&
                         write_bytes(tf, one, static_cast<size_t>(es)) == static_cast<size_t>(es)
                     ? 1
                     : 0;
      }
      break;
    }
    case TIF_RAW: {
      tif_entry* e = find(dir, tag);
      if (!e) {
        if (!tifSetTag(tf, dir, tag, type, 1, 0)) return 0;
        e = find(dir, tag);
      }
      const int64_t at = tifAlloc(tf, count);
      if (at < 0) return 0;
      // value keeps the start of the first piece. Two pieces of 100 bytes from offset 500 leave it
      // at 500, with the second at 600; they stay joined only if nothing else takes space in
      // between.
      if (!same_access(tf, dir, tag)) {
        e->value = static_cast<uint32_t>(at);
        e->inline_data = false;
      }
      if (!seek(tf, at)) return 0;
      result = static_cast<int>(write_bytes(tf, data, count));
      break;
    }
    case TIF_RAW_LIST: {
      tif_entry* e = find(dir, tag);
      if (!e) {
        img_printf("tag not found\n");
        return 0;
      }
      if (e->type != TIF_LONG || select < 0 || static_cast<uint32_t>(select) >= e->count) {
        img_printf("incorrect tag type or select is out of range");
        return 0;
      }
      const int64_t at = tifAlloc(tf, count);
      if (at < 0) return 0;
      // The offset is recorded with the first piece of an element; more pieces for the same select
      // are only appended.
      if (!(same_access(tf, dir, tag) && tf->last_element == select)) {
        const uint32_t off = static_cast<uint32_t>(at);
        // A single offset sits in the entry itself. A longer list must already be in the file
        // through TIF_LIST, so element 3 of a list at 200 is patched at 212.
        if (e->inline_data || e->count == 1) {
          e->value = off;
          put32(tf, e->raw, off);
        } else {
          uint8_t b[4];
          put32(tf, b, off);
          if (!seek(tf, int64_t{e->value} + 4 * int64_t{select}) || write_bytes(tf, b, 4) != 4) return 0;
        }
      }
      if (!seek(tf, at)) return 0;
      result = static_cast<int>(write_bytes(tf, data, count));
      break;
    }
    default:
      return 0;
  }
  // A list written whole returns earlier and so leaves the last access as it was.
  note_access(tf, dir, tag, select);
  return result;
}

// Each call reads the next directory of the chain: first from first_dir, then from the next offset
// of the last filled slot. Null means the end of the chain, no free slot or a failed read.
tif_ifd* tifReadIFD(tif_file* tf, int& count) {
  if (!valid(tf)) return nullptr;
  uint32_t offset = tf->first_dir;
  if (tf->dirs_read > 0) {
    const tif_ifd* prev = nullptr;
    for (const auto& s : tf->slots)
      if (s) prev = s.get();
    if (!prev || prev->next == 0) return nullptr;
    offset = prev->next;
  }
  uint8_t c[2];
  if (!inside(tf, offset, 2) || !seek(tf, offset) || std::fread(c, 1, 2, tf->stream) != 2) return nullptr;
  const uint16_t n = get16(tf, c);
  const size_t bytes = size_t{n} * 12 + 4;
  // n comes from the file, so the directory's extent is checked before memory is taken for it: 10
  // entries need 124 bytes after the count.
  if (!inside(tf, int64_t{offset} + 2, static_cast<int64_t>(bytes))) return nullptr;
  std::vector<uint8_t> b(bytes);
  if (std::fread(b.data(), 1, bytes, tf->stream) != bytes) return nullptr;
  auto* slot = std::find_if(tf->slots.begin(), tf->slots.end(), [](const auto& s) { return !s; });
  if (slot == tf->slots.end()) return nullptr;
  auto dir = std::make_unique<tif_ifd>();
  dir->offset = offset;
  dir->capacity = n;
  dir->count = n;
  dir->entries.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = b.data() + 12 * i;
    tif_entry& e = dir->entries[i];
    e.tag = get16(tf, p);
    e.type = get16(tf, p + 2);
    e.count = get32(tf, p + 4);
    // raw keeps the field in file order, since an inline list is decoded element by element later.
    std::memcpy(e.raw, p + 8, 4);
    const uint64_t size = uint64_t{static_cast<uint32_t>(tif_type_size(e.type))} * e.count;
    e.inline_data = size <= 4;
    // A single SHORT is taken from the field's first two bytes.
    e.value = (e.count == 1 && (e.type == TIF_SHORT || e.type == TIF_SSHORT)) ? get16(tf, p + 8) : get32(tf, p + 8);
  }
  dir->next = get32(tf, b.data() + 12 * size_t{n});
  *slot = std::move(dir);
  // Counted only on success, so a call after a failed one tries the same directory again.
  ++tf->dirs_read;
  count = n;
  return slot->get();
}

const tif_entry* tif_find(const tif_ifd* dir, int tag) {
  if (!dir) return nullptr;
  for (int i = 0; i < dir->count; ++i)
    if (dir->entries[static_cast<size_t>(i)].tag == tag) return &dir->entries[static_cast<size_t>(i)];
  return nullptr;
}

// value is the number itself or, for a list outside the entry, its file offset; both outputs stay
// untouched on failure.
int tifReadTag(tif_file* tf, const tif_ifd* dir, int tag, uint32_t& count, uint32_t& value) {
  if (!valid(tf)) {
    img_printf("tifReadTag: bad magic number\n");
    return 0;
  }
  if (!owns(tf, dir)) {
    img_printf("tifReadTag: invalid IFD\n");
    return 0;
  }
  const tif_entry* e = tif_find(dir, tag);
  if (!e) return 0;
  count = e->count;
  value = e->value;
  return 1;
}

int tifGetEntry(tif_file* tf, const tif_ifd* dir, int n, int& tag, int& type, uint32_t& count,
                uint32_t& value) {
  if (!valid(tf) || !owns(tf, dir) || n < 0 || n >= dir->count) return 0;
  const tif_entry& e = dir->entries[static_cast<size_t>(n)];
  tag = e.tag;
  type = e.type;
  count = e.count;
  value = e.value;
  return 1;
}

// Returns 0 on failure, the entry's count for TIF_VALUE, 1 for TIF_LIST and the bytes read for the
// raw modes, which may be fewer than asked at the end of the file.
int64_t tifReadData(const tif_read_request& r) {
  tif_file* tf = r.tf;
  if (!valid(tf) || !owns(tf, r.dir)) return 0;
  const tif_entry* e = tif_find(r.dir, r.tag);
  if (!e) return 0;
  int64_t result = 0;
  switch (r.mode) {
    case TIF_VALUE: {
      std::memcpy(r.buffer, &e->value, 4);
      result = e->count;
      break;
    }
    case TIF_LIST: {
      const int size = tif_type_size(e->type);
      // The elements asked for must lie inside the entry's list.
      if (r.select < 0 || static_cast<uint32_t>(r.select) >= e->count || size == 0 ||
          r.count > e->count - static_cast<uint32_t>(r.select))
        return 0;
      const int64_t bytes = int64_t{size} * r.count;
      if (static_cast<uint64_t>(bytes) > r.room) return 0;
      auto* out = static_cast<uint8_t*>(r.buffer);
      if (e->inline_data) {
        std::memcpy(out, e->raw + r.select * size, static_cast<size_t>(bytes));
      } else {
        const int64_t at = int64_t{e->value} + int64_t{r.select} * size;
        if (!inside(tf, at, bytes) || !seek(tf, at) ||
            std::fread(out, 1, static_cast<size_t>(bytes), tf->stream) != static_cast<size_t>(bytes))
          return 0;
      }
      from_file(tf, e->type, out, r.count, out);
      result = 1;
      break;
    }
    case TIF_RAW: {
      if (r.count > r.room) return 0;
      // A repeated read of the same tag goes on where the stream stands, so large data can be
      // taken in pieces; moving the stream by other means in between would break that.
      if (!same_access(tf, r.dir, r.tag) && !seek(tf, e->value)) return 0;
      result = static_cast<int64_t>(std::fread(r.buffer, 1, r.count, tf->stream));
      break;
    }
    case TIF_RAW_LIST: {
      if (r.select < 0 || static_cast<uint32_t>(r.select) >= e->count || r.count > r.room) return 0;
      if (!(same_access(tf, r.dir, r.tag) && tf->last_element == r.select)) {
        uint32_t off = 0;
        // Two SHORT offsets share the four-byte field, element 1 beginning at its third byte.
        if (e->type == TIF_SHORT && e->count == 2) {
          off = get16(tf, e->raw + 2 * r.select);
        } else if (e->inline_data) {
          off = e->type == TIF_SHORT ? get16(tf, e->raw + 2 * r.select) : get32(tf, e->raw);
        } else {
          // Longer lists lie in the file: with SHORT offsets at 300, element 5 is found at 310.
          const int size = e->type == TIF_SHORT ? 2 : 4;
          uint8_t b[4];
          const int64_t at = int64_t{e->value} + int64_t{r.select} * size;
          if (!inside(tf, at, size) || !seek(tf, at) || std::fread(b, 1, static_cast<size_t>(size), tf->stream) != static_cast<size_t>(size))
            return 0;
          off = size == 2 ? get16(tf, b) : get32(tf, b);
        }
        if (!seek(tf, off)) return 0;
      }
      result = static_cast<int64_t>(std::fread(r.buffer, 1, r.count, tf->stream));
      break;
    }
    default:
      return 0;
  }
  note_access(tf, r.dir, r.tag, r.select);
  return result;
}

// Returns 1 only if the writing and closing it was asked to do succeeded; tf is emptied even after
// a write error.
int tifClose(std::unique_ptr<tif_file>& tf, int close_stream) {
  if (!valid(tf.get())) {
    img_printf("bad magic number\n");
    return 0;
  }
  int ok = 1;
  if (tf->changed) {
    uint8_t h[4];
    put16(tf.get(), h, tf->file_order);
    h[0] = h[1] = static_cast<uint8_t>(tf->file_order & 0xFF);
    put16(tf.get(), h + 2, 42);
    // This leaves the stream at byte 4, where the loop puts the offset of the first directory.
    if (!seek(tf.get(), 0) || write_bytes(tf.get(), h, 4) != 4) ok = 0;
    for (auto& slot : tf->slots) {
      if (!slot) break;
      tif_ifd& d = *slot;
      uint8_t off[4];
      // Each offset is written where the stream stands: first in the header, then directly behind
      // the previous directory's entries, which is its link field. A seek added before this write
      // would break the chain.
      put32(tf.get(), off, d.offset);
      if (write_bytes(tf.get(), off, 4) != 4) ok = 0;
      // Entries in ascending tag order (a stable exchange sort).
      std::vector<tif_entry> sorted(d.entries.begin(), d.entries.begin() + d.count);
      for (size_t i = 0; i + 1 < sorted.size(); ++i)
        for (size_t j = 0; j + 1 < sorted.size() - i; ++j)
          if (sorted[j].tag > sorted[j + 1].tag) std::swap(sorted[j], sorted[j + 1]);
      std::vector<uint8_t> b(2 + 12 * sorted.size());
      put16(tf.get(), b.data(), d.count);
      for (size_t i = 0; i < sorted.size(); ++i) {
        uint8_t* p = b.data() + 2 + 12 * i;
        const tif_entry& e = sorted[i];
        put16(tf.get(), p, e.tag);
        put16(tf.get(), p + 2, e.type);
        put32(tf.get(), p + 4, e.count);
        if (e.inline_data) {
          // raw is already in file order and must not be swapped again.
          std::memcpy(p + 8, e.raw, 4);
        } else if (e.count == 1 && (e.type == TIF_SHORT || e.type == TIF_SSHORT)) {
          // A single SHORT belongs in the first two bytes in both orders; put32 would place it in
          // the last two of an MM file.
          put16(tf.get(), p + 8, static_cast<uint16_t>(e.value));
          p[10] = p[11] = 0;
        } else {
          put32(tf.get(), p + 8, e.value);
        }
      }
      if (!seek(tf.get(), d.offset) || write_bytes(tf.get(), b.data(), b.size()) != b.size()) ok = 0;
    }
    // A zero link after the last directory ends the chain that tifReadIFD follows.
    const uint8_t zero[4] = {0, 0, 0, 0};
    if (write_bytes(tf.get(), zero, 4) != 4) ok = 0;
  }
  // Buffered data may leave the program only in fclose, so its result counts as well.
  if (close_stream && tf->stream && std::fclose(tf->stream) != 0) ok = 0;
  tf.reset();
  return ok;
}

int tifSwapped(const tif_file* tf) { return valid(tf) && tf->file_order != tf->host_order ? 1 : 0; }
