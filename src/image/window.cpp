// Read window and value rows of an opened image, and the state shared by the
// sequential row readers and writers of the file formats.
#include "image/image.h"
#include "image/rowaccess.h"
#include "vkgridio/ccitt_rows.h"

// Keeps the read window of an image handle and the row buffers that go with it, and publishes both
// to the CCITT row decoders. A window is first clamped and turned into byte and bit positions,
// then the row buffers are allocated, and img_window_prepare rewinds the sequential readers before
// a pass over the rows. The reader state and the CCITT binding are single objects shared by all
// handles, so the binding describes whichever handle was bound last.
img_io_state& img_io() {
  static img_io_state state;
  return state;
}

img_ccitt_window& img_ccitt_binding() {
  static img_ccitt_window binding;
  return binding;
}

namespace {
// Hand the binding to the grid library's two CCITT row decoders.
void ccitt_publish(const img_ccitt_window& b) {
  // Both decoders get the same values, so either can read the next row; a changed binding has no
  // effect on them until it is passed on here.
  set_g3_globals(b.first_col, b.cols, b.list_count, b.raw, b.row8, b.sampled, b.col_list);
  set_g4_globals(b.first_col, b.cols, b.list_count, b.raw, b.row8, b.sampled, b.col_list);
}
}  // namespace

// The binding holds bare pointers into the handle's vectors, so bind again after any of them is
// resized. With whole_rows the column list and sampled row are withheld, and the decoders see just
// the window's first column and width.
void img_ccitt_bind(img_handle& h, bool whole_rows) {
  img_ccitt_window& b = img_ccitt_binding();
  b.raw = h.raw_row.empty() ? nullptr : h.raw_row.data();
  b.row8 = h.row8;
  if (whole_rows) {
    b.first_col = h.win_first_col;
    b.cols = h.win_cols;
    b.list_count = 0;
    b.sampled = nullptr;
    b.col_list = nullptr;
  } else {
    b.first_col = h.win_first_col;
    b.cols = h.win_cols;
    b.list_count = h.col_list_count;
    b.sampled = h.sampled_row.empty() ? nullptr : h.sampled_row.data();
    b.col_list = h.col_list.empty() ? nullptr : h.col_list.data();
  }
  ccitt_publish(b);
}

namespace {
// Clamp [first, last] into 0 .. n - 1; false when the result is empty.
bool clamp(int& first, int& last, int n) {
  // A range wholly outside collapses onto the nearest edge: 10 to 12 with n = 4 becomes 3 to 3 and
  // is accepted. Bounds still reversed after clamping, such as 3 to 1, give false.
  if (first < 0) first = 0;
  if (first >= n) first = n - 1;
  if (last < 0) last = 0;
  if (last >= n) last = n - 1;
  return last >= first;
}
void column_fields(img_handle& h, int first, int last) {
  h.win_first_col = first;
  h.win_last_col = last;
  h.win_cols = last - first + 1;
  // The products are taken in 64 bits. For columns 5 to 20 at 1 bit, the first sample is at byte
  // 0, bit 5 and the last at byte 2, bit 4. win_row_bytes is the packed size of the 16 samples, 2
  // bytes, not the 3 bytes they touch in the file; that rounds up to 1 word.
  const int64_t fb = int64_t{first} * h.bits;
  const int64_t lb = int64_t{last} * h.bits;
  h.win_first_byte = static_cast<int32_t>(fb / 8);
  h.win_first_bit = static_cast<int32_t>(fb % 8);
  h.win_last_byte = static_cast<int32_t>(lb / 8);
  h.win_last_bit = static_cast<int32_t>(lb % 8);
  h.win_row_bytes = static_cast<int32_t>((int64_t{h.bits} * h.win_cols + 7) / 8);
  h.win_row_words = (h.win_row_bytes + 3) / 4;
}
}  // namespace

int img_window_set(img_handle& h, int type, int first_col, int last_col, int first_row,
                   int last_row) {
  if (h.cols <= 0 || h.rows <= 0) return -1;
  // Both ranges are checked before the handle is touched, so a refused range leaves the old window
  // in place.
  if (!clamp(first_col, last_col, h.cols) || !clamp(first_row, last_row, h.rows)) return -1;
  column_fields(h, first_col, last_col);
  h.win_first_row = first_row;
  h.win_last_row = last_row;
  h.win_rows = last_row - first_row + 1;
  // A new window drops any column list, which belonged to the old one.
  h.col_list.clear();
  h.col_list_count = 0;
  if (type == IMG_RLC) {
    // The run-length columns are counted from the right edge: in 100 columns, a window of 10 to 19
    // becomes 80 to 89.
    h.rlc_first = h.cols - last_col - 1;
    h.rlc_last = h.cols - first_col - 1;
  }
  if (type == IMG_GRID) {
    const img_driver* d = img_driver_for(IMG_GRID);
    if (!d || !d->window_set || d->window_set(h, first_col, first_row, h.win_cols, h.win_rows) < 0)
      return -1;
  }
  return 1;
}

