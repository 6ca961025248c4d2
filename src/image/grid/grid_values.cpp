// Grid cell values to colormap entry numbers, for whole rows (the row
// transfers of grids shown as images) and rectangles (the display's tile
// reads). Conversions work in place on 32-bit buffers.
#include "image/grid/grid_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/colour.h"
#include "vkgridio/gridio.h"
#include "image/grid/grid_image.h"
#include "vkgridio/remap.h"

namespace {

// Transfers read raw cells of a grid, or of three bands, into buffers kept by the handle or its
// display state, run the remap step chosen by remap_kind, and finish by mapping to entry numbers,
// where 0 stands for no entry. Composites remap each band by its own limits, turn HSV into RGB
// once all three bands are read, and map last. The second half does the same on bytes, with 255 as
// no data and no float cells. Steps overwrite their input, so none may run twice or out of order.
// With sampling on, row transfers end by picking the listed columns.
float as_float(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// The bit comparison also matches where the float comparison cannot, since a NaN never equals
// itself.
bool is_missing(int32_t bits) { return as_float(bits) == MISSINGFLOAT || std::memcmp(&bits, &MISSINGFLOAT, 4) == 0; }

// The limits and table that one conversion uses (the display state's, or
// one band's of a composite).
struct Limits {
  // Results of a stretch are (x - min) * scale, with x first held within min..max.
  double min = 0, max = 0, scale = 0;
  int32_t remap_table = 0;
  int32_t direct = 0;
  int32_t first = 0, last = 0;
  // Borrowed from the display state, so a Limits must not outlive the state or be kept across a
  // change of its table.
  const std::vector<int32_t>* table = nullptr;
};
Limits limits_of(const img_display_state& d) {
  return {d.stat_min, d.stat_max, d.scale, d.remap_table, d.direct_table, d.table_first, d.table_last, &d.table};
}
// The band's counterpart of limits_of; c is 0, 1 or 2 and is not checked here.
Limits band_limits(const img_display_state& d, int c) {
  return {d.band_stat_min[c], d.band_stat_max[c], d.band_scale[c], d.band_remap_table[c],
          d.band_direct_table[c], d.band_table_first[c], d.band_table_last[c], &d.band_table[c]};
}

int32_t stretch_one(const Limits& l, double x) {
  // Clamping comes first, so outliers take the end values instead of being dropped. With min 10,
  // max 20 and scale 25.5, 15 gives 127 (127.5 truncated) and 300 gives 255.
  x = std::clamp(x, l.min, l.max);
  return static_cast<int32_t>((x - l.min) * l.scale);
}

int32_t table_at(const Limits& l, int64_t index) {
  // Element 0 of the table belongs to the value first: with first 5, index 7 reads element 2. The
  // size test covers a table shorter than the range first..last.
  const int64_t k = index - l.first;
  if (!l.table || k < 0 || k >= static_cast<int64_t>(l.table->size())) return IMG_NODATA;
  return (*l.table)[static_cast<size_t>(k)];
}

int32_t remap_get(const Limits& l, double x) {
  int32_t out = IMG_NODATA;
  // A negative return from the remap library means no usable value, so the cell becomes no data.
  if (RMPValueGet(l.remap_table, x, &out) < 0) return IMG_NODATA;
  return out;
}

void int_stretch(const Limits& l, int32_t* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] != IMG_NODATA) v[i] = stretch_one(l, v[i]);
}
void float_stretch(const Limits& l, int32_t* v, int n) {
  // The buffer changes meaning here: float bit patterns go in and plain integers come out, so
  // later steps must treat it as integers.
  for (int i = 0; i < n; ++i) v[i] = is_missing(v[i]) ? IMG_NODATA : stretch_one(l, as_float(v[i]));
}
void int_table(const Limits& l, int32_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    // With a direct table, values outside first..last become no data. Without one, each value that
    // is not no data goes through the remap library, and no data stays as it is.
    if (l.direct)
      v[i] = (v[i] != IMG_NODATA && v[i] >= l.first && v[i] <= l.last) ? table_at(l, v[i]) : IMG_NODATA;
    else if (v[i] != IMG_NODATA)
      v[i] = remap_get(l, v[i]);
  }
}
void float_table(const Limits& l, int32_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    // The missing test has to precede the table, as the missing value is an ordinary bit pattern
    // in the buffer.
    if (is_missing(v[i])) {
      v[i] = IMG_NODATA;
      continue;
    }
    const float f = as_float(v[i]);
    if (l.direct) {
      // Subtracting first before the cast makes the truncation round down even for negative
      // values. With first -3, -1.5 gives 1.5, then 1, then index -2; casting -1.5 directly would
      // give -1. A fraction above last, such as 9.5 with last 9, is already no data.
      v[i] = (f >= static_cast<float>(l.first) && f <= static_cast<float>(l.last))
                 ? table_at(l, static_cast<int64_t>(f - static_cast<float>(l.first)) + l.first)
                 : IMG_NODATA;
    } else {
      // The fraction is kept for this lookup, unlike in the direct table, so remap ranges may
      // break between whole numbers.
      v[i] = remap_get(l, f);
    }
  }
}

