// Grid layers: the on-disk grid directory, open/create/close, the analysis
// and private windows, and row, rectangle and block access with nearest-
// neighbour resampling, masking, statistics and value tables at close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vkgridio/grid_internal.h"
#include "vkgridio/gridio.h"
#include "vkbase/run_outputs.h"

const float MISSINGFLOAT = -FLT_MAX;

namespace fs = std::filesystem;

namespace gridio {

namespace {

// Grids being written: each under a temporary folder beside its name until
// it is closed whole, which then takes the name. Their files are found by
// the name all the same.
std::map<std::string, std::string>& written() {
  static std::map<std::string, std::string> w;
  return w;
}
// Names whose new grid was given up: the older grid of that name (if any)
// is not this program's to delete.
std::set<std::string>& abandoned() {
  static std::set<std::string> a;
  return a;
}
const std::string& folder_of(const std::string& g) {
  auto it = written().find(g);
  return it == written().end() ? g : it->second;
}

// The files a grid folder holds of the library's own.
const char* const kGridFiles[] = {"value.bil",      "value.hdr", "header.txt",     "statistics.txt",
                                  "vat.txt",        "projection.prj", "value.prj"};

int g_system_error = 0;

}  // namespace

void note_system_error() { g_system_error = errno != 0 ? errno : EIO; }

std::string cells_path(const std::string& g) { return folder_of(g) + "/value.bil"; }
std::string bil_header_path(const std::string& g) { return folder_of(g) + "/value.hdr"; }
std::string header_path(const std::string& g) { return folder_of(g) + "/header.txt"; }
std::string statistics_path(const std::string& g) { return folder_of(g) + "/statistics.txt"; }
std::string vat_path(const std::string& g) { return folder_of(g) + "/vat.txt"; }

namespace {

constexpr double kSnapEps = 1e-6;  // in cells: absorbs rounding of boxes
constexpr size_t kVatLimit = 500000;  // distinct values beyond which no table is kept

uint32_t missing_bits(int cell_type) {
  if (cell_type == 1) return static_cast<uint32_t>(GRID_NODATA_INT);
  return std::bit_cast<uint32_t>(MISSINGFLOAT);
}

void to_little(uint32_t* v, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < n; ++i) v[i] = __builtin_bswap32(v[i]);
  } else {
    (void)v;
    (void)n;
  }
}

std::string hex_of(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

bool hex_to(const std::string& s, void* data, size_t n) {
  if (s.size() != n * 2) return false;
  auto* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int a = nib(s[2 * i]), b = nib(s[2 * i + 1]);
    if (a < 0 || b < 0) return false;
    p[i] = static_cast<unsigned char>(a * 16 + b);
  }
  return true;
}

bool write_text_file(const std::string& path, const std::string& text) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return note_system_error(), false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
  if (!ok) note_system_error();
  if (std::fclose(f) != 0 && ok) ok = false, note_system_error();
  return ok;
}

bool write_header(const std::string& grid, const GridHeader& h) {
  char buf[1024];
  std::string s = "GRIDHEADER 1\n";
  std::snprintf(buf, sizeof buf,
                "CELLTYPE %d\nNCOLS %d\nNROWS %d\nXMIN %.17g\nYMIN %.17g\nXMAX %.17g\nYMAX %.17g\n"
                "CELLX %.17g\nCELLY %.17g\nBLOCKX %d\nBLOCKY %d\n",
                h.cell_type, h.cols, h.rows, h.box[0], h.box[1], h.box[2], h.box[3], h.cs[0], h.cs[1],
                h.block_x, h.block_y);
  s += buf;
  s += "DESCRIPTION " + hex_of(&h.desc, sizeof h.desc) + "\n";
  return write_text_file(header_path(grid), s);
}

// The band-interleaved header that common GIS readers take for value.bil.
bool write_bil_header(const std::string& grid, const GridHeader& h) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "NROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 32\nPIXELTYPE %s\nBYTEORDER I\nLAYOUT BIL\n"
                "ULXMAP %.17g\nULYMAP %.17g\nXDIM %.17g\nYDIM %.17g\nNODATA %s\n",
                h.rows, h.cols, h.cell_type == 1 ? "SIGNEDINT" : "FLOAT", h.box[0] + h.cs[0] / 2,
                h.box[3] - h.cs[1] / 2, h.cs[0], h.cs[1],
                h.cell_type == 1 ? "-2147483647" : "-3.4028234663852886e+38");
  return write_text_file(bil_header_path(grid), buf);
}

struct Win {
  bool set = false;
  double box[4] = {0, 0, 0, 0};
  double cs[2] = {0, 0};
  int cols = 0, rows = 0;
  uint64_t version = 0;
};

uint64_t g_version_counter = 1;
Win g_win;
bool g_have_ref = false;
double g_ref_origin[2] = {0, 0};

// Accumulates statistics over rows of cells; floats and integers alike go
// through doubles, in four lanes so that the additions do not wait on each
// other. Lane k takes the columns 4i + k of a row without missing cells; the
// rest of such a row, and every cell of a row with missing cells, go to lane
// 0. The lanes run two by two in vector registers where the machine has them;
// the additions are the same, so the results are the same to the last bit.
struct Stats {
  double sum[4] = {0, 0, 0, 0}, sumsq[4] = {0, 0, 0, 0};
  double mn = HUGE_VAL, mx = -HUGE_VAL;
  int64_t count = 0;

  // Value of a cell: Type 1 integer, 2 floating point.
  template <int Type>
  static double value(uint32_t v) {
    if constexpr (Type == 1) return static_cast<double>(static_cast<int32_t>(v));
    else return static_cast<double>(std::bit_cast<float>(v));
  }