int img_write_window_set(img_handle& h, int type, int first_col, int last_col) {
  // A writer's window may be set while the handle is still empty: the column
  // fields then stay 0.
  if (h.cols > 0) {
    if (!clamp(first_col, last_col, h.cols)) return -1;
  } else {
    first_col = 0;
    last_col = 0;
  }
  if (last_col < first_col) return -1;
  column_fields(h, first_col, last_col);
  // column_fields counts columns 0 to 0 as one column, so an empty handle has its width and sizes
  // put back to 0.
  if (h.cols <= 0) h.win_cols = 0, h.win_row_bytes = 0, h.win_row_words = 0;
  if (type == IMG_RLC) {
    h.rlc_first = h.cols - last_col - 1;
    h.rlc_last = h.cols - first_col - 1;
  }
  return 1;
}

void img_window_prepare(img_handle& h) {
  img_io_state& io = img_io();
  io.read_position = 0;
  io.sun_last_byte = 0;
  io.next_row = 0;
  // Put the stream back at the band's first byte, which the reset position
  // stands for; otherwise a second pass would read rows shifted by the
  // distance the first pass moved.
  if (h.file && (h.type == IMG_BIL || h.type == IMG_BIP || h.type == IMG_BSQ) && bil_read_position() != 0)
    img_seek(h.file, -bil_read_position(), SEEK_CUR);
  // The reset has to follow the seek, which needs the old position to know how far to go back.
  bil_reader_reset();
  const img_driver* d = img_driver_for(h.type);
  if (d && d->window_prepare) d->window_prepare(h);
  if (h.bits == 1) img_ccitt_bind(h, h.col_list_count == 0);
}

// Odd depths take the next larger sample: 12 bits are held in 16, and 24 bits in 32.
int img_depth_class(int bits) {
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 32) return 32;
  return -1;
}

int img_row_alloc(img_handle& h, int /*type*/) {
  const int cls = img_depth_class(h.bits);
  // One buffer holds a row of every band, with a band count below 1 taken as 1: 3 bands of 500
  // columns need 1500 elements.
  const int64_t n = int64_t{h.bands < 1 ? 1 : h.bands} * h.cols;
  if (cls == 8) {
    if (!img_vector_alloc(h.own_row8, n)) return -1;
    h.row8 = h.own_row8.data();
  } else if (cls == 16) {
    if (!img_vector_alloc(h.own_row16, n)) return -1;
    h.row16 = h.own_row16.data();
  } else if (cls == 32) {
    if (!img_vector_alloc(h.own_row32, n)) return -1;
    h.row32 = h.own_row32.data();
  } else {
    return -1;
  }
  // The 1-bit decoders first deliver whole rows.
  img_ccitt_window& b = img_ccitt_binding();
  b.first_col = 0;
  b.cols = h.cols;
  b.list_count = 0;
  b.raw = h.raw_row.empty() ? nullptr : h.raw_row.data();
  b.row8 = h.row8;
  b.sampled = nullptr;
  b.col_list = nullptr;
  ccitt_publish(b);
  return 1;
}

// Three separate one-band rows, each h.cols long, for the red, green and blue samples. A failure
// part way leaves the earlier rows allocated, for img_row_free_rgb to release.
int img_row_alloc_rgb(img_handle& h, int /*type*/) {
  const int cls = img_depth_class(h.bits);
  for (int c = 0; c < 3; ++c) {
    if (cls == 8) {
      if (!img_vector_alloc(h.own_rgb8[c], h.cols)) return -1;
      h.rgb8[c] = h.own_rgb8[c].data();
    } else if (cls == 16) {
      if (!img_vector_alloc(h.own_rgb16[c], h.cols)) return -1;
      h.rgb16[c] = h.own_rgb16[c].data();
    } else if (cls == 32) {
      if (!img_vector_alloc(h.own_rgb32[c], h.cols)) return -1;
      h.rgb32[c] = h.own_rgb32[c].data();
    } else {
      return -1;
    }
  }
  return 1;
}

void img_row_free(img_handle& h) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // The row pointers are nulled below because they pointed into these buffers.
  std::vector<uint8_t>().swap(h.own_row8);
  std::vector<uint16_t>().swap(h.own_row16);
  std::vector<int32_t>().swap(h.own_row32);
  h.row8 = nullptr;
  h.row16 = nullptr;
  h.row32 = nullptr;
}

void img_row_free_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    std::vector<uint8_t>().swap(h.own_rgb8[c]);
    std::vector<uint16_t>().swap(h.own_rgb16[c]);
    std::vector<int32_t>().swap(h.own_rgb32[c]);
    h.rgb8[c] = nullptr;
    h.rgb16[c] = nullptr;
    h.rgb32[c] = nullptr;
  }
}
