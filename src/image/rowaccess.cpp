// Row access of the band-interleaved (BIL, BIP, BSQ) and table-driven
// formats: rows are located by seeking relative to the tracked position,
// unpacked into value rows of 8, 16 or 32 bits (pointed into the raw row
// where its bytes already have the wanted form), stretched and remapped for
// display; the writers pack 32-bit values back into file rows.
#include "image/rowaccess.h"

#include <algorithm>
#include <cstring>

#include "vkbase/byteorder.h"

namespace {

// Offsets are counted from the first byte of the image data, not from the start of the file. The
// two positions belong to the process rather than to a handle, so rows of one reader and one
// writer are tracked at a time, and each relative seek is right only while the stream really
// stands where the counter says.
int64_t g_read_position = 0;
int64_t g_write_position = 0;

// Any byte order other than little-endian counts as swapped, so the host is taken to be
// little-endian.
bool swapped(const img_handle& h) { return h.byte_order != IMG_LITTLE_ENDIAN; }

int seek_rel(std::FILE* f, int64_t delta) { return img_seek(f, delta, SEEK_CUR); }

// Read n bytes at offset target (counted from the band's first byte) into dst.
int read_at(img_handle& h, int64_t target, uint8_t* dst, int64_t n) {
  // A negative count has to be refused here, because the cast to size_t below would turn it into a
  // huge length.
  if (!h.file || n < 0) return -1;
  // The seek covers only the difference to the tracked position, so reading rows in sequence gives
  // a delta of 0 for whole rows.
  if (seek_rel(h.file, target - g_read_position) != 0) return -1;
  const size_t got = std::fread(dst, 1, static_cast<size_t>(n), h.file);
  // The stream moved by what was read; keep the tracked position in step.
  g_read_position = target + static_cast<int64_t>(got);
  return got == static_cast<size_t>(n) ? 0 : -1;
}

// Copying through memcpy allows any address. Interleaved samples need not start on a multiple of
// their size, and dereferencing a cast pointer there would be undefined.
template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
bool aligned(const void* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// The general template has no body; only the three specialisations below exist. A new value type
// needs its own specialisation of this accessor and of the three accessors that follow.
template <class T>
T*& cur_row(img_handle& h);
template <>
uint8_t*& cur_row<uint8_t>(img_handle& h) { return h.row8; }
template <>
uint16_t*& cur_row<uint16_t>(img_handle& h) { return h.row16; }
template <>
int32_t*& cur_row<int32_t>(img_handle& h) { return h.row32; }

// Storage behind the current row. The current row pointer refers either to this vector or straight
// into raw_row, so code that uses the values must go through the pointer and not through the
// vector.
template <class T>
std::vector<T>& own_row(img_handle& h);
template <>
std::vector<uint8_t>& own_row<uint8_t>(img_handle& h) { return h.own_row8; }
template <>
std::vector<uint16_t>& own_row<uint16_t>(img_handle& h) { return h.own_row16; }
template <>
std::vector<int32_t>& own_row<int32_t>(img_handle& h) { return h.own_row32; }

template <class T>
T*& cur_rgb(img_handle& h, int c);
template <>
uint8_t*& cur_rgb<uint8_t>(img_handle& h, int c) { return h.rgb8[c]; }
template <>
uint16_t*& cur_rgb<uint16_t>(img_handle& h, int c) { return h.rgb16[c]; }
template <>
int32_t*& cur_rgb<int32_t>(img_handle& h, int c) { return h.rgb32[c]; }

// Each colour has its own vector, so the three rows of a composite can be held at the same time.
template <class T>
std::vector<T>& own_rgb(img_handle& h, int c);
template <>
std::vector<uint8_t>& own_rgb<uint8_t>(img_handle& h, int c) { return h.own_rgb8[c]; }
template <>
std::vector<uint16_t>& own_rgb<uint16_t>(img_handle& h, int c) { return h.own_rgb16[c]; }
template <>
std::vector<int32_t>& own_rgb<int32_t>(img_handle& h, int c) { return h.own_rgb32[c]; }

// Make sure an owned row holds at least n values.
template <class T>
T* ensure(std::vector<T>& v, int64_t n) {
  // The vector grows but is not shrunk, so its size is no guide to the number of valid values.
  // Growing may move the data, which is why callers set the row pointer from the returned address.
  if (static_cast<int64_t>(v.size()) < n) v.resize(static_cast<size_t>(n));
  return v.data();
}

// Swaps in place, and compiles to nothing for 8-bit values, so the templates can call it for each
// value type without a special case.
template <class T>
void swap_values(T* p, int n) {
  if constexpr (sizeof(T) == 2) SWI2AA(p, n);
  if constexpr (sizeof(T) == 4) SWI4AA(p, n);
}

// Offset of colour c (0 red, 1 green, 2 blue); held as red, blue, green.
int32_t rgb_offset(const img_handle& h, int c) {
  return c == 0 ? h.red_offset : c == 1 ? h.green_offset : h.blue_offset;
}

// Point the current row at src when aligned, else copy n values into the
// owned row (a misaligned view would not be a valid value row).
template <class T>
void point_row(T*& cur, std::vector<T>& own, const uint8_t* src, int64_t n) {
  if (aligned<T>(src)) {
    // The const is dropped because later steps (byte swap, stretch, remap) write through this
    // pointer. They then change raw_row itself, so a row must be read again before it can be
    // unpacked a second time.
    cur = reinterpret_cast<T*>(const_cast<uint8_t*>(src));
  } else {
    T* dst = ensure(own, n);
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
    cur = dst;
  }
}

// 4-bit window unpack: the bytes that cover the window, from the byte of
// its first column, into one byte per value.
void unpack4_window(const img_handle& h, const uint8_t* in, uint8_t* out) {
  // With columns 3 to 6 the window covers bytes 1 to 3, so n is 3. The high nibble of the first
  // byte (column 2) and the low nibble of the last (column 7) are skipped, which leaves four
  // values.
  const int n = h.win_last_byte - h.win_first_byte + 1;
  int k = 0;
  const int want = h.win_cols;
  for (int i = 0; i < n && k < want; ++i) {
    const uint8_t b = in[i];
    const bool first = i == 0;
    const bool last = i == n - 1;
    // A nonzero first bit means that the window starts in the low nibble; a last bit of 0 means
    // that it ends in the high nibble. If the window lies within one byte, both tests apply to
    // that same byte.
    const bool hi = !(first && h.win_first_bit != 0);
    const bool lo = !(last && h.win_last_bit == 0);
    if (hi && k < want) out[k++] = static_cast<uint8_t>(b >> 4);
    if (lo && k < want) out[k++] = static_cast<uint8_t>(b & 15);
  }
}

// Bits of columns start_bit.. into bytes 0 or 1, most significant bit first.
void unpack_bits_from(const uint8_t* raw, int64_t start_bit, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    const int64_t bit = start_bit + i;
    // Bit 10, for example, is in byte 1 and is shifted down by 7 - 2 = 5.
    out[i] = (raw[bit / 8] >> (7 - bit % 8)) & 1;
  }
}

// ---- one band of BIL or BSQ -------------------------------------------

void one_bil_1(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, h.win_cols);
  unpack_bits_from(h.raw_row.data(), h.win_first_bit, out, h.win_cols);
  h.row8 = out;
}
void one_bil_4(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, h.win_cols);
  unpack4_window(h, h.raw_row.data(), out);
  h.row8 = out;
}
// No copy is made: the row is a view of raw_row and lasts until the next row is read into it.
void one_bil_8(img_handle& h) { h.row8 = h.raw_row.data(); }
template <class T>
void one_bil_n(img_handle& h) {
  // The reference is to the pointer in the handle, so point_row updates the handle directly and
  // the swap then works on whichever buffer it chose.
  T*& cur = cur_row<T>(h);
  point_row(cur, own_row<T>(h), h.raw_row.data(), h.win_cols);
  if (swapped(h)) swap_values(cur, h.win_cols);
}