  template <int Type>
  void add_row(const uint32_t* row, int n) {
    const uint32_t miss = missing_bits(Type);
    int c = 0;
    // The common case, a row without missing cells, in four lanes; a row
    // with missing cells drops what the lanes gathered and starts over.
    double lo[4] = {mn, mn, mn, mn}, hi[4] = {mx, mx, mx, mx};
    double s[4], q[4];
    bool any_missing = false;
#if defined(__SSE2__)
    {
      __m128d s01 = _mm_loadu_pd(sum), s23 = _mm_loadu_pd(sum + 2);
      __m128d q01 = _mm_loadu_pd(sumsq), q23 = _mm_loadu_pd(sumsq + 2);
      __m128d lo01 = _mm_set1_pd(mn), lo23 = lo01, hi01 = _mm_set1_pd(mx), hi23 = hi01;
      const __m128i m = _mm_set1_epi32(static_cast<int>(miss));
      __m128i seen = _mm_setzero_si128();
      for (; c + 4 <= n; c += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        seen = _mm_or_si128(seen, _mm_cmpeq_epi32(x, m));
        __m128d a, b;
        if constexpr (Type == 1) {
          a = _mm_cvtepi32_pd(x);
          b = _mm_cvtepi32_pd(_mm_shuffle_epi32(x, 0xEE));
        } else {
          __m128 f = _mm_castsi128_ps(x);
          a = _mm_cvtps_pd(f);
          b = _mm_cvtps_pd(_mm_movehl_ps(f, f));
        }
        s01 = _mm_add_pd(s01, a);
        s23 = _mm_add_pd(s23, b);
        q01 = _mm_add_pd(q01, _mm_mul_pd(a, a));
        q23 = _mm_add_pd(q23, _mm_mul_pd(b, b));
        // minpd/maxpd give the first operand only when it compares less
        // (greater), as the scalar form below does.
        lo01 = _mm_min_pd(a, lo01);
        lo23 = _mm_min_pd(b, lo23);
        hi01 = _mm_max_pd(a, hi01);
        hi23 = _mm_max_pd(b, hi23);
      }
      any_missing = _mm_movemask_epi8(seen) != 0;
      _mm_storeu_pd(s, s01);
      _mm_storeu_pd(s + 2, s23);
      _mm_storeu_pd(q, q01);
      _mm_storeu_pd(q + 2, q23);
      _mm_storeu_pd(lo, lo01);
      _mm_storeu_pd(lo + 2, lo23);
      _mm_storeu_pd(hi, hi01);
      _mm_storeu_pd(hi + 2, hi23);
    }
#else
    for (int k = 0; k < 4; ++k) s[k] = sum[k], q[k] = sumsq[k];
    for (; c + 4 <= n; c += 4)
      for (int k = 0; k < 4; ++k) {
        uint32_t v = row[c + k];
        any_missing |= v == miss;
        double d = value<Type>(v);
        s[k] += d;
        q[k] += d * d;
        lo[k] = d < lo[k] ? d : lo[k];
        hi[k] = d > hi[k] ? d : hi[k];
      }
#endif
    for (int t = c; t < n && !any_missing; ++t) any_missing = row[t] == miss;
    if (any_missing) {
      c = 0;
    } else {
      for (int k = 0; k < 4; ++k) {
        sum[k] = s[k];
        sumsq[k] = q[k];
        mn = std::min(mn, lo[k]), mx = std::max(mx, hi[k]);
      }
      count += c;
    }
    for (; c < n; ++c) {
      uint32_t v = row[c];
      if (v == miss) continue;
      double d = value<Type>(v);
      sum[0] += d;
      sumsq[0] += d * d;
      ++count;
      mn = std::min(mn, d);
      mx = std::max(mx, d);
    }
  }
};

// Cell counts per value: a dense table for the common range, a hash table
// for the rest; gives up beyond kVatLimit distinct values.
struct ValueCounter {
  static constexpr int32_t kLow = -32768, kHigh = 65535;
  std::vector<int64_t> dense;
  std::unordered_map<int32_t, int64_t> sparse;
  bool ok = true;
  ValueCounter() : dense(static_cast<size_t>(kHigh - kLow + 1), 0) {}
  void add(int32_t v, int64_t n) {
    if (v >= kLow && v <= kHigh) {
      dense[static_cast<size_t>(v - kLow)] += n;
    } else if (ok) {
      sparse[v] += n;
      if (sparse.size() > kVatLimit) {
        ok = false;
        sparse.clear();
      }
    }
  }
  // The cells of a row other than the missing value, four at a time: four
  // equal cells are counted at once, others one by one (a branch per cell
  // on the values' runs mispredicts on textured rows).
  void add_row(const uint32_t* row, int cols, uint32_t miss) {
    int64_t* d = dense.data();
    auto count = [&](uint32_t v, int64_t n) {
      const uint32_t slot = v - static_cast<uint32_t>(kLow);
      if (slot <= static_cast<uint32_t>(kHigh - kLow))
        d[slot] += n;
      else if (v != miss)
        add(static_cast<int32_t>(v), n);
    };
    int c = 0;
    for (; c + 4 <= cols; c += 4) {
      const uint32_t v = row[c];
      if (((row[c + 1] ^ v) | (row[c + 2] ^ v) | (row[c + 3] ^ v)) == 0) {
        count(v, 4);
      } else {
        count(v, 1);
        count(row[c + 1], 1);
        count(row[c + 2], 1);
        count(row[c + 3], 1);
      }
    }
    for (; c < cols; ++c) count(row[c], 1);
  }
  std::vector<ValueCount> list() const {
    std::vector<ValueCount> out;
    for (auto& [v, n] : sparse) out.push_back({v, n});
    for (size_t i = 0; i < dense.size(); ++i)
      if (dense[i]) out.push_back({static_cast<int32_t>(static_cast<int64_t>(i) + kLow), dense[i]});
    std::sort(out.begin(), out.end(), [](const ValueCount& a, const ValueCount& b) { return a.value < b.value; });
    if (out.size() > kVatLimit) out.clear();
    return out;
  }
};

// What close writes of a grid: statistics, the runs of equal values along
// the rows and the value counts of an integer grid, over the rows 0 .. rows-1
// taken in order.
struct RowSummary {
  Stats st;
  int64_t runs = 0, cells = 0;
  std::unique_ptr<ValueCounter> counter;  // integer grids whose values are counted
  int rows = 0;

  void start(int type, bool count_values) {
    if (type == 1 && count_values) counter = std::make_unique<ValueCounter>();
  }
  void add(const uint32_t* row, int cols, int type) {
    if (type == 1) {
      const uint32_t miss = missing_bits(1);
      st.add_row<1>(row, cols);
      // Runs of equal values along the row: one more at every change.
      if (cols > 0) {
        int64_t changes = 0;
        for (int c = 1; c < cols; ++c) changes += row[c] != row[c - 1];
        runs += 1 + changes;
      }
      if (counter) counter->add_row(row, cols, miss);
    } else {
      st.add_row<2>(row, cols);
    }
    cells += cols;
    ++rows;
  }
};

bool pwrite_all(int fd, const void* data, size_t n, off_t off) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd, p + done, n - done, off + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = ENOSPC;
      note_system_error();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

constexpr size_t kChunkBytes = size_t(1) << 20;  // rows are written in chunks of about this size

struct Layer {
  std::string name;
  std::string staged;  // the temporary folder of a grid being written
  GridHeader h;
  int fd = -1;
  bool writable = false;
  bool modified = false;
  int high_water = 0;  // rows present in the cells file, counting the pending rows
  int io = 1;
  int depth = 32;
  Win priv;
  uint64_t own_version = 0;  // identifies the layer's own extent as a window
  // Column map of the window last used.
  uint64_t map_version = 0;
  std::vector<int> colmap;
  int contig_first = -1, contig_last = -2;  // window columns mapping 1:1
  bool contiguous = false;
  std::vector<uint32_t> scratch;
  // One row for the conversions of the run and 8-bit calls and for the mask
  // (each layer's own, so no call needs a new buffer per row).
  std::vector<uint32_t> rowbuf;
  std::vector<uint8_t> bytebuf;
  // Whole rows appended at the end of a created grid wait here (file byte
  // order) and go to the file together: the rows high_water - pending_rows
  // .. high_water - 1.
  std::vector<uint32_t> pending;
  int pending_rows = 0;
  int chunk_rows = 1;
  bool unbuffered = false;  // another layer reads or writes the same cells file
  bool write_failed = false;
  // Rows appended in order are summarised as they come, so that close needs
  // no second pass over the file; any other write drops the summary.
  RowSummary summary;
  bool summary_ok = false;

