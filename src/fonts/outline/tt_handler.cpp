/*
 * Opens TrueType files and drives the tt_entry scaler through the FormatHandler table. Opening
 * rebuilds a compact font in memory from the tables in kCopied, while glyph data stays in the file
 * and is read one glyph at a time when the scaler asks. All state hangs from the record's area,
 * and the input and output blocks in it carry results from call to call. The order is therefore
 * open, set transform, map a character, build it, then emit it; emitting walks the points that
 * building left behind.
 */
#include "fonts/outline/tt_handler.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fonts/outline/scale.h"
#include "fonts/truetype/tt_entry.h"

namespace {

// Tags are compared over four bytes, so "cvt " needs its trailing space. The order here is also
// the order of the tables in the rebuilt copy.
constexpr std::array<const char*, 12> kCopied = {"head", "hhea", "maxp", "loca", "cmap", "hmtx",
                                                 "cvt ", "prep", "fpgm", "post", "OS/2", "PCLT"};

// Owns its pool blocks, which release() frees. Pointers stay null until their block exists, so a
// half-built area can be released too. The record pointer is only a back reference for the glyph
// callback.
struct TtArea {
  TtOutput* output = nullptr;
  TtInput* input = nullptr;
  TtTransform* matrix = nullptr;
  uint8_t* tables = nullptr;
  int32_t tables_size = 0;
  std::FILE* file = nullptr;
  // Place of glyf in the file, not in `tables`; the glyph offsets the scaler passes are relative
  // to it.
  int32_t glyf_offset = 0, glyf_length = 0;
  uint8_t* work[5] = {};
  FontRecord* record = nullptr;
};

TtArea* area_of(FontRecord& r) { return static_cast<TtArea*>(r.area); }

// Each byte is widened before the shift, since a first byte of 0x80 or more would not fit a signed
// int shifted by 24.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Offsets count from the start of the rebuilt copy. The sum is taken in 64 bits so that it cannot
// wrap past the check. The pointer is lent out of `tables`, which is why table_release has nothing
// to do.
const uint8_t* table_access(void* client, int32_t offset, int32_t length) {
  const auto* a = static_cast<const TtArea*>(client);
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > a->tables_size) return nullptr;
  return a->tables + offset;
}
void table_release(void*, const void*) {}

// Hands out a fresh block that the scaler gives back through `handle`. On failure the handle stays
// null, which glyph_release accepts. A length of zero also yields null.
const uint8_t* glyph_access(void* client, int, int32_t offset, int32_t* length, void** handle) {
  auto* a = static_cast<TtArea*>(client);
  *handle = nullptr;
  const int32_t n = *length;
  if (offset < 0 || n <= 0 || static_cast<int64_t>(offset) + n > a->glyf_length || a->record->shared_data) return nullptr;
  auto* block = static_cast<uint8_t*>(fontrec_alloc(n));
  if (!block) return nullptr;
  // One positioned read of the glyph's bytes (the stream's position is
  // left as it was).
  const int fd = fileno(a->file);
  int32_t got = 0;
  // A read may return fewer bytes than asked, so it goes on from `got`. An interrupted read is
  // repeated; end of file or another error leaves the loop, and the partial block is then freed.
  while (got < n) {
    const ssize_t r = ::pread(fd, block + got, static_cast<size_t>(n - got),
                              static_cast<off_t>(a->glyf_offset) + offset + got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<int32_t>(r);
  }
  if (got != n) {
    mem_free(1, block);
    return nullptr;
  }
  *handle = block;
  return block;
}
void glyph_release(void* handle) {
  if (handle) mem_free(1, handle);
}

// The area itself goes last, as the other pointers are read from it. Clearing r.area makes later
// calls on the record take their no-area return.
void release(FontRecord& r, TtArea* a) {
  if (!a) return;
  for (uint8_t*& w : a->work)
    if (w) mem_free(1, w);
  if (a->tables) mem_free(1, a->tables);
  if (a->file && !r.shared_data && !r.by_number) std::fclose(a->file);
  if (a->output) mem_free(1, a->output);
  if (a->input) mem_free(1, a->input);
  if (a->matrix) mem_free(1, a->matrix);
  mem_free(1, a);
  r.area = nullptr;
}

// Sizes above 0x7FFFFFFF are refused so that offsets within the file fit int32_t. The stream is
// left at its end, which does not matter because read_at seeks first.
int32_t file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long n = std::ftell(f);
  return n < 0 || n > 0x7FFFFFFF ? -1 : static_cast<int32_t>(n);
}

