// GRASS raster maps as images of type 4: the opener (header, reclass,
// row-pointer table, colour map or grey range), the row readers of the plain,
// older run-length and compressed layouts, the cell-value and colour-index
// converters, the closer and the driver entry of the image dispatcher.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/drivers.h"
#include "image/grass/grass.h"
#include "image/utilities.h"

namespace {

grass_reader_state g_state;

// Names of the map whose files are read (the source map of a reclass).
struct MapNames {
  char location[GRASS_PATH_BUF] = {};
  char name[GRASS_PATH_BUF] = {};
  char mapset[GRASS_PATH_BUF] = {};
};

int read_at(img_handle& h, int64_t offset, uint8_t* out, size_t n) {
  if (!h.file || offset < 0 || img_seek(h.file, offset, SEEK_SET) != 0) return -1;
  return std::fread(out, 1, n, h.file) == n ? 0 : -1;
}

// Write one cell of `width` bytes (big-endian) into the raw row at the map's
// cell width: a narrower row width is widened with leading zero bytes.
inline void put_cell(uint8_t* dst, int map_width, const uint8_t* src, int width) {
  const int pad = map_width - width;
  for (int i = 0; i < pad; ++i) dst[i] = 0;
  std::memcpy(dst + pad, src, static_cast<size_t>(width));
}

// Expand runs of (count byte, value of `width` bytes) from src into the raw
// row; false when the runs end before the row does (the row is damaged:
// its missing cells are not made up).
bool expand_runs(img_handle& h, const uint8_t* src, size_t len, int width) {
  const int vb = h.value_bytes;
  uint8_t* raw = h.raw_row.data();
  int64_t col = 0;
  const size_t step = 1 + static_cast<size_t>(width);
  for (size_t p = 0; p + step <= len && col < h.cols; p += step) {
    const int n = src[p];
    for (int k = 0; k < n && col < h.cols; ++k, ++col) put_cell(raw + col * vb, vb, src + p + 1, width);
  }
  return col == h.cols;
}

// Bytes of one compressed row into the work row; -1 on a bad pointer pair
// or a failed read.
int read_compressed(img_handle& h, int row, size_t& len) {
  if (row < 0 || row >= h.rows || static_cast<size_t>(row) + 1 >= h.row_offsets.size()) return -1;
  const int64_t a = h.row_offsets[static_cast<size_t>(row)];
  const int64_t b = h.row_offsets[static_cast<size_t>(row) + 1];
  if (b < a || b - a > static_cast<int64_t>(h.work_row.size())) return -1;
  len = static_cast<size_t>(b - a);
  return read_at(h, a, h.work_row.data(), len);
}

void transform(img_handle& h) {
  if (h.row_transform) h.row_transform(h);
}

// ---- converters ---------------------------------------------------------------

inline int32_t reclass_value(int32_t v) {
  const grass_reclass& r = g_state.reclass;
  if (v < r.min || v > r.max || r.table.empty()) return 0;
  const int64_t k = int64_t{v} - r.min;
  return k < static_cast<int64_t>(r.table.size()) ? r.table[static_cast<size_t>(k)] : 0;
}

inline int32_t decode(const uint8_t* p, int vb) {
  switch (vb) {
    case 1: return p[0];
    case 2: return p[0] << 8 | p[1];
    case 3: return p[0] << 16 | p[1] << 8 | p[2];
    default: {
      // The top bit of a four-byte cell is a sign on the other 31 bits.
      const int32_t magnitude = (p[0] & 0x7F) << 24 | p[1] << 16 | p[2] << 8 | p[3];
      return (p[0] & 0x80) ? -magnitude : magnitude;
    }
  }
}

template <class T>
T* own(std::vector<T>& v, int n) {
  if (static_cast<int>(v.size()) < n) v.resize(static_cast<size_t>(n));
  return v.data();
}

template <int VB, bool DISPLAY>
void convert(img_handle& h) {
  const int n = h.win_cols;
  const uint8_t* src = h.raw_row.data() + h.win_first_byte;
  const int32_t cmin = g_state.colors.cmin, cmax = g_state.colors.cmax;
  if constexpr (VB == 1) {
    uint8_t* out = h.raw_row.data() + h.win_first_byte;
    h.row8 = out;
    for (int i = 0; i < n; ++i) {
      int32_t v = src[i];
      if (g_state.reclassed) v = reclass_value(v) & 0xFF;
      if (DISPLAY && v != 0) v = (v < cmin || v > cmax) ? 1 : std::min<int64_t>(int64_t{v} - cmin + 2, 255);
      out[i] = static_cast<uint8_t>(v);
    }
  } else if constexpr (VB == 2) {
    uint16_t* out = own(h.own_row16, n);
    h.row16 = out;
    for (int i = 0; i < n; ++i) {
      int32_t v = decode(src + 2 * i, 2);
      if (g_state.reclassed) v = reclass_value(v) & 0xFFFF;
      if (DISPLAY && v != 0) v = (v < cmin || v > cmax) ? 1 : std::min<int64_t>(int64_t{v} - cmin + 2, 511);
      out[i] = static_cast<uint16_t>(v);
    }
  } else {
    int32_t* out = own(h.own_row32, n);
    h.row32 = out;
    for (int i = 0; i < n; ++i) {
      int32_t v = decode(src + VB * i, VB);
      if (g_state.reclassed) v = reclass_value(v);
      if (DISPLAY && v != 0) {
        // Compared without sign, so that no colour table (0 .. -1) covers all.
        const uint32_t u = static_cast<uint32_t>(v);
        v = (u < static_cast<uint32_t>(cmin) || u > static_cast<uint32_t>(cmax))
                ? 1
                : static_cast<int32_t>(u - static_cast<uint32_t>(cmin) + 2u);
      }
      out[i] = v;
    }
  }
}

// ---- opening --------------------------------------------------------------------

int read_row_pointers(img_handle& h, int compressed) {
  const size_t n = static_cast<size_t>(h.rows) + 1;
  // The table must fit the file before it is made: 4 bytes a pointer after
  // the marker in the older layout, at least one byte a pointer after the
  // width byte in the current one.
  if (compressed < 0 ? !img_data_fits(h.file, 3, static_cast<int64_t>(n), 4)
                     : !img_data_fits(h.file, 1, static_cast<int64_t>(n), 1))
    return -1;
  if (!img_vector_alloc(h.row_offsets, static_cast<int64_t>(n))) return -2;
  // Pointers are read one at a time: the table's size comes from the file
  // and is only trusted as far as the file holds it.
  uint8_t b[255];
  if (compressed < 0) {
    // Older layout: 4-byte little-endian pointers after the three marker bytes.
    for (size_t i = 0; i < n; ++i) {
      if (std::fread(b, 1, 4, h.file) != 4) return -1;
      const uint32_t v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
      h.row_offsets[i] = static_cast<int32_t>(v);
    }
    return 0;
  }
  uint8_t width = 0;
  if (img_seek(h.file, 0, SEEK_SET) != 0 || std::fread(&width, 1, 1, h.file) != 1 || width == 0) return -1;
  for (size_t i = 0; i < n; ++i) {
    if (std::fread(b, 1, width, h.file) != width) return -1;
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) {
      // A pointer beyond what the 32-bit table holds cannot be used.
      if (v > (uint64_t{0x7FFFFFFF} >> 8)) return -1;
      v = v << 8 | b[k];
    }
    if (v > 0x7FFFFFFF) return -1;
    h.row_offsets[i] = static_cast<int32_t>(v);
  }
  return 0;
}