// ---- all bands of BIL or BSQ ------------------------------------------

void all_bil_1(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, int64_t{h.cols} * h.bands);
  unpack_bits_from(h.raw_row.data(), h.win_first_col, out, h.win_cols);
  h.row8 = out;
}
void all_bil_4(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, int64_t{h.cols} * h.bands);
  // The distance between bands is at least the rounded-up size of one row of nibbles: 5 columns
  // need 3 bytes, even when band_offset is smaller or zero.
  const int64_t step = std::max<int64_t>((h.cols + 1) / 2, h.band_offset);
  for (int b = 0; b < h.bands; ++b)
    unpack4_window(h, h.raw_row.data() + b * step + h.win_first_byte, out + int64_t{b} * h.cols);
  h.row8 = out;
}
template <class T>
void all_bil_n(img_handle& h) {
  T*& cur = cur_row<T>(h);
  const int64_t n = int64_t{h.cols} * h.bands;
  // When the bands follow each other without padding, the whole raw row already has the wanted
  // layout and can be used as it is. Otherwise each band is copied so that band b starts at value
  // b * cols.
  if (h.band_offset == h.cols * static_cast<int>(sizeof(T))) {
    point_row(cur, own_row<T>(h), h.raw_row.data(), n);
  } else {
    T* out = ensure(own_row<T>(h), n);
    for (int b = 0; b < h.bands; ++b)
      std::memcpy(out + int64_t{b} * h.cols, h.raw_row.data() + int64_t{b} * h.band_offset,
                  static_cast<size_t>(h.cols) * sizeof(T));
    cur = out;
  }
  if (swapped(h)) swap_values(cur, static_cast<int>(n));
}

// ---- BIP --------------------------------------------------------------

