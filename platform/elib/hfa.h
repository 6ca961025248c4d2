// The IMAGINE hierarchical file format (.img): a reader that walks the entry
// tree by the file's own data dictionary, and a writer of layered rasters
// with statistics, no-data value, colour table and map georeference. Pixel
// values travel as doubles; complex pixel types are refused.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hfa {

enum PixelType { U1 = 0, U2, U4, U8, S8, U16, S16, U32, S32, F32, F64, C64, C128 };
int pixel_bits(int pixel_type);

struct Statistics {
  double minimum = 0, maximum = 0, mean = 0, median = 0, mode = 0, stddev = 0;
};

// Colour table entries as fractions 0..1.
struct ColourTable {
  std::vector<double> red, green, blue, opacity;  // opacity may be empty
};

struct MapInfo {
  std::string projection_name = "Unknown";
  double ulx = 0, uly = 0;  // centre of the upper-left pixel
  double lrx = 0, lry = 0;  // centre of the lower-right pixel
  double pixel_width = 1, pixel_height = 1;
  std::string units = "meters";
};

struct Spheroid {
  std::string name;
  double a = 0, b = 0, e_squared = 0, radius = 0;
};

struct Datum {
  std::string name;
  int type = 0;  // 0 parametric, 1 grid, 2 regression
  std::vector<double> params;  // 7 values
  std::string grid_name;
};

struct ProParameters {
  int type = 0;  // 0 internal, 1 external
  int number = 0;
  std::string exe_name, name;
  int zone = 0;
  std::vector<double> params;  // 15 values, angles in radians
  std::optional<Spheroid> spheroid;
};

struct BlockInfo {
  uint32_t offset = 0;
  int32_t size = 0;
  bool valid = false;
  bool compressed = false;
};

struct Layer {
  std::string name;
  int width = 0, height = 0;
  int layer_type = 1;  // 0 thematic, 1 athematic
  int pixel_type = U8;
  int block_width = 64, block_height = 64;
  bool compressed = false;
  std::vector<BlockInfo> blocks;
  std::optional<Statistics> statistics;
  std::optional<double> nodata;
  std::optional<ColourTable> colours;
  std::optional<MapInfo> map_info;
  std::optional<ProParameters> projection;
  std::optional<Datum> datum;
  // Pixels in a spill file beside the .img: its index among the reader's
  // spill files (-1 for the file's own blocks), where its blocks start, the
  // layers stored there and this layer's place among them.
  int spill = -1;
  uint64_t spill_data = 0;
  int spill_layers = 1, spill_index = 0;

  // Rounded up in 64 bits: a width or height near the largest int is valid.
  int blocks_across() const { return static_cast<int>((int64_t{width} + block_width - 1) / block_width); }
  int blocks_down() const { return static_cast<int>((int64_t{height} + block_height - 1) / block_height); }
};

// An open file for reading.
class Reader {
 public:
  Reader() = default;
  // nullptr and a message when the file is not a readable IMAGINE file.
  static std::unique_ptr<Reader> open(const std::string& path, std::string& error);
  const std::vector<Layer>& layers() const { return layers_; }
  // True when every byte the entry tree was read from is still the same
  // (the file opened again without parsing it again); the decoded blocks
  // kept are dropped then, since the pixels may have changed.
  bool unchanged(const std::string& path);
  // Read a window of one layer into values (w * h, row by row); false and a
  // message on corrupt data. Pixels outside the layer are 0.
  bool read(int layer, int x0, int y0, int w, int h, double* values, std::string& error);
  // The same window, inside the layer, handed over without a copy: put(row,
  // column, values, stored, count) for each piece of a row within one block,
  // rows and columns counted from the window's corner; either values (as
  // doubles) or stored (the layer's own pixel type, one element a pixel) is
  // given, the other is null.
  bool read_pieces(int layer, int x0, int y0, int w, int h,
                   const std::function<void(int, int, const double*, const uint8_t*, int)>& put,
                   std::string& error);

 private:
  bool load_block(const Layer& l, int index, std::vector<double>& out, std::string& error);
  struct CachedBlock;
  bool load_cached(const Layer& l, int index, CachedBlock& out, std::string& error);
  // The stream and offset of block `index` of a layer.
  std::ifstream& block_stream(const Layer& l, int index, uint64_t& offset);
  std::ifstream in_;
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<std::ifstream>> spills_;
  std::vector<std::string> spill_names_;
  std::vector<Layer> layers_;
  // Decoded blocks kept for row-by-row reading: one block row of every
  // layer, least recently used dropped first.
  // An uncompressed block of whole-byte pixels is kept as stored (native:
  // values of the layer's type), any other decoded to doubles.
  struct CachedBlock {
    int layer = -1, block = -1;
    uint64_t used = 0;
    bool native = false;
    std::vector<double> values;
    std::vector<uint8_t> stored;
  };
  const CachedBlock* cached_block(int layer, int block, std::string& error);
  std::vector<CachedBlock> cache_;
  size_t last_ = 0;  // the block last found
  uint64_t clock_ = 0;
  std::vector<uint8_t> block_bytes_;  // a block as stored, reused
  // What the entry tree was read from: offset and bytes of every read.
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> tree_reads_;
  friend struct ReaderAccess;
  friend class Writer;
  friend bool compute_statistics(Reader& reader, int layer, Statistics& out, std::string& error);
};

