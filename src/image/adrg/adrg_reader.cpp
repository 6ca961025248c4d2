// ADRG image reader (type 13): three 8-bit planes in 128 x 128 tiles found
// through the tile index map. Rows are served from a 64-row strip of all
// three planes; rectangles come from the tiles of one tile row, each read
// whole (tiles that follow one another in the file in one piece) and kept
// while the row is asked for.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/adrg/adrg.h"
#include "image/drivers.h"
#include "image/georef.h"
#include "image/utilities.h"
#include "vkgridio/gridio.h"

namespace {

constexpr int kStrip = 64;
// The most tiles of one tile row kept at a time (6 MB).
constexpr int kRowTiles = 128;

struct State {
  std::vector<uint16_t> tim;
  int tiles_x = 0, tiles_y = 0;
  int64_t data_start = -1;
  int64_t file_size = 0;
  bool buffers = false;
  std::vector<uint8_t> cache[3];  // kStrip rows x win_cols each
  int cache_cols = 0;
  int strip_end = 0;              // 0 when empty
  std::vector<uint8_t> row;       // one or three window rows
  bool all_bands = false;         // band 0: row8 takes the three rows
  // Tiles of tile row `row_ty` read so far, as the file holds them (three
  // planes each); slot_of[tx] is tile tx's place among them, -1 unread.
  int row_ty = -1;
  std::vector<int> slot_of;
  std::vector<uint8_t> tiles;
};

bool g_header_valid = false;
int32_t g_header[5] = {};
bool g_grid_init = false;

State* state(img_handle& h) { return static_cast<State*>(h.driver_data.get()); }

void inform_path(const char* fmt, const char* path) {
  std::string s(fmt);
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, path);
  img_inform(s.c_str());
}