// Convert by the remap kind; float says the values are float bit patterns.
// Returns false for the presence kind, whose results are not mapped.
bool convert(const Limits& l, int kind, bool is_float, int32_t* v, int n) {
  // Kind 2 stretches, 3 to 5 look up a table, and 10 tests presence. Other kinds leave integers
  // alone but still turn floats into integers, because the mapping step works on integers only.
  if (is_float) {
    switch (kind) {
      case 2: float_stretch(l, v, n); break;
      case 3: case 4: case 5: float_table(l, v, n); break;
      case 10: img_float_presence(v, n); return false;
      default: img_float_to_int(v, n); break;
    }
  } else {
    switch (kind) {
      case 2: int_stretch(l, v, n); break;
      case 3: case 4: case 5: int_table(l, v, n); break;
      case 10: img_int_presence(v, n); return false;
      default: break;
    }
  }
  return true;
}

// One row (or one rectangle row) of a single grid: convert and map.
void convert_row(img_handle& h, int32_t* v, int n) {
  img_display_state& d = *h.display;
  // The float test comes before byte_data, so a float layer is converted whatever byte_data says.
  // For byte data the values serve as entry numbers already and only no data needs changing.
  if (d.layer_kind == 2) {
    if (convert(limits_of(d), d.remap_kind, true, v, n)) img_colormap_map(h, v, n);
  } else if (d.byte_data) {
    img_nodata_zero(v, n);
  } else if (convert(limits_of(d), d.remap_kind, false, v, n)) {
    img_colormap_map(h, v, n);
  }
}

template <class T>
T* ensure(std::vector<T>& v, size_t n) {
  // Buffers only grow, so they may be longer than the current row and hold old values past n.
  // Growing can move the storage, which makes earlier pointers into the vector invalid.
  if (v.size() < n) v.resize(n);
  return v.data();
}

}  // namespace

void img_float_to_int(int32_t* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (is_missing(v[i])) {
      v[i] = IMG_NODATA;
      continue;
    }
    const float f = as_float(v[i]);
    // A cast of a float outside the 32-bit range is undefined, so large values are pinned first.
    // The constant 2147483647 rounds to 2^31 as a float, so the third test catches exactly that
    // value; -2^31 fits and goes through the cast.
    if (f > 2147483648.0f)
      v[i] = 2147483646;
    else if (f < -2147483648.0f)
      v[i] = -2147483646;
    else if (f >= 2147483647.0f)
      v[i] = 2147483646;  // 2^31 itself does not fit; keep it below the top
    else
      v[i] = static_cast<int32_t>(f);
  }
}

// These four use the limits of a single grid; composites go through convert with band_limits
// instead.
void img_int_stretch(const img_display_state& d, int32_t* v, int n) { int_stretch(limits_of(d), v, n); }
void img_float_stretch(const img_display_state& d, int32_t* v, int n) { float_stretch(limits_of(d), v, n); }
void img_int_table(const img_display_state& d, int32_t* v, int n) { int_table(limits_of(d), v, n); }
void img_float_table(const img_display_state& d, int32_t* v, int n) { float_table(limits_of(d), v, n); }

void img_int_presence(int32_t* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = (v[i] != IMG_NODATA && v[i] != 0) ? 1 : 0;
}
void img_float_presence(int32_t* v, int n) {
  // Missing cells and zero both give 0. Negative zero counts as zero too, because the comparison
  // is on the float and not on its bits.
  for (int i = 0; i < n; ++i) v[i] = (!is_missing(v[i]) && as_float(v[i]) != 0.0f) ? 1 : 0;
}

