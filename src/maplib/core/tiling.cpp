/*
 * Reads, queries and writes tiling schemes, files that divide an extent into tiles by halving it
 * along alternate axes. The boxes form a binary tree with node 1 as the whole extent, 2n as the
 * upper half of node n and 2n + 1 as the lower half. tiling_read checks a file and builds the
 * tables that link nodes, tiles and records; the tiling_ctx functions query the result. Callers
 * reach these through numbered handles or through one loaded scheme, which tiling_load must set
 * before it is queried. Tiling_Default and Tiling_Adaptive choose the tile nodes and share
 * write_scheme.
 */
#include "maplib/core/tiling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "host/placeholders.h"
#include "maplib/library/mirren.h"
#include "vkbase/bitsets.h"
#include "vkbase/byteorder.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "maplib/library/item_channels.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"

namespace {

// Callers such as slot and loaded go on to dereference a pointer right after their check, so this
// must not return.
[[noreturn]] void fatal(const char* routine, const char* text) {
  mesrtnC(routine);
  fatalC(text, 0);
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A null pointer counts as blank.
bool blank(const char* s) {
  if (!s) return true;
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// A path without a slash gives an empty string, which tiling_ctx_tile_location takes as a bare
// name.
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// max - cell added up n times, from the maximum edge, as the stored
// schemes' boxes were computed.
double from_max(double max, double cell, int64_t n) {
  double sum = 0.0;
  // Do not replace the loop by n * cell, as the rounding differs: ten additions of 0.1 give
  // 0.9999999999999999, while 10 * 0.1 gives 1.
  for (int64_t i = 0; i < n; ++i) sum += cell;
  return max - sum;
}

// The longer side is halved first, and x wins when the sides are equal. Reader and writer both
// depend on this rule, because the file does not store the axis.
int first_axis_of(const double* e) { return e[2] - e[0] >= e[3] - e[1] ? 0 : 1; }

// The number of halvings that lead to a node: node 1 gives 0, and node 5 goes 5, 2, 1 and gives 2.
int depth_of(int64_t node) {
  int d = 0;
  while (node > 1) {
    node >>= 1;
    ++d;
  }
  return d;
}

// Setting the number to 0 makes a second close do nothing.
void close_file(int& file) {
  if (file > 0) VCLOSE(file);
  file = 0;
}

// Header words: 4 float64 and 2 int32, big-endian.
void header_pack(const double* extent, int32_t levels, int32_t highest, int32_t* words) {
  // The swap is done on copies, so the caller's extent keeps its byte order.
  double e[4];
  std::memcpy(e, extent, sizeof e);
  int32_t n[2] = {levels, highest};
  SWD8NB(e, 4);
  SWI4NB(n, 2);
  std::memcpy(words, e, sizeof e);
  // The four float64 take up words 0 to 7, so the two integers are words 8 and 9.
  std::memcpy(words + 8, n, sizeof n);
}

void header_unpack(const int32_t* words, double* extent, int32_t& levels, int32_t& highest) {
  int32_t n[2];
  std::memcpy(extent, words, 4 * sizeof(double));
  std::memcpy(n, words + 8, sizeof n);
  SWD8BN(extent, 4);
  SWI4BN(n, 2);
  levels = n[0];
  highest = n[1];
}

// Location text blank-padded to whole words.
void write_location(int file, int rec, const std::string& text, int& status) {
  // The length is rounded up to whole words: "tile_12" has 7 characters and takes 2 words, with
  // one blank added.
  std::vector<int32_t> w((text.size() + 3) / 4, 0);
  std::string padded = text;
  padded.resize(w.size() * 4, ' ');
  std::memcpy(w.data(), padded.data(), padded.size());
  VWRITR(file, rec, w.data(), static_cast<int>(w.size()), status);
}

// A new scheme file from its tile nodes (ascending) and header values;
// tile t gets the location "tile_t". 0, or 1 when it cannot be written.
int write_scheme(const char* path, const double* extent, int32_t levels, int32_t highest,
                 const std::vector<int32_t>& nodes) {
  int file = 0, status = 0;
  std::string p = path ? path : "";
  VCREAT(file, p.c_str(), static_cast<int>(p.size()), TILING_FILE_TYPE, 2, 1, 2, 0, status);
  if (status != 0) return 1;
  int set = 0;
  BITCRE(set, status);
  bool ok = status == 0;
  for (int32_t n : nodes)
    if (ok) BITSET(set, n, 1);
  // Record 1 tells which nodes are tiles. The tile numbers themselves are not stored: tiling_read
  // gets them by counting the set bits upwards.
  if (ok) BITWTR(file, 1, set, status), ok = status == 0;
  BITCLS(set);
  int32_t head[10];
  header_pack(extent, levels, highest, head);
  if (ok) VHEADW(file, head, 10, status), ok = status == 0;
  for (size_t t = 1; ok && t <= nodes.size(); ++t) {
    // Locations start at record 3, so tile t is in record t + 2, the rule that tile_of and
    // tiling_ctx_tile_location rely on.
    write_location(file, static_cast<int>(t) + 2, "tile_" + std::to_string(t), status);
    ok = status == 0;
  }
  VCLOSE(file);
  // A partly written file is deleted, so a failure after creation does not leave a scheme that
  // looks complete.
  if (!ok) {
    VDELET(p.c_str(), static_cast<int>(p.size()), status);
    return 1;
  }
  return 0;
}

// Box of a range of finest cells [lo, hi) per axis.
void range_box(const tiling_scheme& s, const int32_t* lo, const int32_t* hi, double* box) {
  // Cells are numbered from the minimum edge but measured from the maximum. With an extent of 0 to
  // 8 in 4 cells of 2, the range [1, 3) gives 8 - 3 * 2 = 2 and 8 - 1 * 2 = 6.
  for (int a = 0; a < 2; ++a) {
    box[a] = from_max(s.extent[a + 2], s.cell[a], s.divisions[a] - lo[a]);
    box[a + 2] = from_max(s.extent[a + 2], s.cell[a], s.divisions[a] - hi[a]);
  }
}

// The test against highest must come first, as it keeps the index inside node_record. An entry of
// 0 means the node is no tile.
bool is_tile(const tiling_scheme& s, int64_t node) { return node <= s.highest && s.node_record[node] > 0; }

int32_t tile_of(const tiling_scheme& s, int64_t node) { return s.node_record[node] - 2; }

// One search down the tree for the tiles that meet the query box. The result is either single, a
// tile that holds the whole query, or set, a bitmap created when the first tile is added. The
// caller has to close the set, even when single is the answer.
struct Walk {
  const tiling_scheme& s;
  const double* query;
  int set = 0;
  int single = 0;

  void add(int32_t tile) {
    int status = 0;
    if (set == 0) BITCRE(set, status);
    if (set > 0) BITSET(set, tile, 1);
  }

  // lo and hi are the node's range in finest cells. boxcmpC gives 0 when the first box contains
  // the second and 2 when they do not meet.
  void visit(int64_t node, std::array<int32_t, 2> lo, std::array<int32_t, 2> hi, int axis) {
    double box[4];
    range_box(s, lo.data(), hi.data(), box);
    int rel = boxcmpC(box, query);
    bool tile = is_tile(s, node);
    if (rel == 0 && tile) {
      single = tile_of(s, node);
      return;
    }
    // Nothing below a node outside the query can meet it, so the whole branch is skipped.
    if (rel == 2) return;
    if (tile) {
      add(tile_of(s, node));
      return;
    }
    // The divisions are powers of two, so the halving is exact: 0 to 8 splits at 4.
    int32_t mid = (lo[axis] + hi[axis]) / 2;
    if (2 * node <= s.highest) {
      auto l = lo;
      // Raising the lower bound gives the upper half, which belongs to the even child.
      l[axis] = mid;
      visit(2 * node, l, hi, 1 - axis);
      // Once a tile holds the whole query, the other half is of no interest.
      if (single) return;
    }
    if (2 * node + 1 <= s.highest) {
      auto h = hi;
      h[axis] = mid;
      visit(2 * node + 1, lo, h, 1 - axis);
    }
  }
};

// An empty slot is a free handle, and the index in the array is the handle itself, starting at 0.
struct HandleTable {
  std::array<tiling_ptr, TILING_HANDLES> slots;
};
HandleTable& handles() {
  static HandleTable t;
  return t;
}

// A bad handle is fatal, so callers can use the reference without a check of their own.
tiling_scheme& slot(int handle, const char* routine) {
  if (handle < 0 || handle >= TILING_HANDLES || !handles().slots[static_cast<size_t>(handle)]) {
    mesintC(handle);
    fatal(routine, "Bad tiling handle %1%.");
  }
  return *handles().slots[static_cast<size_t>(handle)];
}

// The scheme of the tiling_ functions that take no handle; it is separate from the handle table.
tiling_ptr& current() {
  static tiling_ptr c;
  return c;
}

tiling_scheme& loaded(const char* routine) {
  if (!current()) fatal(routine, "No tiling scheme currently loaded.");
  return *current();
}

// A terminated copy of a blank-padded field.
std::string field(const char* text, int length) {
  // The field may have no terminator, so strnlen stops the search at its length.
  if (!text || length <= 0) return {};
  return trim_right(std::string(text, strnlen(text, static_cast<size_t>(length))));
}

}  // namespace

// Closing here lets tiling_read return early at any check without leaking the open file.
tiling_scheme::~tiling_scheme() { close_file(file); }

// Error 2 means the file cannot be opened, 3 a wrong type or header, 4 tile records that do not
// fit the node bitmap, and 5 no memory. The file stays open for the life of the scheme, because
// locations are read from it on request.
tiling_ptr tiling_read(const char* path, int* error) {
  int dummy = 0;
  int& err = error ? *error : dummy;
  err = 0;
  tiling_ptr s;
  try {
    s = std::make_unique<tiling_scheme>();
    std::string p = path ? path : "";
    int type = 0, kind = 0, status = 0;
    VOPEN(s->file, p.c_str(), static_cast<int>(p.size()), 1, type, kind, status);
    if (status != 0) {
      // The destructor must not close a file that was never opened.
      s->file = 0;
      err = 2;
      return nullptr;
    }
    if (type != TILING_FILE_TYPE) {
      err = 3;
      return nullptr;
    }
    int32_t head[10] = {};
    int n = 0;
    VHEADR(s->file, head, 10, n, status);
    if (status != 0 || n != 10) {
      err = 3;
      return nullptr;
    }
    header_unpack(head, s->extent, s->levels, s->highest);
    // A damaged header must not size the tables: the highest node of a
    // scheme lies below 2^(levels + 1).
    if (s->levels < 0 || s->levels > TILING_MAX_LEVEL || s->highest < 1 ||
        s->highest >= (int64_t{2} << s->levels) || !std::isfinite(s->extent[0]) || !std::isfinite(s->extent[1]) ||
        !std::isfinite(s->extent[2]) || !std::isfinite(s->extent[3])) {
      err = 3;
      return nullptr;
    }
    s->first_axis = first_axis_of(s->extent);
    int set = 0;
    BITRDR(s->file, 1, set, status);
    if (status != 0 || set <= 0) {
      err = 4;
      return nullptr;
    }
    int nrec = 0;
    VNREC(s->file, nrec);
    // The first two records are not locations, so a file of 6 records has 4 tiles.
    s->tiles = std::max(0, nrec - 2);
    s->node_record.assign(static_cast<size_t>(s->highest) + 2, 0);
    s->tile_node.assign(static_cast<size_t>(s->tiles) + 2, 0);
    int32_t next = 3;
    bool fits = true;
    // Going up through the nodes numbers the tiles: with bits 2, 6 and 7 set, node 2 is tile 1 in
    // record 3, node 6 is tile 2 in record 4 and node 7 is tile 3 in record 5.
    for (int32_t node = 1; node <= s->highest; ++node) {
      if (!BITGET(set, node)) continue;
      // This comes before the writes, since more nodes than locations would run past the end of
      // tile_node.
      if (next - 2 > s->tiles) {
        fits = false;
        break;
      }
      s->node_record[static_cast<size_t>(node)] = next;
      s->tile_node[static_cast<size_t>(next - 2)] = node;
      ++next;
    }
    BITCLS(set);
    // Every tile needs its location record, and every location a tile.
    if (!fits || next - 3 != s->tiles) {
      err = 4;
      return nullptr;
    }
    s->directory = directory_of(p);
    int other = 1 - s->first_axis;
    // The axes take turns, so with an odd number of levels the first axis gets the extra halving:
    // 3 levels give 4 divisions on it and 2 on the other.
    s->divisions[s->first_axis] = int32_t{1} << ((s->levels + 1) / 2);
    s->divisions[other] = int32_t{1} << (s->levels / 2);
    for (int a = 0; a < 2; ++a) s->cell[a] = (s->extent[a + 2] - s->extent[a]) / s->divisions[a];
  } catch (const std::bad_alloc&) {
    err = 5;
    return nullptr;
  }
  return s;
}

// Returns a bitmap of tiles above 0, which the caller must close, a single tile as its negated
// number, or 0 when no tile meets the box.
int tiling_ctx_overlap_box(const tiling_scheme& s, const double* box) {
  int rel = boxcmpC(box, s.extent);
  if (rel == 2) return 0;
  // The box covers the whole extent, so all tiles are set without walking the tree. When the box
  // equals the extent of a scheme without halvings, the answer is tile 1 as -1.
  if (rel == 0) {
    if (s.levels == 0 && box[0] == s.extent[0] && box[1] == s.extent[1] && box[2] == s.extent[2] &&
        box[3] == s.extent[3])
      return -1;
    int set = 0, status = 0;
    BITCRE(set, status);
    for (int32_t t = 1; set > 0 && t <= s.tiles; ++t) BITSET(set, t, 1);
    return set;
  }
  Walk w{s, box};
  w.visit(1, {0, 0}, {s.divisions[0], s.divisions[1]}, s.first_axis);
  // The query lies within one tile, so any neighbours gathered on the way are dropped.
  if (w.single) {
    BITCLS(w.set);
    return -w.single;
  }
  return w.set;
}

// Rebuilds the box from the node number alone. Below its leading 1, each bit is one halving,
// starting with the first axis, where 1 is the lower half. Node 6 is binary 110: the lower half on
// the first axis and the upper half on the other. Returns 6 for a tile that does not exist.
int tiling_ctx_tile_box(const tiling_scheme& s, int tile, double* box) {
  if (tile < 1 || tile > s.tiles) return 6;
  int64_t node = s.tile_node[static_cast<size_t>(tile)];
  if (node < 1) return 6;
  int d = depth_of(node);
  int64_t k[2] = {0, 0};
  int splits[2] = {0, 0};
  for (int i = 0; i < d; ++i) {
    int axis = i % 2 == 0 ? s.first_axis : 1 - s.first_axis;
    int bit = static_cast<int>((node >> (d - 1 - i)) & 1);
    // k counts boxes of the node's size from the maximum edge, so the lower half gets the higher
    // count.
    k[axis] = 2 * k[axis] + bit;
    ++splits[axis];
  }
  for (int a = 0; a < 2; ++a) {
    int64_t steps = int64_t{1} << splits[a];
    // One box of this size covers c finest cells: 8 divisions after 2 splits on the axis give 2.
    int64_t c = s.divisions[a] / steps;
    box[a + 2] = from_max(s.extent[a + 2], s.cell[a], k[a] * c);
    // The box at the minimum edge takes that edge from the extent itself, because the repeated
    // subtraction could miss it by a rounding error.
    box[a] = k[a] + 1 == steps ? s.extent[a] : from_max(s.extent[a + 2], s.cell[a], (k[a] + 1) * c);
  }
  return 0;
}

// Returns 6 when the tile or its record is unusable and 7 when the buffer is too short. The stored
// record must fit before its padding is removed, so a buffer just long enough for the trimmed text
// can still give 7.
int tiling_ctx_tile_location(const tiling_scheme& s, int tile, char* buffer, int length) {
  if (tile < 1 || tile > s.tiles) return 6;
  // Locations are paths: a record longer than a path is no location.
  constexpr int kMaxWords = 1024;
  std::vector<int32_t> w(kMaxWords, 0);
  int n = 0, status = 0;
  VREADR(s.file, tile + 2, w.data(), kMaxWords, n, status);
  if (status != 0 || n < 0 || n > kMaxWords) return 6;
  if (length < n * 4) return 7;
  std::string text = trim_right(std::string(reinterpret_cast<const char*>(w.data()), static_cast<size_t>(n) * 4));
  // Going through a C string cuts the text at a zero byte inside the record.
  text = std::string(text.c_str());
  // A bare name lies beside the scheme file: "tile_3" in a scheme from lib/a becomes
  // "lib/a/tile_3".
  if (directory_of(text).empty() && !s.directory.empty()) text = s.directory + "/" + text;
  if (static_cast<int>(text.size()) + 1 > length) return 7;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

int Tiling_Information(const tiling_scheme& s, int code) {
  if (code == 1) return s.tiles;
  if (code == 2) return s.levels;
  mesintC(code);
  fatal("Tiling_Information", "Illegal information code %1%.");
}

void tiling_ctx_extent(const tiling_scheme& s, double* extent) { std::memcpy(extent, s.extent, sizeof s.extent); }

void tiling_free(tiling_ptr& s) { s.reset(); }

// Takes the lowest free handle, and fills it only after the scheme has been read, so a failed open
// uses none and leaves handle unchanged. Status is -4 when all handles are taken, -2 for a bad
// header, -3 for bad tile records and -1 otherwise.
void TILING_OPEN_F(int& handle, const char* path, int length, int& status) {
  auto& slots = handles().slots;
  auto free_slot = std::find_if(slots.begin(), slots.end(), [](const tiling_ptr& p) { return !p; });
  if (free_slot == slots.end()) {
    status = -4;
    return;
  }
  int err = 0;
  tiling_ptr s = tiling_read(field(path, length).c_str(), &err);
  if (!s) {
    // Memory that runs out while reading counts as a scheme that cannot
    // be opened.
    status = err == 3 ? -2 : err == 4 ? -3 : -1;
    return;
  }
  *free_slot = std::move(s);
  handle = static_cast<int>(free_slot - slots.begin());
  status = 0;
}

void TILING_OVERLAPBOX_F(const int& handle, const double* box, int& result) {
  result = tiling_ctx_overlap_box(slot(handle, "TILING_OVERLAPBOX_F"), box);
}

void TILING_TILELOCATION_F(const int& handle, const int& tile, char* text, int length, int& status) {
  tiling_scheme& s = slot(handle, "TILING_TILELOCATION_F");
  // The text is built terminated in a separate buffer and then copied into the caller's field,
  // which is padded with blanks and gets no terminator. On failure the field is not touched.
  std::vector<char> buf(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  int r = tiling_ctx_tile_location(s, tile, buf.data(), length);
  status = r == 0 ? 0 : r == 7 ? -2 : -1;
  if (r != 0) return;
  size_t n = std::strlen(buf.data());
  std::memset(text, ' ', static_cast<size_t>(length));
  std::memcpy(text, buf.data(), n);
}

void TILING_TILEBOX_F(const int& handle, const int& tile, double* box, int& status) {
  status = tiling_ctx_tile_box(slot(handle, "TILING_TILEBOX_F"), tile, box) == 0 ? 0 : -1;
}

void TILING_EXTENT_F(const int& handle, double* extent) { tiling_ctx_extent(slot(handle, "TILING_EXTENT_F"), extent); }

int TILING_QUERY_F(const int& handle, const int& code) {
  return Tiling_Information(slot(handle, "TILING_QUERY_F"), code);
}

void TILING_CLOSE_F(const int& handle) {
  // Called for its check alone: a handle that is not open is fatal.
  slot(handle, "TILING_CLOSE_F");
  handles().slots[static_cast<size_t>(handle)].reset();
}

tiling_scheme& FHANDLE2TILING(const int& handle) { return slot(handle, "FHANDLE2TILING"); }

int tiling_load(const char* path) {
  // The old scheme goes before the new one is read, so a failed load leaves none loaded.
  current().reset();
  int err = 0;
  current() = tiling_read(path, &err);
  if (current()) return 0;
  return err == 2 ? -1 : err == 3 ? -2 : err == 4 ? -3 : -9999;
}

int tiling_overlap_box(const double* box) { return tiling_ctx_overlap_box(loaded("tiling_overlap_box"), box); }

int tiling_tile_location(int tile, char* buffer, int length) {
  int r = tiling_ctx_tile_location(loaded("tiling_tile_location"), tile, buffer, length);
  return r == 0 ? 0 : r == 7 ? -2 : -1;
}

int tiling_tile_box(int tile, double* box) {
  return tiling_ctx_tile_box(loaded("tiling_tile_box"), tile, box) == 0 ? 0 : -1;
}

void tiling_extent(double* extent) { tiling_ctx_extent(loaded("tiling_extent"), extent); }

int tiling_info(int code) {
  // Code 0 asks whether a scheme is loaded, so it must be answered before loaded(), which is fatal
  // without one.
  if (code == 0) return current() ? 1 : 0;
  return Tiling_Information(loaded("tiling_info"), code);
}

void tiling_unload() { current().reset(); }

// Writes the scheme as a polygon coverage, with one closed arc around each tile and a label at its
// centre that carries the tile number, and then builds it. Returns 0, or -1 on failure.
int tiling_2_cover(const char* cover) {
  tiling_scheme& s = loaded("tiling_2_cover");
  namespace fs = std::filesystem;
  std::string c = cover ? cover : "";
  int len = static_cast<int>(c.size());
  std::error_code ec;
  auto drop = [&]() {
    fs::remove_all(c, ec);
    return -1;
  };
  // An existing path is refused, so drop can later delete the whole directory knowing that this
  // call created it.
  if (c.empty() || fs::exists(c, ec)) return -1;
  int status = 0;
  COVCRE(c.c_str(), len, status);
  if (status != 0) return -1;
  COVCLS(c.c_str(), len);
  int arcs = 0, labs = 0;
  ARCOPN(arcs, c.c_str(), len, 2, 1, status);
  if (status != 0) return drop();
  LABOPN(labs, c.c_str(), len, 2, 1, status);
  if (status != 0) {
    ARCCLS(arcs);
    return drop();
  }
  double hidden = HIDDEN_VALUE;
  double smallest = s.extent[s.first_axis + 2] - s.extent[s.first_axis];
  bool ok = true;
  double box[4];
  // The loop ends by itself, because tiling_ctx_tile_box fails for the number after the last tile.
  for (int t = 1; ok && tiling_ctx_tile_box(s, t, box) == 0; ++t) {
    arcrec a;
    a.userid = static_cast<int32_t>(hidden);
    a.npts = 5;
    // The ring takes five points, as the first corner is repeated to close it.
    a.xy = {box[0], box[1], box[0], box[3], box[2], box[3], box[2], box[1], box[0], box[1]};
    int rec = 0;
    ARCWT(arcs, rec, a, status);
    ok = status == 0;
    labrec l;
    l.userid = t;
    l.polyid = 0;
    l.x = (box[0] + box[2]) / 2;
    l.y = (box[1] + box[3]) / 2;
    rec = 0;
    if (ok) LABWT(labs, rec, l, status), ok = status == 0;
    // The shortest tile side sets the scale for the build below: a side of 100 passes 25.
    smallest = std::min({smallest, box[2] - box[0], box[3] - box[1]});
  }
  ARCCLS(arcs);
  LABCLS(labs);
  if (!ok) return drop();
  messagC(0);
  int built = covbldC(c.c_str(), c.c_str(), 0, 0, smallest * 0.25, 1);
  // Messages are switched on again before the result is tested, so a failed build does not leave
  // them off.
  messagC(1);
  if (built != 0) return drop();
  return 0;
}

// Makes a uniform scheme in which the nodes of one level are the tiles: level 2 gives nodes 4 to
// 7, four tiles, and level 0 gives node 1 alone.
int Tiling_Default(const char* path, const char* location, const double* extent, int level) {
  if (blank(location)) fatal("Tiling_Default", "Blank location.");
  if (extent[3] < extent[1]) fatal("Tiling_Default", "Empty Extent.");
  if (level < 0 || level > TILING_MAX_LEVEL) fatal("Tiling_Default", "Illegal level.");
  int32_t first = int32_t{1} << level;
  try {
    std::vector<int32_t> nodes;
    nodes.reserve(static_cast<size_t>(first));
    for (int32_t n = first; n <= 2 * first - 1; ++n) nodes.push_back(n);
    return write_scheme(path, extent, level, 2 * first - 1, nodes);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

namespace {

struct Point {
  double x = 0, y = 0;
  int64_t weight = 0;
};

// A box still to be split or already accepted as a tile, with the points inside it. The number
// follows the tree numbering of the scheme, and axis is the one to halve next.
struct Node {
  double box[4];
  int32_t number = 1;
  int depth = 0;
  int axis = 0;
  // Set once folding has been tried and passed on to both halves, so that it happens at most once
  // along a branch.
  bool merged = false;
  std::vector<Point> points;
  int64_t weight() const {
    int64_t w = 0;
    for (const Point& p : points) w += p.weight;
    return w;
  }
};

// Coincident points fold into the nearest earlier point within the
// tolerance, which takes over their weight.
void merge_points(std::vector<Point>& pts, double tx, double ty) {
  std::vector<Point> kept;
  kept.reserve(pts.size());
  for (const Point& p : pts) {
    bool folded = false;
    // The search runs back from the point kept last, so the most recent match takes the weight.
    // Distances are measured to kept points, not to those already folded into them.
    for (size_t j = kept.size(); j-- > 0;) {
      if (std::fabs(kept[j].x - p.x) < tx && std::fabs(kept[j].y - p.y) < ty) {
        kept[j].weight += p.weight;
        folded = true;
        break;
      }
    }
    if (!folded) kept.push_back(p);
  }
  pts.swap(kept);
}

// Bounds the splitting when points will not separate. It also keeps node numbers below 2^21, well
// within int32_t.
constexpr int kAdaptiveDepth = 20;

}  // namespace

// Makes a scheme with small tiles where label points are heavy: a box is halved until the item
// values of its points add up to no more than weight_limit. Returns 2 when the labels cannot be
// opened, 9 when the item cannot, 10 for a missing or non-finite value, 5 without memory, and
// otherwise the result of write_scheme.
int Tiling_Adaptive(const char* path, const char* location, const char* cover, const char* item, int weight_limit,
                    const double* extent) {
  std::string c = cover ? cover : "";
  int labs = 0, status = 0;
  LABOPN(labs, c.c_str(), static_cast<int>(c.size()), 1, 1, status);
  if (status != 0) return 2;
  int channel = getopnC(c.c_str(), 3, item ? item : "", "", "");
  if (channel < 0) {
    LABCLS(labs);
    return 9;
  }
  auto close_inputs = [&]() {
    LABCLS(labs);
    getclsC(channel);
  };
  if (blank(location)) {
    // The inputs are closed beforehand because fatal does not come back.
    close_inputs();
    fatal("Tiling_Adaptive", "Blank location.");
  }
  try {
    Node root;
    std::memcpy(root.box, extent, sizeof root.box);
    root.axis = first_axis_of(extent);
    for (;;) {
      labrec l;
      int rec = 0;
      LABRD(labs, rec, l, status);
      if (status != 0) break;
      double v = 0;
      if (getvalC(channel, l.userid, &v) != 0 || !std::isfinite(v)) {
        close_inputs();
        return 10;
      }
      // The clamp comes before the cast, since converting a double outside the int64_t range is
      // undefined. Fractions are cut towards zero, so 2.9 weighs 2.
      root.points.push_back({l.x, l.y, static_cast<int64_t>(std::trunc(std::clamp(v, -9.0e15, 9.0e15)))});
    }
    close_inputs();
    // The tolerance is 1/1024 of the extent on each axis, so 2048 units give 2.
    double tx = (extent[2] - extent[0]) * std::pow(0.5, 10);
    double ty = (extent[3] - extent[1]) * std::pow(0.5, 10);
    std::vector<Node> todo, done;
    todo.push_back(std::move(root));
    while (!todo.empty()) {
      Node n = std::move(todo.back());
      todo.pop_back();
      // A box with at most one point gains nothing from halving, however heavy the point is.
      if (n.points.size() <= 1 || weight_limit >= n.weight() || n.depth >= kAdaptiveDepth) {
        done.push_back(std::move(n));
        continue;
      }
      int a = n.axis;
      double mid = (n.box[a] + n.box[a + 2]) / 2;
      Node low;
      std::memcpy(low.box, n.box, sizeof low.box);
      low.box[a + 2] = mid;
      // The lower half is the odd child, as in Walk::visit; the numbering here must match what the
      // reader expects.
      low.number = 2 * n.number + 1;
      low.depth = n.depth + 1;
      low.axis = 1 - a;
      low.merged = n.merged;
      Node high = n;
      high.points.clear();
      high.box[a] = mid;
      high.number = 2 * n.number;
      high.depth = n.depth + 1;
      high.axis = 1 - a;
      // A point exactly on the dividing line goes to the upper half.
      for (const Point& p : n.points) ((a == 0 ? p.x : p.y) < mid ? low : high).points.push_back(p);
      // When one half gets all the points, they may lie in one spot that no halving could
      // separate. They are then folded, and if one point remains the undivided box becomes the
      // tile; otherwise splitting goes on.
      Node* full = low.points.empty() ? &high : high.points.empty() ? &low : nullptr;
      if (full && !full->merged) {
        merge_points(full->points, tx, ty);
        low.merged = high.merged = true;
        if (full->points.size() == 1) {
          n.points = std::move(full->points);
          n.merged = true;
          done.push_back(std::move(n));
          continue;
        }
      }
      todo.push_back(std::move(low));
      todo.push_back(std::move(high));
    }
    std::vector<int32_t> nodes;
    int32_t highest = 0;
    for (const Node& n : done) {
      if (n.number < 1) {
        mesintC(n.number);
        fatal("Tiling_Adaptive", "Illegal node ID (%1%).");
      }
      nodes.push_back(n.number);
      highest = std::max(highest, n.number);
    }
    // Boxes are finished in stack order, while write_scheme expects ascending nodes.
    std::sort(nodes.begin(), nodes.end());
    // The highest number lies on the deepest level in use, so it yields the level count: node 13
    // gives 3.
    return write_scheme(path, extent, depth_of(highest), highest, nodes);
  } catch (const std::bad_alloc&) {
    return 5;
  }
}
