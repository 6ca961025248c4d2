/*
 * Keeps one current font request and answers characters, widths and kerning values for it through
 * the cache, the scaler and the format handlers. fx_open installs the handlers before it enters
 * the engine, and fx_set_font checks a request and stores the copy that the later calls read.
 * fx_get_glyph looks in the character cache first and files what it builds, while fx_make_glyph
 * goes past the cache and hands the record to the caller. fx_close empties the cache before it
 * leaves the engine, then clears the request.
 */
#include "fonts/render.h"

#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "fonts/outline/tt_handler.h"
#include "fonts/type1/type1.h"

namespace {

FontRequest current{};
// Backs current.file_path after a selection by path, so the caller's string need not outlive the
// call. With the terminator, 62 characters fit.
char name_buffer[63] = {};

// A record with a width and nothing to draw.
bool width_only(const RenderedChar& c) {
  return c.kind == 0 ? c.head.row_bytes == 0 && c.head.rows == 0 : outline_contour_count(c) == 0;
}

}  // namespace

uint16_t fx_init_pools() {
  mem_set_budgets();
  return 0;
}

uint16_t fx_configure(const EngineConfig& config) {
  EngineConfig& e = engine_config();
  e.max_open_files = config.max_open_files;
  if (config.row_align == 0) return 9;
  if (config.row_align > 4 || config.row_align < 0) return 1;
  e.row_align = config.row_align;
  // A font directory of two or more characters that is already set is kept; the work directory is
  // replaced on every successful call.
  if (std::strlen(e.font_dir) < 2) std::memcpy(e.font_dir, config.font_dir, sizeof e.font_dir);
  std::memcpy(e.work_dir, config.work_dir, sizeof e.work_dir);
  e.font_dir[sizeof e.font_dir - 1] = e.work_dir[sizeof e.work_dir - 1] = '\0';
  e.bitmap_limit = config.bitmap_limit;
  return 0;
}

uint16_t fx_open() {
  // The font formats beside the engine's own and their handlers: a new
  // format adds its folder and a line here.
  format_handler_install(0x1000, &t1_handler());
  format_handler_install(0x2000, &tt_handler());
  if (uint16_t s = engine_enter()) return s;
  if (uint16_t s = cache_open()) {
    engine_exit();
    return s;
  }
  return 0;
}

uint16_t fx_close() {
  cache_close();
  // The scaler's last request belongs to a font record that goes now.
  scale_forget();
  engine_exit();
  current = FontRequest{};
  return 0;
}

uint16_t fx_set_font(FontRequest& r) {
  if ((r.flags & 0x3000) == 0 && (engine_flags & 0x10)) return 3;
  // Without 0x400 a file format is selected by path, so a number left in the caller's request is
  // cleared there as well.
  if ((r.flags & 0x3000) && !(r.flags & 0x400)) r.font_number = 0;
  const bool by_name = !(r.flags & 0x400) && r.font_number == 0;
  // A name too long for the buffer is refused before anything changes.
  if (by_name && (!r.file_path || std::strlen(r.file_path) >= sizeof name_buffer)) return 51;
  FontRequest next;
  request_copy(next, r);
  if (by_name) {
    std::memcpy(name_buffer, r.file_path, std::strlen(r.file_path) + 1);
    next.file_path = name_buffer;
  }
  if (uint16_t s = cache_select_font(next)) return s;
  // Stored after the cache has accepted the font, so a refused font leaves the earlier request in
  // place. Status 54 below comes after this change.
  current = next;
  if (r.symset >= 0 && !symset_select(r.symset, r.flags)) return 54;
  return 0;
}

uint16_t fx_get_glyph(int code, RenderedChar*& out, int16_t width) {
  out = nullptr;
  if (!cache_current()) return 53;
  // The lookup uses the code alone, so the width argument has no effect on a hit.
  if (CharRecord* hit = cache_find_char(static_cast<int16_t>(code))) {
    out = reinterpret_cast<RenderedChar*>(hit);
    return width_only(*out) ? 607 : 0;
  }
  width_override = width;
  RenderedChar* rec = nullptr;
  const uint16_t status = char_make(current, code, rec);
  // Status 607 still comes with a record, which is cached like a drawn one; success without a
  // record is turned into 93.
  if ((status != 0 && status != 607) || !rec) return status ? status : 93;
  cache_add_char(&rec->head, static_cast<int16_t>(code));
  out = rec;
  return status;
}

uint16_t fx_make_glyph(int code, RenderedChar*& out, int16_t width) {
  out = nullptr;
  width_override = width;
  RenderedChar* rec = nullptr;
  const uint16_t status = char_make(current, code, rec);
  if (status == 0 || status == 607) out = rec;
  return status;
}

void fx_free_glyph(RenderedChar* record) {
  if (record) mem_free(0, record);
}

uint16_t fx_widths(int first, int count, int room, WidthEntry* out) {
  if (uint16_t s = font_spec_set(current)) return s;
  // The room is counted in bytes: an entry is two 16-bit values, so 10 entries need 40.
  if (count < 0 || room < 4 * count) return 71;
  for (int i = 0; i < count; ++i) {
    const int code = static_cast<uint16_t>(first + i);
    out[i].advance = static_cast<int16_t>(char_width_of(code));
    out[i].escapement = ifont_unit_y();
  }
  return 0;
}

uint16_t fx_kern_pairs(int kind, int count, KernPair* pairs) {
  if (current.flags & 0x3000) return 97;
  if (kind != 0 && kind != 1) return 81;
  if (uint16_t s = font_spec_set(current)) return s;
  for (int i = 0; i < count; ++i)
    pairs[i].value = static_cast<int16_t>(kern_pair(kind, pairs[i].first, pairs[i].second));
  return 0;
}

uint16_t fx_forget_font(FontRequest& r) {
  cache_forget_font(r);
  if (uint16_t s = font_spec_set(r)) return s;
  FontRecord* rec = nullptr;
  const uint16_t status = fontrec_get(0, true, rec);
  r.font_number = -1;
  r.file_path = nullptr;
  scale_forget();
  return status;
}

// Sizes are in eighths of a point and a point is one pixel at 72 dots an inch, so 100 ppem gives
// 800. The path pointer is stored as it is and must stay valid while the request is used.
FontRequest file_font_request(const char* path, int ppem, int format, int kind) {
  FontRequest r{};
  r.width_8pt = r.height_8pt = static_cast<int16_t>(8 * ppem);
  r.rot_cos = 0x10000;
  r.slant_sin = 0x10000;
  r.dpm_x = r.dpm_y = 72;
  r.scale_x = r.scale_y = 0x10000;
  r.symset = 0;
  r.flags = static_cast<uint16_t>(0x80 | format | kind);
  r.file_path = path;
  return r;
}
