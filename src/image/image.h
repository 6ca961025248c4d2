// Image file library: the image handle, its colour-table and remap
// descriptions, the display extension, image type codes and the dispatchers
// (open, composite open, create, close) through which every format is reached.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// Image type codes.
enum : int {
  IMG_SAME = 0,
  IMG_RLC = 1,
  IMG_SUNRASTER = 2,
  IMG_ERDAS = 3,
  IMG_GRASS = 4,
  IMG_SVF = 5,
  IMG_LATTICE = 6,
  IMG_TIFF = 7,
  IMG_BIL = 8,
  IMG_BIP = 9,
  IMG_GRID = 10,
  IMG_BSQ = 11,
  IMG_IMAGINE = 12,
  IMG_ADRG = 13,
  IMG_BMP = 14,
  IMG_JFIF = 15,
  IMG_DRAPE = 100,
  IMG_UDF_FIRST = 1000,  // table-driven formats: 1000 CIB, 1001 CADRG, 1002 NITF
};

// Byte-order code of stored values: "II" little-endian, "MM" big-endian.
constexpr int32_t IMG_LITTLE_ENDIAN = 0x4949;
constexpr int32_t IMG_BIG_ENDIAN = 0x4D4D;

// Integer no-data value of grids and of converted display rows.
constexpr int32_t IMG_NODATA = -2147483647;

// Colour-table description: the colours of a value range and the stretch
// values. The colour of value v (first <= v <= last) is at array position
// base_slot + (v - first). When the three slots are all 0, last is derived
// from the count at the end of every open.
struct img_colormap_desc {
  char name[128] = "DEFAULT";  // "DEFAULT", "EXTERNAL" or a colour-map name
  int32_t kind = 2;            // colour-map kind 1 or 2
  int32_t special_slot = 0;    // array position of a special colour
  int32_t outside_slot = 0;    // colour of values outside first..last
  int32_t base_slot = 0;       // position of the colour of the first index
  int32_t count = 0;           // number of array entries
  int32_t first = 0;
  int32_t last = 0;
  int32_t has_symbols = 0;
  std::vector<uint8_t> red, green, blue;  // count entries each
  std::vector<int32_t> symbols;           // shade-symbol numbers, with has_symbols
  int32_t stretch_min = 0;
  int32_t stretch_max = 0;
  float stretch_scale = 0.0f;
  int32_t band_min[3] = {0, 0, 0};  // red, green, blue
  int32_t band_max[3] = {0, 0, 0};
  float band_scale[3] = {0.0f, 0.0f, 0.0f};
};

// One lookup table of a remap description.
struct img_remap_channel {
  int32_t present = 0;
  int32_t first = 0;
  int32_t last = 0;
  std::vector<int32_t> table;  // last - first + 1 output values
  float low = 0.0f;
  float high = 0.0f;
};

// Remap description: lookup tables that turn values into colour-table
// values before colouring. kind 1: one table; kind 0: one per colour.
struct img_remap_desc {
  char name[128] = "DEFAULT";
  int32_t kind = 1;
  img_remap_channel channel[3];
};

