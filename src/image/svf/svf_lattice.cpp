// SVF (type 5: 16-bit integer rows) and lattice (type 6: floating-point
// rows) images, read and written sequentially through the grid library's
// record files and lattices. Lattice values travel as 12-bit levels between
// the lattice's minimum and maximum (8-bit levels on the display).
#include <cmath>
#include <cstring>

#include "image/drivers.h"
#include "image/utilities.h"
#include "vkgridio/records.h"
#include "image/georef.h"

namespace {

// The 16 colours of SVF classes on the display.
constexpr uint8_t kSvfColours[16][3] = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {0, 255, 255},
    {255, 0, 255}, {255, 255, 0},   {255, 76, 0},  {51, 255, 0},  {178, 255, 0},   {76, 0, 255},
    {178, 0, 255}, {255, 0, 127},   {102, 102, 102}, {153, 153, 153}};

// Lattice description: columns, rows, x and y origin, x and y spacing,
// minimum, maximum and one spare word.
struct lattice_desc {
  int32_t cols;
  int32_t rows;
  float x0, y0, dx, dy;
  float minimum, maximum;
  int32_t spare;
};
// Nine four-byte words without padding; lattice_open copies eight header words over the first 32
// bytes, so the order and sizes of the fields must not change.
static_assert(sizeof(lattice_desc) == 36);

// True from a successful header read in svf_open until header_forget; svf_header_get answers only
// in between, with the header of the latest SVF opened.
bool g_svf_read = false, g_svf_written = false;
int16_t g_svf_header[2] = {0, 0};
bool g_lat_read = false, g_lat_written = false;
lattice_desc g_lat{};
float g_lat_scale = 0;           // scale of the lattice read
// Kept here because lattice_pack gets only the row values and no handle to take the range from.
lattice_desc g_lat_out{};        // description of the lattice written
float g_lat_out_scale = 0;
std::string g_lat_path;          // output path of the lattice being created

// Set by the latest open for the whole driver: 0 delivers data values, another mode delivers
// colour map indices.
int svf_mode = 0, lat_mode = 0;

// ---- SVF ---------------------------------------------------------------------

void svf_transform(img_handle& h) {
  if (svf_mode == 0) {
    // No copy is made: row16 points into short_row at the window's first column, so the next row
    // read changes what it shows.
    h.row16 = reinterpret_cast<uint16_t*>(h.short_row.data() + h.win_first_col);
    return;
  }
  if (static_cast<int>(h.own_row16.size()) < h.win_cols) h.own_row16.resize(static_cast<size_t>(h.win_cols));
  h.row16 = h.own_row16.data();
  // The low four bits keep each index inside the 16-entry colour map: 18 becomes 2 and -1 becomes
  // 15.
  for (int j = 0; j < h.win_cols; ++j)
    h.row16[j] = static_cast<uint16_t>(h.short_row[static_cast<size_t>(h.win_first_col + j)] & 0xF);
}

// Rows come in increasing order; the row just read may be asked again.
int svf_row(img_handle& h, int row) {
  img_io_state& io = img_io();
  // short_row still holds the last row read, so only the transform is repeated, which also picks
  // up a moved window.
  if (row == io.next_row - 1) {
    svf_transform(h);
    return 0;
  }
  if (row < io.next_row) return -1;
  // With next_row 2 and row 5 asked for, records 2, 3 and 4 are skipped and 5 is read.
  while (io.next_row < row) {
    if (gskipC(h.channel) < 0) return -1;
    ++io.next_row;
  }
  if (greadC(h.channel, h.short_row.data(), h.cols) == -2) return -1;
  ++io.next_row;
  svf_transform(h);
  return 0;
}