template <class T>
void bip_one(img_handle& h) {
  T* out = ensure(own_row<T>(h), h.win_cols);
  for (int i = 0; i < h.win_cols; ++i)
    out[i] = load<T>(h.raw_row.data() +
                     ((int64_t{h.win_first_col} + i) * h.bands + h.band_offset) * sizeof(T));
  cur_row<T>(h) = out;
  if (swapped(h)) swap_values(out, h.win_cols);
}
// All nibbles of the row are spread to bytes first, because with an odd number of bands the
// samples of one band alternate between high and low nibbles.
void bip_one_4(img_handle& h) {
  const int64_t n = int64_t{h.cols} * h.bands;
  uint8_t* s = ensure(h.scratch, n);
  img_unpack_nibbles(h.raw_row.data(), s, static_cast<int>(n));
  uint8_t* out = ensure(h.own_row8, h.win_cols);
  for (int i = 0; i < h.win_cols; ++i) out[i] = s[(int64_t{h.win_first_col} + i) * h.bands + h.band_offset];
  h.row8 = out;
}
// Turns pixel order into band order. Bands are spaced by the full column count even when the
// window is narrower: with 100 columns and a window of 20, band 2 starts at value 200 and values
// 20 to 99 of each band are not written.
template <class T>
void bip_all_from(img_handle& h, const uint8_t* src) {
  T* out = ensure(own_row<T>(h), int64_t{h.cols} * h.bands);
  for (int b = 0; b < h.bands; ++b)
    for (int i = 0; i < h.win_cols; ++i)
      out[int64_t{b} * h.cols + i] = load<T>(src + ((int64_t{h.win_first_col} + i) * h.bands + b) * sizeof(T));
  cur_row<T>(h) = out;
  // Swapped band by band over the window width, so that the unwritten values between the bands are
  // left alone.
  if (swapped(h))
    for (int b = 0; b < h.bands; ++b) swap_values(out + int64_t{b} * h.cols, h.win_cols);
}
template <class T>
void bip_all(img_handle& h) { bip_all_from<T>(h, h.raw_row.data()); }
void bip_all_4(img_handle& h) {
  const int64_t n = int64_t{h.cols} * h.bands;
  uint8_t* s = ensure(h.scratch, n);
  img_unpack_nibbles(h.raw_row.data(), s, static_cast<int>(n));
  // The nibbles are now single bytes, so the 8-bit version does the reordering from scratch
  // instead of raw_row.
  bip_all_from<uint8_t>(h, s);
}

// ---- RGB composites ---------------------------------------------------

void rgb_bil_4(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    uint8_t* out = ensure(h.own_rgb8[c], h.win_cols);
    unpack4_window(h, h.raw_row.data() + h.win_first_byte + rgb_offset(h, c), out);
    h.rgb8[c] = out;
  }
}
// The three rows are views into raw_row, so an in-place change to one of them changes the raw
// bytes too.
void rgb_bil_8(img_handle& h) {
  for (int c = 0; c < 3; ++c) h.rgb8[c] = h.raw_row.data() + h.win_first_byte + rgb_offset(h, c);
}
template <class T>
void rgb_bil_n(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    T*& cur = cur_rgb<T>(h, c);
    point_row(cur, own_rgb<T>(h, c), h.raw_row.data() + h.win_first_byte + rgb_offset(h, c), h.win_cols);
    if (swapped(h)) swap_values(cur, h.win_cols);
  }
}
// The source is a parameter so that the same loop serves raw_row and the nibbles already unpacked
// into scratch. The colour offsets count values within a pixel, as band_offset does in bip_one.
template <class T>
void rgb_bip_from(img_handle& h, const uint8_t* src) {
  for (int c = 0; c < 3; ++c) {
    T* out = ensure(own_rgb<T>(h, c), h.win_cols);
    for (int i = 0; i < h.win_cols; ++i)
      out[i] = load<T>(src + ((int64_t{h.win_first_col} + i) * h.bands + rgb_offset(h, c)) * sizeof(T));
    cur_rgb<T>(h, c) = out;
    if (swapped(h)) swap_values(out, h.win_cols);
  }
}
template <class T>
void rgb_bip(img_handle& h) { rgb_bip_from<T>(h, h.raw_row.data()); }
void rgb_bip_4(img_handle& h) {
  const int64_t n = int64_t{h.cols} * h.bands;
  uint8_t* s = ensure(h.scratch, n);
  img_unpack_nibbles(h.raw_row.data(), s, static_cast<int>(n));
  rgb_bip_from<uint8_t>(h, s);
}

// ---- user formats, one band -------------------------------------------

constexpr uint8_t kMask[8] = {128, 64, 32, 16, 8, 4, 2, 1};

// Form 1 makes values relative to the first colour map entry and sends values outside the map to
// 0: with first 10 and last 20, 15 becomes 5 and 25 becomes 0. Form 2 subtracts the minimum and
// scales, without clipping to 255. Any other form leaves the values unchanged.
template <class T>
void udf_forms(img_handle& h, T* v, int form) {
  if (form == 1) {
    const int64_t first = h.colormap.first, last = h.colormap.last;
    for (int i = 0; i < h.win_cols; ++i) {
      // Widened to 64 bits so that the comparison and the subtraction cannot overflow for 32-bit
      // values.
      const int64_t x = v[i];
      v[i] = static_cast<T>(x < first || x > last ? 0 : x - first);
    }
  } else if (form == 2 && h.colormap.stretch_scale != 0.0f) {
    for (int i = 0; i < h.win_cols; ++i)
      v[i] = static_cast<T>(static_cast<int64_t>(
          static_cast<float>(static_cast<int64_t>(v[i]) - h.colormap.stretch_min) * h.colormap.stretch_scale));
  }
}
// The user-format drivers deliver a row from column 0, so the window's first column is applied
// here and not by the read.
template <int Form>
void udf_one_1(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, h.win_cols);
  for (int i = 0; i < h.win_cols; ++i) {
    const int c = h.win_first_col + i;
    out[i] = (h.raw_row[c / 8] & kMask[c % 8]) ? 1 : 0;
  }
  h.row8 = out;
  udf_forms(h, out, Form);
}
template <int Form>
void udf_one_4(img_handle& h) {
  uint8_t* out = ensure(h.own_row8, h.win_cols);
  for (int i = 0; i < h.win_cols; ++i) {
    const int c = h.win_first_col + i;
    out[i] = (h.raw_row[c / 2] >> (c % 2 == 0 ? 4 : 0)) & 15;
  }
  h.row8 = out;
  udf_forms(h, out, Form);
}
// Works on raw_row in place; the colour map form overwrites the raw bytes of the window.
template <int Form>
void udf_one_8(img_handle& h) {
  h.row8 = h.raw_row.data() + h.win_first_byte;
  udf_forms(h, h.row8, Form);
}
template <class T, int Form>
void udf_one_n(img_handle& h) {
  T*& cur = cur_row<T>(h);
  point_row(cur, own_row<T>(h), h.raw_row.data() + h.win_first_byte, h.win_cols);
  if (swapped(h)) swap_values(cur, h.win_cols);
  udf_forms(h, cur, Form);
}