void img_colormap_map(const img_handle& h, int32_t* v, int n) {
  // Presence results are already 0 or 1; mapping them would shift them by the start of the range.
  if (h.display && h.display->remap_kind == 10) return;
  const int64_t first = h.colormap.first, last = h.colormap.last;
  const bool wrap = h.display && h.display->wrap;
  int64_t span = last - first + 1;
  // An empty or reversed range would otherwise make the wrapping below divide by zero.
  if (span <= 0) span = 1;
  for (int i = 0; i < n; ++i) {
    int64_t x = v[i];
    if (!wrap) {
      // Entry 0 is kept for values outside the range, so the first value gets entry 1. With a
      // range of 10..19, 10 gives 1, 19 gives 10 and 20 gives 0.
      v[i] = (x < first || x > last) ? 0 : static_cast<int32_t>(x - first + 1);
      continue;
    }
    // No data needs its own test when wrapping, or it would be folded into the range and drawn in
    // a colour.
    if (x == IMG_NODATA) {
      v[i] = 0;
      continue;
    }
    // With a range of 10..19 the span is 10, and 23 becomes 13 % 10 + 10 = 13, entry 4. Below the
    // range the distance from first is used: 7 gives 3, so 13 and entry 4 again.
    if (x > last)
      x = (x - first) % span + first;
    else if (x < first)
      x = (first - x) % span + first;
    v[i] = static_cast<int32_t>(x - first + 1);
  }
}

void img_nodata_zero(int32_t* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] == IMG_NODATA) v[i] = 0;
}

void img_hsv_to_rgb(int32_t* hue, int32_t* sat, int32_t* val, int n) {
  for (int i = 0; i < n; ++i) {
    // If one component is no data the whole cell is left unconverted, and the no data mark
    // survives for the step that follows.
    if (hue[i] == IMG_NODATA || sat[i] == IMG_NODATA || val[i] == IMG_NODATA) continue;
    float r = 0, g = 0, b = 0;
    // Saturation and value are held as percentages, hence the division by 100. The results are
    // fractions scaled to 255 and truncated, so 0.5 becomes 127.
    hsvrgbC(hue[i], sat[i] / 100.0, val[i] / 100.0, &r, &g, &b);
    hue[i] = static_cast<int32_t>(r * 255);
    sat[i] = static_cast<int32_t>(g * 255);
    val[i] = static_cast<int32_t>(b * 255);
  }
}

int img_sample_row(const img_handle& h, const int32_t* row, int n, int32_t* out) {
  if (h.col_list.empty() || !out) return -1;
  // The count is limited to the list's real length, so a count larger than the list cannot read
  // past it.
  const int m = std::min<int>(h.col_list_count, static_cast<int>(h.col_list.size()));
  for (int j = 0; j < m; ++j) {
    const int32_t c = h.col_list[static_cast<size_t>(j)];
    if (c < 0 || c >= n) return -1;  // a column map entry outside the row
    out[j] = row[c];
  }
  return 1;
}

int img_sample_runs(const img_handle& h, int nruns, const int16_t* lengths, const int32_t* values,
                    int32_t* out) {
  if (h.col_list.empty() || !out) return -1;
  const int n = std::min<int>(h.col_list_count, static_cast<int>(h.col_list.size()));
  int run = 0;
  int64_t end = nruns > 0 ? lengths[0] : 0;  // first column past the current run
  // The run position only moves forward, so the column list must be in ascending order. With
  // lengths 3, 2 and values 7, 9, columns 0 to 2 give 7 and columns 3 and 4 give 9. Columns past
  // the last run repeat its value.
  for (int j = 0; j < n; ++j) {
    while (run < nruns - 1 && h.col_list[j] >= end) end += lengths[++run];
    out[j] = nruns > 0 ? values[run] : IMG_NODATA;
  }
  return 1;
}

