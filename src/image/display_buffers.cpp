// Buffers of a drawing pass and the display glue. Sizes come from display
// sizes and depths; every size is worked out in 64 bits and refused above
// the allocator's limit, so no product can wrap.
#include "image/display_buffers.h"

#include <algorithm>
#include <cmath>

#include "display/canvas/driver_state.h"
#include "display/canvas/images.h"
#include "image/rowaccess.h"
#include "image/utilities.h"


namespace {

// Shared by all handles: the last img_display_depth_bits call, for whichever handle, decides what
// img_transparent_rop and img_background answer.
int g_depth = 0;
int g_background = 0;

template <class T>
void release(std::vector<T>& v) {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<T>().swap(v);
}

// A zero-filled vector of n elements; false (nothing printed) when n is
// negative or passes the limit, or memory is short.
template <class T>
bool quiet_alloc(std::vector<T>& v, int64_t n) {
  if (n < 0 || !img_size_ok(n, static_cast<int64_t>(sizeof(T)))) return false;
  try {
    // assign also resets elements that were already there, so a reused buffer starts at zero
    // again.
    v.assign(static_cast<size_t>(n), T{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Mode 's' takes the display width, 'i' the window's columns and 'p' the larger of the two.
// Without display state the display width counts as 0, so 'p' falls back to the window. Other
// modes give -1, which the callers refuse.
int64_t line_width(const img_handle& h, char mode) {
  const int64_t screen = h.display ? h.display->display_width : 0;
  switch (mode) {
    case 's': return screen;
    case 'i': return h.win_cols;
    case 'p': return std::max<int64_t>(screen, h.win_cols);
  }
  return -1;
}

// A driver image of `width` pixels by `rows` bound to `words`.
bool bind_image(img_handle& h, int64_t width, int64_t rows, std::vector<uint32_t>& words) {
  // The sizes are checked before they are narrowed to 32 bits, where a larger value would change.
  if (width <= 0 || rows <= 0 || width > INT32_MAX || rows > INT32_MAX) return false;
  display::driver_image_record* image = nullptr;
  // Only the low 16 bits of the status are compared, and 1 there means success.
  if ((display::create_image(static_cast<int32_t>(width), static_cast<int32_t>(rows), &image) & 0xFFFF) != 1 ||
      !image)
    return false;
  // Ownership passes to the handle before the words are bound, so the image is still destroyed
  // later if the binding fails. The assignment also lets go of the image held before.
  h.driver_image = std::shared_ptr<void>(image, [](void* p) {
    display::destroy_image(static_cast<display::driver_image_record*>(p));
  });
  return display::set_image_data(image, words.data()) != nullptr;
}

}  // namespace

int64_t img_packed_words(int64_t pixels, int depth) {
  if (pixels < 0 || depth <= 0) return -1;
  // Rounds up to whole 32-bit words. Ten pixels at 8 bits are 80 bits, and (80 + 31) / 32 gives 3
  // words.
  const int64_t words = (pixels * depth + 31) / 32;
  return img_size_ok(words, 4) ? words : -1;
}

int img_line_alloc(img_handle& h, char mode) {
  const int64_t n = line_width(h, mode);
  if (n < 0 || !img_vector_alloc(h.line1, n) || !img_vector_alloc(h.line2, n)) return -1;
  // The current pointers are set only after both lines exist. They point into the vectors, so they
  // have to be set anew whenever a line is reallocated.
  h.line1_current = h.line1.data();
  h.line2_current = h.line2.data();
  return 1;
}

// Uses three channel lines in place of line1, while line2 is shared with the single-band variant.
// Both variants therefore cannot be active on one handle at once.
int img_line_alloc_rgb(img_handle& h, char mode) {
  const int64_t n = line_width(h, mode);
  if (n < 0) return -1;
  for (int c = 0; c < 3; ++c) {
    if (!img_vector_alloc(h.line_rgb[c], n)) return -1;
    h.line_rgb_current[c] = h.line_rgb[c].data();
  }
  if (!img_vector_alloc(h.line2, n)) return -1;
  h.line2_current = h.line2.data();
  return 1;
}

void img_line_free(img_handle& h) {
  release(h.line1);
  release(h.line2);
  // The pointers are cleared along with the storage, as they would otherwise refer to freed
  // memory.
  h.line1_current = h.line2_current = nullptr;
  img_display_tables_free(h);
}

void img_line_free_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    release(h.line_rgb[c]);
    h.line_rgb_current[c] = nullptr;
  }
  release(h.line2);
  h.line2_current = nullptr;
  img_display_tables_free(h);
}

// The last step of the line and rectangle release functions. It goes on to drop the packed row,
// the tile rows and the driver image, so freeing either group ends the display output buffers as
// well.
void img_display_tables_free(img_handle& h) {
  release(h.col_list);
  h.col_list_count = 0;
  release(h.display_table2);
  img_display_rows_free(h);
}

namespace {
// Mode 's' takes the tile size and 'i' the block size; 'p', which lines accept, is refused here.
// The limit is tested for 4-byte elements, and quiet_alloc tests again with the actual element
// size.
bool rect_size(const img_handle& h, char mode, int64_t& w, int64_t& rows) {
  if (!h.display) return false;
  const img_display_state& d = *h.display;
  if (mode == 's') {
    w = d.tile_width;
    rows = d.tile_height;
  } else if (mode == 'i') {
    w = d.block_width;
    rows = d.block_height;
  } else {
    return false;
  }
  return w > 0 && rows > 0 && img_size_ok(w * rows, 4);
}
}  // namespace

int img_rect_alloc(img_handle& h, char mode) {
  int64_t w = 0, rows = 0;
  if (!rect_size(h, mode, w, rows)) return -1;
  img_display_state& d = *h.display;
  if (!quiet_alloc(d.rect, w * rows) || !quiet_alloc(d.rect2, w * rows)) return -1;
  // The dimensions are recorded only once both buffers are there, so after a failure they do not
  // announce the new size.
  d.rect_cols = static_cast<int32_t>(w);
  d.rect_rows = static_cast<int32_t>(rows);
  return 1;
}

int img_rect_alloc_rgb(img_handle& h, char mode) {
  int64_t w = 0, rows = 0;
  if (!rect_size(h, mode, w, rows)) return -1;
  img_display_state& d = *h.display;
  for (auto& r : d.rect_rgb)
    if (!quiet_alloc(r, w * rows)) return -1;
  if (!quiet_alloc(d.rect2, w * rows)) return -1;
  d.rect_cols = static_cast<int32_t>(w);
  d.rect_rows = static_cast<int32_t>(rows);
  return 1;
}

void img_rect_free(img_handle& h) {
  if (h.display) release(h.display->rect);
  img_rect_free_common(h);
}

void img_rect_free_rgb(img_handle& h) {
  if (h.display)
    for (auto& r : h.display->rect_rgb) release(r);
  img_rect_free_common(h);
}

// Releases what the single-band and RGB rectangles share: the second rectangle, the tile offsets
// and the row list. Callers release their own pixel buffers first.
void img_rect_free_common(img_handle& h) {
  if (h.display) {
    img_display_state& d = *h.display;
    release(d.rect2);
    release(d.tile_col_offsets);
    release(d.tile_row_offsets);
    d.rect_rows = d.rect_cols = 0;
  }
  release(h.row_list);
  h.row_list_count = 0;
  img_display_tables_free(h);  // the column map with the tables
}

// Only records the size; the memory comes with img_tile_alloc, which reads it back. Without
// display state the call does nothing.
int img_tile_size_set(img_handle& h, int width, int height) {
  if (h.display) {
    h.display->tile_bitmap_width = width;
    h.display->tile_bitmap_height = height;
  }
  return 0;
}

int img_tile_alloc(img_handle& h, int option) {
  if (!h.display) return -1;
  return img_tile_rows_alloc(h, option, h.display->tile_bitmap_width, h.display->tile_bitmap_height) == -1 ? -1 : 1;
}

int img_tile_rows_alloc(img_handle& h, int, int width, int rows) {
  const int depth = h.display_depth;
  const int64_t w = img_packed_words(width, depth);
  // An unusable depth makes w -1, so the function returns here, before the division by depth
  // below.
  if (w <= 0 || rows <= 0 || !img_size_ok(w * rows, 4) || !quiet_alloc(h.tile_rows, w * rows)) return -1;
  h.tile_row_count = rows;
  // The image is as wide as the padded row, not as the requested width. Ten pixels at 8 bits take
  // 3 words, so the image gets 96 / 8 = 12 pixels per row.
  if (!bind_image(h, w * 32 / depth, rows, h.tile_rows)) return -1;
  return 1;
}

// Prepares a one-row image as wide as the display. The handle has a single driver_image, so this
// replaces the one bound to the tile rows, and img_tile_rows_alloc does the same in reverse.
int img_display_row_alloc(img_handle& h, int) {
  const int depth = h.display_depth;
  const int64_t w = img_packed_words(h.display ? h.display->display_width : 0, depth);
  if (w <= 0 || !img_vector_alloc(h.packed_row, w)) return -1;
  if (!bind_image(h, w * 32 / depth, 1, h.packed_row)) return -1;
  return 1;
}

// Empties the buffers but keeps their capacity for the next pass; img_display_rows_free also
// returns the memory. Both let go of the driver image.
int img_display_rows_clear(img_handle& h) {
  h.packed_row.clear();
  h.tile_rows.clear();
  h.tile_row_count = 0;
  h.driver_image.reset();
  return 0;
}

int img_display_rows_free(img_handle& h) {
  release(h.packed_row);
  release(h.tile_rows);
  h.tile_row_count = 0;
  h.driver_image.reset();
  return 0;
}

namespace {
// Zoom sizes from the tile size at the display scale and the block size;
// false for a scale of 0 or less or a size past the limit.
bool zoom_size(const img_handle& h, double xs, double ys, int64_t& cols, int64_t& rows) {
  // Written as !(x > 0) so that a NaN scale is refused too.
  if (!h.display || !(xs > 0) || !(ys > 0)) return false;
  const img_display_state& d = *h.display;
  // Twice the tile size at the given scale, but at least twice the block size. A tile width of 256
  // at scale 0.5 gives 1024; with a block width of 300 the other candidate is 600, so 1024 columns
  // are used.
  const double c = std::floor(d.tile_width / xs * 2), r = std::floor(d.tile_height / ys * 2);
  // The negated test also catches infinity and NaN, and it must come before the casts, which are
  // undefined for values that do not fit.
  if (!(c <= INT32_MAX) || !(r <= INT32_MAX)) return false;  // the product then fits 64 bits
  cols = std::max<int64_t>(static_cast<int64_t>(c), 2 * int64_t{d.block_width});
  rows = std::max<int64_t>(static_cast<int64_t>(r), 2 * int64_t{d.block_height});
  return cols > 0 && rows > 0 && img_size_ok(cols * rows, 4);
}
}  // namespace

int img_zoom_alloc(img_handle& h, int, double x_scale, double y_scale) {
  int64_t cols = 0, rows = 0;
  if (!zoom_size(h, x_scale, y_scale, cols, rows)) return -1;
  img_display_state& d = *h.display;
  // Images of more than 8 bits get the 32-bit buffer and others the 8-bit one; just one of the two
  // is allocated.
  const bool wide = h.bits > 8;
  if (!quiet_alloc(d.zoom_row_index, rows) || !quiet_alloc(d.zoom_index_rect, cols * rows) ||
      !(wide ? quiet_alloc(d.zoom_rect32, cols * rows) : quiet_alloc(d.zoom_rect8, cols * rows)))
    return -1;
  d.zoom_cols = static_cast<int32_t>(cols);
  d.zoom_rows = static_cast<int32_t>(rows);
  return 1;
}

// Allocates one buffer per colour channel and, unlike img_zoom_alloc, neither a row index nor an
// index rectangle.
int img_zoom_alloc_rgb(img_handle& h, int, double x_scale, double y_scale) {
  int64_t cols = 0, rows = 0;
  if (!zoom_size(h, x_scale, y_scale, cols, rows)) return -1;
  img_display_state& d = *h.display;
  const bool wide = h.bits > 8;
  for (int c = 0; c < 3; ++c)
    if (!(wide ? quiet_alloc(d.zoom_rgb32[c], cols * rows) : quiet_alloc(d.zoom_rgb8[c], cols * rows))) return -1;
  d.zoom_cols = static_cast<int32_t>(cols);
  d.zoom_rows = static_cast<int32_t>(rows);
  return 1;
}

void img_zoom_free(img_handle& h) {
  if (h.display) {
    img_display_state& d = *h.display;
    release(d.zoom_row_index);
    release(d.zoom_index_rect);
    // Both widths are released without asking which was in use; an empty vector costs nothing.
    release(d.zoom_rect32);
    release(d.zoom_rect8);
    d.zoom_rows = d.zoom_cols = 0;
  }
  img_buffers_free(h);
}

void img_zoom_free_rgb(img_handle& h) {
  if (h.display) {
    img_display_state& d = *h.display;
    for (int c = 0; c < 3; ++c) {
      release(d.zoom_rgb32[c]);
      release(d.zoom_rgb8[c]);
    }
    d.zoom_rows = d.zoom_cols = 0;
  }
  img_buffers_free(h);
}

// Ends the use of the lines without releasing them: pointers and counts are reset while the line
// vectors keep their storage. img_line_free and img_line_free_rgb give that back.
void img_lines_clear(img_handle& h) {
  h.line1_current = h.line2_current = nullptr;
  for (auto*& p : h.line_rgb_current) p = nullptr;
  h.col_list_count = 0;
  img_display_rows_clear(h);
}

void img_rects_clear(img_handle& h) {
  if (!h.display) return;
  // Zero dimensions mark the rectangles as unused; the pixel buffers themselves are kept.
  h.display->rect_rows = h.display->rect_cols = 0;
  h.display->tile_col_offsets.clear();
  h.display->tile_row_offsets.clear();
}

void img_zoom_clear(img_handle& h) {
  if (h.display) h.display->zoom_rows = h.display->zoom_cols = 0;
  img_row_pointers_clear(h);
}

int img_display_depth(img_handle& h, int) {
  const int depth = display::get_display_depth();
  return img_display_depth_bits(h, depth);
}

// Ties a handle to a screen depth. It has to run before the tile or row allocations, which work
// out their word counts from display_depth.
int img_display_depth_bits(img_handle& h, int depth) {
  g_depth = depth;
  h.display_depth = depth;
  g_background = 0xFFFFFF;
  const img_pack_fn packer = img_display_packer(depth);
  if (!packer) {
    img_printf("%d-bit displays not supported\n", depth);
    return -1;
  }
  h.pixel_packer = packer;
  // Rows packed for the earlier depth have a different layout, so they are dropped together with
  // their image.
  img_display_rows_clear(h);
  return 1;
}

// Follows the depth last set, and -1 stands for no such operation on a 1-bit display. Before a
// depth is set, the normal code is returned.
int img_transparent_rop() { return g_depth == 1 ? -1 : 0xEE0086; }

// Asks the canvas on each call, so a switch between dark and light takes effect at once;
// img_background instead returns a stored value.
int img_fill_pixel() {
  const int dark = display::get_dark_canvas();
  return dark == 1 ? 0 : 0xFFFFFF;
}

int img_background() { return g_background; }

void img_draw_hook(int, int, int) {}