int svf_open(img_handle& h, const char* path, int, int mode, const char*, const char*) {
  h.type = IMG_SVF;
  h.channel = -1;
  const int ch = gopenC(path);
  if (ch < 0) return -1;
  // Stored before the header is checked, so svf_close can still release the channel after a
  // failure.
  h.channel = ch;
  int16_t hd[2] = {0, 0};
  // The first record holds rows, then columns; both must be positive, and the image rows follow
  // directly.
  if (greadC(ch, hd, 2) != -1 || hd[0] <= 0 || hd[1] <= 0) return -1;
  g_svf_header[0] = hd[0];
  g_svf_header[1] = hd[1];
  g_svf_read = true;
  h.rows = hd[0];
  h.cols = hd[1];
  h.bits = 16;
  h.bands = 1;
  h.row_bytes = 2 * h.cols;
  if (!img_vector_alloc(h.short_row, h.cols)) return -1;
  h.row_transfer = svf_row;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  svf_mode = mode;
  if (mode != 0) {
    h.colormap.count = 16;
    h.colormap.red.resize(16);
    h.colormap.green.resize(16);
    h.colormap.blue.resize(16);
    for (int i = 0; i < 16; ++i) {
      h.colormap.red[i] = kSvfColours[i][0];
      h.colormap.green[i] = kSvfColours[i][1];
      h.colormap.blue[i] = kSvfColours[i][2];
    }
  }
  return 1;
}

int svf_close(img_handle& h) {
  // The type test spares a channel of another driver's image, and the -1 below makes a second
  // close do nothing.
  if (h.channel >= 0 && (h.type == IMG_SVF)) gcloseC(h.channel);
  h.channel = -1;
  return 0;
}

// Only creates the file; svf_header_write must follow, as it allocates the row buffer that
// svf_write packs into.
int svf_create(img_handle& h, const char* path, int, int, int) {
  h.channel = -1;
  const int ch = gcreatC(path);
  if (ch < 0) return -1;
  h.channel = ch;
  h.type = IMG_SVF;
  return 0;
}

int svf_header_build(int, int, int, const double*, const img_size_desc& size, const img_colormap_desc*,
                     img_header_desc& out) {
  // Sizes are stored as signed 16-bit numbers: 32768 would come back as -32768, which svf_open
  // rejects.
  if (size.rows <= 0 || size.rows > 32767 || size.cols <= 0 || size.cols > 32767) return -1;
  int16_t* w = reinterpret_cast<int16_t*>(out.bytes);
  w[0] = static_cast<int16_t>(size.rows);
  w[1] = static_cast<int16_t>(size.cols);
  return 0;
}

void svf_pack(const int32_t* values, void* out, int count) {
  int16_t* o = static_cast<int16_t*>(out);
  for (int i = 0; i < count; ++i) o[i] = static_cast<int16_t>(values[i]);
}

// Rows must come in increasing order. Those left out are passed with gskipC, and next_write_row
// counts them too.
int svf_write(img_handle& h, int row) {
  img_io_state& io = img_io();
  if (row < io.next_write_row) return -1;
  svf_pack(h.row32, h.raw_row.data(), h.cols);
  while (io.next_write_row < row) {
    if (gskipC(h.channel) < 0) return -1;
    ++io.next_write_row;
  }
  if (gwriteC(h.channel, reinterpret_cast<const int16_t*>(h.raw_row.data()), h.cols, row + 1) < 0) return -1;
  ++io.next_write_row;
  return 0;
}

int svf_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc*) {
  const int16_t* w = reinterpret_cast<const int16_t*>(header.bytes);
  if (w[0] <= 0 || w[1] <= 0 || gwriteC(h.channel, w, 2, -1) < 0) return -1;
  g_svf_written = true;
  h.type = IMG_SVF;
  h.rows = w[0];
  h.cols = w[1];
  h.bits = 16;
  h.row_bytes = 2 * h.cols;
  if (!img_vector_alloc(h.raw_row, h.row_bytes)) return -1;
  h.row_transfer = svf_write;
  h.pixel_packer = svf_pack;
  return 1;
}