// Steps shared by the one-band and the composite open: file kind, extent,
// geometry, handle fields, tile map and strip cache.
int open_common(img_handle& h, const char* path, int mode) {
  if (!g_grid_init) {
    GridIOInit();
    g_grid_init = true;
  }
  h.type = IMG_ADRG;
  if (adrg_file_kind(path) < 0) {
    inform_path("Unable to identify image file %s", path);
    return -1;
  }
  double box[4];
  if (imgboxC(IMG_ADRG, path, box) < 0) {
    inform_path("Unable to get image extent for %s", path);
    return -1;
  }
  double x0, y0, x1, y1;
  int tx = 0, ty = 0, tim = 0;
  if (adrg_geo_get(path, x0, y0, x1, y1, tx, ty, tim) < 0 || !img_size_ok(int64_t{tx} * ADRG_TILE, 3) ||
      !img_size_ok(int64_t{ty} * ADRG_TILE, 1)) {
    inform_path("Unable to get general info. for image %s", path);
    return -1;
  }
  std::shared_ptr<State> s;
  try {
    s = std::make_shared<State>();
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  s->tiles_x = tx;
  s->tiles_y = ty;
  h.driver_data = s;
  h.cols = tx * ADRG_TILE;
  h.rows = ty * ADRG_TILE;
  h.bits = 8;
  h.colormap.count = 0;
  h.colormap.first = 0;
  h.colormap.last = 255;
  h.colormap.stretch_min = 0;
  h.colormap.stretch_max = 255;
  h.colormap.stretch_scale = 0;
  if (h.display) {
    img_display_state& d = *h.display;
    d.tile_width = d.tile_height = ADRG_TILE;
    d.value_kind = 1;
    d.value_depth = 8;
    std::copy(box, box + 4, d.box);
    const double cw = (box[2] - box[0]) / h.cols, ch = (box[3] - box[1]) / h.rows;
    d.cell_width = d.cell_height = std::min(cw, ch);
  }
  s->strip_end = 0;
  if (adrg_tim_open(h, path, tim) < 0) return -1;
  if (mode != 1) {
    if (!img_vector_alloc(s->row, 3 * int64_t{h.cols})) return -1;
    for (auto& c : s->cache)
      if (!img_vector_alloc(c, int64_t{kStrip} * h.cols)) return -1;
    s->buffers = true;
  }
  return 1;
}

// Fill the strip holding `row` when it is not the cached one.
int strip_fill(img_handle& h, State& s, int row) {
  if (!s.buffers) return -1;
  if (s.strip_end > 0 && row >= s.strip_end - kStrip && row < s.strip_end && s.cache_cols == h.win_cols) return 1;
  const int first = row / kStrip * kStrip;
  s.strip_end = 0;
  uint8_t* planes[3] = {s.cache[0].data(), s.cache[1].data(), s.cache[2].data()};
  if (adrg_read_rect(h, h.win_first_col, first, h.win_cols, kStrip, planes, h.win_cols) < 0) return -1;
  s.strip_end = first + kStrip;
  s.cache_cols = h.win_cols;
  return 1;
}

int adrg_row(img_handle& h, int row) {
  State* s = state(h);
  if (!s || row < 0 || row >= h.rows || strip_fill(h, *s, row) < 0) return -1;
  const size_t at = static_cast<size_t>(row - (s->strip_end - kStrip)) * static_cast<size_t>(h.win_cols);
  std::memcpy(s->row.data(), s->cache[h.band_offset].data() + at, static_cast<size_t>(h.win_cols));
  h.row8 = s->row.data();
  return row;
}

int adrg_row_rgb(img_handle& h, int row) {
  State* s = state(h);
  if (!s || row < 0 || row >= h.rows || strip_fill(h, *s, row) < 0) return -1;
  const size_t n = static_cast<size_t>(h.win_cols);
  const size_t at = static_cast<size_t>(row - (s->strip_end - kStrip)) * n;
  const int planes[3] = {h.red_offset, h.green_offset, h.blue_offset};
  if (s->all_bands) {
    for (int c = 0; c < 3; ++c) std::memcpy(s->row.data() + c * n, s->cache[planes[c]].data() + at, n);
    h.row8 = s->row.data();
  } else {
    for (int c = 0; c < 3; ++c)
      if (h.rgb8[c]) std::memcpy(h.rgb8[c], s->cache[planes[c]].data() + at, n);
  }
  return 0;
}

int open_band(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  return adrg_open(h, path, band, mode);
}
int open_rgb(img_handle& h, const char* path, int r, int g, int b, int mode, const char* const*,
             const char* const*) {
  return adrg_open_rgb(h, path, r, g, b, mode);
}

int header_get(int, img_header_desc& out) {
  int32_t rec[5];
  if (adrg_header_get(rec) < 0) return -1;
  std::memcpy(out.bytes, rec, sizeof rec);
  return 0;
}

struct Geo {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int tx = 0, ty = 0, tim = 0;
};

// File kind and geometry for the queries by name, with their messages.
int query_geometry(const char* path, const char* unknown, Geo& g) {
  const int kind = adrg_file_kind(path);
  if (kind < 0) {
    inform_path(unknown, path);
    return -1;
  }
  if (adrg_geo_get(path, g.x0, g.y0, g.x1, g.y1, g.tx, g.ty, g.tim) < 0) {
    img_inform("Error in read general information data");
    return -1;
  }
  return kind;
}

int size_get(const char* path, int& rows, int& cols) {
  Geo g;
  if (query_geometry(path, "Unable to identify image file %s", g) < 0) return -1;
  rows = g.ty * ADRG_TILE;
  cols = g.tx * ADRG_TILE;
  return 1;
}

// The general file's corner is the outer corner of the first pixel: the
// world's first pixel centre lies half a pixel inside it.
int georef_get(const char* path, double* w) {
  Geo g;
  const int kind = query_geometry(path, "Unable to identify image sub-type", g);
  if (kind < 0) return -1;
  if (kind == 1 || kind == 4) return -1;
  double dx = g.x1 - g.x0;
  if (dx < 0) dx += 1296000.0;
  w[0] = dx / (g.tx * double{ADRG_TILE} - 1);
  w[1] = 0;
  w[2] = 0;
  w[3] = -(g.y0 - g.y1) / (g.ty * double{ADRG_TILE} - 1);
  w[4] = g.x0 + w[0] / 2;
  w[5] = g.y0 + w[3] / 2;
  return 1;
}

int band_count(const char*, int& bands) {
  bands = 3;
  return 1;
}

}  // namespace

int adrg_open(img_handle& h, const char* path, int band, int mode) {
  if (band < 0 || band > 3 || (band == 0 && mode != 0)) return -1;
  h.band_offset = band == 0 ? 0 : band - 1;
  h.bands = 1;
  if (open_common(h, path, mode) < 0) return -1;
  if (band == 0) {
    g_header[0] = h.rows;
    g_header[1] = h.cols;
    g_header[2] = adrg_current_kind();
    g_header[3] = 3;
    g_header[4] = h.bits;
    g_header_valid = true;
    state(h)->all_bands = true;
    h.row_transfer = adrg_row_rgb;
    h.bands = 3;
    h.red_offset = 0;
    h.green_offset = 1;
    h.blue_offset = 2;
    h.colormap.band_scale[0] = h.colormap.band_scale[1] = h.colormap.band_scale[2] = 0;
  } else {
    h.row_transfer = adrg_row;
  }
  return 1;
}

