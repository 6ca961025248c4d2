// TIFF strip reading: the strip reader, the row readers of each compression
// (which locate a row inside the decoded strip) and the converters that turn
// the located row into the handle's value, display or colour rows.
#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

#include "image/tiff/tiff.h"
#include "image/utilities.h"
#include "vkgridio/ccitt_rows.h"

namespace {

struct StripState {
  tif_file* tf = nullptr;
  tif_ifd* dir = nullptr;
  tiff_desc* d = nullptr;
  int bands = 1;
  int display = 0;
  int current = -1;
  int last_row = 0;
  std::vector<int64_t> plane_start;  // where each plane read lies in the strip buffer
  std::vector<int64_t> plane_bytes;  // and how many bytes of it were read
  std::vector<bool> plane_sparse;    // the plane's strip holds no data: its rows are 0
  bool too_large = false;            // an unsigned 32-bit value row met a sample above 2^31 - 1
  // The located row: one pointer per plane (one for a chunky file).
  std::vector<const uint8_t*> row;
  int64_t row_span = 0;  // bytes each located pointer may be read from
};
StripState g;

bool planar(const tiff_desc& d) { return d.PlanarConfiguration == 2 && d.SamplesPerPixel > 1; }
bool big_endian() { return g.tf && g.tf->file_order == TIF_MM; }
int64_t plane_row_bytes(const img_handle& h, const tiff_desc& d) {
  return (int64_t{d.ImageWidth} * h.bits + 7) / 8;
}

// Locate strip row s of the strip in buffer (size bytes, plane starts as
// read or as decoded): false when the row lies outside the buffer.
bool locate(img_handle& h, const uint8_t* buffer, int64_t size, int s, int rows_in_strip, bool decoded) {
  const tiff_desc& d = *g.d;
  g.row.clear();
  if (!planar(d) || g.bands <= 1) {
    const int64_t step = planar(d) ? plane_row_bytes(h, d) : h.row_bytes;
    const int64_t at = int64_t{s} * step;
    if (at + step > size) return false;
    g.row.push_back(buffer + at);
    g.row_span = step;
    return true;
  }
  const int64_t prb = plane_row_bytes(h, d);
  const size_t planes = g.plane_start.size();
  for (size_t j = 0; j < planes; ++j) {
    const int64_t start = decoded ? static_cast<int64_t>(j) * rows_in_strip * prb : g.plane_start[j];
    const int64_t end = decoded ? start + int64_t{rows_in_strip} * prb : start + g.plane_bytes[j];
    const int64_t at = start + int64_t{s} * prb;
    if (at + prb > std::min(end, size)) return false;
    g.row.push_back(buffer + at);
  }
  g.row_span = prb;
  return true;
}

int rows_in(int strip) {
  const tiff_desc& d = *g.d;
  const int64_t first = int64_t{strip} * d.RowsPerStrip;
  return static_cast<int>(std::min<int64_t>(d.RowsPerStrip, int64_t{d.ImageLength} - first));
}

// Sample `index` of a located row of `bits` bits a sample.
uint32_t fetch(const uint8_t* p, int64_t index, int bits) {
  switch (bits) {
    case 8: return p[index];
    case 16: {
      const uint8_t* q = p + 2 * index;
      return big_endian() ? uint32_t(q[0] << 8 | q[1]) : uint32_t(q[1] << 8 | q[0]);
    }
    case 24: {
      const uint8_t* q = p + 3 * index;
      return uint32_t{q[0]} << 16 | uint32_t{q[1]} << 8 | q[2];
    }
    case 32: {
      const uint8_t* q = p + 4 * index;
      return big_endian() ? (uint32_t{q[0]} << 24 | uint32_t{q[1]} << 16 | uint32_t{q[2]} << 8 | q[3])
                          : (uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0]);
    }
    default: {
      // A field of 1 to 7 bits, most significant bit first, possibly across two bytes.
      const int64_t bit = index * bits;
      const bool spans = ((bit + bits - 1) >> 3) != (bit >> 3);
      const uint32_t two = uint32_t{p[bit >> 3]} << 8 | (spans ? p[(bit >> 3) + 1] : 0u);
      const int shift = 16 - static_cast<int>(bit & 7) - bits;
      return (two >> shift) & ((1u << bits) - 1);
    }
  }
}

template <class T>
T* ensure(std::vector<T>& v, int64_t n) {
  if (static_cast<int64_t>(v.size()) < n) v.resize(static_cast<size_t>(n));
  return v.data();
}