  // Pending rows still reach the file when the program ends without closing.
  ~Layer() { flush(); }
  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  bool flush() {
    if (pending_rows == 0) return !write_failed;
    const size_t cols = static_cast<size_t>(h.cols);
    const off_t first = static_cast<off_t>(high_water - pending_rows);
    // Pending rows are final once they leave: they join the summary here, so
    // that rectangles written into them first are counted as written.
    if (summary_ok) {
      if (summary.rows == first)
        for (int i = 0; i < pending_rows; ++i) summary.add(pending.data() + static_cast<size_t>(i) * cols, h.cols, h.cell_type);
      else
        summary_ok = false;
    }
    to_little(pending.data(), static_cast<size_t>(pending_rows) * cols);
    const bool ok = pwrite_all(fd, pending.data(), static_cast<size_t>(pending_rows) * cols * 4,
                               first * static_cast<off_t>(cols) * 4);
    pending_rows = 0;
    if (!ok) write_failed = true;
    return ok;
  }
};

std::vector<std::unique_ptr<Layer>> g_layers;
int g_mask = -1;
volatile std::sig_atomic_t g_break = 0;

Layer* layer_at(int handle) {
  if (handle < 0 || handle >= static_cast<int>(g_layers.size())) return nullptr;
  return g_layers[static_cast<size_t>(handle)].get();
}

int add_layer(std::unique_ptr<Layer> l) {
  l->own_version = ++g_version_counter;
  for (size_t i = 0; i < g_layers.size(); ++i)
    if (!g_layers[i]) {
      g_layers[i] = std::move(l);
      return static_cast<int>(i);
    }
  g_layers.push_back(std::move(l));
  return static_cast<int>(g_layers.size() - 1);
}

void set_reference(const GridHeader& h) {
  g_have_ref = true;
  g_ref_origin[0] = h.box[0];
  g_ref_origin[1] = h.box[1];
}

// Align a box to the lattice of spacing cs through origin: the smallest
// set of whole cells that covers the box.
bool snap_box(const double in[4], const double cs[2], const double origin[2], double out[4], int& cols,
              int& rows) {
  if (!(cs[0] > 0) || !(cs[1] > 0)) return false;
  if (!(in[2] > in[0]) || !(in[3] > in[1])) return false;
  double c0 = std::floor((in[0] - origin[0]) / cs[0] + kSnapEps);
  double c1 = std::ceil((in[2] - origin[0]) / cs[0] - kSnapEps);
  double r0 = std::floor((in[1] - origin[1]) / cs[1] + kSnapEps);
  double r1 = std::ceil((in[3] - origin[1]) / cs[1] - kSnapEps);
  double nc = c1 - c0, nr = r1 - r0;
  if (!(nc >= 1) || !(nr >= 1) || nc > 1e9 || nr > 1e9 || nc * nr > 4e12) return false;
  cols = static_cast<int>(nc);
  rows = static_cast<int>(nr);
  out[0] = origin[0] + c0 * cs[0];
  out[1] = origin[1] + r0 * cs[1];
  out[2] = origin[0] + c1 * cs[0];
  out[3] = origin[1] + r1 * cs[1];
  return true;
}

const Win& window_of(Layer& l, Win& own) {
  if (l.priv.set) return l.priv;
  if (g_win.set) return g_win;
  own.set = true;
  std::copy(l.h.box, l.h.box + 4, own.box);
  own.cs[0] = l.h.cs[0];
  own.cs[1] = l.h.cs[1];
  own.cols = l.h.cols;
  own.rows = l.h.rows;
  own.version = l.own_version;
  return own;
}

// The grid column under each window column (-1 outside the grid).
void ensure_map(Layer& l, const Win& w) {
  uint64_t key = w.version;
  if (l.map_version == key && static_cast<int>(l.colmap.size()) == w.cols) return;
  l.map_version = key;
  l.colmap.assign(static_cast<size_t>(w.cols), -1);
  int first = -1, last = -2;
  bool contiguous = true;
  for (int c = 0; c < w.cols; ++c) {
    double x = w.box[0] + (c + 0.5) * w.cs[0];
    double g = std::floor((x - l.h.box[0]) / l.h.cs[0]);
    int gc = (g >= 0 && g < l.h.cols) ? static_cast<int>(g) : -1;
    l.colmap[static_cast<size_t>(c)] = gc;
    if (gc >= 0) {
      if (first < 0) {
        first = c;
      } else if (last != c - 1 || gc != l.colmap[static_cast<size_t>(c - 1)] + 1) {
        contiguous = false;
      }
      last = c;
    }
  }
  l.contiguous = contiguous && first >= 0;
  l.contig_first = first;
  l.contig_last = last;
}

int grid_row_of(const Layer& l, const Win& w, int wr) {
  double y = w.box[3] - (wr + 0.5) * w.cs[1];
  double g = std::floor((l.h.box[3] - y) / l.h.cs[1]);
  return (g >= 0 && g < l.h.rows) ? static_cast<int>(g) : -1;
}