bool read_at(std::FILE* f, int32_t offset, void* to, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

// The bytes of a table that are copied: post is read only for its 32-byte
// header (the glyph names after it are large and unused), so only that is
// kept and the font pool holds fonts with long name tables.
uint32_t copied_length(const uint8_t* entry) {
  const uint32_t length = be32(entry + 12);
  return std::memcmp(entry, "post", 4) == 0 ? std::min<uint32_t>(length, 32) : length;
}

// Reads the directory and copies the tables the scaler reads. glyf stays
// in the file; its entry (offset 0) tells the scaler its length.
uint16_t copy_tables(const char* name, TtArea& a) {
  // The stream is stored in the area at once, so the error returns below need not close it:
  // tt_open calls release() on failure.
  a.file = std::fopen(name, "rb");
  if (!a.file) return 400;
  const int32_t size = file_size(a.file);
  uint8_t header[12];
  if (size < 12 || !read_at(a.file, 0, header, 12)) return 413;
  const int count = be16(header + 4);
  if (12 + 16 * static_cast<int64_t>(count) > size) return 413;
  auto* dir = static_cast<uint8_t*>(fontrec_alloc(std::max(16 * count, 1)));
  if (!dir) return 401;
  if (count > 0 && !read_at(a.file, 12, dir, 16 * static_cast<size_t>(count))) {
    mem_free(1, dir);
    return 413;
  }
  // These point into `dir`, so `dir` must stay allocated until the copy loop is done with them.
  const uint8_t* found[12] = {};
  int64_t total = 0;
  int tables = 0;
  bool glyf = false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = dir + 16 * i;
    const uint32_t offset = be32(e + 8), length = be32(e + 12);
    // Comparing the length with what remains after the offset avoids a sum that could wrap. With
    // size 1000, offset 900 and length 200, only 100 bytes remain, so the entry is outside.
    const bool inside = offset <= static_cast<uint32_t>(size) && length <= static_cast<uint32_t>(size) - offset;
    if (std::memcmp(e, "glyf", 4) == 0) {
      if (!inside) {
        mem_free(1, dir);
        return 413;
      }
      a.glyf_offset = static_cast<int32_t>(offset);
      a.glyf_length = static_cast<int32_t>(length);
      glyf = true;
      continue;
    }
    for (size_t k = 0; k < kCopied.size(); ++k) {
      // The first entry with a given tag wins, whereas a repeated glyf entry replaces the earlier
      // one.
      if (found[k] || std::memcmp(e, kCopied[k], 4) != 0) continue;
      // Only tables that will be used are checked; a bad range in another entry does not reject
      // the font. post is checked with its full length, although at most 32 bytes are copied.
      if (!inside) {
        mem_free(1, dir);
        return 413;
      }
      found[k] = e;
      // Each table is padded to a multiple of four: 54 bytes take 56. The copy loop advances `at`
      // by the same rounding, and the two must agree or the tables would overrun the block.
      total += (copied_length(e) + 3) & ~3u;
      ++tables;
    }
  }
  const int entries = tables + (glyf ? 1 : 0);
  const int64_t copy_size = ((12 + 16 * entries + 3) & ~3) + total;
  if (copy_size > 0x7FFFFFFF - 16) {
    mem_free(1, dir);
    return 401;
  }
  // Zeroed by the pool: the padding between the tables stays 0.
  a.tables = static_cast<uint8_t*>(fontrec_alloc(static_cast<int>(copy_size)));
  if (!a.tables) {
    mem_free(1, dir);
    return 401;
  }
  a.tables_size = static_cast<int32_t>(copy_size);
  // Of the 12 header bytes only the table count is filled in; table() reads it back from here.
  a.tables[4] = static_cast<uint8_t>(entries >> 8);
  a.tables[5] = static_cast<uint8_t>(entries);
  uint8_t* entry = a.tables + 12;
  int32_t at = (12 + 16 * entries + 3) & ~3;
  for (size_t k = 0; k < kCopied.size(); ++k) {
    if (!found[k]) continue;
    const uint32_t length = copied_length(found[k]);
    std::memcpy(entry, found[k], 16);
    put32(entry + 8, static_cast<uint32_t>(at));
    put32(entry + 12, length);
    entry += 16;
    // The source offset comes from the old directory entry, because the new one already holds the
    // place in the copy.
    if (length > 0 && !read_at(a.file, static_cast<int32_t>(be32(found[k] + 8)), a.tables + at, length)) {
      mem_free(1, dir);
      return 413;
    }
    at += static_cast<int32_t>((length + 3) & ~3u);
  }
  // The entry's offset is left at the pool's zero, since these bytes are not in the copy.
  if (glyf) {
    std::memcpy(entry, "glyf", 4);
    put32(entry + 12, static_cast<uint32_t>(a.glyf_length));
  }
  mem_free(1, dir);
  return 0;
}