int img_grid_row(img_handle& h, int row) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  // Sampled rows are refused while the display state is window-relative.
  if (h.sampled_mode && d.window_relative) return -1;
  const int n = h.win_cols;
  int32_t* values = ensure(h.own_row32, static_cast<size_t>(std::max(n, 1)));
  // Set again on each call, because growing the buffer may have moved it.
  h.row32 = values;
  // Run reading is used only when the row will be sampled, since runs are never spread back into a
  // full row here. It also needs integer cells and a run_word of 0.
  const bool runs = h.sampled_mode && d.value_kind == 1 && d.run_word == 0;
  int nruns = 0;
  std::vector<int16_t> lengths;
  if (runs) {
    lengths.resize(static_cast<size_t>(std::max(n, 1)));
    if (GetWindowRowRuns(h.channel, row - h.win_first_row, &nruns, lengths.data(), values) < 0) return -1;
    // Converting one value per run is enough, as all cells of a run share it; the lengths stay
    // untouched.
    convert_row(h, values, nruns);
  } else {
    // The library counts rows from the top of the window, so the window's first row is taken off.
    if (GetWindowRow(h.channel, row - h.win_first_row, values) < 0) return -1;
    convert_row(h, values, n);
  }
  // The sampled values go to a separate buffer; row32 still holds the converted row or run values.
  if (h.sampled_mode) {
    int32_t* out = ensure(h.sampled_row, static_cast<size_t>(std::max(h.col_list_count, 1)));
    const int r = runs ? img_sample_runs(h, nruns, lengths.data(), values, out) : img_sample_row(h, values, n, out);
    if (r < 0) return -1;
  }
  return 1;
}

int img_grid_row_rgb(img_handle& h, int row) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  const int n = h.win_cols;
  for (int c = 0; c < 3; ++c) {
    int32_t* v = ensure(h.own_rgb32[c], static_cast<size_t>(std::max(n, 1)));
    h.rgb32[c] = v;
    if (GetWindowRow(d.layers[c], row - h.win_first_row, v) < 0) return -1;
    // The result of convert can be ignored here, because img_colormap_map itself leaves presence
    // results alone.
    if (!d.byte_data) convert(band_limits(d, c), d.remap_kind, d.band_value_kind[c] == 2, v, n);
  }
  // The conversion needs the three remapped bands together and must come before the mapping, which
  // would turn hue and percentages into entry numbers.
  if (d.hsv == 2) img_hsv_to_rgb(h.rgb32[0], h.rgb32[1], h.rgb32[2], n);
  for (int c = 0; c < 3; ++c) {
    if (d.byte_data)
      img_nodata_zero(h.rgb32[c], n);
    else
      img_colormap_map(h, h.rgb32[c], n);
    if (h.sampled_mode) {
      int32_t* out = ensure(h.sampled_rgb[c], static_cast<size_t>(std::max(h.col_list_count, 1)));
      if (img_sample_row(h, h.rgb32[c], n, out) < 0) return -1;
    }
  }
  return 1;
}

namespace {
void origin(const img_handle& h, int& col, int& row) {
  // The caller must have checked h.display, which is used here without a test.
  if (h.display->window_relative) {
    col += h.win_first_col;
    row += h.win_first_row;
  }
}
}  // namespace

int img_grid_rect(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || cols <= 0 || rows <= 0) return -1;
  origin(h, col, row);
  img_display_state& d = *h.display;
  // Rows are packed cols apart: in a tile 100 wide, row 2 starts at element 200. The next
  // rectangle call reuses this buffer, so results must be used before then.
  int32_t* base = ensure(d.rect, static_cast<size_t>(cols) * rows);
  std::vector<void*> ptrs(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) ptrs[r] = base + static_cast<size_t>(r) * cols;
  if (GetWindowRectangle(h.channel, col, row, cols, rows, ptrs.data()) < 0) return -1;
  for (int r = 0; r < rows; ++r) convert_row(h, base + static_cast<size_t>(r) * cols, cols);
  return 1;
}