// The stretch form exists for 16 and 32 bits only. For 1, 4 and 8 bits form 2 gives the plain
// routine, and an unlisted depth gives nullptr, which std_read_routines reports as false.
img_step_fn udf_one(int bits, int form) {
  switch (bits) {
    case 1: return form == 1 ? udf_one_1<1> : udf_one_1<0>;
    case 4: return form == 1 ? udf_one_4<1> : udf_one_4<0>;
    case 8: return form == 1 ? udf_one_8<1> : udf_one_8<0>;
    case 16: return form == 1 ? udf_one_n<uint16_t, 1> : form == 2 ? udf_one_n<uint16_t, 2> : udf_one_n<uint16_t, 0>;
    case 32: return form == 1 ? udf_one_n<int32_t, 1> : form == 2 ? udf_one_n<int32_t, 2> : udf_one_n<int32_t, 0>;
    default: return nullptr;
  }
}

// ---- stretch ----------------------------------------------------------

template <class T>
void stretch_values(T* v, int n, int32_t mn, int32_t mx, float factor) {
  if (factor == 0.0f || !v) return;
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, int64_t>;
  // 32-bit values and their limits are compared as unsigned, so a stored value with the top bit
  // set counts as large, not negative. 16-bit values are compared in 64 bits, where a negative
  // limit keeps its sign.
  const U lo = static_cast<U>(mn), hi = static_cast<U>(mx);
  for (int i = 0; i < n; ++i) {
    const U x = static_cast<U>(sizeof(T) == 4 ? static_cast<uint32_t>(v[i]) : static_cast<U>(v[i]));
    if (x < lo) {
      v[i] = 0;
    } else if (x > hi) {
      v[i] = 255;
    } else {
      const auto s = static_cast<int64_t>(static_cast<float>(x - lo) * factor);
      v[i] = static_cast<T>(std::min<int64_t>(s, 255));
    }
  }
}

// ---- pack -------------------------------------------------------------

int band_row_bytes_of(const img_handle& h, int bits) {
  if (h.band_row_bytes > 0) return h.band_row_bytes;
  return static_cast<int>((int64_t{h.cols} * bits + 7) / 8);
}