// Display extension of a handle: allocated for grid, IMAGINE and ADRG images
// and by the display code. Holds the remap kind, limits and tables through
// which grid values become colormap entry numbers.
struct img_display_state {
  char description[256] = {};
  int32_t value_depth = 0;   // bits of the values held
  int32_t value_kind = 0;    // 1 integer, 2 float
  int32_t run_word = 0;      // 0 with value_kind 1: rows may be read as runs
  double cell_width = 0.0;
  double cell_height = 0.0;
  int32_t layer_kind = 0;    // 2 when the grid's values are floating point
  int32_t remap_kind = 0;    // 2 stretch, 3..5 table, 4 colour table, 10 presence
  int32_t remap_table = 0;   // remap table handle of the grid library
  int32_t direct_table = 0;  // 1 when the remap is a plain lookup table
  int32_t table_first = 0;
  int32_t table_last = 0;
  std::vector<int32_t> table;
  double box[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
  double stat_min = 0.0, stat_max = 0.0, stat_mean = 0.0, stat_std = 0.0;
  double scale = 0.0;
  int32_t byte_data = 0;     // values already in 0..255
  int32_t wrap = 0;          // out-of-range values wrap into the colormap
  int32_t tile_width = 0, tile_height = 0;
  int32_t window_relative = 0;
  std::vector<int32_t> rect;         // rectangle buffer of one band
  std::vector<uint16_t> rect_run_lengths;
  std::vector<int32_t> rect_run_counts;  // runs per rectangle row
  std::vector<int32_t> rect_rgb[3];  // rectangle buffers of a composite
  int32_t layers[3] = {0, 0, 0};     // grid layers of a composite
  double band_stat_min[3] = {0, 0, 0}, band_stat_max[3] = {0, 0, 0};
  double band_stat_mean[3] = {0, 0, 0}, band_stat_std[3] = {0, 0, 0};
  double band_scale[3] = {0, 0, 0};
  int32_t band_value_kind[3] = {0, 0, 0};
  int32_t band_value_depth[3] = {0, 0, 0};
  int32_t band_remap_table[3] = {0, 0, 0};
  int32_t band_direct_table[3] = {0, 0, 0};
  int32_t band_table_first[3] = {0, 0, 0}, band_table_last[3] = {0, 0, 0};
  std::vector<int32_t> band_table[3];
  int32_t hsv = 0;  // 2 when the three bands are hue, saturation, value
  int32_t display_width = 0, display_height = 0;
  int32_t tile_cells_across = 0, tile_cells_down = 0;
  // Grids shown as images: run reading and the grid's block size.
  int32_t run_io = 0;
  int32_t block_width = 0, block_height = 0;
  // Display buffers: rectangles, resampling ("zoom") buffers, the tile
  // bitmap size and the display's tile offset tables.
  int32_t rect_rows = 0, rect_cols = 0;
  std::vector<int32_t> rect2;
  int32_t zoom_rows = 0, zoom_cols = 0;
  std::vector<int32_t> zoom_row_index;   // one per zoom row (run counts)
  std::vector<int32_t> zoom_index_rect;  // zoom rows x zoom columns (run lengths)
  std::vector<int32_t> zoom_rect32;      // zoom rows x zoom columns, images above 8 bits
  std::vector<uint8_t> zoom_rect8;       // the same for 8-bit values
  std::vector<int32_t> zoom_rgb32[3];
  std::vector<uint8_t> zoom_rgb8[3];
  int32_t tile_bitmap_width = 0, tile_bitmap_height = 0;
  std::vector<int32_t> tile_col_offsets, tile_row_offsets;
};

struct img_handle;
using img_row_fn = int (*)(img_handle&, int row);
using img_runs_fn = int (*)(img_handle&, int row, int& count, uint16_t* lengths, uint8_t* values);
using img_step_fn = void (*)(img_handle&);
using img_pack_fn = void (*)(const int32_t* values, void* out, int count);

// The image handle. The caller creates it value-initialised, prepares it with
// img_handle_init (or lets img_open do so), and closes it with one of the
// closes. Owned buffers are vectors; the current value rows are views that
// may point into the raw row.
struct img_handle {
  int32_t type = 0;
  int32_t bits = 0;
  int32_t value_bytes = 0;
  int32_t value_signed = 0;  // 1: the value rows hold two's-complement signed samples
  int32_t value_float = 0;   // 1: the 32-bit value rows hold IEEE single-precision samples
  // Readers: the sample value the file declares as no data (a BIL, BIP or
  // BSQ header's NODATA, a TIFF's GDAL_NODATA tag; NaN when that is the
  // declared value); value reads deliver such samples as missing cells.
  bool nodata_declared = false;
  double nodata = 0;
  // Readers: when set, the driver's last row read marked its null cells
  // here, one byte a value of the window row (1 null); value reads deliver
  // them as missing cells (a GRASS map's null file).
  bool row_nulls_given = false;
  std::vector<uint8_t> row_nulls;
  // Writers: the values the output's samples hold; a row with a value
  // outside them is refused, never stored as its low bits. No check when
  // sample_high < sample_low.
  int64_t sample_low = 0, sample_high = -1;
  int32_t byte_order = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t bands = 0;
  int32_t row_bytes = 0;
  int32_t data_extent = 0;   // Sun raster: image data length
  int32_t band_gap = 0;      // BSQ: bytes between bands
  int32_t band_row_bytes = 0;
  int32_t file_size = 0;
  int32_t band_offset = 0;   // offset/stride of the selected band in a row
  int32_t red_offset = 0, blue_offset = 0, green_offset = 0;  // in this order
  int32_t selected_band = 0;  // zero-based