int img_grid_rect_runs(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || cols <= 0 || rows <= 0) return -1;
  origin(h, col, row);
  img_display_state& d = *h.display;
  // Room for one run per cell, the worst case when no two neighbours are equal.
  const size_t cells = static_cast<size_t>(cols) * rows;
  int32_t* values = ensure(d.rect, cells);
  uint16_t* lengths = ensure(d.rect_run_lengths, cells);
  std::vector<int16_t> counts(static_cast<size_t>(rows));
  std::vector<int16_t*> lptr(static_cast<size_t>(rows));
  std::vector<int32_t*> vptr(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // The library wants signed lengths; signed and unsigned forms of the same integer type may
    // share storage.
    lptr[r] = reinterpret_cast<int16_t*>(lengths + static_cast<size_t>(r) * cols);
    vptr[r] = values + static_cast<size_t>(r) * cols;
  }
  if (GetWindowRectangleRuns(h.channel, col, row, cols, rows, counts.data(), lptr.data(), vptr.data()) < 0)
    return -1;
  int32_t* rc = ensure(d.rect_run_counts, static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // Limiting the count to 0..cols keeps the conversion inside the row's own part of the buffer.
    rc[r] = std::clamp<int>(counts[r], 0, cols);
    convert_row(h, vptr[r], rc[r]);
  }
  return 1;
}

int img_grid_rect_rgb(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || cols <= 0 || rows <= 0) return -1;
  origin(h, col, row);
  img_display_state& d = *h.display;
  const size_t cells = static_cast<size_t>(cols) * rows;
  for (int c = 0; c < 3; ++c) {
    int32_t* base = ensure(d.rect_rgb[c], cells);
    std::vector<void*> ptrs(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) ptrs[r] = base + static_cast<size_t>(r) * cols;
    if (GetWindowRectangle(d.layers[c], col, row, cols, rows, ptrs.data()) < 0) return -1;
    if (!d.byte_data)
      for (int r = 0; r < rows; ++r)
        convert(band_limits(d, c), d.remap_kind, d.band_value_kind[c] == 2, base + static_cast<size_t>(r) * cols, cols);
  }
  // A second pass, because the HSV conversion needs the same row of all three bands read and
  // remapped.
  for (int r = 0; r < rows; ++r) {
    const size_t off = static_cast<size_t>(r) * cols;
    if (d.hsv == 2) img_hsv_to_rgb(d.rect_rgb[0].data() + off, d.rect_rgb[1].data() + off, d.rect_rgb[2].data() + off, cols);
    for (int c = 0; c < 3; ++c) {
      if (d.byte_data)
        img_nodata_zero(d.rect_rgb[c].data() + off, cols);
      else
        img_colormap_map(h, d.rect_rgb[c].data() + off, cols);
    }
  }
  return 1;
}

int img_memgrid_row(img_handle& h, int row) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  // Sized by the full grid width, since memgrid_row_get writes one value per window column and a
  // window can be as wide as the grid.
  int32_t* values = ensure(h.own_row32, static_cast<size_t>(std::max(h.cols, 1)));
  h.row32 = values;
  if (memgrid_row_get(row, values) < 0) return -1;
  // Without a window width the whole row is converted.
  const int n = h.win_cols > 0 ? h.win_cols : h.cols;
  // Only the table lookup and plain values are handled; img_memgrid_open turns down linear and
  // equal-area remaps. Float cells without a table are truncated to integers for the mapping.
  if (d.value_kind == 2) {
    if (d.remap_kind == 4)
      float_table(limits_of(d), values, n);
    else
      img_float_to_int(values, n);
  } else if (d.remap_kind == 4) {
    int_table(limits_of(d), values, n);
  }
  img_colormap_map(h, values, n);
  if (h.sampled_mode) {
    int32_t* out = ensure(h.sampled_row, static_cast<size_t>(std::max(h.col_list_count, 1)));
    if (img_sample_row(h, values, n, out) < 0) return -1;
  }
  return 1;
}

// ---- 8-bit display values -------------------------------------------------