void pack_bil_1(img_handle& h) {
  const int n = (h.cols + 7) / 8;
  uint8_t* out = h.raw_row.data();
  // The loop below only sets bits, so leftovers of the previous row must be cleared first. This
  // also leaves the unused bits of the last byte at 0.
  std::memset(out, 0, static_cast<size_t>(n));
  for (int c = 0; c < h.cols; ++c)
    if (h.row32[c] != 0) out[c / 8] |= kMask[c % 8];
}
// Keeps the low 4 bits of each value, the first value in the high nibble. An odd count leaves the
// last low nibble at 0: 1, 2, 3 become the bytes 0x12 and 0x30.
void pack_nibbles(const int32_t* v, int64_t n, uint8_t* out) {
  for (int64_t i = 0; i < n; i += 2) {
    const uint8_t hi = static_cast<uint8_t>(v[i] & 15);
    const uint8_t lo = i + 1 < n ? static_cast<uint8_t>(v[i + 1] & 15) : 0;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
}
void pack_bil_4_single(img_handle& h) { pack_nibbles(h.row32, int64_t{h.cols} * h.bands, h.raw_row.data()); }
// Here each band starts on its own byte boundary, so with an odd column count a filling nibble
// ends each band. The single-band version packs all the values as one unbroken run.
void pack_bil_4_all(img_handle& h) {
  const int brb = band_row_bytes_of(h, 4);
  for (int b = 0; b < h.bands; ++b)
    pack_nibbles(h.row32 + int64_t{b} * h.cols, h.cols, h.raw_row.data() + int64_t{b} * brb);
}
// Values are cut to the low bits of T with no range check, so 300 written as 8 bits becomes 44.
// Swapping comes last and is done on the file bytes, which leaves row32 as the caller filled it.
template <class T>
void pack_bil_n(img_handle& h) {
  const int64_t n = int64_t{h.cols} * h.bands;
  uint8_t* out = h.raw_row.data();
  for (int64_t i = 0; i < n; ++i) {
    const T v = static_cast<T>(h.row32[i]);
    std::memcpy(out + i * sizeof(T), &v, sizeof(T));
  }
  if (sizeof(T) > 1 && swapped(h)) {
    if constexpr (sizeof(T) == 2) SWI2AA(out, static_cast<int>(n));
    if constexpr (sizeof(T) == 4) SWI4AA(out, static_cast<int>(n));
  }
}
// The values are put in pixel order before packing, since nibbles run on across pixels: with 3
// bands the first pixel ends in the high nibble of byte 1 and the second begins in its low nibble.
void pack_bip_4(img_handle& h) {
  const int64_t n = int64_t{h.cols} * h.bands;
  std::vector<int32_t> inter(static_cast<size_t>(n));
  for (int b = 0; b < h.bands; ++b)
    for (int c = 0; c < h.cols; ++c) inter[int64_t{c} * h.bands + b] = h.row32[int64_t{b} * h.cols + c] & 15;
  pack_nibbles(inter.data(), n, h.raw_row.data());
}
template <class T>
void pack_bip_n(img_handle& h) {
  uint8_t* out = h.raw_row.data();
  for (int b = 0; b < h.bands; ++b)
    for (int c = 0; c < h.cols; ++c) {
      // row32 holds the bands one after another, while the file row holds all bands of a column
      // together. Column 2 of band 1 with 3 bands goes to value 2 * 3 + 1 = 7.
      const T v = static_cast<T>(h.row32[int64_t{b} * h.cols + c]);
      std::memcpy(out + (int64_t{c} * h.bands + b) * sizeof(T), &v, sizeof(T));
    }
  const int n = h.cols * h.bands;
  if (sizeof(T) > 1 && swapped(h)) {
    if constexpr (sizeof(T) == 2) SWI2AA(out, n);
    if constexpr (sizeof(T) == 4) SWI4AA(out, n);
  }
}
// A packed-colour Sun raster source: bits 0-7, 8-15, 16-23 of each value
// become three 8-bit bands.
void pack_bil_packed_colour(img_handle& h) {
  uint8_t* out = h.raw_row.data();
  for (int c = 0; c < h.cols; ++c) {
    const uint32_t v = static_cast<uint32_t>(h.row32[c]);
    out[c] = static_cast<uint8_t>(v);
    out[h.cols + c] = static_cast<uint8_t>(v >> 8);
    out[2 * int64_t{h.cols} + c] = static_cast<uint8_t>(v >> 16);
  }
}
void pack_bip_packed_colour(img_handle& h) {
  uint8_t* out = h.raw_row.data();
  for (int c = 0; c < h.cols; ++c) {
    const uint32_t v = static_cast<uint32_t>(h.row32[c]);
    out[3 * int64_t{c}] = static_cast<uint8_t>(v);
    out[3 * int64_t{c} + 1] = static_cast<uint8_t>(v >> 8);
    out[3 * int64_t{c} + 2] = static_cast<uint8_t>(v >> 16);
  }
}

// ---- display packers --------------------------------------------------

void dpack1(const int32_t* v, void* out, int n) {
  auto* w = static_cast<uint32_t*>(out);
  for (int i = 0; i < n; i += 32) {
    uint32_t word = 0;
    for (int j = 0; j < 32 && i + j < n; ++j)
      if (v[i + j] != 0) word |= uint32_t{1} << j;
    *w++ = word;
  }
}
// Eight values fill a word, the first in the top 4 bits. A short last group is moved up to the top
// as well: 1, 2, 3 give 0x12300000.
void dpack4(const int32_t* v, void* out, int n) {
  auto* w = static_cast<uint32_t*>(out);
  for (int i = 0; i < n; i += 8) {
    uint32_t word = 0;
    int k = 0;
    for (; k < 8 && i + k < n; ++k) word = word << 4 | (static_cast<uint32_t>(v[i + k]) & 15);
    if (k < 8) word <<= 32 - 4 * k;
    *w++ = word;
  }
}
// 16 values of 6 bits in three words, the first value in the top bits.
void dpack6(const int32_t* v, void* out, int n) {
  auto* w = static_cast<uint32_t*>(out);
  for (int i = 0; i < n; i += 16) {
    // Each group writes all three words, even when fewer than 16 values remain, so the output must
    // be sized in steps of 12 bytes.
    uint32_t words[3] = {0, 0, 0};
    for (int j = 0; j < 16 && i + j < n; ++j) {
      const uint32_t x = static_cast<uint32_t>(v[i + j]) & 63;
      for (int bit = 0; bit < 6; ++bit) {
        // A value may cross a word boundary: value 5 takes positions 30 to 35, two bits in the
        // first word and four in the second. Placing single bits avoids a special case for this.
        const int pos = j * 6 + bit;  // bit position from the top of the 96 bits
        if (x & (32u >> bit)) words[pos / 32] |= 0x80000000u >> (pos % 32);
      }
    }
    for (uint32_t word : words) *w++ = word;
  }
}
void dpack8(const int32_t* v, void* out, int n) {
  auto* b = static_cast<uint8_t*>(out);
  for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v[i]);
}
void dpack16(const int32_t* v, void* out, int n) {
  auto* b = static_cast<uint16_t*>(out);
  for (int i = 0; i < n; ++i) b[i] = static_cast<uint16_t>(v[i]);
}
// Writes bytes one by one, bits 16-23 first, so the order in memory does not depend on the host.
// Bits 24-31 are dropped.
void dpack24(const int32_t* v, void* out, int n) {
  auto* b = static_cast<uint8_t*>(out);
  for (int i = 0; i < n; ++i) {
    const uint32_t x = static_cast<uint32_t>(v[i]);
    b[3 * i] = static_cast<uint8_t>(x >> 16);
    b[3 * i + 1] = static_cast<uint8_t>(x >> 8);
    b[3 * i + 2] = static_cast<uint8_t>(x);
  }
}
void dpack32(const int32_t* v, void* out, int n) { std::memcpy(out, v, static_cast<size_t>(n) * 4); }

}  // namespace

