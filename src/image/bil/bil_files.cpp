// Reading and writing the .hdr, .clr and .stx companions of BIL, BIP and
// BSQ images, and the per-type image statistics.
#include "image/bil/bil_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/image.h"
#include "image/utilities.h"

namespace {

// Reads and writes the small text files that sit beside an image: the header, the colour table and
// the band statistics. Readers go through get_line, which bounds each line, and words, which
// splits it, then convert the pieces with the small number parsers. File names come from the image
// name through the two companion name functions, so callers pass the image path and not the
// companion's, except for clr_file_read and img_clr_write, which take the path as it is. The
// functions share no state, and results go into the caller's record, vectors or arrays.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

std::string upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Up to max words of a line (blank-separated).
std::vector<std::string> words(const char* line, size_t max) {
  // Words beyond max are dropped, so a header line read with max 2 may carry trailing remarks. A
  // blank line gives an empty list, and no word in the list is ever empty.
  std::vector<std::string> out;
  const char* p = line;
  while (*p && out.size() < max) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) break;
    const char* q = p;
    while (*q && !std::isspace(static_cast<unsigned char>(*q))) ++q;
    out.emplace_back(p, q);
    p = q;
  }
  return out;
}

bool comment(const std::string& w) { return !w.empty() && (w[0] == '!' || w[0] == '#'); }

