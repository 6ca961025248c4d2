// Helpers of the TIFF tests: hand-built files and single-image round trips.
#include "tiff_helpers.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace tifftest {

namespace {
// Appends numbers to s in the chosen byte order by shifting, so the output does not depend on the
// host's own order. 640 (0x0280) becomes 80 02 when big is false and 02 80 when it is true.
struct Out {
  bool big;
  std::string s;
  void u16(uint32_t v) {
    if (big) s += static_cast<char>(v >> 8), s += static_cast<char>(v);
    else s += static_cast<char>(v), s += static_cast<char>(v >> 8);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * (big ? 3 - i : i)));
  }
  // Copies the bits of the double into an integer first, because shifts need an integer; its eight
  // bytes then follow the same order rule as u32.
  void f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * (big ? 7 - i : i)));
  }
};
int size_of(int type) { return type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : type == 12 ? 8 : 1; }
}  // namespace

// The tag list is taken by value, so filling in offsets and sizes here does not touch the caller's
// list. With strips_last the function calls itself without strips, which puts the directory right
// after the 8-byte header.
std::string tiff_bytes(const std::vector<std::string>& strips, std::vector<Tag> tags, bool big, bool strips_last) {
  if (strips_last) {
    std::vector<uint32_t> sizes;
    for (const std::string& s : strips) sizes.push_back(static_cast<uint32_t>(s.size()));
    // Both lists must have their final length before the directory is measured, since a list
    // longer than 4 bytes adds to its size. Zeros hold the place of the offsets.
    for (Tag& t : tags) {
      if (t.tag == 279 && t.v.empty()) t.v = sizes;
      if (t.tag == 273 && t.v.empty()) t.v.assign(strips.size(), 0);
    }
    // The directory alone, at 8, then the strips after it.
    uint32_t at = static_cast<uint32_t>(tiff_bytes({}, tags, big, false).size());
    // Only an all-zero list counts as a placeholder; offsets a test gave on purpose stay. With
    // eight single-value tags the directory ends at 8 + 2 + 96 + 4 = 110, so the first strip
    // starts there.
    for (Tag& t : tags)
      if (t.tag == 273 && t.v.size() == strips.size() && std::all_of(t.v.begin(), t.v.end(), [](uint32_t v) { return v == 0; }))
        for (size_t i = 0; i < strips.size(); ++i) t.v[i] = at, at += sizes[i];
    std::string all = tiff_bytes({}, tags, big, false);
    for (const std::string& s : strips) all += s;
    return all;
  }
  std::vector<uint32_t> offsets, counts;
  uint32_t at = 8;
  for (const std::string& s : strips) {
    offsets.push_back(at);
    counts.push_back(static_cast<uint32_t>(s.size()));
    at += static_cast<uint32_t>(s.size());
  }
  // Only empty lists are filled, so a test can state a wrong offset or size and have it written as
  // given.
  for (Tag& t : tags) {
    if (t.tag == 273 && t.v.empty()) t.v = offsets;
    if (t.tag == 279 && t.v.empty()) t.v = counts;
  }
  // A tag given twice keeps its order: the first entry stays first.
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  Out head{big, {}};
  head.s += big ? "MM" : "II";
  head.u16(42);
  const uint32_t ifd = at;
  head.u32(ifd);
  for (const std::string& s : strips) head.s += s;
  // Data too long for an entry starts after the 2-byte count, the 12-byte entries and the 4-byte
  // link. One tag and a 4-byte strip give a directory at 12 and extra data at 12 + 2 + 12 + 4 =
  // 30.
  const uint32_t extra_at = ifd + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  Out dir{big, {}}, extra{big, {}};
  dir.u16(static_cast<uint32_t>(tags.size()));
  for (const Tag& t : tags) {
    Out data{big, {}};
    uint32_t count = 0;
    // The count of a text tag includes its closing zero byte.
    if (t.type == 2) {
      data.s = t.text;
      data.s += '\0';
      count = static_cast<uint32_t>(data.s.size());
    } else if (t.type == 12) {
      for (double d : t.d) data.f64(d);
      count = static_cast<uint32_t>(t.d.size());
    } else {
      // A RATIONAL is written as two 32-bit numbers, so its count is half the number of values.
      // Types without a case of their own are also written as 32-bit numbers.
      for (uint32_t v : t.v) (t.type == 3 ? data.u16(v) : t.type == 1 ? void(data.s += static_cast<char>(v)) : data.u32(v));
      count = static_cast<uint32_t>(t.type == 5 ? t.v.size() / 2 : t.v.size());
    }
    dir.u16(static_cast<uint32_t>(t.tag));
    dir.u16(static_cast<uint32_t>(t.type));
    dir.u32(count);
    // Up to 4 bytes sit in the entry itself, from its first byte on and padded with zeros; longer
    // data leaves an offset there instead.
    if (data.s.size() <= 4) {
      data.s.resize(4, '\0');
      dir.s += data.s;
    } else {
      dir.u32(extra_at + static_cast<uint32_t>(extra.s.size()));
      extra.s += data.s;
    }
    (void)size_of;
  }
  // A zero link ends the chain of directories.
  dir.u32(0);
  return head.s + dir.s + extra.s;
}