// Read n cells of grid row gr from column gc0 (n may run on into the rows
// below).
bool read_span(Layer& l, int gr, int gc0, int n, uint32_t* dst) {
  if (n <= 0) return true;
  if (gr >= l.high_water) {
    std::fill(dst, dst + n, missing_bits(l.h.cell_type));
    return true;
  }
  if (l.pending_rows > 0 && !l.flush()) return false;
  off_t off = (static_cast<off_t>(gr) * l.h.cols + gc0) * 4;
  size_t want = static_cast<size_t>(n) * 4;
  auto* p = reinterpret_cast<char*>(dst);
  size_t got = 0;
  while (got < want) {
    ssize_t r = pread(l.fd, p + got, want - got, off + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  to_little(dst, static_cast<size_t>(n));
  return true;
}

// Append one whole row (null: a row of missing cells) after the last row
// present; it reaches the file with the next chunk.
bool append_row(Layer& l, const uint32_t* src) {
  const size_t cols = static_cast<size_t>(l.h.cols);
  if (l.pending_rows >= l.chunk_rows && !l.flush()) return false;
  if (l.pending.size() < static_cast<size_t>(l.chunk_rows) * cols)
    l.pending.resize(static_cast<size_t>(l.chunk_rows) * cols);
  uint32_t* dst = l.pending.data() + static_cast<size_t>(l.pending_rows) * cols;
  if (src) std::copy(src, src + cols, dst);
  else std::fill(dst, dst + cols, missing_bits(l.h.cell_type));
  ++l.pending_rows;
  ++l.high_water;
  return !l.unbuffered || l.flush();
}

// Make rows up to and including gr present (missing cells).
bool ensure_rows(Layer& l, int gr) {
  while (l.high_water <= gr)
    if (!append_row(l, nullptr)) return false;
  return true;
}

bool write_span(Layer& l, int gr, int gc0, int n, const uint32_t* src) {
  if (n <= 0) return true;
  if (l.write_failed) return false;
  if (gc0 == 0 && n == l.h.cols && gr >= l.high_water) {
    // A whole row past the end: the rows before it are missing.
    if (!ensure_rows(l, gr - 1) || !append_row(l, src)) return false;
    l.modified = true;
    return true;
  }
  if (!ensure_rows(l, gr)) return false;
  // Cells of rows still pending (a rectangle written across a strip of
  // rows) change in memory.
  const int64_t at = static_cast<int64_t>(gr) * l.h.cols + gc0;
  const int64_t first = static_cast<int64_t>(l.high_water - l.pending_rows) * l.h.cols;
  if (!l.unbuffered && at >= first && at + n <= static_cast<int64_t>(l.high_water) * l.h.cols) {
    std::copy(src, src + n, l.pending.data() + (at - first));
    l.modified = true;
    return true;
  }
  // A row already in the file changes: the summary no longer holds.
  if (!l.flush()) return false;
  l.modified = true;
  l.summary_ok = false;
  if constexpr (std::endian::native == std::endian::big) {
    std::vector<uint32_t> tmp(src, src + n);
    to_little(tmp.data(), tmp.size());
    return pwrite_all(l.fd, tmp.data(), tmp.size() * 4, (static_cast<off_t>(gr) * l.h.cols + gc0) * 4);
  }
  return pwrite_all(l.fd, src, static_cast<size_t>(n) * 4, (static_cast<off_t>(gr) * l.h.cols + gc0) * 4);
}

bool is_missing(uint32_t v, int cell_type) { return v == missing_bits(cell_type); }

bool read_cells(Layer& l, const Win& w, int wr, int c0, int n, uint32_t* out, bool masked);

// Blank out cells that lie under missing cells of the mask.
bool apply_mask(const Win& w, int wr, int c0, int n, uint32_t* out, int cell_type) {
  Layer* m = layer_at(g_mask);
  if (!m) return true;
  std::vector<uint32_t>& mv = m->rowbuf;
  mv.resize(static_cast<size_t>(n));
  if (!read_cells(*m, w, wr, c0, n, mv.data(), false)) return false;
  for (int i = 0; i < n; ++i)
    if (is_missing(mv[static_cast<size_t>(i)], m->h.cell_type)) out[i] = missing_bits(cell_type);
  return true;
}

// Window row wr, window columns c0 .. c0+n-1, as raw 32-bit cells.
bool read_cells(Layer& l, const Win& w, int wr, int c0, int n, uint32_t* out, bool masked) {
  uint32_t miss = missing_bits(l.h.cell_type);
  if (n <= 0) return true;
  if (wr < 0 || wr >= w.rows) {
    std::fill(out, out + n, miss);
    return true;
  }
  ensure_map(l, w);
  int gr = grid_row_of(l, w, wr);
  int lo = std::max(c0, 0), hi = std::min(c0 + n, w.cols) - 1;
  if (gr >= 0 && l.contiguous) {
    // One span of the grid row; only the cells beside it are filled here.
    int a = std::max(lo, l.contig_first), b = std::min(hi, l.contig_last);
    if (a <= b) {
      std::fill(out, out + (a - c0), miss);
      std::fill(out + (b - c0 + 1), out + n, miss);
      if (!read_span(l, gr, l.colmap[static_cast<size_t>(a)], b - a + 1, out + (a - c0))) return false;
    } else {
      std::fill(out, out + n, miss);
    }
  } else {
    std::fill(out, out + n, miss);
    if (gr >= 0 && lo <= hi) {
      int gmin = l.h.cols, gmax = -1;
      for (int c = lo; c <= hi; ++c) {
        int g = l.colmap[static_cast<size_t>(c)];
        if (g >= 0) {
          gmin = std::min(gmin, g);
          gmax = std::max(gmax, g);
        }
      }
      if (gmax >= gmin) {
        l.scratch.resize(static_cast<size_t>(gmax - gmin + 1));
        if (!read_span(l, gr, gmin, gmax - gmin + 1, l.scratch.data())) return false;
        for (int c = lo; c <= hi; ++c) {
          int g = l.colmap[static_cast<size_t>(c)];
          if (g >= 0) out[c - c0] = l.scratch[static_cast<size_t>(g - gmin)];
        }
      }
    }
  }
  if (masked && g_mask >= 0 && layer_at(g_mask) != &l) return apply_mask(w, wr, c0, n, out, l.h.cell_type);
  return true;
}

bool write_cells(Layer& l, const Win& w, int wr, int c0, int n, const uint32_t* in) {
  if (!l.writable) return false;
  if (wr < 0 || wr >= w.rows) return false;
  ensure_map(l, w);
  int gr = grid_row_of(l, w, wr);
  if (gr < 0) return true;
  int lo = std::max(c0, 0), hi = std::min(c0 + n, w.cols) - 1;
  if (l.contiguous) {
    int a = std::max(lo, l.contig_first), b = std::min(hi, l.contig_last);
    if (a > b) return true;
    return write_span(l, gr, l.colmap[static_cast<size_t>(a)], b - a + 1, in + (a - c0));
  }
  int gmin = l.h.cols, gmax = -1;
  for (int c = lo; c <= hi; ++c) {
    int g = l.colmap[static_cast<size_t>(c)];
    if (g >= 0) {
      gmin = std::min(gmin, g);
      gmax = std::max(gmax, g);
    }
  }
  if (gmax < gmin) return true;
  std::vector<uint32_t>& tmp = l.scratch;
  tmp.resize(static_cast<size_t>(gmax - gmin + 1));
  if (!ensure_rows(l, gr) || !read_span(l, gr, gmin, gmax - gmin + 1, tmp.data())) return false;
  for (int c = lo; c <= hi; ++c) {
    int g = l.colmap[static_cast<size_t>(c)];
    if (g >= 0) tmp[static_cast<size_t>(g - gmin)] = in[c - c0];
  }
  return write_span(l, gr, gmin, gmax - gmin + 1, tmp.data());
}

// Float of a raw cell of either type (missing -> MISSINGFLOAT).
float as_float(uint32_t v, int cell_type) {
  if (cell_type == 1) {
    int32_t i = static_cast<int32_t>(v);
    return i == GRID_NODATA_INT ? MISSINGFLOAT : static_cast<float>(i);
  }
  return std::bit_cast<float>(v);
}

uint8_t as_byte(uint32_t v, int cell_type) {
  if (cell_type == 1) {
    int32_t i = static_cast<int32_t>(v);
    return (i >= 0 && i <= 254) ? static_cast<uint8_t>(i) : 255;
  }
  float f = std::bit_cast<float>(v);
  if (f == MISSINGFLOAT || !(f >= 0.0f) || !(f < 255.0f)) return 255;
  return static_cast<uint8_t>(f);
}

uint32_t from_byte(uint8_t b, int cell_type) {
  if (b == 255) return missing_bits(cell_type);
  if (cell_type == 1) return static_cast<uint32_t>(static_cast<int32_t>(b));
  return std::bit_cast<uint32_t>(static_cast<float>(b));
}

template <class T>
int make_runs(const T* v, int n, int* nruns, int16_t* lengths, T* values) {
  int k = 0;
  int i = 0;
  while (i < n) {
    int j = i + 1;
    while (j < n && v[j] == v[i] && j - i < 32767) ++j;
    lengths[k] = static_cast<int16_t>(j - i);
    values[k] = v[i];
    ++k;
    i = j;
  }
  *nruns = k;
  return 0;
}

// Statistics, value counts and the run length of a written grid: from the
// summary kept while the rows were written in order, otherwise from a pass
// over the file.
bool finish_grid(Layer& l, bool build_vat) {
  if (!ensure_rows(l, l.h.rows - 1) || !l.flush()) return false;
  if (l.h.rows > 0 && l.high_water < l.h.rows) return false;
  const int cols = l.h.cols;
  const int type = l.h.cell_type;
  RowSummary pass;
  RowSummary* sum = &l.summary;
  if (!l.summary_ok || l.summary.rows != l.h.rows) {
    sum = &pass;
    pass.start(type, build_vat);
    // Whole rows are read in chunks of about a megabyte.
    const int chunk_rows = std::max(1, static_cast<int>(kChunkBytes / (static_cast<size_t>(cols) * 4)));
    std::vector<uint32_t> buf(static_cast<size_t>(chunk_rows) * static_cast<size_t>(cols));
    for (int r0 = 0; r0 < l.h.rows; r0 += chunk_rows) {
      const int nr = std::min(chunk_rows, l.h.rows - r0);
      if (!read_span(l, r0, 0, nr * cols, buf.data())) return false;
      for (int i = 0; i < nr; ++i) pass.add(buf.data() + static_cast<size_t>(i) * cols, cols, type);
    }
  }
  const Stats& st = sum->st;
  const double total = st.sum[0] + st.sum[1] + st.sum[2] + st.sum[3];
  const double sumsq = st.sumsq[0] + st.sumsq[1] + st.sumsq[2] + st.sumsq[3];
  const int64_t count = st.count;
  double mn = count ? st.mn : 0, mx = count ? st.mx : 0;
  double mean = count ? total / static_cast<double>(count) : 0;
  double var = count ? sumsq / static_cast<double>(count) - mean * mean : 0;
  double sd = var > 0 ? std::sqrt(var) : 0;
  char text[512];
  std::snprintf(text, sizeof text, "COUNT %lld\nMIN %.17g\nMAX %.17g\nMEAN %.17g\nSTDV %.17g\n",
                static_cast<long long>(count), mn, mx, mean, sd);
  if (!write_text_file(statistics_path(l.name), text)) return false;
  l.h.desc.run_length = type == 1 && sum->runs ? static_cast<float>(static_cast<double>(sum->cells) /
                                                                    static_cast<double>(sum->runs))
                                               : 0.0f;
  if (!write_header(l.name, l.h)) return false;
  const ValueCounter* counter = build_vat && type == 1 ? sum->counter.get() : nullptr;
  std::vector<ValueCount> list;
  if (counter && counter->ok) list = counter->list();
  if (!list.empty() || (counter && counter->ok && count == 0)) {
    if (vat_rebuild(l.name, list.data(), list.size()) < 0) return false;
  } else {
    vat_remove(l.name);
  }
  return true;
}

int close_layer(int handle, int how) {  // how: 0 keep+vat, 1 keep no vat, 2 discard
  Layer* l = layer_at(handle);
  if (!l) return -1;
  int rc = 0;
  if (how != 2 && l->writable && (l->modified || l->high_water < l->h.rows)) {
    if (!finish_grid(*l, how == 0)) rc = -1;
  }
  if (!l->flush()) rc = -1;
  if (l->fd >= 0 && ::close(l->fd) != 0) rc = -1, note_system_error();
  l->fd = -1;
  if (!l->staged.empty()) {
    written().erase(l->name);
    if (how == 2 || rc != 0) {
      output_abandon(l->staged);
      abandoned().insert(l->name);
    } else {
      // The library's files of an older grid that the new one lacks go
      // with the rest of it, kept aside until the command has ended.
      std::vector<std::string> stale;
      std::error_code ec;
      for (const char* f : kGridFiles)
        if (!fs::exists(fs::path(l->staged) / f, ec)) stale.push_back(f);
      if (!output_commit(l->staged, stale)) {
        note_system_error();
        abandoned().insert(l->name);
        rc = -1;
      }
    }
  }
  if (g_mask == handle) g_mask = -1;
  g_layers[static_cast<size_t>(handle)].reset();
  return rc;
}

// Layers on one cells file see each other's writes at once: when a grid
// being written is opened again, its pending rows go to the file and later
// rows follow one by one; a second writer also drops the write-time summary.
void share_cells_file(Layer& added) {
  struct stat a {};
  if (fstat(added.fd, &a) != 0) return;
  for (auto& l : g_layers) {
    struct stat b {};
    if (!l || l->fd < 0 || fstat(l->fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) continue;
    l->flush();
    l->unbuffered = true;
    if (added.writable) l->summary_ok = false;
  }
}

// Whether a layer of this program writes the cells file that `l` opened.
bool being_written(const Layer& l) {
  struct stat a {};
  if (fstat(l.fd, &a) != 0) return false;
  for (auto& o : g_layers) {
    struct stat b {};
    if (o && o.get() != &l && o->writable && o->fd >= 0 && fstat(o->fd, &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      return true;
  }
  return false;
}

bool valid_name(const char* name) { return name && *name; }

int create_layer(const char* given, int mode, int io, const void* description, const double cs[2],
                 const double box[4], int bx, int by) {
  errno = 0;  // set below by what refuses the grid, for the caller's message
  g_system_error = 0;
  if (!valid_name(given) || !cs || !box) return -1;
  // A grid is a folder: a name given with a trailing slash names the same.
  std::string trimmed = given;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const char* name = trimmed.c_str();
  double out[4];
  int cols = 0, rows = 0;
  if (!(cs[0] > 0) || !(cs[1] > 0)) return -1;
  const double origin[2] = {box[0], box[1]};
  if (!snap_box(box, cs, origin, out, cols, rows)) return -1;
  std::error_code ec;
  fs::path dir(name);
  // An older grid of the name stays until the new one is whole; a name
  // held by anything else is refused, and so is a grid being written.
  if (fs::exists(fs::symlink_status(dir, ec))) {
    if (mode == 2 || !CellLyrExists(name) || written().count(name)) {
      errno = EEXIST;
      note_system_error();
      return -1;
    }
  }
  const std::string staged = output_stage(dir.string(), true);
  if (staged.empty()) return note_system_error(), -1;
  written()[name] = staged;
  abandoned().erase(name);
  auto l = std::make_unique<Layer>();
  l->name = name;
  l->staged = staged;
  GridHeader& h = l->h;
  if (description) std::memcpy(&h.desc, description, sizeof h.desc);
  else h.desc = CellLyrDescriptionMake(1);
  h.cell_type = h.desc.cell_type == 2 ? 2 : 1;
  h.desc.cell_type = h.cell_type;
  h.desc.version = 1;
  h.cols = cols;
  h.rows = rows;
  std::copy(out, out + 4, h.box);
  h.cs[0] = cs[0];
  h.cs[1] = cs[1];
  h.block_x = bx > 0 ? bx : DefaultBlockXCells();
  h.block_y = by > 0 ? by : DefaultBlockYCells();
  l->fd = ::open(cells_path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (l->fd < 0) note_system_error();
  if (l->fd < 0 || !write_header(name, h) || !write_bil_header(name, h)) {
    if (l->fd >= 0) ::close(l->fd);
    written().erase(name);
    output_abandon(staged);
    abandoned().insert(name);
    return -1;
  }
  l->writable = true;
  l->high_water = 0;
  // Chunks hold whole strips of blocks where a strip is not too large, so
  // that grids written block by block leave every strip complete.
  int chunk = std::max(1, static_cast<int>(kChunkBytes / (static_cast<size_t>(cols) * 4)));
  if (h.block_y > 1 && static_cast<size_t>(h.block_y) * static_cast<size_t>(cols) * 4 <= 8 * kChunkBytes)
    chunk = std::max(h.block_y, chunk / h.block_y * h.block_y);
  l->chunk_rows = std::clamp(chunk, 1, std::max(rows, 1));
  l->summary.start(h.cell_type, true);
  l->summary_ok = true;
  l->io = io;
  set_reference(h);
  return add_layer(std::move(l));
}

void on_break(int) {
  if (g_break) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
  g_break = 1;
}

bool read_stats(const char* name, double v[4]) {
  if (!name) return false;
  std::ifstream f(statistics_path(name));
  if (!f) return false;
  std::string key;
  double val;
  int found = 0;
  while (f >> key >> val) {
    if (key == "MIN") v[0] = val, found |= 1;
    else if (key == "MAX") v[1] = val, found |= 2;
    else if (key == "MEAN") v[2] = val, found |= 4;
    else if (key == "STDV") v[3] = val, found |= 8;
  }
  return found == 15;
}

}  // namespace

bool read_header(const std::string& grid, GridHeader& h, bool consistent) {
  std::ifstream f(header_path(grid));
  if (!f) return false;
  std::string key;
  int found = 0;
  while (f >> key) {
    if (key == "GRIDHEADER") { int v; f >> v; found |= 1; }
    else if (key == "CELLTYPE") f >> h.cell_type, found |= 2;
    else if (key == "NCOLS") f >> h.cols, found |= 4;
    else if (key == "NROWS") f >> h.rows, found |= 8;
    else if (key == "XMIN") f >> h.box[0];
    else if (key == "YMIN") f >> h.box[1];
    else if (key == "XMAX") f >> h.box[2];
    else if (key == "YMAX") f >> h.box[3];
    else if (key == "CELLX") f >> h.cs[0];
    else if (key == "CELLY") f >> h.cs[1];
    else if (key == "BLOCKX") f >> h.block_x;
    else if (key == "BLOCKY") f >> h.block_y;
    else if (key == "DESCRIPTION") {
      std::string hex;
      f >> hex;
      if (hex_to(hex, &h.desc, sizeof h.desc)) found |= 16;
    } else {
      std::string rest;
      std::getline(f, rest);
    }
    if (!f) return false;
  }
  return found == 31 && (!consistent || header_consistent(h));
}

bool header_consistent(const GridHeader& h) {
  if (h.cols <= 0 || h.rows <= 0 || !(h.cs[0] > 0) || !(h.cs[1] > 0) || !std::isfinite(h.cs[0]) ||
      !std::isfinite(h.cs[1]))
    return false;
  for (double v : h.box)
    if (!std::isfinite(v)) return false;
  // The box holds exactly the header's columns and rows at its cell size: a
  // box or cell size that says otherwise would make every window of the grid
  // another size than its cells file.
  auto spans = [](double lo, double hi, double cs, int n) {
    const double cells = (hi - lo) / cs;
    return std::fabs(cells - n) <= 1e-3;
  };
  return spans(h.box[0], h.box[2], h.cs[0], h.cols) && spans(h.box[1], h.box[3], h.cs[1], h.rows);
}

int private_window_exact(int layer, const double box[4], const double cs[2]) {
  Layer* l = layer_at(layer);
  if (!l || !(cs[0] > 0) || !(cs[1] > 0) || !(box[2] > box[0]) || !(box[3] > box[1])) return -1;
  double nc = std::floor((box[2] - box[0]) / cs[0] + 0.5), nr = std::floor((box[3] - box[1]) / cs[1] + 0.5);
  if (nc < 1 || nr < 1 || nc > 1e9 || nr > 1e9) return -1;
  Win& w = l->priv;
  w.set = true;
  std::copy(box, box + 4, w.box);
  w.cs[0] = cs[0];
  w.cs[1] = cs[1];
  w.cols = static_cast<int>(nc);
  w.rows = static_cast<int>(nr);
  w.version = ++g_version_counter;
  return 0;
}

}  // namespace gridio

using namespace gridio;

CellLyrDescription CellLyrDescriptionMake(int cell_type) {
  CellLyrDescription d{};
  d.depth = -1;
  d.cell_type = cell_type;
  d.float_flag = 0;
  return d;
}

void GridIOInit() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    // A program that watches for stops takes SIGINT itself.
    if (interrupts_watched()) return;
    struct sigaction sa {};
    sa.sa_handler = on_break;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
  }
}

int IsBrkCatched() { return g_break ? 1 : 0; }

int MaskSet(const char* mask, int mode, int* word) {
  if (word) *word = 0;
  if (g_mask >= 0) {
    close_layer(g_mask, 2);
    g_mask = -1;
  }
  if (mode != 1 || !mask || !*mask || !CellLyrExists(mask)) return 0;
  int type;
  CellLyrDescription d;
  double cs[2];
  // The mask does not become the lattice that windows align to.
  const bool had_ref = g_have_ref;
  const double ref[2] = {g_ref_origin[0], g_ref_origin[1]};
  int h = CellLyrOpen(mask, "VALUE", 1, 1, &type, &d, cs);
  g_have_ref = had_ref;
  g_ref_origin[0] = ref[0];
  g_ref_origin[1] = ref[1];
  if (h < 0) return -1;
  g_mask = h;
  return 0;
}

int CellLyrExists(const char* name) {
  if (!valid_name(name)) return 0;
  // A damaged grid still exists (it can be replaced or deleted); it only
  // does not open.
  GridHeader h;
  return read_header(name, h, false) ? 1 : 0;
}

int ParseEvalueExp(const char* expression, char* grid_name, char* item_text) {
  if (!expression) return -1;
  std::string s(expression);
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return -1;
  size_t b = s.find_first_of(" \t", a);
  std::string grid = s.substr(a, b == std::string::npos ? std::string::npos : b - a);
  std::string item;
  if (b != std::string::npos) {
    size_t c = s.find_first_not_of(" \t", b);
    if (c != std::string::npos) {
      size_t e = s.find_last_not_of(" \t");
      item = s.substr(c, e - c + 1);
    }
  }
  if (grid_name) std::memcpy(grid_name, grid.c_str(), grid.size() + 1);
  if (item_text) std::memcpy(item_text, item.c_str(), item.size() + 1);
  return 0;
}

int CellLyrName(int layer, char* name) {
  Layer* l = layer_at(layer);
  if (!l || !name) return -1;
  std::memcpy(name, l->name.c_str(), l->name.size() + 1);
  return 0;
}

int CellLyrScratchName(char* name) {
  if (!name) return -1;
  static int counter = 0;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  for (int tries = 0; tries < 1000; ++tries) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%s/gridscratch%d_%d", base.c_str(), static_cast<int>(getpid()), ++counter);
    if (n <= 0 || n >= static_cast<int>(sizeof buf)) return -1;
    std::error_code ec;
    if (!fs::exists(buf, ec)) {
      std::memcpy(name, buf, static_cast<size_t>(n) + 1);
      return 0;
    }
  }
  return -1;
}

int HdrRead(const char* name, int* cell_type, double cellsize[2], int* block_x, int* block_y) {
  GridHeader h;
  if (!valid_name(name) || !read_header(name, h)) return -1;
  if (cell_type) *cell_type = h.cell_type;
  if (cellsize) cellsize[0] = h.cs[0], cellsize[1] = h.cs[1];
  if (block_x) *block_x = h.block_x;
  if (block_y) *block_y = h.block_y;
  return 0;
}

int BndCellRead(const char* name, double box[4]) {
  GridHeader h;
  if (!valid_name(name) || !box || !read_header(name, h)) return -1;
  std::copy(h.box, h.box + 4, box);
  return 0;
}

int CellLyrDescribe(const char* name, void* description, double box[4], double cellsize[2]) {
  GridHeader h;
  if (!valid_name(name) || !read_header(name, h)) return -1;
  if (description) std::memcpy(description, &h.desc, sizeof h.desc);
  if (box) std::copy(h.box, h.box + 4, box);
  if (cellsize) cellsize[0] = h.cs[0], cellsize[1] = h.cs[1];
  return 0;
}

int CellLyrBlockSize(int layer, int* block_x, int* block_y) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  if (block_x) *block_x = l->h.block_x;
  if (block_y) *block_y = l->h.block_y;
  return 0;
}