int colour_map_fill(img_handle& h) {
  grass_colors& t = g_state.colors;
  const int64_t n = int64_t{t.cmax} - t.cmin + 3;
  img_colormap_desc& m = h.colormap;
  std::vector<int32_t> cats;
  std::vector<uint8_t> flags;
  if (!img_size_ok(n, 4) || !img_vector_alloc(m.red, n) || !img_vector_alloc(m.green, n) ||
      !img_vector_alloc(m.blue, n) || !img_vector_alloc(cats, n) || !img_vector_alloc(flags, n))
    return -1;
  for (int64_t k = 2; k < n; ++k) cats[static_cast<size_t>(k)] = static_cast<int32_t>(t.cmin + (k - 2));
  grass_colors_lookup(cats.data(), m.red.data(), m.green.data(), m.blue.data(), flags.data(),
                      static_cast<int>(n), t);
  // Entry 0 is the colour of category 0 (looked up above through cats[0] = 0);
  // entry 1 the black of values outside the table.
  m.red[1] = m.green[1] = m.blue[1] = 0;
  m.count = static_cast<int32_t>(n);
  return 0;
}

}  // namespace

grass_reader_state& grass_reader() { return g_state; }

img_step_fn grass_row_convert(int value_bytes, int mode) {
  const bool display = mode != 0;
  switch (value_bytes) {
    case 1: return display ? convert<1, true> : convert<1, false>;
    case 2: return display ? convert<2, true> : convert<2, false>;
    case 3: return display ? convert<3, true> : convert<3, false>;
    case 4: return display ? convert<4, true> : convert<4, false>;
  }
  return nullptr;
}