int adrg_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode) {
  for (int b : {red, green, blue})
    if (b < 1 || b > 3) return -1;
  h.red_offset = red - 1;
  h.green_offset = green - 1;
  h.blue_offset = blue - 1;
  h.bands = 3;
  if (open_common(h, path, mode) < 0) return -1;
  h.row_transfer = adrg_row_rgb;
  if (h.display) {
    for (int c = 0; c < 3; ++c) {
      h.display->band_value_kind[c] = 1;
      h.display->band_value_depth[c] = 8;
      h.display->band_stat_min[c] = 0;
      h.display->band_stat_max[c] = 255;
      h.display->band_scale[c] = 0;
    }
  }
  for (int c = 0; c < 3; ++c) {
    h.colormap.band_min[c] = 0;
    h.colormap.band_max[c] = 255;
    h.colormap.band_scale[c] = 0;
  }
  return 1;
}

int adrg_tim_open(img_handle& h, const char* path, int has_tim) {
  State* s = state(h);
  if (!s) return -1;
  const int64_t n = int64_t{s->tiles_x} * s->tiles_y;
  if (n <= 0 || !img_size_ok(n, 2)) {
    img_inform("Unable to allocate memory for TIM");
    return -1;
  }
  try {
    s->tim.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    img_inform("Unable to allocate memory for TIM");
    return -1;
  }
  if (has_tim) {
    if (adrg_tim_get(path, s->tim, s->tiles_x, s->tiles_y) < 0) {
      img_inform("Can not read TIM data");
      return -1;
    }
  } else {
    for (int64_t i = 0; i < n; ++i) s->tim[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min<int64_t>(i + 1, 65535));
  }
  img_stream_close(h);
  h.file = std::fopen(path, "rb");
  if (!h.file) {
    img_inform(" Can not open image data file");
    return -1;
  }
  int length = 0, dir = 0, sizes[3];
  const bool skipped = adrg_skip_record(h.file) >= 0;
  const long record = skipped ? std::ftell(h.file) : -1;
  if (record < 0 || adrg_read_leader(h.file, length, dir, sizes) < 0) {
    img_inform(" Can not open image data file");
    return -1;
  }
  // The directory: tag, length and position of each field. The pixels are
  // the field tagged "SCN"; the pad before them must end where it begins.
  const int entry = sizes[0] + sizes[1] + sizes[2];
  const int entries = dir / entry;
  long pad_at = -1, pad_length = -1, pixels_at = -1, pixels_length = -1;
  std::string e(static_cast<size_t>(entry), '\0');
  auto number = [&](size_t from, int width) {
    long v = 0;
    for (int i = 0; i < width; ++i) {
      const char c = e[from + static_cast<size_t>(i)];
      if (c < '0' || c > '9') return -1L;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  for (int i = 0; i < entries && sizes[2] == 3; ++i) {
    if (std::fread(e.data(), 1, e.size(), h.file) != e.size()) break;
    const long len = number(3, sizes[0]), at = number(3 + static_cast<size_t>(sizes[0]), sizes[1]);
    if (e.compare(0, 3, "PAD") == 0) pad_at = at, pad_length = len;
    if (e.compare(0, 3, "SCN") == 0) pixels_at = at, pixels_length = len;
  }
  if (pixels_at < 0 || pixels_length < 0 || pad_length < 0 || pad_at < 0 ||
      pad_at + pad_length > pixels_at || img_seek(h.file, 0, SEEK_END) != 0) {
    img_inform(" Can not open image data file");
    return -1;
  }
  s->file_size = std::ftell(h.file);
  // The leader, the directory and the fields must agree: the directory ends
  // with its terminator where the leader puts the field area, the field
  // before the pixels ends with its terminator where they begin. Else every
  // cell would be read shifted. (Tiles past the end of a file cut short fail
  // when they are read.)
  const long fields = record + 24 + dir;
  auto terminator_at = [&](long at) {
    if (at < 0 || at >= s->file_size || img_seek(h.file, at, SEEK_SET) != 0) return false;
    return std::fgetc(h.file) == 0x1e;
  };
  if (pixels_length < 1 || pixels_at > s->file_size - fields || !terminator_at(fields - 1) ||
      !terminator_at(fields + pixels_at - 1)) {
    img_inform(" Can not open image data file");
    return -1;
  }
  s->data_start = fields + pixels_at;
  return 1;
}

namespace {

// The bytes of tile (tx, ty), which the index gives a place in the file,
// read with the unread tiles after it up to tile last that follow it in the
// file; nullptr when they are not in the file.
const uint8_t* tile_bytes(img_handle& h, State& s, int tx, int ty, int last) {
  const auto number = [&](int x) { return int{s.tim[static_cast<size_t>(ty) * s.tiles_x + x]}; };
  if (s.row_ty != ty || s.tiles.size() / ADRG_TILE_BYTES >= static_cast<size_t>(kRowTiles)) {
    if (s.row_ty != ty) s.slot_of.assign(static_cast<size_t>(s.tiles_x), -1);
    else std::fill(s.slot_of.begin(), s.slot_of.end(), -1);
    s.row_ty = ty;
    s.tiles.clear();
  }
  if (s.slot_of[static_cast<size_t>(tx)] < 0) {
    const int held = static_cast<int>(s.tiles.size() / ADRG_TILE_BYTES);
    int end = tx;
    while (end < last && end - tx + 1 < kRowTiles - held && s.slot_of[static_cast<size_t>(end) + 1] < 0 &&
           number(end + 1) == number(end) + 1)
      ++end;
    const int64_t count = end - tx + 1;
    const int64_t at = s.data_start + (number(tx) - 1) * ADRG_TILE_BYTES, bytes = count * ADRG_TILE_BYTES;
    if (at + bytes > s.file_size || img_seek(h.file, at, SEEK_SET) != 0) return nullptr;
    try {
      s.tiles.resize(s.tiles.size() + static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    uint8_t* into = s.tiles.data() + static_cast<size_t>(held) * ADRG_TILE_BYTES;
    if (std::fread(into, 1, static_cast<size_t>(bytes), h.file) != static_cast<size_t>(bytes)) return nullptr;
    for (int k = 0; k < count; ++k) s.slot_of[static_cast<size_t>(tx + k)] = held + k;
  }
  return s.tiles.data() + static_cast<size_t>(s.slot_of[static_cast<size_t>(tx)]) * ADRG_TILE_BYTES;
}

}  // namespace

int adrg_read_rect(img_handle& h, int x, int y, int w, int rows, uint8_t* const planes[3], int stride) {
  State* s = state(h);
  if (!s || !h.file || s->data_start < 0) return -1;
  const int xlim = h.cols / ADRG_TILE * ADRG_TILE, ylim = h.rows / ADRG_TILE * ADRG_TILE;
  if (x < 0 || y < 0 || x >= xlim || y >= ylim || w <= 0 || rows <= 0) return -1;
  const int xe = x + w - 1, ye = y + rows - 1;
  if (xe >= xlim || ye >= ylim || stride < w) return -1;
  for (int ty = y / ADRG_TILE; ty <= ye / ADRG_TILE; ++ty) {
    const int r0 = std::max(y, ty * ADRG_TILE), r1 = std::min(ye, ty * ADRG_TILE + ADRG_TILE - 1);
    for (int tx = x / ADRG_TILE; tx <= xe / ADRG_TILE; ++tx) {
      const int c0 = std::max(x, tx * ADRG_TILE), c1 = std::min(xe, tx * ADRG_TILE + ADRG_TILE - 1);
      const bool absent = s->tim[static_cast<size_t>(ty) * s->tiles_x + tx] == 0;
      const uint8_t* tile = absent ? nullptr : tile_bytes(h, *s, tx, ty, xe / ADRG_TILE);
      if (!absent && !tile) return -1;
      const size_t cw = static_cast<size_t>(c1 - c0 + 1);
      for (int p = 0; p < 3; ++p) {
        uint8_t* out = planes[p] + static_cast<size_t>(r0 - y) * stride + (c0 - x);
        if (absent) {
          for (int r = r0; r <= r1; ++r, out += stride) std::memset(out, 0, cw);
          continue;
        }
        const uint8_t* in = tile + p * int64_t{ADRG_TILE} * ADRG_TILE + int64_t{r0 - ty * ADRG_TILE} * ADRG_TILE +
                            (c0 - tx * ADRG_TILE);
        for (int r = r0; r <= r1; ++r, out += stride, in += ADRG_TILE) std::memcpy(out, in, cw);
      }
    }
  }
  return 1;
}

int adrg_close(img_handle& h) {
  img_stream_close(h);
  h.driver_data.reset();
  return 0;
}

int adrg_header_get(int32_t out[5]) {
  if (!g_header_valid) return -1;
  std::memcpy(out, g_header, sizeof g_header);
  return 0;
}

void adrg_header_forget() { g_header_valid = false; }

int64_t adrg_data_start(const img_handle& h) {
  const State* s = static_cast<const State*>(h.driver_data.get());
  return s ? s->data_start : -1;
}

const img_driver* adrg_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_ADRG;
    x.name = "ADRG";
    x.open = open_band;
    x.open_rgb = open_rgb;
    x.header_get = header_get;
    x.header_forget = adrg_header_forget;
    x.close = adrg_close;
    x.close_rgb = adrg_close;
    x.size_get = size_get;
    x.georef_get = georef_get;
    x.band_count = band_count;
    x.file_kind = adrg_file_kind;
    return x;
  }();
  return &d;
}