bool with_map(const img_handle& h) {
  return g.display && h.sampled_mode && h.col_list_count > 0 &&
         static_cast<int64_t>(h.col_list.size()) >= h.col_list_count;
}

// A sample as a 32-bit cell; an unsigned one that does not fit marks the row.
int32_t cell32(const img_handle& h, uint32_t v) {
  if (!h.value_signed && v > static_cast<uint32_t>(INT32_MAX)) g.too_large = true;
  return static_cast<int32_t>(v);
}

// The columns a converter delivers: window columns, or display columns through the map.
template <class F>
void for_columns(img_handle& h, F&& put) {
  const int w = static_cast<int>(g.d->ImageWidth);
  if (with_map(h)) {
    int32_t* out = ensure(h.sampled_row, h.col_list_count);
    for (int i = 0; i < h.col_list_count; ++i) {
      const int64_t c = int64_t{h.col_list[static_cast<size_t>(i)]} + h.win_first_col;
      out[i] = c >= 0 && c < w ? static_cast<int32_t>(put(c)) : 0;
    }
    return;
  }
  const int bits = h.bits;
  const int n = std::min(h.win_cols, w - h.win_first_col);
  if (bits <= 8) {
    uint8_t* out = ensure(h.own_row8, std::max<int64_t>(h.win_cols, int64_t{h.cols} * std::max(1, h.bands)));
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(put(int64_t{h.win_first_col} + i));
    h.row8 = out;
  } else if (bits == 16) {
    uint16_t* out = ensure(h.own_row16, std::max<int64_t>(h.win_cols, int64_t{h.cols} * std::max(1, h.bands)));
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(put(int64_t{h.win_first_col} + i));
    h.row16 = out;
  } else {
    int32_t* out = ensure(h.own_row32, std::max<int64_t>(h.win_cols, int64_t{h.cols} * std::max(1, h.bands)));
    for (int i = 0; i < n; ++i) out[i] = cell32(h, put(int64_t{h.win_first_col} + i));
    h.row32 = out;
  }
}

bool white_is_zero() { return g.d->PhotometricInterpretation == 0; }

// Value forms: the sample as stored.
template <int Bits>
void unpack_value(img_handle& h) {
  const uint8_t* p = g.row[0];
  const int bits = Bits ? Bits : h.bits;
  for_columns(h, [&](int64_t c) { return fetch(p, c, bits); });
}

// Display forms.
void unpack1_display(img_handle& h) {
  const uint8_t* p = g.row[0];
  const uint32_t wiz = white_is_zero() ? 1 : 0;
  for_columns(h, [&](int64_t c) { return fetch(p, c, 1) ? wiz : 1 - wiz; });
}
void unpack_small_display(img_handle& h) {
  const uint8_t* p = g.row[0];
  const uint32_t max = (1u << h.bits) - 1;
  const bool inv = white_is_zero();
  for_columns(h, [&](int64_t c) {
    const uint32_t v = fetch(p, c, h.bits);
    return inv ? max - v : v;
  });
}
void unpack_wide_display(img_handle& h) {
  const uint8_t* p = g.row[0];
  const bool inv = white_is_zero();
  for_columns(h, [&](int64_t c) {
    const uint32_t v = fetch(p, c, h.bits) & 0xFF;
    return inv ? 255 - v : v;
  });
}

// Sample k of pixel c of the located row of a multi-band image.
uint32_t band_sample(const img_handle& h, int k, int64_t c) {
  if (planar(*g.d)) {
    const size_t plane = g.row.size() == 1 ? 0 : static_cast<size_t>(k);
    return plane < g.row.size() ? fetch(g.row[plane], c, h.bits) : 0;
  }
  return fetch(g.row[0], c * g.d->SamplesPerPixel + k, h.bits);
}

// Runs the converter on the located row. Unsigned 32-bit samples above
// the largest cell value are refused rather than read as negative cells.
int convert_row(img_handle& h) {
  g.too_large = false;
  if (h.row_transform) h.row_transform(h);
  if (g.too_large) {
    img_printf("Unsigned 32 bit TIFF samples above 2147483647 are not supported\n");
    return -1;
  }
  return 0;
}

}  // namespace

int tiff_strips_begin(tif_file* tf, tif_ifd* dir, tiff_desc* d, int bands, int display) {
  g = StripState{};
  g.tf = tf;
  g.dir = dir;
  g.d = d;
  g.bands = bands;
  g.display = display;
  g.current = -1;
  g.last_row = 0;
  return 0;
}

