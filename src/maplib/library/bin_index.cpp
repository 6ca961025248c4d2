// Bin index files: header area (count and extent), record 1 the directory
// of (first item record, item count) pairs, then item records of (packed
// cell box, feature number) pairs. The file is trusted only within the
// directory and record limits; anything beyond makes the index unusable.
#include "maplib/library/bin_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/polygons.h"

namespace {

constexpr int kNameLen = 256;

BitHook hooks[4] = {};

int bit_get(int bitmap, int n) {
  if (hooks[1]) {
    int r = 0;
    hooks[1](bitmap, n, 0, &r);
    return r;
  }
  return BITGET(bitmap, n);
}

void bit_set(int bitmap, int n) {
  if (n < 1) return;
  if (hooks[2]) hooks[2](bitmap, n, 1, nullptr);
  else BITSET(bitmap, n, 1);
}

void bit_invert(int bitmap) {
  if (hooks[3]) hooks[3](bitmap, 0, 0, nullptr);
  else BITNOT(bitmap);
}

struct Node {
  int n;
  int window[4];  // x min, y min, x max, y max in cells
  int axis;       // 0 untested, 1 x, 2 y
};

// The coverage's number of features of a class the index may serve
// (labels, arcs, polygons); -1 when it cannot be had.
int coverage_count(const char* cover, int length, int cls) {
  int file = 0, st = 0, n = -1;
  switch (cls) {
    case 1:
      LABOPN(file, cover, length, 1, 0, st);
      if (st == 0) LABREC(file, n), LABCLS(file);
      break;
    case 2:
      ARCOPN(file, cover, length, 1, 0, st);
      if (st == 0) ARCREC(file, n), ARCCLS(file);
      break;
    case 3:
      PALOPN(file, cover, length, 1, 0, st);
      if (st == 0) PALREC(file, n), PALCLS(file);
      break;
    default: break;
  }
  return st == 0 ? n : -1;
}

// Every feature has one item: the header's count must be the sum of the
// directory's item counts, which the item records must be able to hold, and
// the coverage's own count where it is known.
bool counts_agree(const int32_t* binrec, int nodes, int coverage) {
  const bincmn_t& b = bincmn();
  int nrec = 0;
  VNREC(b.file, nrec);
  int64_t items = 0;
  for (int n = 0; n < nodes; ++n) {
    const int32_t want = binrec[2 * n + 1];
    if (want < 0) return false;
    items += want;
  }
  if (b.count < 0 || items != b.count || items > int64_t{std::max(nrec - 1, 0)} * BIN_MAX_ITEMS) return false;
  return coverage < 0 || coverage == b.count;
}

// The extent must hold the coverage's own box: cells were made over it, and
// an extent that leaves part of the box out (a damaged header) would place
// features in cells they are not in. Nor may it be so much larger than the
// box (a damaged but finite value) that all of the box falls into a cell or
// two, where no search can tell the features apart. Single-precision
// extents hold the box up to their rounding. A coverage without a box (or
// an empty one) is not checked.
constexpr double kLargestExtent = 1e6;  // times the box's longer side

bool extent_holds_box(const char* cover, int length) {
  const bincmn_t& b = bincmn();
  double box[4] = {};
  int st = 0;
  BNDGET(cover, length, box, st);
  if (st != 0 || (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0)) return true;
  const double slack = 1e-6 * (std::fabs(box[2] - box[0]) + std::fabs(box[3] - box[1]) +
                               std::max({std::fabs(box[0]), std::fabs(box[1]), std::fabs(box[2]), std::fabs(box[3])}));
  if (!(b.extent[0] <= box[0] + slack && b.extent[1] <= box[1] + slack && b.extent[2] >= box[2] - slack &&
        b.extent[3] >= box[3] - slack))
    return false;
  const double side = std::max(std::fabs(box[2] - box[0]), std::fabs(box[3] - box[1]));
  return side == 0 || std::max(b.extent[2] - b.extent[0], b.extent[3] - b.extent[1]) <= kLargestExtent * side;
}

}  // namespace

bincmn_t& bincmn() {
  static bincmn_t b;
  return b;
}

void bit_hook_set(int kind, BitHook hook) {
  if (kind >= 1 && kind <= 3) hooks[kind] = hook;
}