int DefaultBlockXCells() { return 256; }
int DefaultBlockYCells() { return 256; }

void BoxEmpty(double box[4]) {
  if (!box) return;
  box[0] = box[1] = DBL_MAX;
  box[2] = box[3] = -DBL_MAX;
}

int BoxAdjust(const double box[4], const double cellsize[2], int* cols, int* rows, double adjusted[4]) {
  if (!box || !cellsize) return -1;
  double out[4];
  int c = 0, r = 0;
  const double origin[2] = {box[0], box[1]};
  if (!snap_box(box, cellsize, origin, out, c, r)) return -1;
  if (cols) *cols = c;
  if (rows) *rows = r;
  if (adjusted) std::copy(out, out + 4, adjusted);
  return 0;
}

int StaGet(const char* name, float* minimum, float* maximum, float* mean, float* stdv) {
  double v[4];
  if (!read_stats(name, v)) return -1;
  if (minimum) *minimum = static_cast<float>(v[0]);
  if (maximum) *maximum = static_cast<float>(v[1]);
  if (mean) *mean = static_cast<float>(v[2]);
  if (stdv) *stdv = static_cast<float>(v[3]);
  return 0;
}

int StaGetDbl(const char* name, double* minimum, double* maximum, double* mean, double* stdv) {
  double v[4];
  if (!read_stats(name, v)) return -1;
  if (minimum) *minimum = v[0];
  if (maximum) *maximum = v[1];
  if (mean) *mean = v[2];
  if (stdv) *stdv = v[3];
  return 0;
}