int64_t tiff_strip_read(img_handle& h, int n, int all_planes) {
  if (!g.tf || !g.d || n < 0) return -1;
  const tiff_desc& d = *g.d;
  const int64_t per_plane = d.PlanarConfiguration == 2 ? tiff_strips_per_plane(d) : 0;
  std::vector<int64_t> strips;
  if (!all_planes || !planar(d)) {
    strips.push_back(h.selected_band * per_plane + n);
  } else if (g.display) {
    for (int b : {h.red_offset, h.green_offset, h.blue_offset}) strips.push_back(b * per_plane + n);
  } else {
    for (uint32_t j = 0; j < d.SamplesPerPixel; ++j) strips.push_back(j * per_plane + n);
  }
  const int mode = d.StripOffsets.size() == 1 ? TIF_RAW : TIF_RAW_LIST;
  int64_t pos = 0;
  std::vector<int64_t> starts, lengths;
  std::vector<bool> sparse;
  // Uncompressed rows of a sparse strip are zeros in the strip buffer;
  // compressed ones are filled when decoded.
  const bool raw = d.Compression == 1 || (d.Compression == 4 && (d.Group4Options & 2));
  for (int64_t s : strips) {
    if (s < 0 || s >= static_cast<int64_t>(d.StripOffsets.size()) || s >= static_cast<int64_t>(d.StripByteCounts.size()))
      return -1;
    if (tiff_sparse_strip(d, static_cast<size_t>(s))) {
      const int64_t k = raw ? tiff_strip_need(d, static_cast<uint32_t>(s)) : 0;
      if (pos + k > static_cast<int64_t>(h.raw_row.size())) return -1;
      std::fill_n(h.raw_row.begin() + pos, k, 0);
      starts.push_back(pos);
      lengths.push_back(k);
      sparse.push_back(true);
      pos += k;
      continue;
    }
    const uint32_t k = d.StripByteCounts[static_cast<size_t>(s)];
    if (pos + k > static_cast<int64_t>(h.raw_row.size())) return -1;
    // Every strip is read from its own offset.
    g.tf->last_dir = nullptr;
    if (k > 0 && tifReadData({g.tf, g.dir, 273, static_cast<int>(s), h.raw_row.data() + pos, k, mode,
                              h.raw_row.size() - static_cast<size_t>(pos)}) != k)
      return -1;
    starts.push_back(pos);
    lengths.push_back(k);
    sparse.push_back(false);
    pos += k;
  }
  std::fill(h.raw_row.begin() + pos, h.raw_row.end(), 0);
  if (d.FillOrder == 2) img_bit_reverse(pos, h.raw_row.data());
  g.plane_start = std::move(starts);
  g.plane_bytes = std::move(lengths);
  g.plane_sparse = std::move(sparse);
  return pos;
}

int tiff_row_none(img_handle& h, int r) {
  if (!g.d || r < 0 || r >= static_cast<int>(g.d->ImageLength)) return -1;
  const int n = static_cast<int>(r / g.d->RowsPerStrip);
  if (n != g.current) {
    g.current = -1;
    if (tiff_strip_read(h, n, g.bands > 1) < 0) return -1;
    g.current = n;
  }
  g.last_row = r;
  const int s = r - n * static_cast<int>(g.d->RowsPerStrip);
  // Only the bytes the strip holds are rows: nothing is read past them.
  const int64_t held = std::accumulate(g.plane_bytes.begin(), g.plane_bytes.end(), int64_t{0});
  if (!locate(h, h.raw_row.data(), held, s, rows_in(n), false)) return -1;
  return convert_row(h);
}

namespace {

bool ccitt_ready(img_handle& h) {
  const img_ccitt_window& b = img_ccitt_binding();
  return !h.raw_row.empty() && b.raw == h.raw_row.data() && (b.row8 || (b.sampled && b.col_list));
}

// Shared steps of the CCITT readers: strip n read when new; the call decodes,
// or `empty` gives a row of a sparse strip, every sample `v`.
template <class F, class E>
int ccitt_row(img_handle& h, int r, bool g4, F&& decode, E&& empty) {
  if (!g.d || r < 0 || r >= static_cast<int>(g.d->ImageLength) || r < g.last_row) return -1;
  const int n = static_cast<int>(r / g.d->RowsPerStrip);
  const int new_strip = n != g.current ? 1 : 0;
  if (new_strip) {
    const int64_t bytes = tiff_strip_read(h, n, 0);
    if (bytes < 0) return -1;
    if (g4) G4StripBytes(static_cast<int>(bytes));
    else G3StripBytes(static_cast<int>(bytes));
  }
  if (g.plane_sparse.size() == 1 && g.plane_sparse[0]) {
    // Every sample of the row is 0: for display 1 unless white is zero.
    empty(static_cast<uint8_t>(g.display && g.d->PhotometricInterpretation != 0 ? 1 : 0));
    g.current = n;
    g.last_row = r;
    return 0;
  }
  const int polarity = g.display && g.d->PhotometricInterpretation != 0 ? 0 : 1;
  if (decode(polarity, new_strip, r - n * static_cast<int>(g.d->RowsPerStrip), static_cast<int>(g.d->ImageWidth)) == 1) {
    // The buffer now holds strip n, but nothing of it was delivered.
    if (new_strip) g.current = -1;
    return -1;
  }
  g.current = n;
  g.last_row = r;
  return 0;
}

}  // namespace