int svf_header_get(int, img_header_desc& out) {
  if (!g_svf_read) return -1;
  std::memcpy(out.bytes, g_svf_header, 4);
  return 0;
}

// ---- lattice -------------------------------------------------------------------

// The level of a value of the lattice read, or `outside` for a value
// outside its range (a value that is not a number included). A level the
// arithmetic cannot give (an infinite range end) is level 0.
int32_t lattice_level(float v, int32_t outside) {
  const float lo = g_lat.minimum, hi = g_lat.maximum;
  if (!(v >= lo && v <= hi)) return outside;
  // With a range of 0 to 10 and 12-bit levels the scale is 409.5, so a value of 5 gives 2047.5,
  // which is cut to 2047.
  const float level = (v - lo) * g_lat_scale;
  // Tested before the cast because converting an infinite, not-a-number or too large float to an
  // integer is undefined.
  return level >= 0 && level < 2147483648.0f ? static_cast<int32_t>(level) : 0;
}

void lattice_transform(img_handle& h) {
  const float* v = h.float_row.data() + h.win_first_col;
  if (lat_mode == 0) {
    if (static_cast<int>(h.own_row32.size()) < h.win_cols) h.own_row32.resize(static_cast<size_t>(h.win_cols));
    h.row32 = h.own_row32.data();
    for (int j = 0; j < h.win_cols; ++j) {
      const int32_t level = lattice_level(v[j], -9999);
      // -9999 marks a value outside the range and must bypass the mask, which would turn it into
      // the ordinary level 2289.
      h.row32[j] = level == -9999 ? level : level & 0xFFF;
    }
    return;
  }
  if (static_cast<int>(h.own_row8.size()) < h.win_cols) h.own_row8.resize(static_cast<size_t>(h.win_cols));
  h.row8 = h.own_row8.data();
  // The display has no marker, so values outside the range share level 0 with the minimum.
  for (int j = 0; j < h.win_cols; ++j) h.row8[j] = static_cast<uint8_t>(lattice_level(v[j], 0) & 0xFF);
}

int lattice_row(img_handle& h, int row) {
  img_io_state& io = img_io();
  if (row == io.next_row - 1) {
    lattice_transform(h);
    return 0;
  }
  if (row < io.next_row) return -1;
  // Rows on the way are read, not skipped; each overwrites float_row until the one asked for is
  // loaded.
  while (io.next_row <= row) {
    int r = 0;
    if (latrdC(h.channel, &r, h.float_row.data(), h.cols) != 0) return -1;
    ++io.next_row;
  }
  lattice_transform(h);
  return 0;
}

int lattice_open(img_handle& h, const char* path, int, int mode, const char*, const char*) {
  h.type = IMG_LATTICE;
  h.channel = -1;
  int ch = -1;
  if (latopnC(path, &ch) != 0) return -1;
  h.channel = ch;
  // Columns come before rows here, the reverse of the SVF header. The eight words end with the
  // maximum, so spare is cleared separately.
  int32_t w[8];
  if (lathdrC(ch, w) != 0 || w[0] <= 0 || w[1] <= 0) return -1;
  std::memcpy(&g_lat, w, sizeof w);
  g_lat.spare = 0;
  g_lat_read = true;
  h.rows = g_lat.rows;
  h.cols = g_lat.cols;
  h.bits = 32;
  h.bands = 1;
  h.row_bytes = 4 * h.cols;
  if (!img_vector_alloc(h.float_row, h.cols)) return -1;
  h.row_transfer = lattice_row;
  lat_mode = mode;
  // An empty value range gives every value in it level 0.
  const double range = double{g_lat.maximum} - g_lat.minimum;
  const double top = mode == 0 ? 4095.0 : 255.0;
  // A range of 0 to 10 gives 409.5 in mode 0 and 25.5 on the display. A scale too large for a
  // float is replaced by 0, so lattice_level does not multiply by infinity.
  g_lat_scale = range > 0 && std::isfinite(static_cast<float>(top / range)) ? static_cast<float>(top / range) : 0.0f;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  if (mode != 0) {
    h.colormap.count = 256;
    h.colormap.red.resize(256);
    h.colormap.green.resize(256);
    h.colormap.blue.resize(256);
    for (int i = 0; i < 256; ++i)
      h.colormap.red[i] = h.colormap.green[i] = h.colormap.blue[i] = static_cast<uint8_t>(i);
  }
  return 1;
}