int CellLyrOpen(const char* name, const char* item, int mode, int access, int* cell_type, void* description,
                double cellsize[2]) {
  if (!valid_name(name)) return -1;
  if (item && *item && strcasecmp(item, "VALUE") != 0) return -1;
  if (mode != 1 && mode != 2) return -1;
  auto l = std::make_unique<Layer>();
  if (!read_header(name, l->h)) return -1;
  l->name = name;
  l->writable = mode == 2;
  // (Not blocking: a cells file that is a pipe fails on reading instead.)
  l->fd = ::open(cells_path(name).c_str(), (mode == 2 ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (l->fd < 0) return -1;
  share_cells_file(*l);
  // A cells file holds every cell the header declares, unless this program
  // is still writing the grid (its rows then come as written). Anything but
  // a plain file has no such size and fails on reading.
  struct stat st {};
  const off_t need = static_cast<off_t>(l->h.cols) * l->h.rows * 4;
  if (fstat(l->fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size < need && !being_written(*l))) {
    ::close(l->fd);
    return -1;
  }
  l->high_water = l->h.rows;
  l->io = access;
  if (cell_type) *cell_type = l->h.cell_type;
  if (description) std::memcpy(description, &l->h.desc, sizeof l->h.desc);
  if (cellsize) cellsize[0] = l->h.cs[0], cellsize[1] = l->h.cs[1];
  set_reference(l->h);
  return add_layer(std::move(l));
}

int CellLyrCreate(const char* name, int mode, int io, const void* description, const double cellsize[2],
                  const double box[4]) {
  return create_layer(name, mode, io, description, cellsize, box, 0, 0);
}

int CellLyrCreateTiled(const char* name, int mode, int io, const void* description, const double cellsize[2],
                       const double box[4], int block_x, int block_y) {
  if (block_x <= 0 || block_y <= 0) return -1;
  return create_layer(name, mode, io, description, cellsize, box, block_x, block_y);
}

int CellLyrClose(int layer) { return close_layer(layer, 0); }
int CellLyrCloseNoVat(int layer) { return close_layer(layer, 1); }
int CellLyrChannelClose(int layer) { return close_layer(layer, 2); }

int CellLyrSystemError() { return gridio::g_system_error; }

int CellLyrDelete(const char* name) {
  // The new grid of this name was given up and is gone already: the older
  // one is not this program's.
  if (valid_name(name) && abandoned().count(name)) return 0;
  if (!valid_name(name) || !CellLyrExists(name)) return -1;
  // Only the library's own files go; a directory holding anything else
  // keeps it (and is then left in place).
  std::error_code ec;
  for (const char* f : kGridFiles) fs::remove(fs::path(name) / f, ec);
  fs::remove(fs::path(name), ec);
  return fs::exists(fs::path(name) / "header.txt", ec) ? -1 : 0;
}

int CellLyrSetIO(int layer, int io) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  if (io != 1 && io != 3 && io != 4 && io != 6 && io != 7) return -1;
  l->io = io;
  return 0;
}

int CellLyrSetRunIO(int layer) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  l->io = 4;
  return 0;
}