namespace {

// A row of one value into the decoder's output: the window's columns or
// the display's sampled columns.
void ccitt_fill(uint8_t v) {
  const img_ccitt_window& b = img_ccitt_binding();
  if (b.sampled && b.col_list) std::fill_n(b.sampled, std::max(0, b.list_count), int32_t{v});
  else if (b.row8) std::fill_n(b.row8, std::max(0, b.cols), v);
}

// A row of one value as runs of at most 65535 columns.
void ccitt_fill_runs(uint8_t v, int& count, uint16_t* lengths, uint8_t* values) {
  const img_ccitt_window& b = img_ccitt_binding();
  count = 0;
  for (int left = std::max(0, b.cols); left > 0; left -= 65535) {
    lengths[count] = static_cast<uint16_t>(std::min(left, 65535));
    values[count++] = v;
  }
}

}  // namespace

int tiff_row_g3(img_handle& h, int r) {
  if (!ccitt_ready(h)) return -1;
  return ccitt_row(h, r, false, [](int p, int s, int row, int w) { return G1DExpand(p, s, row, w); }, ccitt_fill);
}

int tiff_row_g4(img_handle& h, int r) {
  if (!ccitt_ready(h)) return -1;
  return ccitt_row(h, r, true, [](int p, int s, int row, int w) { return G4Expand(p, s, row, w); }, ccitt_fill);
}

int tiff_row_refused(img_handle&, int) { return -1; }

namespace {

// The run readers: the decoder's runs, or one run of a sparse strip's value.
template <class F>
int ccitt_runs(img_handle& h, int r, bool g4, int& count, uint16_t* lengths, uint8_t* values, F&& expand) {
  if (h.raw_row.empty() || img_ccitt_binding().raw != h.raw_row.data()) return -1;
  int16_t c = 0;
  bool filled = false;
  const int res = ccitt_row(
      h, r, g4, [&](int p, int s, int row, int w) { return expand(p, s, row, w, c, lengths, values); },
      [&](uint8_t v) {
        ccitt_fill_runs(v, count, lengths, values);
        filled = true;
      });
  if (!filled) count = c;
  return res;
}

}  // namespace

int tiff_runs_g3(img_handle& h, int r, int& count, uint16_t* lengths, uint8_t* values) {
  return ccitt_runs(h, r, false, count, lengths, values, G1DExpandRuns8);
}

int tiff_runs_g4(img_handle& h, int r, int& count, uint16_t* lengths, uint8_t* values) {
  return ccitt_runs(h, r, true, count, lengths, values, G4ExpandRuns8);
}

namespace {

// Decodes the planes of strip n that were read, each its own code stream,
// into its place in the decoded strip: every plane must give all its rows.
bool decode_strip(img_handle& h, int n, bool lzw) {
  const tiff_desc& d = *g.d;
  const int64_t need = int64_t{rows_in(n)} * (planar(d) ? plane_row_bytes(h, d) : h.row_bytes);
  for (size_t j = 0; j < g.plane_start.size(); ++j) {
    const uint8_t* in = h.raw_row.data() + g.plane_start[j];
    uint8_t* out = h.work_row.data() + static_cast<int64_t>(j) * need;
    if ((static_cast<int64_t>(j) + 1) * need > static_cast<int64_t>(h.work_row.size())) return false;
    int64_t got = 0;
    if (g.plane_sparse[j]) {
      std::fill_n(out, need, 0);
      continue;
    }
    if (lzw) {
      lzw_decode_alloc(need);
      got = lzw_decode(in, out, g.plane_bytes[j]);
    } else {
      packbits_decode_size(need);
      if (packbits_decode(in, out, g.plane_bytes[j]) < 0) return false;
      got = packbits_decoded();
    }
    if (got < need) {
      img_printf("Strip %d is too short: it decodes to %lld bytes of %lld\n", n, static_cast<long long>(got),
                 static_cast<long long>(need));
      return false;
    }
  }
  return true;
}

int decoded_row(img_handle& h, int r, bool lzw) {
  if (!g.d || r < 0 || r >= static_cast<int>(g.d->ImageLength) || r < g.last_row) return -1;
  const int n = static_cast<int>(r / g.d->RowsPerStrip);
  if (n != g.current) {
    // The buffers no longer hold the strip that was current.
    g.current = -1;
    if (tiff_strip_read(h, n, g.bands > 1) < 0 || !decode_strip(h, n, lzw)) return -1;
    g.current = n;
  }
  g.last_row = r;
  const int s = r - n * static_cast<int>(g.d->RowsPerStrip);
  if (!locate(h, h.work_row.data(), static_cast<int64_t>(h.work_row.size()), s, rows_in(n), true)) return -1;
  return convert_row(h);
}

}  // namespace