int grass_row_plain(img_handle& h, int row) {
  if (row < 0 || row >= h.rows) return -1;
  if (read_at(h, int64_t{row} * h.row_bytes, h.raw_row.data(), static_cast<size_t>(h.row_bytes)) < 0) return -1;
  transform(h);
  return 0;
}

int grass_row_old(img_handle& h, int row) {
  size_t len = 0;
  if (read_compressed(h, row, len) < 0) return -1;
  if (!expand_runs(h, h.work_row.data(), len, h.value_bytes)) return -1;
  transform(h);
  return 0;
}

int grass_row_compressed(img_handle& h, int row) {
  size_t len = 0;
  if (read_compressed(h, row, len) < 0 || len < 1) return -1;
  const int width = h.work_row[0];
  // A row's cells may be narrower than the map's, never wider.
  if (width < 1 || width > h.value_bytes) return -1;
  const uint8_t* src = h.work_row.data() + 1;
  const size_t rest = len - 1;
  const size_t plain = static_cast<size_t>(width) * static_cast<size_t>(h.cols);
  if (rest < plain) {
    if (!expand_runs(h, src, rest, width)) return -1;
  } else if (width == h.value_bytes) {
    std::memcpy(h.raw_row.data(), src, plain);
  } else {
    for (int64_t c = 0; c < h.cols; ++c) put_cell(h.raw_row.data() + c * h.value_bytes, h.value_bytes, src + c * width, width);
  }
  transform(h);
  return 0;
}

namespace {

// The null file of the open map: plain (a row of bits after the other) or
// packed (`nullcmpr`: a pointer table as in compressed cell files, each row
// stored as it is or, when that is shorter, as an LZ4 block).
struct NullFile {
  bool zeros = false;   // no null file: cells of 0 are the nulls
  bool packed = false;
  std::vector<int64_t> offsets;  // packed: rows + 1 row offsets
  std::vector<uint8_t> stored;   // packed: one row as stored
  std::string path;
};
NullFile g_nulls;

void nulls_close() {
  if (g_state.nulls) std::fclose(g_state.nulls);
  g_state.nulls = nullptr;
  g_state.read_cells = nullptr;
  g_nulls = NullFile{};
}

}  // namespace

// An LZ4 block (sequences of a token, literals and a back copy) into out;
// false unless it fills out exactly, within both buffers.
bool grass_lz4_expand(const uint8_t* in, size_t n, uint8_t* out, size_t want) {
  size_t i = 0, o = 0;
  auto length = [&](size_t base, size_t& len) {
    len = base;
    if (base != 15) return true;
    while (i < n) {
      const uint8_t b = in[i++];
      len += b;
      if (len > want) return false;
      if (b != 255) return true;
    }
    return false;
  };
  while (i < n) {
    const uint8_t token = in[i++];
    size_t lit = 0;
    if (!length(token >> 4, lit) || lit > n - i || lit > want - o) return false;
    std::memcpy(out + o, in + i, lit);
    i += lit;
    o += lit;
    if (i == n) break;  // the last sequence holds literals only
    if (n - i < 2) return false;
    const size_t offset = size_t{in[i]} | size_t{in[i + 1]} << 8;
    i += 2;
    if (offset == 0 || offset > o) return false;
    size_t match = 0;
    if (!length(token & 15, match)) return false;
    match += 4;
    if (match > want - o) return false;
    for (size_t k = 0; k < match; ++k, ++o) out[o] = out[o - offset];
  }
  return o == want;
}