int CellLyr8BitAccessOK(int layer) {
  Layer* l = layer_at(layer);
  if (!l || l->h.cell_type != 1) return 0;
  if (l->writable && l->modified) return 1;
  double v[4];
  if (!read_stats(l->name.c_str(), v)) return 0;
  return (v[0] >= 0 && v[1] <= 254) ? 1 : 0;
}

int CellLyrSetAccessDepth(int layer, int depth) {
  Layer* l = layer_at(layer);
  if (!l || (depth != 8 && depth != 32)) return -1;
  l->depth = depth;
  return 0;
}

int CellLyrAccessDepth(int layer) {
  Layer* l = layer_at(layer);
  return l ? l->depth : -1;
}

int SuggestIOmode(int n, const int* layers, const double cellsize[2], int* result, int block_x, int block_y) {
  (void)cellsize;
  (void)block_x;
  (void)block_y;
  for (int i = 0; i < n; ++i)
    if (!layers || !layer_at(layers[i])) return -1;
  if (result) *result = 6;
  return 6;
}

int WindowSet(const double box[4], const double cellsize[2], double box_out[4]) {
  if (!box || !cellsize) return -1;
  const double own[2] = {box[0], box[1]};
  Win w;
  if (!snap_box(box, cellsize, g_have_ref ? g_ref_origin : own, w.box, w.cols, w.rows)) return -1;
  w.set = true;
  w.cs[0] = cellsize[0];
  w.cs[1] = cellsize[1];
  w.version = ++g_version_counter;
  g_win = w;
  if (box_out) std::copy(w.box, w.box + 4, box_out);
  return 0;
}

int WindowCols() { return g_win.set ? g_win.cols : 0; }
int WindowRows() { return g_win.set ? g_win.rows : 0; }
void WindowClear() { g_win = Win{}; }

int PrivateWindowSet(int layer, const double box[4], const double cellsize[2], double box_out[4]) {
  Layer* l = layer_at(layer);
  if (!l || !box || !cellsize) return -1;
  const double origin[2] = {l->h.box[0], l->h.box[1]};
  Win w;
  if (!snap_box(box, cellsize, origin, w.box, w.cols, w.rows)) return -1;
  w.set = true;
  w.cs[0] = cellsize[0];
  w.cs[1] = cellsize[1];
  w.version = ++g_version_counter;
  l->priv = w;
  if (box_out) std::copy(w.box, w.box + 4, box_out);
  return 0;
}

int PrivateWindowCols(int layer) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  Win own;
  return window_of(*l, own).cols;
}

int PrivateWindowRows(int layer) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  Win own;
  return window_of(*l, own).rows;
}