  std::vector<int32_t> row_offsets;  // file offsets of the rows (GRASS)
  std::vector<uint8_t> raw_row;      // file bytes of one row
  std::vector<uint8_t> work_row;     // second driver buffer
  std::vector<uint8_t> scratch;      // BIP 4-bit unpack: one byte per value
  std::vector<int16_t> short_row;    // SVF
  std::vector<float> float_row;      // lattice
  std::vector<uint8_t> own_row8;
  std::vector<uint16_t> own_row16;
  std::vector<int32_t> own_row32;
  uint8_t* row8 = nullptr;
  uint16_t* row16 = nullptr;
  int32_t* row32 = nullptr;
  std::vector<uint8_t> own_rgb8[3];  // red, green, blue
  std::vector<uint16_t> own_rgb16[3];
  std::vector<int32_t> own_rgb32[3];
  uint8_t* rgb8[3] = {nullptr, nullptr, nullptr};
  uint16_t* rgb16[3] = {nullptr, nullptr, nullptr};
  int32_t* rgb32[3] = {nullptr, nullptr, nullptr};
  std::vector<int32_t> run_values;   // a row kept as runs
  int32_t run_count = 0;
  std::vector<uint8_t> display_lines[5];  // display line buffers (display code)
  std::vector<int32_t> sampled_row;
  std::vector<int32_t> sampled_rgb[3];
  std::vector<uint8_t> display_buffer;

  img_row_fn row_transfer = nullptr;
  img_runs_fn row_transfer_runs = nullptr;
  img_step_fn row_transform = nullptr;
  img_step_fn stretch_row = nullptr;
  img_step_fn lookup_row = nullptr;
  img_pack_fn pixel_packer = nullptr;
  int32_t sampled_mode = 0;

  std::shared_ptr<void> driver_data;  // driver-private state (JFIF, grid)
  std::FILE* file = nullptr;
  int32_t channel = 0;  // grid layer, SVF file number, lattice or graphics channel

  img_colormap_desc colormap;
  img_remap_desc remap;

  int32_t win_first_col = 0, win_first_row = 0, win_last_col = 0, win_last_row = 0;
  int32_t win_rows = 0, win_cols = 0;
  int32_t win_first_byte = 0, win_first_bit = 0;
  int32_t win_last_byte = 0, win_last_bit = 0;
  int32_t win_row_bytes = 0;
  int32_t win_row_words = 0;
  int32_t rlc_first = 0, rlc_last = 0;
  int32_t row_list_count = 0;
  int32_t col_list_count = 0;
  std::vector<int32_t> col_list;
  std::vector<int32_t> row_list;
  std::unique_ptr<img_display_state> display;
  int32_t packer_state[9] = {};

  // Display lines (one 32-bit element per column) and the tables the
  // display attaches: the column map is col_list, the row map row_list.
  std::vector<int32_t> line1, line2, line_rgb[3];
  int32_t* line1_current = nullptr;
  int32_t* line2_current = nullptr;
  int32_t* line_rgb_current[3] = {nullptr, nullptr, nullptr};
  std::vector<int32_t> display_table2;
  // Display depth, packed display row, tile rows and the driver image bound
  // to one of them.
  int32_t display_depth = 0;
  std::vector<uint32_t> packed_row;
  std::vector<uint32_t> tile_rows;
  int32_t tile_row_count = 0;
  std::shared_ptr<void> driver_image;