namespace {

constexpr uint8_t kNoData8 = 255;

void linear8(const Limits& l, uint8_t* row, int n) {
  // Out-of-range bytes take the whole part of a limit, not the limit itself. With min 2.5, max
  // 10.7 and scale 10, 200 becomes 10 and gives 75, while 1 becomes 2 and gives -5, which the
  // clamp below turns into 0.
  const double lo = std::trunc(l.min), hi = std::trunc(l.max);
  for (int i = 0; i < n; ++i) {
    if (row[i] == kNoData8) continue;
    double v = row[i];
    if (v < l.min) v = lo;
    else if (v > l.max) v = hi;
    const double r = std::trunc((v - l.min) * l.scale);
    row[i] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
  }
}

void remap8(const Limits& l, uint8_t* row, int n) {
  if (l.direct == 1) {
    const int64_t size = l.table ? static_cast<int64_t>(l.table->size()) : 0;
    for (int i = 0; i < n; ++i) {
      const int64_t k = int64_t{row[i]} - l.first;
      // The test against first already rules out a negative k, and the one against size covers a
      // table shorter than the range.
      row[i] = (row[i] >= l.first && row[i] <= l.last && k < size) ? static_cast<uint8_t>((*l.table)[static_cast<size_t>(k)])
                                                                   : kNoData8;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (row[i] == kNoData8) continue;
    int32_t out = 0;
    RMPValueGet(l.remap_table, row[i], &out);
    row[i] = static_cast<uint8_t>(out);
  }
}

void two_class8(uint8_t* row, int n) {
  for (int i = 0; i < n; ++i) row[i] = (row[i] == 0 || row[i] == kNoData8) ? 0 : 1;
}

// The remap step of the current kind.
void remap_step8(const Limits& l, int kind, uint8_t* row, int n) {
  switch (kind) {
    case 2: linear8(l, row, n); break;
    case 3: case 4: case 5: remap8(l, row, n); break;
    case 10: two_class8(row, n); break;
    default: break;
  }
}

// The direct path, or the remap and colour-index steps, on one byte row.
void convert8(const img_handle& h, const Limits& l, uint8_t* row, int n) {
  // Byte data skips both the remap and the colour index. Otherwise the remap must come first, as
  // the colour range applies to remapped values.
  if (h.display->byte_data) {
    grid8_nodata_zero(h, row, n);
    return;
  }
  remap_step8(l, h.display->remap_kind, row, n);
  grid8_colour_index(h, row, n);
}

// The run lengths of a row go into the handle's 16-bit row buffer.
int16_t* run_lengths(img_handle& h, size_t n) {
  // Borrows the handle's 16-bit row buffer, so anything stored there before is overwritten by the
  // lengths.
  return reinterpret_cast<int16_t*>(ensure(h.own_row16, n));
}

bool zoom_fits(const img_display_state& d, int cols, int rows) {
  // Also rejects empty rectangles. The 8-bit rectangle calls rely on this to stay within zoom
  // buffers they never enlarge.
  return cols > 0 && rows > 0 && cols <= d.zoom_cols && rows <= d.zoom_rows;
}

std::vector<uint8_t*> zoom_rows8(std::vector<uint8_t>& buf, int stride, int rows) {
  std::vector<uint8_t*> p(static_cast<size_t>(rows));
  // Rows lie a full zoom width apart even when the rectangle is narrower. The pointers hold only
  // while buf is not resized.
  for (int r = 0; r < rows; ++r) p[static_cast<size_t>(r)] = buf.data() + static_cast<size_t>(r) * stride;
  return p;
}

}  // namespace

void grid8_linear(const img_display_state& d, uint8_t* row, int n) { linear8(limits_of(d), row, n); }
void grid8_remap(const img_display_state& d, uint8_t* row, int n) { remap8(limits_of(d), row, n); }
void grid8_two_class(const img_display_state&, uint8_t* row, int n) { two_class8(row, n); }

int grid8_colour_index(const img_handle& h, uint8_t* row, int n) {
  if (h.display && h.display->remap_kind == 10) return n;
  const int first = h.colormap.first, last = h.colormap.last;
  const bool wrap = h.display && h.display->wrap;
  int k = last - first + 1;
  if (k <= 0) k = 1;
  for (int i = 0; i < n; ++i) {
    const int v = row[i];
    int out;
    if (v == kNoData8) out = 0;
    else if (!wrap) out = (v < first || v > last) ? 0 : v - first + 1;
    else if (v > last) out = (v - first) % k + 1;
    else if (v < first) out = (first - v) % k + 1;
    else out = v - first + 1;
    // An index can pass 255 when the range starts below zero: with first -10 and last 255, 250
    // gives 261, which is held at 255.
    row[i] = static_cast<uint8_t>(std::clamp(out, 0, 255));
  }
  return n;
}

void grid8_nodata_zero(const img_handle&, uint8_t* row, int n) {
  for (int i = 0; i < n; ++i)
    if (row[i] == kNoData8) row[i] = 0;
}

void grid8_hsv_to_rgb(uint8_t* hue, uint8_t* sat, uint8_t* val, int n) {
  for (int i = 0; i < n; ++i) {
    // Bytes of 255 keep their mark here, so the colour index step still sees no data in that band.
    if (hue[i] == kNoData8 || sat[i] == kNoData8 || val[i] == kNoData8) continue;
    float r = 0, g = 0, b = 0;
    hsvrgbC(hue[i], sat[i] / 100.0, val[i] / 100.0, &r, &g, &b);
    hue[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(255 * r), 0, 255));
    sat[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(255 * g), 0, 255));
    val[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(255 * b), 0, 255));
  }
}