int lattice_close(img_handle& h) {
  if (h.channel >= 0 && h.type == IMG_LATTICE) latclsC(h.channel);
  h.channel = -1;
  return 0;
}

int lattice_create(img_handle& h, const char* path, int, int, int) {
  g_lat_path = path ? path : "";
  h.type = IMG_LATTICE;
  // Stays -1 until lattice_header_write creates the file from the stored path, so an early close
  // has nothing to release.
  h.channel = -1;
  return 0;
}

// Only the size is filled in. Origin, spacing and range keep what out already holds, and
// lattice_header_write takes them from there, testing only that the range is finite.
int lattice_header_build(int, int, int, const double*, const img_size_desc& size, const img_colormap_desc*,
                         img_header_desc& out) {
  if (size.rows <= 0 || size.cols <= 0) return -1;
  lattice_desc& d = out.as<lattice_desc>();
  d.cols = size.cols;
  d.rows = size.rows;
  return 0;
}

// Levels back to values in the written lattice's range; levels of -9999 and
// below, and every level of an empty range, give the minimum.
void lattice_pack(const int32_t* values, void* out, int count) {
  float* o = static_cast<float*>(out);
  // Reverses lattice_level: with a range of 0 to 10, level 2047 becomes about 4.9988, slightly
  // below the 5 it may have come from because levels are cut, not rounded. The test for scale 0
  // also prevents a division by zero.
  for (int i = 0; i < count; ++i)
    o[i] = (values[i] <= -9999 || g_lat_out_scale == 0) ? g_lat_out.minimum
                                                        : static_cast<float>(g_lat_out.minimum + values[i] / double{g_lat_out_scale});
}

int lattice_write(img_handle& h, int row) {
  lattice_pack(h.row32, h.float_row.data(), h.cols);
  // Each row is passed with its number, counted from 1, and unlike svf_write this does not test
  // the order.
  if (latwtrC(h.channel, row + 1, h.float_row.data(), h.cols) != 0) return -1;
  img_io().next_write_row = row + 1;
  return 0;
}

int lattice_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc*) {
  const lattice_desc d = header.as<lattice_desc>();
  if (d.cols <= 0 || d.rows <= 0 || !std::isfinite(d.minimum) || !std::isfinite(d.maximum)) return -1;
  g_lat_out = d;
  const double range = double{d.maximum} - d.minimum;
  // Written levels are 12-bit whatever lat_mode says, since that mode belongs to reading.
  g_lat_out_scale = range > 0 ? static_cast<float>(4095.0 / range) : 0.0f;
  int ch = -1;
  if (latcreC(g_lat_path.c_str(), d.cols, d.rows, d.x0, d.y0, d.dx, d.dy, &ch) != 0) return -1;
  // Stored before the remaining steps so that lattice_close can release the channel if one of them
  // fails.
  h.channel = ch;
  if (latrngC(ch, d.minimum, d.maximum) != 0) return -1;
  g_lat_written = true;
  h.type = IMG_LATTICE;
  h.rows = d.rows;
  h.cols = d.cols;
  h.bits = 32;
  h.bands = 1;
  h.row_bytes = 4 * h.cols + 4;
  if (!img_vector_alloc(h.raw_row, h.row_bytes) || !img_vector_alloc(h.float_row, h.cols)) return -1;
  h.row_transfer = lattice_write;
  h.pixel_packer = lattice_pack;
  return 1;
}