// A copied table's bytes and length, none when absent.
const uint8_t* table(const TtArea& a, const char* tag, uint32_t& length) {
  const int n = be16(a.tables + 4);
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = a.tables + 12 + 16 * i;
    // glyf is passed over because its offset 0 would give the copy's own header instead of table
    // data.
    if (std::memcmp(e, tag, 4) != 0 || std::memcmp(tag, "glyf", 4) == 0) continue;
    length = be32(e + 12);
    return a.tables + be32(e + 8);
  }
  length = 0;
  return nullptr;
}

// Style bits, each read only within its table's length.
int16_t style_bits(const TtArea& a) {
  int16_t style = 0;
  uint32_t n = 0;
  // PCLT decides when it is long enough; OS/2 is consulted only otherwise. The minimum lengths
  // cover the last byte read from each: 52 in PCLT and 63 in OS/2.
  if (const uint8_t* pclt = table(a, "PCLT", n); pclt && n >= 54) {
    const int serif = pclt[52] & 0x3F;
    if (serif == 0 || serif == 1 || serif == 9) style |= 2;
    if (pclt[50] != 0) style |= 1;
    if (pclt[13] & 3) style |= 4;
  } else if (const uint8_t* os2 = table(a, "OS/2", n); os2 && n >= 64) {
    const uint16_t selection = be16(os2 + 62);
    if (selection & 0x20) style |= 1;
    if (selection & 0x01) style |= 4;
    if (os2[30] == 8) style |= 2;
  }
  const uint8_t* post = table(a, "post", n);
  if (!post || n < 16 || be32(post + 12) == 0) return style;
  uint32_t hn = 0, head_n = 0;
  const uint8_t* hmtx = table(a, "hmtx", hn);
  const uint8_t* head = table(a, "head", head_n);
  if (!hmtx) return static_cast<int16_t>(style | 8);
  // Without a usable head table this is 0, the pitch computes to 0 and neither pitch bit is set.
  const int32_t upem = head && head_n >= 20 ? be16(head + 18) : 0;
  // Entries are four bytes with the advance in the first two. Zero advances are skipped, and the
  // first other one among the first eight decides.
  for (uint32_t i = 0; i < 8 && 4 * i + 2 <= hn; ++i) {
    const int32_t advance = be16(hmtx + 4 * i);
    if (advance == 0) continue;
    const int32_t pitch = (upem / 2 + upem * 6) / advance;
    if (pitch == 10) style |= 16;
    if (pitch == 12) style |= 32;
    break;
  }
  return style;
}

// The pool's blocks come zeroed (fontrec_alloc), so large work blocks keep
// their untouched pages until the scaler writes to them.
void* pool_block(int size) { return fontrec_alloc(size); }

// At least 8 bytes are requested, so a size of 0 still gives a real block. The pointer is kept
// twice: in `work` for release() and in the input for the scaler.
uint16_t allocate_work(TtArea& a, int b) {
  a.work[b] = static_cast<uint8_t*>(pool_block(std::max(a.output->sizes[b], 8)));
  if (!a.work[b]) return 403;
  a.input->blocks[b] = a.work[b];
  return 0;
}

// Scales an advance to 8782 units per em, rounded to nearest: 1024 of 2048 gives 4391. An em size
// of 0 gives 0.
int32_t em_units(int32_t advance, int32_t upem) {
  return upem > 0 ? static_cast<int32_t>((upem / 2 + static_cast<int64_t>(advance) * 8782) / upem) : 0;
}

// The initializer is positional, so the functions must stay in the order of FormatHandler's
// fields.
const FormatHandler kTrueType{tt_open, tt_close, tt_set_transform, tt_map_char, tt_build_char, tt_emit_outline, tt_width};

}  // namespace

const FormatHandler& tt_handler() { return kTrueType; }