// Statistics gathered from pixel values as they come.
class StatisticsAccumulator {
 public:
  StatisticsAccumulator() = default;
  StatisticsAccumulator(int pixel_type, std::optional<double> nodata);
  void add(const double* values, size_t count);
  // Whole numbers of an integer layer; false, with nothing taken, when one
  // has no place in the integer form (then `add` takes them as doubles).
  bool add_whole_numbers(const int64_t* values, size_t count);
  // Values of a whole-byte integer type as they are stored (one element a
  // value); taken as `add` would take them as doubles.
  void add_stored(int pixel_type, const uint8_t* values, size_t count);
  Statistics result() const;

 private:
  static constexpr size_t kPiece = 512;
  void take_whole(const int64_t* whole, size_t count);
  template <class T>
  void take_stored(const T* values, size_t count);
  // Extremes and sums of a dense histogram's values, from its counts.
  void whole_from_histogram(int64_t& mn, int64_t& mx, __int128& sum, unsigned __int128& sq) const;
  size_t add_whole(const double* values, size_t count);
  void leave_whole();
  std::optional<double> nodata_;
  bool dense_ = false;
  double offset_ = 0;
  bool count_values_ = false;
  double mn_ = std::numeric_limits<double>::max(), mx_ = -std::numeric_limits<double>::max(), sum_ = 0, sq_ = 0;
  uint64_t n_ = 0;
  // Integer pixel types: while every value has been a whole number the type
  // holds, extremes and sums are kept exactly in integers; for the types of
  // the dense histogram they are found from it when asked for.
  bool whole_ = false;
  int64_t whole_mn_ = std::numeric_limits<int64_t>::max(), whole_mx_ = std::numeric_limits<int64_t>::min();
  __int128 whole_sum_ = 0;
  unsigned __int128 whole_sq_ = 0;
  std::vector<uint64_t> hist_;
  std::unordered_map<double, uint64_t> counts_;
};

// A file being written: layers are added first, then their pixels are
// written as rows or rectangles (best in order from the top, block row by
// block row), and everything else is set before close.
class Writer {
 public:
  explicit Writer(const std::string& path);
  // A writer with `layers` layers of one size and type, named Layer_1 ...
  Writer(const std::string& path, int width, int height, int layers, int pixel_type,
         int block_size = 64, bool compressed = false);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // Add a layer before any pixel is written; its index, or -1.
  int add_layer(const std::string& name, int width, int height, int pixel_type, int block_width,
                int block_height, bool compressed);
  int layer_count() const { return static_cast<int>(layers_.size()); }
  Layer& layer(int i) { return layers_[static_cast<size_t>(i)]; }
  // Write rows y0 .. y0+rows-1 of a layer (rows * width values).
  bool write_rows(int layer, int y0, int rows, const double* values);
  // Write a rectangle of w * h values at column x0, row y0.
  bool write_rect(int layer, int x0, int y0, int w, int h, const double* values);
  // The same with the pixels in the layer's own type, `stride` pixels from
  // one row to the next; only for the types `stores_natively` names.
  bool write_rect_stored(int layer, int x0, int y0, int w, int h, const void* pixels, size_t stride);
  // Whole-byte integer types (U8, S8, U16, S16, U32, S32): their pixels
  // are held as stored on their way to the file.
  static bool stores_natively(int pixel_type);
  // Flush the pixels and write the entry tree. Statistics are computed for
  // layers that have none set.
  bool close();

 private:
  bool flush_block_row(int layer);
  bool flush_stored_block_row(int layer);
  // Make the block row of row y current (flushing the one before) and
  // ready for a row written as doubles or as stored pixels.
  bool enter_block_row(int layer, int y, bool stored);
  // Mark row y (within its block row) begun: what the write [x0, x0 + w)
  // leaves of it is cleared, the first time only.
  void begin_row(int layer, size_t y, int x0, int w);
  // Count w pixels into the current block row; flush it once it is whole.
  bool row_done(int layer, int w);
  // One block's bytes into the file and its place into the layer.
  bool put_block(int layer, int brow, int bx, const uint8_t* bytes, size_t size, bool compressed);
  std::string path_;
  std::ofstream out_;
  bool ok_ = true, closed_ = false;
  std::string error_;
  std::vector<Layer> layers_;
  struct Pending {
    int block_row = -1;
    std::vector<double> values;  // one block row, full blocks wide
    bool stored = false;         // held in `bytes` as stored pixels instead
    std::vector<uint8_t> bytes;  // one block row of stored pixels
    std::vector<char> rows_set;  // rows of it written (or cleared) since it began
    int64_t written = 0;         // pixels written into it
    StatisticsAccumulator stats;  // of every block written so far
    bool rewritten = false;       // a block was written more than once
  };
  std::vector<Pending> pending_;
  // One block on its way out: its values and stored patterns.
  std::vector<double> block_;
  std::vector<uint64_t> patterns_;
  std::vector<uint8_t> block_bytes_;
  uint64_t pos_ = 0;
};

// Statistics of a layer's pixels (the no-data value left out).
bool compute_statistics(Reader& reader, int layer, Statistics& out, std::string& error);

// Block encodings, exposed for tests.
std::vector<uint8_t> encode_block(const std::vector<double>& values, int pixel_type, bool compress,
                                  bool& compressed);
bool decode_block(const uint8_t* data, size_t size, bool compressed, int pixel_type, size_t count,
                  std::vector<double>& out);

}  // namespace hfa