  img_handle() = default;
  img_handle(const img_handle&) = delete;
  img_handle& operator=(const img_handle&) = delete;
  ~img_handle();
};

// Output size description handed to img_header_build: the head of an image.
struct img_size_desc {
  int32_t bits = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t bands = 0;
  int32_t max_value = 0;  // largest cell value
  int32_t value_signed = 0;  // 1: values below 0 are stored as signed samples
  // 1: the header declares `nodata` as the value of missing cells (for the
  // types whose header has a place for it: BIL, BIP, BSQ and TIFF).
  int32_t nodata_declared = 0;
  double nodata = 0;
};

// Caller-owned output header description; each format places its own
// (trivially copyable) record in it.
struct img_header_desc {
  alignas(8) unsigned char bytes[1024] = {};
  template <class T>
  T& as() {
    static_assert(sizeof(T) <= sizeof(bytes) && alignof(T) <= 8);
    return *std::launder(reinterpret_cast<T*>(bytes));
  }
  template <class T>
  const T& as() const {
    static_assert(sizeof(T) <= sizeof(bytes) && alignof(T) <= 8);
    return *std::launder(reinterpret_cast<const T*>(bytes));
  }
};

// The operations behind one image type code. An empty entry means the type
// does not offer the operation (the dispatcher then fails with -1).
// Statistics of the first band of an image.
struct img_stats {
  float minimum, maximum, mean, stdv;
};

// Statistics of each band, slots by band number (slot 0 unused); a band
// without statistics has a standard deviation and stretch high of -1.
struct img_band_stats {
  int32_t present[11] = {};
  float minimum[11] = {};
  float maximum[11] = {};
  float mean[11] = {};
  float stdv[11];
  float low[11] = {};
  float high[11];
  img_band_stats() {
    for (int i = 0; i < 11; ++i) stdv[i] = high[i] = -1.0f;
  }
};

struct img_driver {
  int type;
  const char* name;
  // Open for reading: band 1-based (0 all bands), mode 0 single-image, 1 or 4
  // display; remap and colormap names are used by the grid driver only.
  int (*open)(img_handle&, const char* path, int band, int mode, const char* remap,
              const char* colormap);
  int (*open_rgb)(img_handle&, const char* path, int red, int green, int blue, int mode,
                  const char* const* remaps, const char* const* colormaps);
  int (*create)(img_handle&, const char* path, int type, int single_band, int append);
  int (*header_build)(int type, int fill_defaults, int option, const double* world,
                      const img_size_desc& size, const img_colormap_desc* colormap,
                      img_header_desc& out);
  int (*header_write)(img_handle&, int type, const img_header_desc& header,
                      const img_colormap_desc* colormap);
  int (*header_get)(int type, img_header_desc& out);  // last header read
  void (*header_forget)();
  int (*close)(img_handle&);      // read side; nullptr: close the stream
  int (*close_rgb)(img_handle&);  // composite; nullptr: close the stream
  int (*write_close)(img_handle&);  // write side; nullptr: close the stream
  void (*writer_reset)();         // writers' common state before a new output
  void (*written_clear)();        // forget that a header was written
  void (*window_prepare)(img_handle&);
  // Grid images: set the grid library's window to these display cells.
  int (*window_set)(img_handle&, int first_col, int first_row, int cols, int rows);
  int (*runs_read_enable)(img_handle&);
  int (*runs_read_possible)(img_handle&);
  int (*runs_write_enable)(img_handle&);
  int (*runs_write_possible)(img_handle&);
  // GRASS: the category range that its colormap covers.
  int (*category_range)(int& first, int& last);
  // Queries by file name, without opening the image through the handle.
  int (*size_get)(const char* path, int& rows, int& cols);  // 1 or -1
  int (*georef_get)(const char* path, double* world);      // own georeference: 1 or -1
  int (*band_count)(const char* path, int& bands);         // 1 or -1
  // Identification: a content test of an existing file, and a test of a
  // name that finds the file to open (found: 256 characters); nonzero when
  // the format accepts it.
  int (*file_test)(const char* path);
  int (*name_test)(const char* name, char* found);
  // The kind of a file of the format's distribution by its name, -1 for
  // none (ADRG: 1 ".CPH", 2 ".IMG", 3 ".OVR", 4 a legend).
  int (*file_kind)(const char* path);
  // Companion files by name. A colour file: 1 + (last - first + 1) entries,
  // entry 0 left to the caller; the count, or 0 or less when unreadable.
  int (*colour_file_read)(const char* path, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
                          std::vector<uint8_t>& blue, int& first, int& last);
  // A colour file of the entries first..last from arrays that start at first; 1 or -1.
  int (*colour_file_write)(const char* path, const uint8_t* red, const uint8_t* green,
                           const uint8_t* blue, int first, int last);
  // The first band's statistics: 1, 0 when the image has none, -1 failed.
  int (*stats_get)(const char* image, img_stats& out);
  // Each band's statistics (1 or -1), and the statistics file of an output.
  int (*band_stats_read)(const char* image, img_band_stats& out);
  int (*band_stats_write)(const char* image, const img_band_stats& in);
};

// The driver of a type code (any code from 1000 up reaches the table-driven
// formats' driver), or nullptr.
const img_driver* img_driver_for(int type);
// Every registered driver, for the forget/reset loops of the single-image side.
const std::vector<const img_driver*>& img_drivers();

// Preparation, open, create and close by type.
int img_handle_init(img_handle& h);
int img_display_alloc(img_handle& h);
int img_open(img_handle& h, const char* path, int type, int band, int mode, const char* remap,
             const char* colormap);
int img_open_rgb(img_handle& h, const char* path, int type, int red, int green, int blue, int mode,
                 const char* const* remaps, const char* const* colormaps);
int img_create(img_handle& h, const char* path, int type, int single_band, int append);
int img_create_append(img_handle& h, const char* path, int type, int append);
int img_runs_read_enable(img_handle& h);
int img_runs_read_possible(img_handle& h);
int img_runs_write_enable(img_handle& h);
int img_runs_write_possible(img_handle& h);
void img_sampled_on(img_handle& h);
void img_window_reset(img_handle& h);
int img_close_file(img_handle& h);
int img_close(img_handle& h);
int img_close_free(img_handle& h);
int img_close_file_rgb(img_handle& h);
int img_close_rgb(img_handle& h);
int img_close_free_rgb(img_handle& h);
// Close the handle's stream when one is open.
void img_stream_close(img_handle& h);

// Read window, value rows and the readers' shared state.
int img_window_set(img_handle& h, int type, int first_col, int last_col, int first_row,
                   int last_row);
int img_write_window_set(img_handle& h, int type, int first_col, int last_col);
void img_window_prepare(img_handle& h);
int img_depth_class(int bits);
int img_row_alloc(img_handle& h, int type);
int img_row_alloc_rgb(img_handle& h, int type);
void img_row_free(img_handle& h);
void img_row_free_rgb(img_handle& h);
void img_buffers_free(img_handle& h);
void img_row_pointers_clear(img_handle& h);

// Binding of the 1-bit (CCITT) row decoders to a handle's window: the
// decoders deliver only the window's columns, or only the sampled columns.
struct img_ccitt_window {
  int32_t first_col = 0;
  int32_t cols = 0;
  int32_t list_count = 0;
  uint8_t* raw = nullptr;
  uint8_t* row8 = nullptr;
  int32_t* sampled = nullptr;
  const int32_t* col_list = nullptr;
};
img_ccitt_window& img_ccitt_binding();
void img_ccitt_bind(img_handle& h, bool whole_rows);

// Shared state of the sequential row readers and writers of the file formats.
struct img_io_state {
  int64_t read_position = 0;   // tracked position of the row readers
  int64_t write_position = 0;  // tracked position of the Sun raster and ERDAS writers
  int32_t sun_last_byte = 0;   // last byte value of the Sun raster decoder
  int32_t next_row = 0;        // next sequential row (RLC, SVF, lattice, drape)
  int32_t next_write_row = 0;  // next row of the SVF and lattice writers
};
img_io_state& img_io();

// Checked size of a buffer of count elements of `bytes_each` bytes; false
// when it would not fit a 32-bit signed size.
bool img_size_ok(int64_t count, int64_t bytes_each);
// Allocate a zero-filled vector of n elements; prints "Unable to allocate
// memory" and returns false when n is negative, too large or memory is short.
void img_alloc_failed();
template <class T>
bool img_vector_alloc(std::vector<T>& v, int64_t n) {
  if (n < 0 || !img_size_ok(n, static_cast<int64_t>(sizeof(T)))) {
    img_alloc_failed();
    return false;
  }
  try {
    v.assign(static_cast<size_t>(n), T{});
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return false;
  }
  return true;
}
// Stream offset helpers of the drivers (64-bit, relative or absolute).
int img_seek(std::FILE* f, int64_t offset, int whence);
// True when an open file holds `rows` rows of `row_bytes` bytes from byte
// `offset` on: the declared image fits the file before anything is allocated
// for it. The stream's position is kept.
bool img_data_fits(std::FILE* f, int64_t offset, int64_t rows, int64_t row_bytes);
