// Tile bitmaps for tile fills, and dots.
#include "symbols/tile_bitmaps.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/igl.h"
#include "drawing/patterns.h"
#include "symbols/dot_outline.h"
#include "symbols/pen.h"
#include "vkbase/byteorder.h"
#include "vkbase/chars.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/symbol_files.h"
#include "vkbase/text.h"

namespace {

// Gives tile bitmaps numbers by name and draws filled dots. CSHTLD first searches the table; for a
// new name it finds and reads the file, hands it to the device through TILDLD and enters the name.
// A name without a usable file ends at tile 1, which holds the substitute bitmap and is loaded at
// most once between resets. csh_tile_reset sets up the table that CSHTLD relies on. GENDOT shares
// none of this and works from the pen width alone.
cshtil_t table;

constexpr int kPath = 128;
constexpr char kSubstitute[] = "NOTFOUND.BMP";

std::string trimmed(const char* text, int length) {
  const int n = LENCHR(text, length);
  return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

// The path of a tile file of kind 6 in one of the two symbol folders, or ""
// when there is none.
std::string tile_path(const std::string& name, int variant) {
  char path[kPath];
  SYMNAM(6, variant, name.data(), static_cast<int>(name.size()), path, kPath);
  int st = -1;
  AEXIST(path, kPath, st);
  return st == 0 ? f772c(path, kPath) : std::string();
}

// Existence is not checked here; a missing substitute shows up when read_bitmap fails.
std::string substitute_path() {
  char path[kPath];
  SYMNAM(6, 2, kSubstitute, static_cast<int>(sizeof kSubstitute - 1), path, kPath);
  return f772c(path, kPath);
}

// `bits` must already have its full size, because that size is passed on as the reader's limit.
bool read_bitmap(const std::string& path, std::vector<uint8_t>& bits, int& height, int& width, int& words) {
  if (path.empty()) return false;
  int st = 0;
  READ_PATTERN_FILE_F(path.data(), static_cast<int>(path.size()), height, width, words, bits.data(), st,
                      bits.size());
  return st == 0;
}

// The points of the dot outline at each of five levels of detail, with
// their thresholds.
struct DotLevel {
  float threshold;
  std::vector<int> points;  // 1-based
};
// Each coarser level takes its points from the finer one before it. The last threshold is never
// compared, since level_for stops at index 4.
const DotLevel kLevels[5] = {
    {0.01f, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    {0.06f, {1, 3, 4, 6, 8, 10, 11, 13, 15, 17, 18, 20, 22, 24, 25, 27, 29}},
    {0.1f, {1, 4, 6, 8, 11, 13, 15, 18, 20, 22, 25, 27, 29}},
    {0.29f, {1, 4, 8, 11, 15, 18, 22, 25, 29}},
    {9.9999e35f, {1, 8, 15, 22, 29}},
};

// The coarsest level whose threshold the tolerance ratio does not exceed,
// from level k on.
int level_for(float ratio, int k) {
  while (k < 4 && ratio > kLevels[k].threshold) ++k;
  // From k = 0 a ratio of 0.2 passes 0.01, 0.06 and 0.1 and stops at 3, as it does not exceed
  // 0.29.
  return k;
}

}  // namespace

cshtil_t& cshtil() { return table; }

void csh_tile_reset() {
  for (int i = 0; i < CSH_TILES; ++i) {
    std::memcpy(table.names[i], "NONE            ", 16);
    table.lengths[i] = 4;
  }
  // Only tile 1 is searched after a reset, so the name "NONE" finds it without loading a file, and
  // new names start at slot 2.
  table.in_use = 1;
  table.next = 2;
  table.substitute = 0;
}

void CSHTCL() {
  csh_tile_reset();
  PATTAB_INIT_F(100);
}

void CSHTLD(char* name, int length, int& tile) {
  tile = 0;
  // The file is looked up in the name's own case; names compare case-blind.
  const std::string own = trimmed(name, std::min(length, 16));
  // Rewrites the caller's buffer, so `own` has to be taken before this.
  CHRCAS(name, length);
  const std::string upper = trimmed(name, std::min(length, 16));
  // Only the first 16 characters count, so names that agree in those share a tile.
  for (int i = 0; i < table.in_use; ++i) {
    if (trimmed(table.names[i], table.lengths[i]) == upper) {
      tile = i + 1;
      return;
    }
  }
  // Tested after the search, so names already loaded still resolve when the table is full.
  if (table.next == -1) {
    WARN("Tile table full.", 16, -1);
    return;
  }
  std::string path = tile_path(own, 1);
  if (path.empty()) path = tile_path(own, 2);
  if (path.empty()) {
    tile = 1;
    path = substitute_path();
  }
  // Failed names are not entered in the table, so each further request looks for the file again
  // and then ends here.
  if (tile == 1 && table.substitute) return;
  std::vector<uint8_t> bits(PATTERN_FILE_MAX_BYTES);
  int height = 0, width = 0, words = 0;
  if (!read_bitmap(path, bits, height, width, words)) {
    tile = 1;
    if (table.substitute) return;
    // Without a readable substitute nothing is loaded; tile 1 fills as the
    // device's empty tile.
    if (!read_bitmap(substitute_path(), bits, height, width, words)) return;
  }
  std::vector<int32_t> w(static_cast<size_t>(std::max(words, 0)));
  std::memcpy(w.data(), bits.data(), sizeof(int32_t) * w.size());
  // The substitute returns before the table is touched and so uses up no slot.
  if (tile == 1) {
    TILDLD(1, height, width, words, w.data());
    table.substitute = 1;
    return;
  }
  const int slot = table.next;
  std::memset(table.names[slot - 1], ' ', 16);
  std::memcpy(table.names[slot - 1], upper.data(), std::min<size_t>(upper.size(), 16));
  table.lengths[slot - 1] = static_cast<int>(std::min<size_t>(upper.size(), 16));
  TILDLD(slot, height, width, words, w.data());
  tile = slot;
  if (slot > table.in_use) table.in_use = slot;
  // The first name after a reset takes slot 2, leaving `in_use` 2 and `next` 3. Once slot 100 is
  // filled, `next` would be 101 and becomes -1 instead.
  table.next = table.in_use + 1;
  if (table.next > CSH_TILES) table.next = -1;
}

void TILDLD(const int& tile, const int& height, const int& width, const int& nwords, const int32_t* words) {
  const int n = std::max(nwords, 0);
  // The record holds the pattern words big-endian; the device gets them as
  // they are, so the swap works on a copy.
  std::vector<int32_t> record(static_cast<size_t>(n) + 4);
  record[0] = tile, record[1] = height, record[2] = width, record[3] = n;
  std::copy(words, words + n, record.begin() + 4);
  SWI4BN(record.data() + 4, n);
  PSCAP(919, n + 4, record.data(), 0, nullptr);
  std::vector<int32_t> data(static_cast<size_t>(n) + 4);
  // The device takes the four header values as floats, copied bit for bit in front of the integer
  // pattern words, whereas the record above holds them as integers.
  const float head[4] = {static_cast<float>(tile), static_cast<float>(height), static_cast<float>(width),
                         static_cast<float>(n)};
  std::memcpy(data.data(), head, sizeof head);
  std::copy(words, words + n, data.begin() + 4);
  DDGRPH(56, n + 4, data.data());
  igl_done(919);
}

void GENDOT(const float& x, const float& y, float& size, const int&) {
  float p = 0;
  PENGET(p);
  if (p <= 0) p = 0.005f;
  if (size <= p) size = 2 * p;
  const float r = size / 2, step = 0.8f * p, tol = 0.2f * p;
  // In this case the dot is a single filled polygon; otherwise the pen fills it with circles that
  // shrink towards the centre.
  if (VALOF(56) == 1.0f) {
    const DotLevel& lv = kLevels[level_for(tol / r, 0)];
    std::vector<float> xs, ys;
    for (int i : lv.points) {
      xs.push_back(x + r * static_cast<float>(kDotOutlineX[i - 1]));
      ys.push_back(y + r * static_cast<float>(kDotOutlineY[i - 1]));
    }
    PANEL(static_cast<int>(xs.size()), xs.data(), ys.data());
    return;
  }
  // With p = 0.01 and size 0.1, r is 0.05 and step 0.008, giving 6 circles with radii from 0.05
  // down to 0.01. The step is below the pen width, so neighbouring strokes overlap.
  const int circles = static_cast<int>(r / step);
  int k = 0;
  bool first = true;
  for (int c = 0; c < circles; ++c) {
    const float rr = r - static_cast<float>(c) * step;
    // The radius only shrinks and the ratio only grows, so the search can go on from the last
    // level. In that example it moves from level 1 to level 3.
    k = level_for(tol / rr, k);
    for (int i : kLevels[k].points) {
      const float px = x + rr * static_cast<float>(kDotOutlineX[i - 1]);
      const float py = y + rr * static_cast<float>(kDotOutlineY[i - 1]);
      // Only the very first point is a move; the circles join into one continuous stroke that ends
      // at the centre.
      if (first) MOVE(px, py);
      else DRAW(px, py);
      first = false;
    }
  }
  // A size just above the pen value gives no circle: p = 0.005 and size 0.006 make r 0.003 and
  // step 0.004. The pen must then be moved to the centre first.
  if (first) MOVE(x, y);
  DRAW(x, y);
}