namespace {

// One row of the null file's bits into g_state.null_bits; false when the
// file cannot give it.
bool null_row(int row, int64_t row_bytes) {
  uint8_t* bits = g_state.null_bits.data();
  if (!g_nulls.packed)
    return img_seek(g_state.nulls, int64_t{row} * row_bytes, SEEK_SET) == 0 &&
           std::fread(bits, 1, static_cast<size_t>(row_bytes), g_state.nulls) == static_cast<size_t>(row_bytes);
  const int64_t a = g_nulls.offsets[static_cast<size_t>(row)], b = g_nulls.offsets[static_cast<size_t>(row) + 1];
  const int64_t len = b - a;
  if (len <= 0 || len > row_bytes + row_bytes / 255 + 16) return false;
  if (len == row_bytes)
    return img_seek(g_state.nulls, a, SEEK_SET) == 0 &&
           std::fread(bits, 1, static_cast<size_t>(len), g_state.nulls) == static_cast<size_t>(len);
  g_nulls.stored.resize(static_cast<size_t>(len));
  return img_seek(g_state.nulls, a, SEEK_SET) == 0 &&
         std::fread(g_nulls.stored.data(), 1, static_cast<size_t>(len), g_state.nulls) == static_cast<size_t>(len) &&
         grass_lz4_expand(g_nulls.stored.data(), static_cast<size_t>(len), bits, static_cast<size_t>(row_bytes));
}

// A row's cells, then its null cells from the null file: one bit a cell,
// the first cell of a row in the high bit, each row whole bytes. A map
// without a null file has its nulls where its cells are 0.
int grass_row_nulls(img_handle& h, int row) {
  if (!g_state.read_cells || g_state.read_cells(h, row) < 0) return -1;
  const int n = std::max(0, h.win_cols);
  if (static_cast<int>(h.row_nulls.size()) < n) h.row_nulls.resize(static_cast<size_t>(n));
  if (g_nulls.zeros) {
    for (int i = 0; i < n; ++i) {
      const int64_t v = h.value_bytes == 1 ? h.row8[i] : h.value_bytes == 2 ? h.row16[i] : h.row32[i];
      h.row_nulls[static_cast<size_t>(i)] = v == 0 ? 1 : 0;
    }
    h.row_nulls_given = true;
    return 0;
  }
  const int64_t row_bytes = (int64_t{h.cols} + 7) / 8;
  uint8_t* bits = g_state.null_bits.data();
  if (!null_row(row, row_bytes)) {
    img_printf("GRASS null file %s: row %d cannot be read\n", g_nulls.path.c_str(), row + 1);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    const int64_t c = int64_t{h.win_first_col} + i;
    h.row_nulls[static_cast<size_t>(i)] = (bits[c >> 3] >> (7 - (c & 7))) & 1;
  }
  h.row_nulls_given = true;
  return 0;
}

// The null file of a map read for its values: opened and checked to hold a
// row of bits for every row. A map without one has its cells of 0 as its
// nulls, as GRASS reads it. 0, or -1 refused.
int nulls_open(img_handle& h, const MapNames& map) {
  char dir[GRASS_PATH_BUF];
  if (grass_file_path("cell_misc", map.name, map.mapset, dir) < 0) {
    img_printf("GRASS map %s: the path of its null file is too long\n", map.name);
    return -1;
  }
  // The plain file first; GRASS 7 and later write the packed one by default.
  const std::string plain = std::string(dir) + "/null", packed = std::string(dir) + "/nullcmpr";
  const bool is_packed = !img_exists(plain.c_str());
  if (is_packed && !img_exists(packed.c_str())) {
    g_nulls.zeros = true;
    g_state.read_cells = h.row_transfer;
    h.row_transfer = grass_row_nulls;
    return 0;
  }
  g_nulls.path = is_packed ? packed : plain;
  g_nulls.packed = is_packed;
  g_state.nulls = std::fopen(g_nulls.path.c_str(), "rb");
  if (!g_state.nulls) {
    img_printf("Cannot open GRASS null file %s\n", g_nulls.path.c_str());
    nulls_close();
    return -1;
  }
  const int64_t row_bytes = (int64_t{h.cols} + 7) / 8;
  if (!is_packed && !img_data_fits(g_state.nulls, 0, h.rows, row_bytes)) {
    img_printf("GRASS null file %s ends before its last row\n", plain.c_str());
    nulls_close();
    return -1;
  }
  if (is_packed) {
    // The pointer table: its width byte, then rows + 1 offsets of that many
    // bytes, most significant first, rising within the file.
    uint8_t width = 0;
    const size_t n = static_cast<size_t>(h.rows) + 1;
    bool ok = std::fread(&width, 1, 1, g_state.nulls) == 1 && width >= 1 && width <= 8 &&
              img_data_fits(g_state.nulls, 1, static_cast<int64_t>(n), width) &&
              img_vector_alloc(g_nulls.offsets, static_cast<int64_t>(n));
    int64_t size = 0;
    if (ok) {
      const off_t here = ftello(g_state.nulls);
      ok = here >= 0 && fseeko(g_state.nulls, 0, SEEK_END) == 0;
      size = ok ? ftello(g_state.nulls) : 0;
      ok = ok && fseeko(g_state.nulls, here, SEEK_SET) == 0;
    }
    for (size_t i = 0; ok && i < n; ++i) {
      uint8_t b[8];
      ok = std::fread(b, 1, width, g_state.nulls) == width;
      uint64_t v = 0;
      for (size_t k = 0; ok && k < width; ++k) v = v << 8 | b[k];
      ok = ok && v <= static_cast<uint64_t>(size) && (i == 0 || static_cast<int64_t>(v) >= g_nulls.offsets[i - 1]);
      if (ok) g_nulls.offsets[i] = static_cast<int64_t>(v);
    }
    if (!ok) {
      img_printf("Cannot read row ptrs in GRASS null file %s\n", packed.c_str());
      nulls_close();
      return -1;
    }
  }
  if (!img_vector_alloc(g_state.null_bits, row_bytes)) {
    nulls_close();
    return -1;
  }
  g_state.read_cells = h.row_transfer;
  h.row_transfer = grass_row_nulls;
  return 0;
}

// The compressions of cell files the reader knows by name and leaves out.
const char* compression_name(int code) {
  switch (code) {
    case 2: return "zlib";
    case 3: return "lz4";
    case 4: return "bzip2";
    case 5: return "zstd";
    default: return nullptr;
  }
}

}  // namespace