// ---- positions ----------------------------------------------------------

void bil_reader_reset() { g_read_position = 0; }
void bil_writer_reset() { g_write_position = 0; }
// Returned by reference, so a caller that moves the stream itself can bring the counter back in
// step.
int64_t& bil_read_position() { return g_read_position; }
int64_t& bil_write_position() { return g_write_position; }

// ---- read-row routines --------------------------------------------------

int std_read_window(img_handle& h, int row) {
  // The bytes from the first window column's byte to the end of the last
  // column (a window starting on an odd nibble or bit spans one more byte
  // than its rounded size).
  const int64_t n = (int64_t{h.win_last_col + 1} * h.bits + 7) / 8 - h.win_first_byte;
  // Compared with the buffer before anything is read, so too large a window fails the row without
  // moving the stream. For 4-bit columns 3 to 6 with first byte 1, n is (7 * 4 + 7) / 8 - 1 = 3.
  if (n > static_cast<int64_t>(h.raw_row.size())) return -1;
  if (read_at(h, int64_t{row} * h.row_bytes + h.win_first_byte, h.raw_row.data(), n) != 0) return -1;
  // The transform works on the raw bytes, so it has to run after the read and before the unpack
  // routine.
  if (h.row_transform) h.row_transform(h);
  return 0;
}

int std_read_whole(img_handle& h, int row) {
  if (h.row_bytes > static_cast<int64_t>(h.raw_row.size())) return -1;
  if (read_at(h, int64_t{row} * h.row_bytes, h.raw_row.data(), h.row_bytes) != 0) return -1;
  if (h.row_transform) h.row_transform(h);
  return 0;
}

int std_read_bsq(img_handle& h, int row) {
  if (!h.file || int64_t{h.row_bytes} * h.bands > static_cast<int64_t>(h.raw_row.size())) return -1;
  // The absolute position is remembered because the loop leaves the stream in the last band. It
  // corresponds to g_read_position, so the same relative distance can be applied again afterwards.
  const int64_t start = ftello(h.file);
  if (start < 0) return -1;
  const int64_t rb = h.row_bytes;
  // Distance from the end of a row in one band to the start of the same row in the next. With 100
  // rows of 50 bytes and a gap of 10, row 3 ends at 200, and 200 + 4960 = 5160 is row 3 of a
  // second band that starts at 5010.
  const int64_t skip = (int64_t{h.rows} - 1) * rb + h.band_gap;
  int ok = seek_rel(h.file, int64_t{row} * rb - g_read_position);
  for (int b = 0; ok == 0 && b < h.bands; ++b) {
    if (b > 0) ok = seek_rel(h.file, skip);
    if (ok == 0 && std::fread(h.raw_row.data() + b * rb, 1, static_cast<size_t>(rb), h.file) != static_cast<size_t>(rb))
      ok = -1;
  }
  // Back to the end of the row in band 1 so that the next row follows.
  std::rewind(h.file);
  if (img_seek(h.file, start, SEEK_SET) != 0 ||
      seek_rel(h.file, int64_t{row} * rb + rb - g_read_position) != 0)
    ok = -1;
  // Set to the end of the row in the first band, which is where the two seeks above leave the
  // stream.
  g_read_position = int64_t{row} * rb + rb;
  if (ok != 0) return -1;
  if (h.row_transform) h.row_transform(h);
  return 0;
}

int udf_read_row(img_handle& h, int row) {
  img_udf_driver* d = img_udf_driver_for(h.type);
  // The driver receives no buffer length, so raw_row must already be large enough for one of its
  // rows; only an empty buffer is caught here.
  if (!d || !d->read_row || h.raw_row.empty()) return -1;
  if (d->read_row(row, h.raw_row.data()) < 0) return -1;
  if (h.row_transform) h.row_transform(h);
  return 0;
}