int grid8_runs_to_line(const img_handle& h, int nruns, const int16_t* lengths, const uint8_t* values, int32_t* line) {
  if (h.col_list.empty() || !line) return -1;
  const int n = std::min<int>(h.col_list_count, static_cast<int>(h.col_list.size()));
  int taken = 0;
  int64_t total = 0;
  int32_t value = 0;
  for (int j = 0; j < n; ++j) {
    // total is the first column not yet covered, so with lengths 3, 2 column 3 moves on to the
    // second run. Columns must ascend. Once the runs are used up the last value repeats, and with
    // no runs at all the line is filled with 0.
    while (taken < nruns && total <= h.col_list[static_cast<size_t>(j)]) {
      total += lengths[taken];
      value = values[taken];
      ++taken;
    }
    line[j] = value;
  }
  return 1;
}

int grid8_row_to_line(const img_handle& h, int n, const uint8_t* row, int32_t* line) {
  if (h.col_list.empty() || !line) return -1;
  const int m = std::min<int>(h.col_list_count, static_cast<int>(h.col_list.size()));
  for (int j = 0; j < m; ++j) {
    const int32_t c = h.col_list[static_cast<size_t>(j)];
    if (c < 0 || c >= n) return -1;
    line[j] = row[c];
  }
  return 1;
}

int img_grid_row8(img_handle& h, int row) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  const int cols = std::max(h.win_cols, 1);
  uint8_t* bytes = ensure(h.own_row8, static_cast<size_t>(cols));
  h.row8 = bytes;
  const bool runs = h.sampled_mode && d.value_kind == 1 && d.run_word == 0;
  int n = h.win_cols;
  int16_t* lengths = run_lengths(h, static_cast<size_t>(cols));
  if (runs) {
    if (GetWindowRowRuns8(h.channel, row - h.win_first_row, &n, lengths, bytes) < 0) return -1;
    // n now counts runs and not columns; the clamp keeps the conversion within the buffer.
    n = std::clamp(n, 0, cols);
  } else if (GetWindowRow8(h.channel, row - h.win_first_row, bytes) < 0) {
    return -1;
  }
  // The byte steps have no float form, so float layers fail here.
  if (d.layer_kind == 2) return -1;
  convert8(h, limits_of(d), bytes, n);
  if (!h.sampled_mode) return 1;
  // The sampled line goes to the buffer line1_current points at, which must be set beforehand; a
  // null pointer gives -1.
  const int r = runs ? grid8_runs_to_line(h, n, lengths, bytes, h.line1_current)
                     : grid8_row_to_line(h, n, bytes, h.line1_current);
  return r < 0 ? -1 : 1;
}

int img_grid_row8_rgb(img_handle& h, int row) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  const int n = h.win_cols;
  for (int c = 0; c < 3; ++c) {
    uint8_t* bytes = ensure(h.own_rgb8[c], static_cast<size_t>(std::max(n, 1)));
    h.rgb8[c] = bytes;
    if (GetWindowRow8(d.layers[c], row - h.win_first_row, bytes) < 0) return -1;
    if (d.byte_data) continue;
    if (d.band_value_kind[c] == 2) return -1;
    remap_step8(band_limits(d, c), d.remap_kind, bytes, n);
  }
  // Runs between the remap and the colour index, for the same reason as in img_grid_row_rgb.
  if (d.hsv == 2) grid8_hsv_to_rgb(h.rgb8[0], h.rgb8[1], h.rgb8[2], n);
  for (int c = 0; c < 3; ++c) {
    if (d.byte_data)
      grid8_nodata_zero(h, h.rgb8[c], n);
    else
      grid8_colour_index(h, h.rgb8[c], n);
    if (h.sampled_mode && grid8_row_to_line(h, n, h.rgb8[c], h.line_rgb_current[c]) < 0) return -1;
  }
  return 1;
}