int grass_open(img_handle& h, const char* path, int mode) {
  h.type = IMG_GRASS;
  nulls_close();
  MapNames map;
  if (grass_path_split(path, map.location, map.name, map.mapset) < 0) {
    img_printf("Invalid format for GRASS name\n");
    return -1;
  }
  grass_gisdbase_set(map.location);

  const int rc = grass_reclass_get(map.name, map.mapset, g_state.reclass);
  if (rc < 0) return -1;
  g_state.reclassed = rc == 1;
  if (g_state.reclassed) {
    char source[GRASS_PATH_BUF];
    if (grass_file_path("cell", g_state.reclass.name, g_state.reclass.mapset, source) < 0 ||
        !img_exists(source)) {
      img_printf("reclass source %s in %s  does not exist\n", g_state.reclass.name, g_state.reclass.mapset);
      return -1;
    }
    std::strcpy(map.name, g_state.reclass.name);
    std::strcpy(map.mapset, g_state.reclass.mapset);
  }

  char cell[GRASS_PATH_BUF];
  if (grass_file_path("cell", map.name, map.mapset, cell) < 0) return -1;
  h.file = std::fopen(cell, "rb");
  if (!h.file) return -1;

  g_state.header_valid = false;
  if (grass_cellhd_get(map.name, map.mapset, g_state.header) < 0) return -1;
  g_state.header_valid = true;
  grass_cellhd& hd = g_state.header;
  if (hd.format < 0) {
    img_printf("Invalid format field in header\n");
    return -1;
  }
  if (hd.format + 1 > 4) {
    img_printf("More than 4 bytes per cell\n");
    return -1;
  }

  h.value_bytes = hd.format + 1;
  h.bits = 8 * h.value_bytes;
  h.rows = hd.rows;
  h.cols = hd.cols;
  if (!img_size_ok(h.cols, 5) || !img_size_ok(int64_t{h.rows} + 1, 4)) {
    img_alloc_failed();
    return -1;
  }
  h.row_bytes = h.cols * h.value_bytes;

  int compressed = hd.compressed;
  if (compressed > 1) {
    const char* method = compression_name(compressed);
    if (method)
      img_printf("GRASS cell file %s is compressed (%s): not supported\n", cell, method);
    else
      img_printf("GRASS cell file %s is compressed (method %d): not supported\n", cell, compressed);
    return -1;
  }
  if (compressed < 0) {
    uint8_t magic[3] = {0, 0, 0};
    const size_t got = std::fread(magic, 1, 3, h.file);
    if (got != 3 || magic[0] != 251 || magic[1] != 255 || magic[2] != 251) compressed = 0;
  }
  // The cell file must hold every row before a row buffer is made: a plain
  // row takes its cells' bytes; a compressed row at least one run (a count
  // of up to 255 and a value) per 255 cells, after its width byte.
  const int64_t runs = (int64_t{h.cols} + 254) / 255;
  const int64_t least_row = compressed == 0 ? h.row_bytes : compressed == 1 ? 1 + 2 * runs : (1 + h.value_bytes) * runs;
  if (!img_data_fits(h.file, 0, h.rows, least_row)) {
    if (compressed == 0)
      img_printf("GRASS cell file %s ends before its last row\n", cell);
    else
      img_printf("Cannot read row ptrs in GRASS compressed file\n");
    return -1;
  }
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  if (compressed == -1 || compressed == 1) {
    const int r = read_row_pointers(h, compressed);
    if (r == -2) return -1;
    if (r < 0) {
      img_printf("Cannot read row ptrs in GRASS compressed file\n");
      return -1;
    }
    if (!img_vector_alloc(h.work_row, 5 * int64_t{h.cols} + 1)) return -1;
  }

  h.row_transfer = compressed == 0 ? grass_row_plain
                   : compressed == -1 ? grass_row_old
                   : compressed == 1  ? grass_row_compressed
                                      : nullptr;
  h.row_transform = grass_row_convert(h.value_bytes, mode);
  if (!h.row_transform) {
    img_printf("Grass %d bit data not supported\n", h.bits);
    return -1;
  }
  // Values are read with the map's null cells missing; the display keeps
  // reading them as the cell file holds them.
  if (mode == 0 && nulls_open(h, map) < 0) return -1;

  h.colormap.count = 0;
  h.colormap.stretch_scale = 0.0f;
  const int cr = grass_colr_get(map.name, map.mapset, g_state.colors);
  if (cr < 0) {
    img_printf("Invalid GRASS colormap found\n");
    return -1;
  }
  if (cr == 1) return colour_map_fill(h);

  img_printf("No GRASS colormap found\n");
  grass_range range;
  if (grass_range_get(map.name, map.mapset, range) < 0) {
    img_printf("No GRASS range structure found, cannot display data\n");
    return -1;
  }
  if (range.neg_min != 0 || range.neg_max != 0) {
    img_printf("Cannot Display Grass Negative Data\n");
    return -1;
  }
  h.colormap.stretch_min = range.pos_min;
  h.colormap.stretch_max = range.pos_max;
  h.colormap.stretch_scale =
      range.pos_min < range.pos_max ? 256.0f / static_cast<float>(range.pos_max - range.pos_min) : 256.0f;
  return 0;
}

