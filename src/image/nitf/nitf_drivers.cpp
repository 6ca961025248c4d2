// The table-driven format drivers of NITF 2.0 files: CIB (grey RPF frames),
// CADRG (colour RPF frames) and NITF (every other image). They share one
// module state, so one such image is open at a time. Each driver identifies
// its files, opens image 0 and describes it in the user-format parameter
// record, delivers rows in increasing order and closes.
//
// Placement follows what other readers of these files report: the IGEOLO
// corners are the centres of the corner pixels, the RPF coverage corners
// are the outer corners of the frame; the record's upper-left point is the
// centre of the first pixel.
//
// Multi-block and masked JPEG images are decoded once into a raw file (rows of NBANDS
// planes) in a private directory made for the run (mode 0700, files created
// exclusively), reused by later opens of the same file (by its full path)
// and removed when the run ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/drivers.h"
#include "image/nitf/nitf.h"
#include "image/rowaccess.h"
#include "image/utilities.h"
#include "vkbase/run_outputs.h"

namespace {

struct RawFiles {
  std::string dir;                          // private directory, made on first use
  std::map<std::string, std::string> made;  // full input path -> raw file
  ~RawFiles() {
    for (const auto& [path, raw] : made) std::remove(raw.c_str());
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
  // The private directory, made under TMP, else TMPDIR, else /tmp.
  bool ensure_dir() {
    if (!dir.empty()) return true;
    const char* base = std::getenv("TMP");
    if (!base || !*base) base = std::getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string templ = std::string(base) + "/nitfraw.XXXXXX";
    if (!::mkdtemp(templ.data())) return false;
    dir = templ;
    output_made(dir);
    return true;
  }
};

RawFiles& raw_files() {
  static RawFiles r;
  return r;
}

std::string full_path(const char* path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::string(path) : p.string();
}

struct Module {
  nitf_file file{};
  bool file_open = false;
  nitf_image_subheader sub{};
  bool sub_read = false;
  rpf_frame frame{};
  bool frame_open = false;
  nitf_band_selection selection{};
  int bands = 0;              // bands reported
  bool jpeg = false;          // JPEG decoding started at open
  std::FILE* raw = nullptr;   // raw file of a multi-block or masked JPEG image
  std::vector<uint8_t> row;   // one row as the readers deliver it
  std::string path;           // of the open file
} g;

// Releases everything the module holds; -1 when a file close failed.
int release() {
  int rc = 0;
  if (g.raw && std::fclose(g.raw) != 0) rc = -1;
  g.raw = nullptr;
  if (g.jpeg) nitf_jpeg_end(&g.sub);
  g.jpeg = false;
  if (g.frame_open) rpf_frame_free(&g.frame);
  g.frame_open = false;
  if (g.sub_read) nitf_image_subheader_free(&g.sub);
  g.sub_read = false;
  if (g.file_open && nitf_close(&g.file) != 0) rc = -1;
  g.file_open = false;
  g.row.clear();
  return rc;
}

// A chosen band, or three chosen bands (all numbers above 0, 1-based);
// false when nothing was chosen.
bool choose(int band, int red, int green, int blue, nitf_band_selection& sel) {
  if (band > 0) {
    sel.count = 1;
    sel.band[0] = band - 1;
    return true;
  }
  if (red > 0 && green > 0 && blue > 0) {
    sel.count = 3;
    sel.band[0] = red - 1;
    sel.band[1] = green - 1;
    sel.band[2] = blue - 1;
    return true;
  }
  return false;
}
void all_three(nitf_band_selection& sel) {
  sel.count = 3;
  sel.band[0] = 0;
  sel.band[1] = 1;
  sel.band[2] = 2;
}

bool starts(const char* field, const char* prefix) { return std::strncmp(field, prefix, std::strlen(prefix)) == 0; }

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Opens path and reads image subheader 0 into g; false (all released) on failure.
bool open_image(const char* path) {
  release();
  if (nitf_open(path, "rb", &g.file) != 0) return false;
  g.file_open = true;
  if (nitf_read_image_subheader(0, &g.file, &g.sub) != 0) {
    release();
    return false;
  }
  g.sub_read = true;
  g.path = path;
  return true;
}

// The header tag and image id of image 0 of a file, for identification.
bool probe(const char* path, bool& nitf20, std::string& iid) {
  nitf_file f{};
  if (nitf_open(path, "rb", &f) != 0) return false;
  nitf_image_subheader s{};
  const bool ok = nitf_read_image_subheader(0, &f, &s) == 0;
  if (ok) {
    nitf20 = std::strncmp(f.FHDR, "NITF02.00", 9) == 0;
    iid.assign(s.IID, strnlen(s.IID, sizeof s.IID));
    nitf_image_subheader_free(&s);
  }
  nitf_close(&f);
  return ok;
}

bool copy_name(const std::string& from, char* name) {
  if (from.size() > 1023) return false;
  std::memcpy(name, from.c_str(), from.size() + 1);
  return true;
}

int rpf_identify(const char* path, char* name, int kind, const char* prefix) {
  g_rpf_kind = kind;
  if (!path || !copy_name(path, name)) return 0;
  bool nitf20 = false;
  std::string iid;
  return probe(path, nitf20, iid) && nitf20 && starts(iid.c_str(), prefix) ? 1 : 0;
}

int bands_reported(const nitf_image_subheader& s) {
  return s.NBANDS == 1 && starts(s.IREP, "RGB/LUT") ? 3 : s.NBANDS;
}

int sample_bytes() { return g.sub.NBPP <= 8 ? 1 : 2; }

// Row buffer of every plane the readers may fill.
bool row_alloc(int planes, int columns, int size) {
  const int64_t n = int64_t{planes} * columns * size;
  if (!img_size_ok(n, 1)) return false;
  try {
    g.row.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A packed ddmmss or dddmmss value with its hemisphere, in degrees.
double packed_degrees(int packed, char hemisphere) {
  const double d = packed / 10000, m = (packed / 100) % 100, s = packed % 100;
  const double v = d + m / 60.0 + s / 3600.0;
  return hemisphere == 'S' || hemisphere == 'W' || hemisphere == 's' || hemisphere == 'w' ? -v : v;
}

void nitf_placement(img_udf_params& p) {
  const nitf_image_subheader& s = g.sub;
  p.ul_x = 0;
  p.ul_y = 0;
  p.pixel_width = 1;
  p.pixel_height = 1;
  if (s.ICORDS != 'G' && s.ICORDS != 'C') return;
  int la1 = 0, lo1 = 0, la3 = 0, lo3 = 0;
  char h1 = 0, g1 = 0, h3 = 0, g3 = 0;
  if (std::sscanf(s.IGEOLO, "%6d%c%7d%c%*6d%*c%*7d%*c%6d%c%7d%c%*6d%*c%*7d%*c", &la1, &h1, &lo1, &g1, &la3, &h3,
                  &lo3, &g3) != 8)
    return;
  const double lat1 = packed_degrees(la1, h1), lon1 = packed_degrees(lo1, g1);
  const double lat3 = packed_degrees(la3, h3), lon3 = packed_degrees(lo3, g3);
  constexpr double K = 111217.77777777778, R = 0.017453292519943;
  double x0, y0, x1, y1;
  if (lat3 > 80) {
    x0 = -K * (90 - lat1) * std::cos(lon3 * R);
    y0 = K * (90 - lat3) * std::sin(lon1 * R);
    x1 = -K * (90 - lat3) * std::cos(lon1 * R);
    y1 = K * (90 - lat1) * std::sin(lon3 * R);
  } else if (lat1 >= -80) {
    x0 = lon1;
    y0 = lat1;
    x1 = lon3;
    y1 = lat3;
  } else {
    x0 = K * (lat1 + 90) * std::cos(lon3 * R);
    y0 = K * (lat3 + 90) * std::sin(lon1 * R);
    x1 = K * (lat3 + 90) * std::cos(lon1 * R);
    y1 = K * (lat1 + 90) * std::sin(lon3 * R);
  }
  // The corners are pixel centres: NCOLS - 1 steps lie between them.
  p.ul_x = x0;
  p.ul_y = y0;
  p.pixel_width = (x1 - x0) / std::max(s.NCOLS - 1, 1);
  p.pixel_height = (y0 - y1) / std::max(s.NROWS - 1, 1);
}

// Decodes a multi-block JPEG image into its raw file (once per file and run)
// and opens that for reading.
bool raw_file_open(const char* path) {
  RawFiles& r = raw_files();
  const std::string key = full_path(path);
  auto it = r.made.find(key);
  if (it == r.made.end()) {
    if (!r.ensure_dir()) return false;
    const std::string raw = r.dir + "/" + std::to_string(r.made.size() + 1) + ".raw";
    // Created here, exclusively, before the decoder writes into it.
    const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (nitf_jpeg_to_temp(&g.file, &g.sub, g.selection.band, g.sub.NBANDS, g.sub.NCOLS, raw.c_str()) != 0) {
      std::remove(raw.c_str());
      return false;
    }
    it = r.made.emplace(key, raw).first;
  }
  g.raw = std::fopen(it->second.c_str(), "rb");
  return g.raw != nullptr;
}

int rpf_open(const char* path, int band, int red, int green, int blue, img_udf_params& p, bool colour) {
  if (!open_image(path)) return -1;
  p = img_udf_params{};
  if (rpf_frame_open(&g.file, &g.frame) != 0) {
    release();
    return -1;
  }
  g.frame_open = true;
  nitf_band_selection& sel = g.selection;
  g.bands = colour ? bands_reported(g.sub) : 1;
  if (!colour) {
    sel.count = 1;
    sel.band[0] = 0;
  } else if (!choose(band, red, green, blue, sel)) {
    all_three(sel);
  }
  const nitf_image_subheader& s = g.sub;
  // Frames are 1536 x 1536 pixels; the readers deliver planes of 1536.
  if (sel.count > g.bands || s.NROWS <= 0 || s.NCOLS <= 0 || s.NROWS > 1536 || s.NCOLS > 1536 ||
      !row_alloc(sel.count, 1536, 1)) {
    release();
    return -1;
  }
  p.type = colour ? 1001 : 1000;
  p.bits = 8;
  p.rows = s.NROWS;
  p.cols = s.NCOLS;
  p.bands = g.bands;
  const double* c = g.frame.coverage;  // NW lat, NW lon, ... vertical, horizontal interval
  const double w = c[11], h = c[10];
  const bool intervals = w != 0 && h != 0;
  p.pixel_width = intervals ? w : 1;
  p.pixel_height = intervals ? h : 1;
  // The coverage's NW corner is the outer corner of the first pixel.
  p.ul_x = c[1] + p.pixel_width / 2;
  p.ul_y = c[0] - p.pixel_height / 2;
  return 0;
}

int rpf_read_row(int row, uint8_t* buffer) {
  if (!g.frame_open || g.row.empty() || !buffer || row < 0 || row >= g.sub.NROWS) return -1;
  const int count = g.selection.count;
  constexpr size_t stride = 1536;
  std::span<uint8_t> rows(g.row);
  const int rc = count == 1 && g.bands == 1 ? rpf_read_gray_row(g.file.fp, &g.frame, row, rows)
                                             : rpf_read_rgb_row(g.file.fp, &g.frame, row, count, g.selection.band, rows);
  if (rc != 0) return -1;
  for (int k = 0; k < count; ++k)
    std::memcpy(buffer + size_t(k) * g.sub.NCOLS, g.row.data() + k * stride, size_t(g.sub.NCOLS));
  return 0;
}

}  // namespace

int cib_identify(const char* path, char* name) { return rpf_identify(path, name, 1, "CIB"); }
int cadrg_identify(const char* path, char* name) { return rpf_identify(path, name, 2, "CADRG"); }
int cib_open(const char* path, int, int, int, int, img_udf_params& p) { return rpf_open(path, 0, 0, 0, 0, p, false); }
int cadrg_open(const char* path, int band, int red, int green, int blue, img_udf_params& p) {
  return rpf_open(path, band, red, green, blue, p, true);
}
int cib_close() { return release(); }
int cadrg_close() { return release(); }
int cib_read_row(int row, uint8_t* buffer) { return rpf_read_row(row, buffer); }
int cadrg_read_row(int row, uint8_t* buffer) { return rpf_read_row(row, buffer); }
const char* nitf_later_version(const char* path) {
  char fhdr[9] = {};
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  const bool whole = std::fread(fhdr, 1, sizeof fhdr, f) == sizeof fhdr;
  std::fclose(f);
  if (whole && std::memcmp(fhdr, "NITF02.10", 9) == 0) return "a NITF 2.1 file";
  if (whole && std::memcmp(fhdr, "NSIF01.00", 9) == 0) return "an NSIF file";
  return nullptr;
}

int nitf_identify(const char* path, char* name) {
  if (!path) return 0;
  std::string found;
  for (const std::string& p : {std::string(path), std::string(path) + ".ntf", std::string(path) + ".NTF"})
    if (exists(p)) {
      found = p;
      break;
    }
  if (found.empty() || !copy_name(found, name)) return 0;
  bool nitf20 = false;
  std::string iid;
  if (!probe(found.c_str(), nitf20, iid) || !nitf20) {
    // The version only 2.0 files are read in.
    if (const char* later = nitf_later_version(found.c_str())) img_left_out(found.c_str(), later);
    return 0;
  }
  return !starts(iid.c_str(), "CIB") && !starts(iid.c_str(), "CADRG") ? 1 : 0;
}

int nitf_udf_open(const char* path, int band, int red, int green, int blue, img_udf_params& p) {
  if (!open_image(path)) return -1;
  p = img_udf_params{};
  nitf_image_subheader& s = g.sub;
  nitf_band_selection& sel = g.selection;
  sel.count = 0;
  if (!choose(band, red, green, blue, sel) && s.NBANDS == 1) {
    sel.count = 1;
    sel.band[0] = 0;
  } else if (sel.count == 0 && s.NBANDS == 3) {
    all_three(sel);
  } else if (sel.count == 0) {
    release();  // no selection for this band count
    return -1;
  }
  g.bands = bands_reported(s);
  // Rows hold the bands reported: no more planes may be chosen.
  if (sel.count > g.bands) {
    release();
    return -1;
  }
  for (int k = 0; k < sel.count; ++k)
    if (sel.band[k] < 0 || sel.band[k] >= s.NBANDS) {
      release();
      return -1;
    }
  if (s.NBPP < 1 || s.NBPP > 16 || s.NROWS <= 0 || s.NCOLS <= 0 || !nitf_geometry_ok(&s)) {
    release();
    return -1;
  }
  nitf_placement(p);
  p.type = 1002;
  p.bits = s.NBPP <= 8 ? 8 : 16;
  p.rows = s.NROWS;
  p.cols = s.NCOLS;
  p.bands = g.bands;
  // The compressions of the format; any other code is no image to read
  // ("M0" once read as absent blocks, all zeros).
  bool known = false;
  for (const char* code : {"NC", "NM", "C0", "C1", "C2", "C3", "C4", "M3", "M4"}) known = known || starts(s.IC, code);
  if (!known) {
    img_left_out(path, ("a NITF image of compression " + std::string(s.IC, strnlen(s.IC, 2))).c_str());
    release();
    return -1;
  }
  const bool c3 = starts(s.IC, "C3"), m3 = starts(s.IC, "M3");
  if (const std::string left_out = nitf_jpeg_left_out(&s); !left_out.empty()) {
    img_left_out(path, left_out.c_str());
    release();
    return -1;
  }
  if (!row_alloc(std::max(g.bands, s.NBANDS), s.NCOLS, sample_bytes())) {
    release();
    return -1;
  }
  // Multi-block and masked JPEG images are decoded whole (masked ones with
  // their blocks found through the mask table).
  if (m3 || (c3 && (s.NBPR > 1 || s.NBPC > 1))) {
    if (!raw_file_open(path)) {
      release();
      return -1;
    }
  } else if (c3) {
    if (nitf_jpeg_begin(&g.file, &s, 0) != 0) {
      release();
      return -1;
    }
    g.jpeg = true;
  }
  return 0;
}

int nitf_udf_read_row(int row, uint8_t* buffer) {
  if (!g.sub_read || g.row.empty() || !buffer) return -1;
  const nitf_image_subheader& s = g.sub;
  const int size = sample_bytes();
  const size_t plane = size_t(s.NCOLS) * size;
  const int count = g.selection.count;
  if (g.raw) {
    if (row < 0 || row >= s.NROWS || nitf_temp_read_row(g.raw, s.NBANDS, row, s.NCOLS, s.NBANDS, g.row) != 0)
      return -1;
    // The raw file holds every band: keep the selected planes in order.
    for (int k = 0; k < count; ++k)
      std::memcpy(buffer + k * plane, g.row.data() + size_t(g.selection.band[k]) * plane, plane);
    if (g.bands == 3 && s.NBANDS == 1) nitf_lut_expand(&s, std::span<uint8_t>(buffer, 3 * plane));
  } else {
    if (!g.jpeg && (starts(s.IC, "C3") || starts(s.IC, "M3"))) return -1;
    if (starts(s.IC, "C1")) img_left_out(g.path.c_str(), "a bi-level (C1) NITF image");
    if (nitf_read_row(&g.file, &g.sub, g.selection.band, count, row, g.row) != 0) return -1;
    const int planes = g.bands == 3 && s.NBANDS == 1 ? 3 : count;
    std::memcpy(buffer, g.row.data(), planes * plane);
  }
  if (s.ABPP > 8 && size == 2) {
    // Samples of ABPP significant bits scaled into 0..255 (unsigned).
    const int shift = std::min(s.ABPP, 16) - 8;
    const int n = (g.bands == 3 && s.NBANDS == 1 ? 3 : count) * s.NCOLS;
    for (int i = 0; i < n; ++i) {
      uint16_t v;
      std::memcpy(&v, buffer + 2 * i, 2);
      v = uint16_t(v >> shift);
      std::memcpy(buffer + 2 * i, &v, 2);
    }
  }
  return 0;
}

int nitf_udf_close() { return release(); }