uint16_t tt_open(const char* name, FontRecord& r) {
  auto* a = static_cast<TtArea*>(pool_block(sizeof(TtArea)));
  if (!a) return 403;
  *a = TtArea{};
  r.area = a;
  a->record = &r;
  a->output = static_cast<TtOutput*>(pool_block(sizeof(TtOutput)));
  a->input = static_cast<TtInput*>(pool_block(sizeof(TtInput)));
  a->matrix = static_cast<TtTransform*>(pool_block(sizeof(TtTransform)));
  uint16_t status = 0;
  if (!a->output || !a->input || !a->matrix)
    status = 403;
  else if (r.shared_data || r.by_number || !name)
    status = 402;
  else
    status = copy_tables(name, *a);
  TtInput& in = *a->input;
  TtOutput& out = *a->output;
  // Block sizes must be known before the first three blocks are allocated, and those must exist
  // before the scaler is initialized.
  if (!status && tt_entry_sizes(&in, &out)) status = 404;
  for (int b = 0; b < 3 && !status; ++b) status = allocate_work(*a, b);
  if (!status && tt_entry_initialize(&in, &out)) status = 405;
  if (!status) {
    // The callbacks and the client must be in place before tt_entry_new_font, since the scaler
    // reaches the font's bytes through them.
    in.table_access = table_access;
    in.table_release = table_release;
    in.glyph_access = glyph_access;
    in.glyph_release = glyph_release;
    in.client = a;
    in.font = {static_cast<uint16_t>(r.cmap_platform), static_cast<uint16_t>(r.cmap_encoding)};
    if (tt_entry_new_font(&in, &out)) status = 406;
  }
  // The last two blocks wait until the font has been opened, then take their sizes from the output
  // block.
  for (int b = 3; b < 5 && !status; ++b) status = allocate_work(*a, b);
  if (status) {
    release(r, a);
    return status;
  }
  r.style = style_bits(*a);
  return 0;
}

void tt_close(FontRecord& r) {
  TtArea* a = area_of(r);
  if (!a) return;
  // The scaler is closed first, while its work blocks and callbacks still have a live area.
  if (a->input && a->output) tt_entry_close(a->input, a->output);
  release(r, a);
}

// The input keeps a pointer to the matrix, so the matrix lives in the area and not on the stack.
uint16_t tt_set_transform(FontRecord& r, int32_t a0, int32_t b0, int32_t c0, int32_t d0) {
  TtArea* a = area_of(r);
  if (!a) return 407;
  *a->matrix = TtTransform{a0, b0, 0, c0, d0, 0, 0, 0, 1 << 30};
  a->input->transform = {0x10000, 72, 72, 92682, a->matrix};
  return tt_entry_new_transform(a->input, a->output) ? 407 : 0;
}

// Glyph index 0 is the font's missing glyph and counts as not mapped. On success the chosen glyph
// stays in the scaler's blocks for tt_build_char.
uint16_t tt_map_char(FontRecord& r, int code) {
  TtArea* a = area_of(r);
  if (!a || code <= 0 || code > 0xFFFE) return 64;
  a->input->glyph = {static_cast<uint16_t>(code), 0};
  if (tt_entry_new_glyph(a->input, a->output) || a->output->glyph_index == 0) return 64;
  return 0;
}

// Fits the glyph chosen by tt_map_char and measures it without sending anything; the fitted points
// remain in the output block for tt_emit_outline.
uint16_t tt_build_char(FontRecord& r, GlyphMetrics& m) {
  TtArea* a = area_of(r);
  if (!a) return 408;
  TtOutput& out = *a->output;
  if (tt_entry_fit(a->input, &out)) return 408;
  const int contours = out.outline ? out.contours : 0;
  m.contours = static_cast<int16_t>(contours);
  m.lines = m.quads = m.cubics = 0;
  int32_t box[4] = {0, 0, 0, 0};  // x min, x max, y min, y max
  int32_t extrema = 0;
  bool any = false;
  for (int k = 0; k < contours; ++k) {
    const int first = out.first[k], last = out.last[k];
    int prev_dir = 0;
    for (int i = first; i <= last; ++i) {
      const int before = i == first ? last : i - 1;
      // Each point accounts for the segment ending at it. A step from an on-curve to an off-curve
      // point adds nothing, as its curve is counted at the next point. Points on, off, on, on give
      // one quadratic and two lines, closing line included.
      if (!(out.on[before] & 1))
        ++m.quads;
      else if (out.on[i] & 1)
        ++m.lines;
      if (!any) {
        box[0] = box[1] = out.x[i];
        box[2] = box[3] = out.y[i];
        any = true;
      }
      box[0] = std::min(box[0], out.x[i]);
      box[1] = std::max(box[1], out.x[i]);
      box[2] = std::min(box[2], out.y[i]);
      box[3] = std::max(box[3], out.y[i]);
      const int32_t dy = out.y[i] - out.y[before];
      const int dir = dy > 0 ? 1 : dy < 0 ? -1 : 0;
      // Level steps keep the previous direction, so a plateau counts as one turn. Heights 0, 5, 5,
      // 2 go down, up, level, down: two turns, and 4 after the addition below.
      if (dir != 0) {
        if (prev_dir != 0 && dir != prev_dir) ++extrema;
        prev_dir = dir;
      }
    }
    // The last direction is never compared with the contour's first, so a turn there is missed
    // above; the addition leaves room for it.
    extrema += 2;
  }
  std::copy(box, box + 4, m.design_box);
  m.extrema = scale_state().extrema ? extrema : 0;
  // The scaler keeps its extra points right behind the outline's, so this count is also the index
  // of the origin point.
  const int npts = contours > 0 ? out.last[contours - 1] + 1 : 0;
  // The outline's origin is the scaler's origin point.
  m.origin_dx = static_cast<int16_t>(contours > 0 ? out.x[npts] : 0);
  m.origin_dy = static_cast<int16_t>(contours > 0 ? out.y[npts] : 0);
  m.pixel_x = m.pixel_y = 64;
  if (tt_entry_metrics(a->input, &out) || tt_entry_advance(a->input, &out, true)) return 408;
  m.advance = static_cast<int16_t>(em_units(out.advance_width, out.units_per_em));
  m.esc_unit_x = m.esc_unit_y = 8782;
  return 0;
}