Img pattern(int w, int h, int bands, int bits, unsigned seed, bool smooth) {
  Img img;
  img.w = w;
  img.h = h;
  img.bands = bands;
  img.bits = bits;
  img.px.resize(static_cast<size_t>(w) * h * bands);
  std::mt19937 rng(seed);
  // Shifting a 64-bit one keeps the step valid up to 31 bits; 32 bits and above take the fixed
  // limit.
  const uint64_t max = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  for (int r = 0; r < h; ++r)
    for (int b = 0; b < bands; ++b)
      for (int c = 0; c < w; ++c) {
        // Smooth images have blocks 7 columns wide and 5 rows high; at 8 bits their levels are 0,
        // 85, 170 and 255.
        uint64_t v = smooth ? static_cast<uint64_t>((c / 7 + r / 5 + b) % 4) * (max / 3) : rng() & max;
        if (bits == 32) v &= 0x7FFFFFFF;  // read back as signed 32-bit values
        img.px[(static_cast<size_t>(r) * bands + b) * w + c] = static_cast<int32_t>(v);
      }
  return img;
}

int write_tiff(const std::string& path, const Img& img, int option, const double* world, const img_colormap_desc* cmap) {
  if (img_open_rw(path.c_str(), 'w', IMG_TIFF, img.bands == 1 ? 1 : 0) != 1) return -1;
  img_size_desc size;
  size.bits = img.bits;
  size.rows = img.h;
  size.cols = img.w;
  size.bands = img.bands;
  size.max_value = 255;
  img_header_desc hd;
  int ok = img_header_build(IMG_TIFF, 1, option, world, size, cmap, hd) == 0 &&
           img_header_write(IMG_TIFF, hd, cmap) == 1;
  // A failed header skips the rows, yet the file is still closed below.
  for (int r = 0; ok && r < img.h; ++r)
    ok = img_write_row(r, img.px.data() + static_cast<size_t>(r) * img.bands * img.w, img.w * img.bands) >= 0;
  img_close_rw('w');
  return ok ? 1 : -1;
}

// A failed open leaves out untouched, while a failed row leaves it sized and partly filled.
bool read_tiff(const std::string& path, Img& out, int band) {
  if (img_open_rw(path.c_str(), 'r', IMG_TIFF, band) != 1) {
    img_close_rw('r');
    return false;
  }
  out = Img{};
  out.w = img_cols();
  out.h = img_rows();
  out.bands = band == 0 ? img_bands() : 1;
  out.bits = img_depth();
  // A damaged header may claim an image far larger than any test holds.
  if (int64_t{out.w} * out.h * out.bands > (int64_t{1} << 24)) {
    img_close_rw('r');
    return false;
  }
  out.px.resize(static_cast<size_t>(out.w) * out.h * out.bands);
  bool ok = true;
  for (int r = 0; ok && r < out.h; ++r)
    ok = img_read_row(r, out.px.data() + static_cast<size_t>(r) * out.bands * out.w, out.w * out.bands) == 1;
  img_close_rw('r');
  return ok;
}

std::vector<double> gdal_band(const std::string& image, int band, const std::string& scratch) {
  const std::string raw = scratch + "/gdal_band.raw";
  // A failing command gives an empty result before the raw file is looked at, so output left by an
  // earlier call with the same scratch is not taken for this one.
  if (sh("gdal_translate -q -b " + std::to_string(band) + " -ot Float64 -of ENVI '" + image + "' '" + raw + "'") != 0)
    return {};
  const std::string bytes = testsupport::read_file(raw);
  std::vector<double> cells(bytes.size() / sizeof(double));
  std::memcpy(cells.data(), bytes.data(), cells.size() * sizeof(double));
  return cells;
}

}  // namespace tifftest