int lattice_header_get(int, img_header_desc& out) {
  if (!g_lat_read) return -1;
  out.as<lattice_desc>() = g_lat;
  return 0;
}

}  // namespace

int svf_header_file_write(const char* path, const int16_t header[2]) {
  const int ch = gcreatC(path);
  if (ch < 0) return -1;
  const int r = gwriteC(ch, header, 2, -1);
  // The close is the first operand so that it runs even after a failed write.
  return gcloseC(ch) == 0 && r == 0 ? 1 : -1;
}

int lattice_header_file_write(const char* path, const int32_t description[9]) {
  int ch = -1;
  if (description[0] <= 0 || description[1] <= 0) return -1;
  float g[4];
  // These words hold the bit patterns of floats, so they are copied, not converted.
  std::memcpy(g, &description[2], sizeof g);
  if (latcreC(path, description[0], description[1], g[0], g[1], g[2], g[3], &ch) != 0) return -1;
  const int r = lathdwC(ch, description);
  return latclsC(ch) == 0 && r == 0 ? 1 : -1;
}

namespace {
int svf_size_get(const char* name, int& rows, int& cols) {
  int16_t h[2];
  if (svf_header_read(name, h) < 0) {
    img_inform("Unable to read SVF header\n");
    return -1;
  }
  rows = h[0];
  cols = h[1];
  return 1;
}
}  // namespace

const img_driver* svf_driver() {
  // Built once, on the first call; the returned pointer stays valid until the program ends.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_SVF;
    x.name = "SVF";
    x.open = svf_open;
    x.create = svf_create;
    x.header_build = svf_header_build;
    x.header_write = svf_header_write;
    x.header_get = svf_header_get;
    x.header_forget = [] { g_svf_read = false; };
    x.written_clear = [] { g_svf_written = false; };
    x.close = svf_close;
    x.write_close = svf_close;
    x.size_get = svf_size_get;
    x.band_count = img_one_band;
    return x;
  }();
  return &d;
}

namespace {
int lattice_size_get(const char* name, int& rows, int& cols) {
  int32_t h[8];
  if (lattice_header_read(name, h) < 0) {
    img_inform("Unable to read LATTICE header\n");
    return -1;
  }
  rows = h[1];
  cols = h[0];
  return 1;
}

int lattice_georef(const char* name, double* w) {
  int32_t hd[8];
  if (lattice_header_read(name, hd) < 0) {
    img_inform("Unable to read LATTICE header\n");
    return -1;
  }
  float x0, y0, sx, sy;
  std::memcpy(&x0, &hd[2], 4);
  std::memcpy(&y0, &hd[3], 4);
  std::memcpy(&sx, &hd[4], 4);
  std::memcpy(&sy, &hd[5], 4);
  w[0] = sx;
  w[1] = 0;
  w[2] = 0;
  w[3] = -sy;
  w[4] = x0;
  // The origin belongs to the last row while images start at the top, so y moves up by rows - 1
  // spacings: 100 rows, spacing 30 and origin 1000 give 3970.
  w[5] = (hd[1] - 1) * sy + y0;
  return 1;
}
}  // namespace

const img_driver* lattice_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_LATTICE;
    x.name = "LATTICE";
    x.open = lattice_open;
    x.create = lattice_create;
    x.header_build = lattice_header_build;
    x.header_write = lattice_header_write;
    x.header_get = lattice_header_get;
    x.header_forget = [] { g_lat_read = false; };
    x.written_clear = [] { g_lat_written = false; };
    x.close = lattice_close;
    x.write_close = lattice_close;
    x.size_get = lattice_size_get;
    // The SVF driver sets no such function, as its header carries only the two dimensions.
    x.georef_get = lattice_georef;
    x.band_count = img_one_band;
    return x;
  }();
  return &d;
}