int grass_close(img_handle& h) {
  nulls_close();
  grass_colors_free(g_state.colors);
  img_stream_close(h);
  return 0;
}

int grass_header_get(grass_cellhd& out) {
  if (!g_state.header_valid) return -1;
  out = g_state.header;
  return 0;
}

// ---- driver entry -------------------------------------------------------------------

namespace {

int op_open(img_handle& h, const char* path, int, int mode, const char*, const char*) {
  return grass_open(h, path, mode);
}

int op_header_get(int, img_header_desc& out) { return grass_header_get(out.as<grass_cellhd>()); }

int op_category_range(int& first, int& last) {
  first = g_state.colors.cmin;
  last = g_state.colors.cmax;
  return 1;
}

int op_size(const char* path, int& rows, int& cols) {
  grass_cellhd hd;
  if (grass_cellhd_read_path(path, hd) < 0) {
    img_inform("Unable to read Grass header\n");
    return -1;
  }
  rows = hd.rows;
  cols = hd.cols;
  return 1;
}

int op_georef(const char* path, double* w) {
  grass_cellhd hd;
  if (grass_cellhd_read_path(path, hd) < 0) {
    img_inform("Unable to read Grass header\n");
    return -1;
  }
  // Every projection code places the map by its header, the XY code 0 (a
  // location without a coordinate system) too: its limits are the map's
  // coordinates all the same.
  w[0] = hd.ew_res;
  w[1] = 0.0;
  w[2] = 0.0;
  w[3] = -hd.ns_res;
  w[4] = hd.west + hd.ew_res / 2.0;
  w[5] = hd.north - hd.ns_res / 2.0;
  return 1;
}

int op_name_test(const char* name, char* found) { return grass_cell_exists(name, found); }

}  // namespace

namespace {}  // namespace

const img_driver* grass_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_GRASS;
    x.name = "GRASS";
    x.open = op_open;
    x.header_get = op_header_get;
    x.close = grass_close;
    x.category_range = op_category_range;
    x.size_get = op_size;
    x.georef_get = op_georef;
    x.name_test = op_name_test;
    x.band_count = img_one_band;
    return x;
  }();
  return &d;
}