int LyrWindowXBlocks(int layer) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  return (w.cols + l->h.block_x - 1) / l->h.block_x;
}

int LyrWindowYBlocks(int layer) {
  Layer* l = layer_at(layer);
  if (!l) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  return (w.rows + l->h.block_y - 1) / l->h.block_y;
}

int GetWindowRow(int layer, int row, void* buffer) {
  Layer* l = layer_at(layer);
  if (!l || !buffer) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  if (row < 0 || row >= w.rows) return -1;
  return read_cells(*l, w, row, 0, w.cols, static_cast<uint32_t*>(buffer), true) ? 0 : -1;
}

int GetWindowRowFloat(int layer, int row, float* buffer) {
  Layer* l = layer_at(layer);
  if (!l || !buffer) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  if (row < 0 || row >= w.rows) return -1;
  auto* raw = reinterpret_cast<uint32_t*>(buffer);
  if (!read_cells(*l, w, row, 0, w.cols, raw, true)) return -1;
  if (l->h.cell_type == 1)
    for (int c = 0; c < w.cols; ++c) buffer[c] = as_float(raw[c], 1);
  return 0;
}

int PutWindowRow(int layer, int row, const void* buffer) {
  Layer* l = layer_at(layer);
  if (!l || !buffer) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  return write_cells(*l, w, row, 0, w.cols, static_cast<const uint32_t*>(buffer)) ? 0 : -1;
}

int GetWindowRectangle(int layer, int col, int row, int cols, int rows, void* const* row_ptrs) {
  Layer* l = layer_at(layer);
  if (!l || !row_ptrs || cols < 0 || rows < 0) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  for (int i = 0; i < rows; ++i)
    if (!read_cells(*l, w, row + i, col, cols, static_cast<uint32_t*>(row_ptrs[i]), true)) return -1;
  return 0;
}

int PutWindowRectangle(int layer, int col, int row, int cols, int rows, const void* const* row_ptrs) {
  Layer* l = layer_at(layer);
  if (!l || !row_ptrs || cols < 0 || rows < 0) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  for (int i = 0; i < rows; ++i) {
    if (row + i < 0 || row + i >= w.rows) continue;
    if (!write_cells(*l, w, row + i, col, cols, static_cast<const uint32_t*>(row_ptrs[i]))) return -1;
  }
  return 0;
}

int PutWindowBlock(int layer, int block_col, int block_row, const void* const* row_ptrs) {
  Layer* l = layer_at(layer);
  if (!l || block_col < 0 || block_row < 0) return -1;
  return PutWindowRectangle(layer, block_col * l->h.block_x, block_row * l->h.block_y, l->h.block_x,
                            l->h.block_y, row_ptrs);
}

int GetWindowRowRuns(int layer, int row, int* nruns, int16_t* lengths, int32_t* values) {
  Layer* l = layer_at(layer);
  if (!l || !nruns || !lengths || !values) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint32_t>& tmp = l->rowbuf;
  tmp.resize(static_cast<size_t>(w.cols));
  if (GetWindowRow(layer, row, tmp.data()) != 0) return -1;
  return make_runs(reinterpret_cast<const int32_t*>(tmp.data()), w.cols, nruns, lengths, values);
}

int GetWindowRectangleRuns(int layer, int col, int row, int cols, int rows, int16_t* counts,
                           int16_t* const* lengths, int32_t* const* values) {
  Layer* l = layer_at(layer);
  if (!l || !counts || !lengths || !values || cols < 0) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint32_t> tmp(static_cast<size_t>(cols));
  for (int i = 0; i < rows; ++i) {
    if (!read_cells(*l, w, row + i, col, cols, tmp.data(), true)) return -1;
    int n = 0;
    make_runs(reinterpret_cast<int32_t*>(tmp.data()), cols, &n, lengths[i], values[i]);
    counts[i] = static_cast<int16_t>(n);
  }
  return 0;
}

int GetWindowRow8(int layer, int row, uint8_t* bytes) {
  Layer* l = layer_at(layer);
  if (!l || !bytes) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  if (row < 0 || row >= w.rows) return -1;
  std::vector<uint32_t>& tmp = l->rowbuf;
  tmp.resize(static_cast<size_t>(w.cols));
  if (!read_cells(*l, w, row, 0, w.cols, tmp.data(), true)) return -1;
  for (int c = 0; c < w.cols; ++c) bytes[c] = as_byte(tmp[static_cast<size_t>(c)], l->h.cell_type);
  return 0;
}

int GetWindowRowRuns8(int layer, int row, int* nruns, int16_t* lengths, uint8_t* values) {
  Layer* l = layer_at(layer);
  if (!l || !nruns || !lengths || !values) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint8_t>& tmp = l->bytebuf;
  tmp.resize(static_cast<size_t>(w.cols));
  if (GetWindowRow8(layer, row, tmp.data()) != 0) return -1;
  return make_runs(tmp.data(), w.cols, nruns, lengths, values);
}

int GetWindowRectangle8(int layer, int col, int row, int cols, int rows, uint8_t* const* row_ptrs) {
  Layer* l = layer_at(layer);
  if (!l || !row_ptrs || cols < 0) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint32_t> tmp(static_cast<size_t>(cols));
  for (int i = 0; i < rows; ++i) {
    if (!read_cells(*l, w, row + i, col, cols, tmp.data(), true)) return -1;
    for (int c = 0; c < cols; ++c) row_ptrs[i][c] = as_byte(tmp[static_cast<size_t>(c)], l->h.cell_type);
  }
  return 0;
}

int GetWindowRectangleRuns8(int layer, int col, int row, int cols, int rows, int16_t* counts,
                            int16_t* const* lengths, uint8_t* const* values) {
  if (!counts || !lengths || !values || cols < 0) return -1;
  std::vector<uint8_t> tmp(static_cast<size_t>(cols));
  for (int i = 0; i < rows; ++i) {
    uint8_t* p = tmp.data();
    if (GetWindowRectangle8(layer, col, row + i, cols, 1, &p) != 0) return -1;
    int n = 0;
    make_runs(tmp.data(), cols, &n, lengths[i], values[i]);
    counts[i] = static_cast<int16_t>(n);
  }
  return 0;
}

int PutWindowRow8(int layer, int row, const uint8_t* bytes) {
  Layer* l = layer_at(layer);
  if (!l || !bytes) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint32_t>& tmp = l->rowbuf;
  tmp.resize(static_cast<size_t>(w.cols));
  for (int c = 0; c < w.cols; ++c) tmp[static_cast<size_t>(c)] = from_byte(bytes[c], l->h.cell_type);
  return write_cells(*l, w, row, 0, w.cols, tmp.data()) ? 0 : -1;
}

int PutWindowRowRuns8(int layer, int row, int nruns, const int16_t* lengths, const uint8_t* values) {
  Layer* l = layer_at(layer);
  if (!l || nruns < 0 || (nruns > 0 && (!lengths || !values))) return -1;
  Win own;
  const Win& w = window_of(*l, own);
  std::vector<uint8_t>& tmp = l->bytebuf;
  tmp.assign(static_cast<size_t>(w.cols), 255);
  size_t c = 0;
  for (int i = 0; i < nruns; ++i) {
    if (lengths[i] < 0) return -1;
    for (int k = 0; k < lengths[i] && c < tmp.size(); ++k) tmp[c++] = values[i];
  }
  return PutWindowRow8(layer, row, tmp.data());
}