// Sends the outline left by tt_build_char, moved by (x, y). A nonzero status from a callback stops
// the walk and is returned. A character without contours still gets begin_char and end_char.
uint16_t tt_emit_outline(FontRecord& r, int32_t x, int32_t y) {
  GlyphMetrics& m = glyph_metrics();
  if (m.kind == 2) return 953;
  TtArea* a = area_of(r);
  if (!a) return 408;
  const TtOutput& out = *a->output;
  const PathCallbacks& cb = path_callbacks();
  if (uint16_t s = cb.begin_char(m)) return s;
  const int contours = m.contours > 0 && out.outline ? out.contours : 0;
  for (int k = 0; k < contours; ++k) {
    const int first = out.first[k], last = out.last[k];
    // A single point draws nothing, and the start logic below needs a second point to look at.
    if (last <= first) continue;
    if (uint16_t s = cb.begin_contour(out.reversal[k] ? 1 : 0)) return s;
    auto px = [&](int i) { return out.x[i] + x; };
    auto py = [&](int i) { return out.y[i] + y; };
    auto on = [&](int i) { return (out.on[i] & 1) != 0; };
    const int n = last - first + 1;
    // The start: the first point on the curve, or the midpoint of the
    // first two; then every other point once and back to the start.
    int32_t sx, sy;
    int from;
    if (on(first)) {
      sx = px(first), sy = py(first), from = 1;
    } else if (on(first + 1)) {
      sx = px(first + 1), sy = py(first + 1), from = 2;
    } else {
      sx = (px(first) + px(first + 1)) / 2, sy = (py(first) + py(first + 1)) / 2, from = 1;
    }
    // When the first point is off the curve, one more step wraps round to it. For off, on, off, on
    // the start is point 1, the steps visit 2, 3 and 0, and point 0 becomes the control of the
    // closing curve.
    const int to = on(first) ? n : n + 1;
    if (uint16_t s = cb.move_to(sx, sy)) return s;
    bool pending = false;
    int32_t cx = 0, cy = 0;
    for (int step = from; step < to; ++step) {
      const int i = first + step % n;
      uint16_t s = 0;
      if (on(i)) {
        s = pending ? cb.quad_to(cx, cy, px(i), py(i)) : cb.line_to(px(i), py(i));
        pending = false;
      } else {
        // Two off-curve points in a row imply an on-curve point halfway between them: controls at
        // 10 and 20 end this curve at 15. The new point then becomes the pending control.
        if (pending) s = cb.quad_to(cx, cy, (cx + px(i)) / 2, (cy + py(i)) / 2);
        cx = px(i), cy = py(i);
        pending = true;
      }
      if (s) return s;
    }
    if (uint16_t s = pending ? cb.quad_to(cx, cy, sx, sy) : cb.line_to(sx, sy)) return s;
    if (uint16_t s = cb.end_contour()) return s;
  }
  return cb.end_char(contours);
}

int32_t tt_width(FontRecord& r) {
  TtArea* a = area_of(r);
  if (!a || tt_entry_advance(a->input, a->output, false)) return 0;
  const int32_t width = em_units(a->output->advance_width, a->output->units_per_em);
  // Adding 6223, half the divisor, rounds to nearest: a width of 4391 becomes 4410.
  return (width * 12500 + 6223) / 12447;
}

// The block still belongs to the area and goes away with tt_close. Without an area the result is
// null with size 0.
const uint8_t* tt_table_copy(FontRecord& r, int32_t& size) {
  TtArea* a = area_of(r);
  size = a ? a->tables_size : 0;
  return a ? a->tables : nullptr;
}