int tiff_row_lzw(img_handle& h, int r) { return decoded_row(h, r, true); }
int tiff_row_packbits(img_handle& h, int r) { return decoded_row(h, r, false); }

img_step_fn tiff_unpacker(int bits, bool display) {
  switch (bits) {
    case 1: return display ? unpack1_display : unpack_value<1>;
    case 2: return display ? unpack_small_display : unpack_value<2>;
    case 4: return display ? unpack_small_display : unpack_value<4>;
    case 3: case 5: case 6: case 7: return display ? unpack_small_display : unpack_value<0>;
    case 8: return display ? unpack_small_display : unpack_value<8>;
    case 16: return display ? unpack_wide_display : unpack_value<16>;
    case 24: return display ? unpack_wide_display : unpack_value<24>;
    case 32: return display ? unpack_wide_display : unpack_value<32>;
    default: return nullptr;
  }
}

void tiff_unpack_band(img_handle& h) {
  const int k = planar(*g.d) ? 0 : h.selected_band;
  for_columns(h, [&](int64_t c) { return band_sample(h, k, c) & (h.bits > 8 ? 0xFFu : 0xFFFFFFFFu); });
}

void tiff_unpack_one_band(img_handle& h) {
  const int k = planar(*g.d) ? 0 : h.selected_band;
  for_columns(h, [&](int64_t c) { return band_sample(h, k, c); });
}

void tiff_unpack_bands(img_handle& h) {
  const int w = static_cast<int>(g.d->ImageWidth);
  const int spp = static_cast<int>(g.d->SamplesPerPixel);
  const int n = std::min(h.win_cols, w - h.win_first_col);
  const int64_t total = int64_t{w} * spp;
  auto fill = [&](auto* out) {
    for (int j = 0; j < spp; ++j)
      for (int i = 0; i < n; ++i) {
        const uint32_t v = band_sample(h, j, int64_t{h.win_first_col} + i);
        if constexpr (sizeof(*out) == 4) out[i + int64_t{j} * w] = cell32(h, v);
        else out[i + int64_t{j} * w] = static_cast<std::remove_pointer_t<decltype(out)>>(v);
      }
  };
  if (h.bits <= 8) {
    h.row8 = ensure(h.own_row8, total);
    fill(h.row8);
  } else if (h.bits == 16) {
    h.row16 = ensure(h.own_row16, total);
    fill(h.row16);
  } else {
    h.row32 = ensure(h.own_row32, total);
    fill(h.row32);
  }
}

void tiff_unpack_rgb(img_handle& h) {
  const int w = static_cast<int>(g.d->ImageWidth);
  const int bands[3] = {h.red_offset, h.green_offset, h.blue_offset};
  for (int c = 0; c < 3; ++c) {
    const int k = planar(*g.d) ? c : bands[c];
    if (with_map(h)) {
      int32_t* out = ensure(h.sampled_rgb[c], h.col_list_count);
      for (int i = 0; i < h.col_list_count; ++i) {
        const int64_t col = int64_t{h.col_list[static_cast<size_t>(i)]} + h.win_first_col;
        out[i] = col >= 0 && col < w ? static_cast<int32_t>(band_sample(h, k, col)) : 0;
      }
    } else {
      uint8_t* out = ensure(h.own_rgb8[c], std::max(h.win_cols, h.cols));
      const int n = std::min(h.win_cols, w - h.win_first_col);
      for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(band_sample(h, k, int64_t{h.win_first_col} + i));
      h.rgb8[c] = out;
    }
  }
}