int img_grid_rect8(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || !zoom_fits(*h.display, cols, rows)) return -1;
  img_display_state& d = *h.display;
  // The zoom buffer must have been sized earlier; unlike img_grid_rect, this call fails instead of
  // growing it.
  if (d.zoom_rect8.size() < static_cast<size_t>(d.zoom_cols) * d.zoom_rows) return -1;
  std::vector<uint8_t*> p = zoom_rows8(d.zoom_rect8, d.zoom_cols, rows);
  if (GetWindowRectangle8(h.channel, col, row, cols, rows, p.data()) < 0) return -1;
  if (d.layer_kind == 2) return -1;
  for (uint8_t* r : p) convert8(h, limits_of(d), r, cols);
  return 1;
}

int img_grid_rect_runs8(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || !zoom_fits(*h.display, cols, rows)) return -1;
  img_display_state& d = *h.display;
  const size_t cells = static_cast<size_t>(d.zoom_cols) * d.zoom_rows;
  if (d.zoom_rect8.size() < cells || d.zoom_index_rect.size() < cells || d.zoom_row_index.size() < static_cast<size_t>(rows))
    return -1;
  std::vector<int16_t> counts(static_cast<size_t>(rows));
  std::vector<int16_t> lengths(static_cast<size_t>(cols) * rows);
  std::vector<int16_t*> lp(static_cast<size_t>(rows));
  // The lengths are read tightly packed, cols apart, and copied below into zoom_index_rect, whose
  // rows are zoom_cols apart.
  for (int r = 0; r < rows; ++r) lp[static_cast<size_t>(r)] = lengths.data() + static_cast<size_t>(r) * cols;
  std::vector<uint8_t*> vp = zoom_rows8(d.zoom_rect8, d.zoom_cols, rows);
  if (GetWindowRectangleRuns8(h.channel, col, row, cols, rows, counts.data(), lp.data(), vp.data()) < 0) return -1;
  if (d.layer_kind == 2) return -1;
  for (int r = 0; r < rows; ++r) {
    const int n = std::clamp<int>(counts[static_cast<size_t>(r)], 0, cols);
    // Records how many runs of the row are valid; entries past that count are left over from
    // earlier calls.
    d.zoom_row_index[static_cast<size_t>(r)] = n;
    for (int i = 0; i < n; ++i)
      d.zoom_index_rect[static_cast<size_t>(r) * d.zoom_cols + i] = lp[static_cast<size_t>(r)][i];
    convert8(h, limits_of(d), vp[static_cast<size_t>(r)], n);
  }
  return 1;
}

int img_grid_rect8_rgb(img_handle& h, int col, int row, int cols, int rows) {
  if (!h.display || !zoom_fits(*h.display, cols, rows)) return -1;
  img_display_state& d = *h.display;
  const size_t cells = static_cast<size_t>(d.zoom_cols) * d.zoom_rows;
  std::vector<uint8_t*> p[3];
  for (int c = 0; c < 3; ++c) {
    if (d.zoom_rgb8[c].size() < cells) return -1;
    p[c] = zoom_rows8(d.zoom_rgb8[c], d.zoom_cols, rows);
    if (GetWindowRectangle8(d.layers[c], col, row, cols, rows, p[c].data()) < 0) return -1;
    if (d.byte_data) continue;
    if (d.band_value_kind[c] == 2) return -1;
    for (uint8_t* r : p[c]) remap_step8(band_limits(d, c), d.remap_kind, r, cols);
  }
  // Colour steps wait until all three bands are filled, since HSV conversion mixes them cell by
  // cell.
  for (int r = 0; r < rows; ++r) {
    const size_t k = static_cast<size_t>(r);
    if (d.hsv == 2) grid8_hsv_to_rgb(p[0][k], p[1][k], p[2][k], cols);
    for (int c = 0; c < 3; ++c) {
      if (d.byte_data)
        grid8_nodata_zero(h, p[c][k], cols);
      else
        grid8_colour_index(h, p[c][k], cols);
    }
  }
  return 1;
}