void BINOPN(const char* name, int length, int& nodes, int& status) {
  bincmn_t& b = bincmn();
  nodes = 0;
  int recsize = 0, kind = 0;
  VOPEN(b.file, name, length, 1, recsize, kind, status);
  if (status != 0) {
    b.file = 0;
    return;
  }
  int words = 0;
  VREADR(b.file, 1, nullptr, 0, words, status);
  if (status != 0) return;
  nodes = words / 2;
  int32_t head[9] = {};
  int nhead = 0;
  const bool single = kind == VK_SINGLE_PRECISION;
  VHEADR(b.file, head, 9, nhead, status);
  if (status != 0 || nhead < (single ? 5 : 9)) {
    status = -1;
    return;
  }
  SWI4TN(b.file, head, 1);
  b.count = head[0];
  if (single) {
    float e[4];
    std::memcpy(e, head + 1, sizeof e);
    SWR4TN(b.file, e, 4);
    for (int i = 0; i < 4; ++i) b.extent[i] = e[i];
  } else {
    std::memcpy(b.extent, head + 1, sizeof b.extent);
    SWD8TN(b.file, b.extent, 4);
  }
  // An extent that is not finite or is inverted makes the index unusable.
  for (double v : b.extent)
    if (!std::isfinite(v)) status = -1;
  const double w = b.extent[2] - b.extent[0], h = b.extent[3] - b.extent[1];
  if (status != 0 || !(w >= 0 && h >= 0) || !std::isfinite(w) || !std::isfinite(h)) {
    status = -1;
    return;
  }
  b.xscale = w > 0 ? 255.0 / w : 0.0;
  b.yscale = h > 0 ? 255.0 / h : 0.0;
  status = 0;
}

void BINHDR(int32_t* binrec, const int& nodes, int& status) {
  const bincmn_t& b = bincmn();
  if (nodes < 0 || nodes > BIN_MAX_PAIRS) {
    status = -1;
    return;
  }
  int words = 0;
  VREADR(b.file, 1, binrec, 2 * nodes, words, status);
  if (status != 0) return;
  SWI4TN(b.file, binrec, 2 * nodes);
}

void BINSEA(const int32_t* binrec, const int& nodes, const double* box, const int& bitmap, int& selected,
            int& count, int& status) {
  const bincmn_t& b = bincmn();
  count = b.count;
  selected = 0;
  status = 0;
  int relation = boxcmpC(box, b.extent);
  if (relation == 0) {
    bit_invert(bitmap);
    selected = count;
    return;
  }
  if (relation == 2) return;
  // Truncation of values beyond an int's range is undefined: the cell of a
  // coordinate is clamped first (a tiny extent makes the scale huge).
  auto cell = [](double v, double origin, double scale) {
    const double c = (v - origin) * scale;
    return std::isnan(c) ? 0 : static_cast<int>(std::clamp(c, -1.0, 257.0));
  };
  auto low = [&](double v, double origin, double scale) { return std::max(0, cell(v, origin, scale)); };
  // The node windows end at 256 (exclusive): a search reaching the last cell
  // must exceed the midpoint 255 of its parent window to visit it.
  auto high = [&](double v, double origin, double scale) { return std::min(256, cell(v, origin, scale) + 1); };
  auto clampd = [](double v) { return std::clamp(v, -1.0e9, 1.0e9); };
  const int x1 = low(clampd(box[0]), b.extent[0], b.xscale), y1 = low(clampd(box[1]), b.extent[1], b.yscale);
  const int x2 = high(clampd(box[2]), b.extent[0], b.xscale), y2 = high(clampd(box[3]), b.extent[1], b.yscale);
  int nrec = 0;
  VNREC(b.file, nrec);
  std::array<Node, 40> stack;
  int top = 0;
  stack[static_cast<size_t>(top++)] = Node{1, {0, 0, 256, 256}, 1};
  std::vector<int32_t> items(2 * BIN_MAX_ITEMS);
  while (top > 0) {
    Node node = stack[static_cast<size_t>(--top)];
    if (node.n > nodes) continue;
    const int* w = node.window;
    if (node.axis != 0 && w[0] >= x1 && w[1] >= y1 && w[2] <= x2 && w[3] <= y2) node.axis = 0;
    const int32_t first = binrec[2 * (node.n - 1)], want = binrec[2 * (node.n - 1) + 1];
    int got = 0;
    for (int32_t r = first; got < want; ++r) {
      if (r < 2 || r > nrec) {
        status = -1;
        return;
      }
      int words = 0, st = 0;
      VREADR(b.file, r, items.data(), 2 * BIN_MAX_ITEMS, words, st);
      if (st != 0) {
        mesrtnC("BINSL2");
        fatalC("Cannot read bin record (BINSL2)", 0);
      }
      if (words < 2 || words > 2 * BIN_MAX_ITEMS) {
        status = -1;
        return;
      }
      SWI4TN(b.file, items.data(), words);
      for (int i = 0; i + 1 < words; i += 2) {
        const uint32_t cells = static_cast<uint32_t>(items[static_cast<size_t>(i)]);
        const int32_t feature = items[static_cast<size_t>(i) + 1];
        ++got;
        if (node.axis != 0) {
          const int cx1 = static_cast<int>(cells >> 24), cy1 = static_cast<int>((cells >> 16) & 0xff);
          const int cx2 = static_cast<int>((cells >> 8) & 0xff), cy2 = static_cast<int>(cells & 0xff);
          if (!(cx1 <= x2 && cy2 >= y1 && cy1 <= y2 && cx2 >= x1)) continue;
        }
        if (feature >= 1 && !bit_get(bitmap, feature)) {
          bit_set(bitmap, feature);
        }
        ++selected;
      }
    }
    const int n2 = 2 * node.n;
    if (n2 > nodes || top + 2 > static_cast<int>(stack.size())) continue;
    if (node.axis == 0) {
      stack[static_cast<size_t>(top++)] = Node{n2 + 1, {w[0], w[1], w[2], w[3]}, 0};
      stack[static_cast<size_t>(top++)] = Node{n2, {w[0], w[1], w[2], w[3]}, 0};
      continue;
    }
    const int a = node.axis == 1 ? 0 : 1;  // index of the axis minimum
    const int mid = (w[a] + w[a + 2]) / 2;
    const int next = node.axis == 1 ? 2 : 1;
    const int smin = a == 0 ? x1 : y1, smax = a == 0 ? x2 : y2;
    if (smin <= mid) {
      Node lower{n2 + 1, {w[0], w[1], w[2], w[3]}, next};
      lower.window[a + 2] = mid;
      stack[static_cast<size_t>(top++)] = lower;
    }
    if (smax > mid) {
      Node upper{n2, {w[0], w[1], w[2], w[3]}, next};
      upper.window[a] = mid;
      stack[static_cast<size_t>(top++)] = upper;
    }
  }
}