// The read and unpack routines are chosen as a pair, since the unpackers rely on where the read
// placed the window in raw_row. On false the read member may already be set, so the result must be
// checked before either is used.
bool std_read_routines(int type, int mode, int bits, img_read_routines& out, int udf_form) {
  out = {};
  const bool udf = type >= IMG_UDF_FIRST;
  // User formats deliver rows in the BIL arrangement, so their all-band and RGB modes share the
  // BIL unpackers. Only the one-band mode has routines of its own.
  const int layout = udf ? IMG_BIL : type;
  if (layout != IMG_BIL && layout != IMG_BIP && layout != IMG_BSQ) return false;
  // A one-band 1-bit BIP image is read as BIL.
  const int lay = (layout == IMG_BIP && bits == 1 && mode == IMG_ONE_BAND) ? IMG_BIL : layout;
  if (udf) {
    out.read = udf_read_row;
  } else if (lay == IMG_BIP) {
    out.read = std_read_whole;
  } else if (mode == IMG_ONE_BAND) {
    out.read = std_read_window;
  } else {
    // The bands of a BIL row lie together and take one read. Those of BSQ are a whole band apart
    // and are collected by one seek and read per band.
    out.read = lay == IMG_BSQ ? std_read_bsq : std_read_whole;
  }
  if (mode == IMG_ONE_BAND && udf) {
    out.unpack = udf_one(bits, udf_form);
  } else if (mode == IMG_ONE_BAND && lay != IMG_BIP) {
    switch (bits) {
      case 1: out.unpack = one_bil_1; break;
      case 4: out.unpack = one_bil_4; break;
      case 8: out.unpack = one_bil_8; break;
      case 16: out.unpack = one_bil_n<uint16_t>; break;
      case 32: out.unpack = one_bil_n<int32_t>; break;
    }
  } else if (mode == IMG_ONE_BAND) {
    switch (bits) {
      case 4: out.unpack = bip_one_4; break;
      case 8: out.unpack = bip_one<uint8_t>; break;
      case 16: out.unpack = bip_one<uint16_t>; break;
      case 32: out.unpack = bip_one<int32_t>; break;
    }
  } else if (mode == IMG_ALL_BANDS && lay != IMG_BIP) {
    switch (bits) {
      case 1: out.unpack = all_bil_1; break;
      case 4: out.unpack = all_bil_4; break;
      case 8: out.unpack = all_bil_n<uint8_t>; break;
      case 16: out.unpack = all_bil_n<uint16_t>; break;
      case 32: out.unpack = all_bil_n<int32_t>; break;
    }
  } else if (mode == IMG_ALL_BANDS) {
    switch (bits) {
      case 4: out.unpack = bip_all_4; break;
      case 8: out.unpack = bip_all<uint8_t>; break;
      case 16: out.unpack = bip_all<uint16_t>; break;
      case 32: out.unpack = bip_all<int32_t>; break;
    }
  } else if (mode == IMG_RGB && lay != IMG_BIP) {
    switch (bits) {
      case 4: out.unpack = rgb_bil_4; break;
      case 8: out.unpack = rgb_bil_8; break;
      case 16: out.unpack = rgb_bil_n<uint16_t>; break;
      case 32: out.unpack = rgb_bil_n<int32_t>; break;
    }
  } else if (mode == IMG_RGB) {
    switch (bits) {
      case 4: out.unpack = rgb_bip_4; break;
      case 8: out.unpack = rgb_bip<uint8_t>; break;
      case 16: out.unpack = rgb_bip<uint16_t>; break;
      case 32: out.unpack = rgb_bip<int32_t>; break;
    }
  }
  // Combinations without a case fall through with unpack still null, for example 1-bit composites
  // or 1-bit BIP with all bands.
  return out.unpack != nullptr;
}

void img_unpack_bits(img_handle& h) { one_bil_1(h); }

// ---- stretch and remap --------------------------------------------------

void std_stretch16(img_handle& h) {
  stretch_values(h.row16, h.win_cols, h.colormap.stretch_min, h.colormap.stretch_max, h.colormap.stretch_scale);
}
void std_stretch32(img_handle& h) {
  stretch_values(h.row32, h.win_cols, h.colormap.stretch_min, h.colormap.stretch_max, h.colormap.stretch_scale);
}
// Each colour is stretched with its own minimum, maximum and scale, so a scale of 0 leaves just
// that colour as it is.
void std_stretch16_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c)
    stretch_values(h.rgb16[c], h.win_cols, h.colormap.band_min[c], h.colormap.band_max[c], h.colormap.band_scale[c]);
}
void std_stretch32_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c)
    stretch_values(h.rgb32[c], h.win_cols, h.colormap.band_min[c], h.colormap.band_max[c], h.colormap.band_scale[c]);
}
// Unlike stretch_values, this keeps the low 8 bits of the scaled result instead of clipping it.
// With minimum 100 and scale 0.5, 300 becomes 100, while 700 gives 300 and is stored as 44.
template <class T>
void udf_stretch_rgb(img_handle& h, T* const* rows) {
  for (int c = 0; c < 3; ++c) {
    const float f = h.colormap.band_scale[c];
    if (f == 0.0f || !rows[c]) continue;
    for (int i = 0; i < h.win_cols; ++i)
      rows[c][i] = static_cast<T>(
          static_cast<int64_t>(static_cast<float>(static_cast<int64_t>(rows[c][i]) - h.colormap.band_min[c]) * f) & 0xFF);
  }
}
void udf_stretch16_rgb(img_handle& h) { udf_stretch_rgb(h, h.rgb16); }
void udf_stretch32_rgb(img_handle& h) { udf_stretch_rgb(h, h.rgb32); }

namespace {
// Moves image values to the slots where the colour map was placed: with first 10, last 20 and
// base_slot 2, 12 becomes 4, and 25 becomes outside_slot. An empty map leaves the values
// unchanged.
template <class T>
void remap_values(const img_handle& h, T* v, int n) {
  const img_colormap_desc& m = h.colormap;
  if (m.count == 0 || !v) return;
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, int32_t>;
  const U first = static_cast<U>(m.first), last = static_cast<U>(m.last);
  for (int i = 0; i < n; ++i) {
    const U x = static_cast<U>(v[i]);
    v[i] = (x < first || x > last) ? static_cast<T>(m.outside_slot)
                                   : static_cast<T>(static_cast<int64_t>(x) - static_cast<int64_t>(first) + m.base_slot);
  }
}
}  // namespace