// The whole value must be the number: "14NC" or "1e9" is a damaged header,
// not 14 or 1.
bool read_int(const std::string& s, int32_t& v) {
  int x;
  // %n stores how many characters the number took. For "14NC" that is 2 of 4, so the sizes differ
  // and the value is refused with v left unchanged.
  int used = 0;
  if (std::sscanf(s.c_str(), "%d%n", &x, &used) != 1 || static_cast<size_t>(used) != s.size()) return false;
  v = x;
  return true;
}
bool read_float(const std::string& s, float& v) { return std::sscanf(s.c_str(), "%f", &v) == 1; }
// The shortest text that reads back as exactly this value (0.0002625, not
// 0.000262 or 0.00026250000000000001).
std::string exact_text(double v) {
  // The shortest form of a double needs at most 24 characters, so 64 are ample. to_chars writes no
  // terminating zero, which is why the string is built from the end pointer.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// A map position or pixel size with every digit the header gives.
bool read_double(const std::string& s, double& v) { return std::sscanf(s.c_str(), "%lf", &v) == 1; }

// The whole value must be the number ("nan" included, as GDAL writes the
// no-data value of a float image whose missing cells are NaN).
bool read_whole_double(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // The first test refuses text that holds no number at all, the last one a number with anything
  // behind it, such as "12x".
  return end && end != s.c_str() && *end == '\0';
}

// The keywords the reader takes: a line that holds one of them without its
// value is a damaged header, not a line to pass over (an empty ULXMAP would
// drop the whole map position without a word).
bool known_keyword(const std::string& key) {
  static const char* const keys[] = {"BYTEORDER", "LAYOUT",  "NROWS", "NCOLS",        "NBANDS",        "NBITS",
                                     "PIXELTYPE", "SKIPBYTES", "ULXMAP", "ULYMAP",     "XDIM",          "YDIM",
                                     "BANDROWBYTES", "TOTALROWBYTES", "BANDGAPBYTES", "NODATA"};
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

// Read a whole line into buf (at most size - 1 characters are kept; the rest
// of a longer line is dropped).
bool get_line(std::FILE* f, char* buf, int size) {
  if (!std::fgets(buf, size, f)) return false;
  const size_t n = std::strlen(buf);
  // No newline in the buffer and no end of file means the line was longer than the buffer. The
  // rest is consumed here, or the next call would parse the tail as a line of its own.
  if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

std::string img_companion_write_name(const char* image, const char* lower_ext) {
  std::string base(image ? image : "");
  // Exactly four characters are cut, whatever they are: "scene.bil" becomes "scene.hdr". A null
  // name, or one shorter than four characters, leaves just the extension.
  base = base.size() >= 4 ? base.substr(0, base.size() - 4) : std::string();
  return base + lower_ext;
}

std::string img_companion_read_name(const char* image, const char* lower_ext) {
  std::string lower = img_companion_write_name(image, lower_ext);
  if (img_exists(lower.c_str())) return lower;
  // Only the extension changes case, so "scene.bil" is tried as "scene.hdr" and then "scene.HDR";
  // a mixed-case ".Hdr" is not tried.
  std::string up = img_companion_write_name(image, upper(lower_ext).c_str());
  if (img_exists(up.c_str())) return up;
  return std::string();
}

int img_bil_header_init(img_bil_header& h) {
  std::memset(&h, 0, sizeof h);
  h.byte_order = IMG_LITTLE_ENDIAN;
  h.bands = 1;
  h.bits = 8;
  // -1 marks a header without LAYOUT; the image opener then falls back on the image type.
  h.layout = -1;
  h.xdim = 1.0f;
  h.ydim = 1.0f;
  for (int i = 0; i < 11; ++i) {
    // A deviation of -1 means none is known, since 0 is a valid deviation. Likewise a stretch of 0
    // to -1 is empty and fails the low < high test that marks a usable range.
    h.stat_std[i] = -1.0f;
    h.stretch_low[i] = 0.0f;
    h.stretch_high[i] = -1.0f;
  }
  return 1;
}

// Fills h from the image's .hdr file, starting from the defaults, so keywords that are absent keep
// them. Unknown keywords are skipped, a repeated one takes its last value, and a known one with a
// damaged value ends the read with -1, leaving h partly filled. Ranges such as positive rows are
// left to the caller.
int bil_header_read(const char* image, img_bil_header& h) {
  img_bil_header_init(h);
  const std::string name = img_companion_read_name(image, ".hdr");
  if (name.empty()) return -1;
  File f = open_file(name, "r");
  if (!f) return -1;
  bool have_x = false, have_y = false;
  char line[512];
  while (get_line(f.get(), line, sizeof line)) {
    const auto w = words(line, 2);
    // This test must come before the skip of short lines below, which would otherwise pass over a
    // known keyword that lacks its value.
    if (w.size() == 1 && known_keyword(upper(w[0]))) {
      img_printf("Standard image header %s: keyword %s has no value\n", name.c_str(), upper(w[0]).c_str());
      return -1;
    }
    if (w.size() < 2) continue;
    const std::string key = upper(w[0]);
    const std::string& v = w[1];
    bool ok = true;
    if (key == "BYTEORDER") {
      if (v == "I" || v == "i")
        h.byte_order = IMG_LITTLE_ENDIAN;
      else if (v == "M" || v == "m")
        h.byte_order = IMG_BIG_ENDIAN;
      else
        ok = false;
    } else if (key == "LAYOUT") {
      if (v == "bil" || v == "BIL")
        h.layout = IMG_BIL;
      else if (v == "bip" || v == "BIP")
        h.layout = IMG_BIP;
      else if (v == "bsq" || v == "BSQ")
        h.layout = IMG_BSQ;
      else
        ok = false;
    } else if (key == "NROWS") {
      ok = read_int(v, h.rows);
    } else if (key == "NCOLS") {
      ok = read_int(v, h.cols);
    } else if (key == "NBANDS") {
      ok = read_int(v, h.bands);
    } else if (key == "NBITS") {
      ok = read_int(v, h.bits);
    } else if (key == "PIXELTYPE") {
      // Signed integers, floating point, or (any other word) unsigned.
      h.pixel_signed = upper(v) == "SIGNEDINT" ? 1 : 0;
      h.pixel_float = upper(v) == "FLOAT" ? 1 : 0;
    } else if (key == "SKIPBYTES") {
      ok = read_int(v, h.skip_bytes);
    } else if (key == "ULXMAP") {
      // Success is kept per coordinate, because the map position counts only when both were read.
      ok = have_x = read_double(v, h.ulxmap);
    } else if (key == "ULYMAP") {
      ok = have_y = read_double(v, h.ulymap);
    } else if (key == "XDIM" || key == "YDIM") {
      // A pixel size of 0 or below would mirror (or flatten) the image on
      // the map: refused, naming the keyword.
      double& d = key == "XDIM" ? h.xdim : h.ydim;
      ok = read_double(v, d);
      // Written as a negation so that "nan", which read_double accepts, is refused as well: every
      // comparison with NaN is false.
      if (ok && !(d > 0)) {
        img_printf("Standard image header %s: %s %s is not a pixel size above 0\n", name.c_str(), key.c_str(),
                   v.c_str());
        return -1;
      }
    } else if (key == "NODATA") {
      double d = 0;
      ok = read_whole_double(v, d);
      if (!ok) {
        img_printf("Standard image header %s: NODATA %s is not a number\n", name.c_str(), v.c_str());
        return -1;
      }
      h.nodata_given = 1;
      h.nodata = d;
    } else if (key == "BANDROWBYTES") {
      ok = read_int(v, h.band_row_bytes);
    } else if (key == "TOTALROWBYTES") {
      ok = read_int(v, h.total_row_bytes);
    } else if (key == "BANDGAPBYTES") {
      ok = read_int(v, h.band_gap_bytes);
    }
    if (!ok) return -1;
  }
  // Pixel sizes alone do not make a map position: XDIM and YDIM without both ULXMAP and ULYMAP
  // leave the flag at 0.
  h.map_flag = have_x && have_y ? 1 : 0;
  return 1;
}

int bil_header_write(const char* image, const img_bil_header& h) {
  const char* order = h.byte_order == IMG_LITTLE_ENDIAN ? "I" : h.byte_order == IMG_BIG_ENDIAN ? "M" : nullptr;
  const char* layout = h.layout == IMG_BIL ? "BIL" : h.layout == IMG_BIP ? "BIP" : h.layout == IMG_BSQ ? "BSQ" : nullptr;
  // Binary mode keeps the line ends as a single newline on every platform.
  File f = open_file(img_companion_write_name(image, ".hdr"), "wb");
  if (!f) return -1;
  if (!order || !layout) return -1;
  std::FILE* o = f.get();
  std::fprintf(o, "BYTEORDER      %s\n", order);
  std::fprintf(o, "LAYOUT       %s\n", layout);
  std::fprintf(o, "NROWS         %d\n", h.rows);
  std::fprintf(o, "NCOLS         %d\n", h.cols);
  std::fprintf(o, "NBANDS        %d\n", h.bands);
  std::fprintf(o, "NBITS         %d\n", h.bits);
  if (h.pixel_signed) std::fprintf(o, "PIXELTYPE     SIGNEDINT\n");
  // Only NaN differs from itself, so this writes a plain "nan" whatever its sign, a form that
  // read_whole_double accepts.
  if (h.nodata_given)
    std::fprintf(o, "NODATA        %s\n", h.nodata != h.nodata ? "nan" : exact_text(h.nodata).c_str());
  // The pixel size is written only together with the position; without the map flag a later read
  // gets the default size of 1.
  if (h.map_flag) {
    std::fprintf(o, "ULXMAP       %s\n", exact_text(h.ulxmap).c_str());
    std::fprintf(o, "ULYMAP       %s\n", exact_text(h.ulymap).c_str());
    std::fprintf(o, "XDIM         %s\n", exact_text(h.xdim).c_str());
    std::fprintf(o, "YDIM         %s\n", exact_text(h.ydim).c_str());
  }
  std::fprintf(o, "BANDROWBYTES         %d\n", h.band_row_bytes);
  std::fprintf(o, "TOTALROWBYTES        %d\n", h.total_row_bytes);
  std::fprintf(o, "BANDGAPBYTES         %d\n", h.band_gap_bytes);
  return std::ferror(o) ? -1 : 1;
}

void img_bits_normalise(img_bil_header& h) {
  // One bit is kept apart, or the next test would widen it to 4. Examples: 2 becomes 4, 12 becomes
  // 16 and 24 becomes 32. Depths above 32 pass unchanged, so std_header_write can refuse them.
  if (h.bits == 1) return;
  if (h.bits <= 4)
    h.bits = 4;
  else if (h.bits <= 8)
    h.bits = 8;
  else if (h.bits <= 16)
    h.bits = 16;
  else if (h.bits <= 32)
    h.bits = 32;
}

void bil_header_depth_fix(img_bil_header& h) { img_bits_normalise(h); }

// Works in two passes, because the array size is known only after the lowest and highest value are
// found. With values 5 and 8 and leading 1, n is 4 and each array gets 5 entries: value 5 lands at
// index 1 and value 8 at index 4. Returns the entry count, or -1 when the file can't be opened,
// holds no usable line or memory fails.
int clr_file_read(const char* path, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
                  std::vector<uint8_t>& blue, int& first, int& last, int leading) {
  File f = open_file(path, "r");
  if (!f) return -1;
  struct Entry {
    int v, r, g, b;
  };
  std::vector<Entry> list;
  int mn = 0x40000000, mx = -1;
  char line[256];
  while (get_line(f.get(), line, sizeof line)) {
    const auto w = words(line, 1);
    if (w.empty() || comment(w[0])) continue;
    int v, r, g, b;
    if (std::sscanf(line, "%d %d %d %d", &v, &r, &g, &b) != 4 || v < 0) continue;
    // Masking keeps the low eight bits, so a component of 256 becomes 0.
    list.push_back({v, r & 255, g & 255, b & 255});
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  if (list.empty()) return -1;
  const int64_t n = int64_t{mx} - mn + 1;
  if (!img_vector_alloc(red, leading + n) || !img_vector_alloc(green, leading + n) ||
      !img_vector_alloc(blue, leading + n))
    return -1;
  // Values between first and last that the file does not list show as dark grey.
  for (int64_t i = leading; i < leading + n; ++i) red[i] = green[i] = blue[i] = 30;
  // Entries are stored in file order, so the last line wins for a value listed twice.
  for (const Entry& e : list) {
    const size_t k = static_cast<size_t>(leading + e.v - mn);
    red[k] = static_cast<uint8_t>(e.r);
    green[k] = static_cast<uint8_t>(e.g);
    blue[k] = static_cast<uint8_t>(e.b);
  }
  first = mn;
  last = mx;
  return static_cast<int>(leading + n);
}

int clr_read(const char* image, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
             std::vector<uint8_t>& blue, int& first, int& last) {
  const std::string name = img_companion_read_name(image, ".clr");
  if (name.empty()) return -1;
  return clr_file_read(name.c_str(), red, green, blue, first, last, 0);
}

int img_clr_write(const char* path, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  int first, int last) {
  File f = open_file(path, "wb");
  if (!f) return -1;
  std::fprintf(f.get(), "# value red green blue\n\n");
  // Index 0 must hold the colour of first, so arrays with leading entries have to be passed from
  // behind them.
  for (int i = 0; i <= last - first; ++i)
    std::fprintf(f.get(), "%d %d %d %d\n", first + i, red[i], green[i], blue[i]);
  return std::ferror(f.get()) ? -1 : 1;
}

int clr_write(const char* image, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
              int first, int last) {
  return img_clr_write(img_companion_write_name(image, ".clr").c_str(), red, green, blue, first, last);
}

// Each line holds band, minimum and maximum, then optionally mean and deviation, then the stretch
// limits. Only slots of bands found in the file are written, so the caller must set defaults
// first, as read_stats does with img_bil_header_init. Returns 1 once the file opens, even if no
// line was usable.
int stx_read(const char* image, int32_t* present, float* minimum, float* maximum, float* mean,
             float* stdv, float* low, float* high) {
  const std::string name = img_companion_read_name(image, ".stx");
  if (name.empty()) return -1;
  File f = open_file(name, "r");
  if (!f) return -1;
  char line[256];
  while (get_line(f.get(), line, sizeof line)) {
    const auto w = words(line, 7);
    if (w.empty() || comment(w[0])) continue;
    int band = 0;
    // The arrays have 11 slots, so a band number above 10 would write past their end.
    if (w.size() < 3 || std::sscanf(w[0].c_str(), "%d", &band) != 1 || band < 1 || band > 10) continue;
    float mn, mx;
    if (!read_float(w[1], mn) || !read_float(w[2], mx)) continue;
    present[band] = 1;
    minimum[band] = mn;
    maximum[band] = mx;
    if (w.size() >= 5) {
      float v[2];
      bool ok = true;
      for (int k = 0; k < 2 && ok; ++k) {
        // A word starting with '#' or '!' stands for a value not given and is stored as -1, the
        // same mark the header defaults use for a missing deviation.
        if (comment(w[3 + k]))
          v[k] = -1.0f;
        else
          ok = read_float(w[3 + k], v[k]);
      }
      // The band stays marked present with its minimum and maximum; just the rest of the line is
      // dropped.
      if (!ok) continue;
      mean[band] = v[0];
      stdv[band] = v[1];
    }
    if (w.size() == 7 && !comment(w[5])) {
      float lo;
      if (read_float(w[5], lo)) {
        low[band] = lo;
        float hi;
        if (!comment(w[6]) && read_float(w[6], hi)) high[band] = hi;
      }
    }
  }
  return 1;
}

int stx_write(const char* image, const int32_t* present, const float* minimum,
              const float* maximum, const float* mean, const float* stdv, const float* low,
              const float* high) {
  File f = open_file(img_companion_write_name(image, ".stx"), "wb");
  if (!f) return -1;
  for (int b = 0; b <= 10; ++b) {
    if (!present[b]) continue;
    const bool range = low[b] < high[b];
    const bool dev = stdv[b] > 0;
    // The '#' marks hold the places of mean and deviation, so the stretch limits stay the sixth
    // and seventh words that stx_read expects. Minimum and maximum are rounded to whole numbers
    // and the others to one decimal, so fractions do not survive a write and read.
    if (range && dev)
      std::fprintf(f.get(), "%d %.0f %.0f %.1f %.1f %.1f %.1f\n", b, minimum[b], maximum[b], mean[b], stdv[b], low[b], high[b]);
    else if (range)
      std::fprintf(f.get(), "%d %.0f %.0f # # %.1f %.1f\n", b, minimum[b], maximum[b], low[b], high[b]);
    else if (dev)
      std::fprintf(f.get(), "%d %.0f %.0f %.1f %.1f\n", b, minimum[b], maximum[b], mean[b], stdv[b]);
    else
      std::fprintf(f.get(), "%d %.0f %.0f # # \n", b, minimum[b], maximum[b]);
  }
  return std::ferror(f.get()) ? -1 : 1;
}

// The last four characters of path are replaced, so "out.bil" and "out.stx" both lead to
// "out.stx".
int img_stx_write(const img_bil_header& h, const char* path, int type) {
  if (type != IMG_BIL && type != IMG_BIP && type != IMG_BSQ) return -1;
  stx_write(path, h.stat_present, h.stat_min, h.stat_max, h.stat_mean, h.stat_std, h.stretch_low, h.stretch_high);
  return 1;
}