void BINCLO() {
  bincmn_t& b = bincmn();
  if (b.file) VCLOSE(b.file);
  b.file = 0;
}

void BINSL22(const char* cover, int length, const char* subclass, int sublen, const int& cls, const double* box,
             int& bitmap, int& selected, int& count) {
  selected = 0;
  count = 0;
  int st = 0;
  BITCRE(bitmap, st);
  int kind = 0;
  switch (cls) {
    case 1: case 2: case 3: kind = 45 + cls; break;
    case 4: kind = 49; break;
    case 5: kind = 93; break;
    default: return;
  }
  char name[kNameLen];
  FNAME(cover, length, subclass, sublen, name, kNameLen, kind);
  int nodes = 0;
  BINOPN(name, kNameLen, nodes, st);
  if (st != 0) {
    BINCLO();
    bit_invert(bitmap);
    return;
  }
  std::vector<int32_t> binrec;
  if (nodes <= BIN_MAX_PAIRS) binrec.assign(2 * static_cast<size_t>(nodes), 0);
  if (nodes > BIN_MAX_PAIRS) st = -1;
  else BINHDR(binrec.data(), nodes, st);
  if (st == 0 && !counts_agree(binrec.data(), nodes, coverage_count(cover, length, cls))) st = -1;
  if (st == 0 && !extent_holds_box(cover, length)) st = -1;
  if (st == 0) BINSEA(binrec.data(), nodes, box, bitmap, selected, count, st);
  BINCLO();
  if (st != 0) {
    // An unusable index answers every feature, as a missing one does.
    BITCLR(bitmap);
    bit_invert(bitmap);
    selected = 0;
    count = 0;
  }
}

void BINSL2(const char* cover, int length, const char* subclass, int sublen, const int& cls, const double* box,
            int& bitmap, int& selected, int& count) {
  BINSL22(cover, length, subclass, sublen, cls, box, bitmap, selected, count);
}

void BINSEL(const char* cover, int length, const int& cls, const double* box, int& bitmap, int& selected,
            int& count) {
  BINSL2(cover, length, " ", 1, cls, box, bitmap, selected, count);
}