void img_remap8(img_handle& h) { remap_values(h, h.row8, h.win_cols); }
void img_remap16(img_handle& h) { remap_values(h, h.row16, h.win_cols); }
void img_remap32(img_handle& h) { remap_values(h, h.row32, h.win_cols); }
void img_remap_runs(img_handle& h) {
  // Limited to the values actually stored, so a larger run_count cannot index past the vector.
  const int n = std::min<int64_t>(h.run_count, static_cast<int64_t>(h.run_values.size()));
  remap_values(h, h.run_values.data(), n);
}
// Has the same signature as the other remap steps, so it can take their place when values are to
// stay unchanged.
void img_remap_none(img_handle&) {}

// ---- write-row routines -------------------------------------------------

int std_write_bil(img_handle& h, int row) {
  if (!h.file || h.row_bytes > static_cast<int64_t>(h.raw_row.size())) return -1;
  // The reverse of the read side: the transform must bring the raw bytes into file form before
  // they are written.
  if (h.row_transform) h.row_transform(h);
  const int64_t target = int64_t{row} * h.row_bytes + h.win_first_byte;
  if (seek_rel(h.file, target - g_write_position) != 0) return -1;
  const size_t put = std::fwrite(h.raw_row.data(), 1, static_cast<size_t>(h.row_bytes), h.file);
  // Counts what was really written, so the tracked position still matches after a short write.
  g_write_position = target + static_cast<int64_t>(put);
  return put == static_cast<size_t>(h.row_bytes) ? 0 : -1;
}

int std_write_bsq(img_handle& h, int row) {
  if (!h.file || int64_t{h.row_bytes} * h.bands > static_cast<int64_t>(h.raw_row.size())) return -1;
  if (h.row_transform) h.row_transform(h);
  const int64_t start = ftello(h.file);
  if (start < 0) return -1;
  const int64_t rb = h.row_bytes;
  // The same step between bands as in std_read_bsq. In a new file the later bands lie beyond the
  // current end, so the first row written already extends the file to its last band.
  const int64_t skip = (int64_t{h.rows} - 1) * rb + h.band_gap;
  int ok = seek_rel(h.file, int64_t{row} * rb - g_write_position);
  for (int b = 0; ok == 0 && b < h.bands; ++b) {
    if (b > 0) ok = seek_rel(h.file, skip);
    if (ok == 0 && std::fwrite(h.raw_row.data() + b * rb, 1, static_cast<size_t>(rb), h.file) != static_cast<size_t>(rb))
      ok = -1;
  }
  // Back to the start before the absolute seek; unlike rewind, a failed
  // flush of the rows written (a full disk) is not cleared but fails the row.
  if (std::fseek(h.file, 0, SEEK_SET) != 0 || img_seek(h.file, start, SEEK_SET) != 0 ||
      seek_rel(h.file, int64_t{row} * rb + rb - g_write_position) != 0)
    ok = -1;
  // The next row's seek is relative to this point, the end of the row in the first band.
  g_write_position = int64_t{row} * rb + rb;
  return ok;
}

int udf_write_row(img_handle& h, int row) {
  img_udf_driver* d = img_udf_driver_for(h.type);
  if (!d || !d->write_row || h.raw_row.empty()) return -1;
  if (h.row_transform) h.row_transform(h);
  // Only a negative driver result is a failure; zero and positive results are both reported as 0.
  return d->write_row(row, h.raw_row.data()) < 0 ? -1 : 0;
}

img_step_fn std_pack_routine(int type, int bits, bool single_band, bool packed_colour) {
  const bool bip = type == IMG_BIP && bits != 1;  // 1-bit BIP is written as BIL
  // Decided before the depth is looked at, because packed colour input always produces three 8-bit
  // bands.
  if (packed_colour) return bip ? pack_bip_packed_colour : pack_bil_packed_colour;
  if (!bip) {
    switch (bits) {
      case 1: return pack_bil_1;
      // The two differ only in how bands join: run on without a break, or each starting on a byte
      // boundary.
      case 4: return single_band ? pack_bil_4_single : pack_bil_4_all;
      case 8: return pack_bil_n<uint8_t>;
      case 16: return pack_bil_n<uint16_t>;
      case 32: return pack_bil_n<int32_t>;
    }
    return nullptr;
  }
  switch (bits) {
    case 4: return pack_bip_4;
    case 8: return pack_bip_n<uint8_t>;
    case 16: return pack_bip_n<uint16_t>;
    case 32: return pack_bip_n<int32_t>;
  }
  return nullptr;
}

img_pack_fn img_display_packer(int depth) {
  switch (depth) {
    case 1: return dpack1;
    case 4: return dpack4;
    case 6: return dpack6;
    case 8: return dpack8;
    case 16: return dpack16;
    case 24: return dpack24;
    case 32: return dpack32;
  }
  return nullptr;
}

void img_widen_u8(const uint8_t* in, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i];
}
// The input type is unsigned, so values from 32768 up stay positive after widening.
void img_widen_u16(const uint16_t* in, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i];
}
void img_widen_u32(const int32_t* in, int32_t* out, int n) {
  // The values are already 32 bits wide and keep their bit patterns. memmove permits in and out to
  // overlap or be the same row, and the test keeps a negative count from becoming a huge size.
  if (n > 0) std::memmove(out, in, static_cast<size_t>(n) * 4);
}

void img_unpack_nibbles(const uint8_t* in, uint8_t* out, int count) {
  // Even positions take the high nibble and odd ones the low nibble, so an odd count reads the
  // last byte but uses only its high half.
  for (int i = 0; i < count; ++i) out[i] = (in[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15;
}
