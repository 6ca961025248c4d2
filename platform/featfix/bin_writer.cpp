// Bin index writer: each feature's box in 8-bit cells over the coverage
// extent, placed in the deepest node of the tree whose window holds it.
#include "featfix/bin_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "vkbase/record_files.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/internal.h"
#include "vkfeat/polygons.h"

namespace {

// Turns one class of a coverage's features into a bin index file. The features are read into plain
// boxes, scaled to cells 0 to 255 over the extent, and filed as two-word items under the tree node
// that place finds. The file gets a header, the item records from record 2 on, and last the node
// directory as record 1.
struct FeatureBox {
  double box[4];
};

// Clamping puts whatever sticks out of the extent into an edge cell, so the result fits 8 bits.
// With origin 0 and scale 0.5, v = 101 gives 50.5 and so cell 50.
int cell(double v, double origin, double scale) {
  double c = std::trunc((v - origin) * scale);
  return static_cast<int>(std::clamp(c, 0.0, 255.0));
}

// Node number of the deepest window holding the cell box.
int place(const int c[4]) {
  // The window holds its low edges but not its high ones, and is halved in x and y by turns. The
  // lower half is child 2n+1, the upper 2n; a box on both sides of the middle stays. Cells
  // {0,0,100,100} go 1, 3, 7 and stop there, as x = 64 cuts them.
  int n = 1, w[4] = {0, 0, 256, 256}, axis = 0;
  for (;;) {
    if (w[2] - w[0] <= 1 && w[3] - w[1] <= 1) return n;
    const int mid = (w[axis] + w[axis + 2]) / 2;
    if (c[axis + 2] < mid) {
      n = 2 * n + 1;
      w[axis + 2] = mid;
    } else if (c[axis] >= mid) {
      n = 2 * n;
      w[axis] = mid;
    } else {
      return n;
    }
    axis = 1 - axis;
  }
}

}  // namespace

int write_bin_index(const std::string& cover, int cls, std::string& error, std::string& written) {
  namespace fs = std::filesystem;
  std::vector<FeatureBox> boxes;
  if (!vkfeat_detail::coverage_exists(cover)) {
    error = cover + " is not a coverage";
    return -1;
  }
  if (cls == 1) {
    std::vector<labrec> labs;
    if (!vkfeat_detail::labs_read(cover, labs)) {
      error = "cannot read the label points of " + cover;
      return -1;
    }
    for (const auto& l : labs) boxes.push_back({{l.x, l.y, l.x, l.y}});
  } else if (cls == 2) {
    std::vector<arcrec> arcs;
    if (!vkfeat_detail::arcs_read(cover, arcs)) {
      error = "cannot read the arcs of " + cover;
      return -1;
    }
    for (const auto& a : arcs) {
      FeatureBox b{{0, 0, 0, 0}};
      BOXFND(a.xy.data(), a.npts, b.box);
      // An arc without points still needs a box, because items are numbered by position in this
      // list.
      if (a.npts == 0) std::fill(b.box, b.box + 4, 0.0);
      boxes.push_back(b);
    }
  } else if (cls == 3) {
    std::vector<palpoly> pals;
    if (!vkfeat_detail::pals_read((fs::path(cover) / "pal").string(), pals)) {
      error = "cannot read the polygons of " + cover;
      return -1;
    }
    for (const auto& p : pals) boxes.push_back({{p.box[0], p.box[1], p.box[2], p.box[3]}});
  } else {
    error = "bin indexes are written for classes 1, 2 and 3";
    return -1;
  }
  double ext[4];
  int st = 0;
  BOXGET(cover.c_str(), static_cast<int>(cover.size()), ext, st);
  if (st != 0) {
    // Without a stored extent the union of the boxes serves; the inverted start lets the first box
    // replace it.
    ext[0] = ext[1] = 9.99e35;
    ext[2] = ext[3] = -9.99e35;
    for (const auto& b : boxes) {
      ext[0] = std::min(ext[0], b.box[0]);
      ext[1] = std::min(ext[1], b.box[1]);
      ext[2] = std::max(ext[2], b.box[2]);
      ext[3] = std::max(ext[3], b.box[3]);
    }
    if (boxes.empty()) std::fill(ext, ext + 4, 0.0);
  }
  const double w = ext[2] - ext[0], h = ext[3] - ext[1];
  // 255 rather than 256 puts the far edge in the last cell; a flat extent puts everything in cell
  // 0.
  const double xs = w > 0 ? 255.0 / w : 0.0, ys = h > 0 ? 255.0 / h : 0.0;
  std::map<int, std::vector<int32_t>> nodes;  // node -> item words
  for (size_t i = 0; i < boxes.size(); ++i) {
    const double* b = boxes[i].box;
    int c[4] = {cell(b[0], ext[0], xs), cell(b[1], ext[1], ys), cell(b[2], ext[0], xs), cell(b[3], ext[1], ys)};
    auto& items = nodes[place(c)];
    // Unsigned, since a cell of 128 or more shifted by 24 would not fit a signed int. Cells 1, 2,
    // 3, 4 pack to 0x01020304.
    items.push_back(static_cast<int32_t>((uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) |
                                         uint32_t(c[3])));
    items.push_back(static_cast<int32_t>(i + 1));
  }
  int ctype = 2;
  CTYPE(cover.c_str(), static_cast<int>(cover.size()), ctype);
  const bool single = ctype == 1;
  char name[256];
  FNAME(cover.c_str(), static_cast<int>(cover.size()), " ", 1, name, 256, 45 + cls);
  int file = 0;
  VCREAT(file, name, 256, -1, 0, 0, 0, single ? VK_SINGLE_PRECISION : 0, st);
  if (st != 0) {
    error = "cannot create the bin index of " + cover;
    return -1;
  }
  std::vector<int32_t> head(1, static_cast<int32_t>(boxes.size()));
  if (single) {
    for (double e : ext) {
      float f = static_cast<float>(e);
      int32_t wv;
      std::memcpy(&wv, &f, 4);
      head.push_back(wv);
    }
  } else {
    head.resize(9);
    std::memcpy(head.data() + 1, ext, sizeof ext);
  }
  bool ok = true;
  VHEADW(file, head.data(), static_cast<int>(head.size()), st);
  ok = ok && st == 0;
  const int maxnode = nodes.empty() ? 1 : nodes.rbegin()->first;
  // Two words a node, first record and item count; nodes without items stay 0, 0.
  std::vector<int32_t> dir(2 * static_cast<size_t>(maxnode), 0);
  int rec = 2;
  for (const auto& [n, items] : nodes) {
    dir[2 * static_cast<size_t>(n - 1)] = rec;
    dir[2 * static_cast<size_t>(n - 1) + 1] = static_cast<int32_t>(items.size() / 2);
    // 200 words are 100 whole items, so no item is split: 250 items fill records of 200, 200 and
    // 100 words.
    for (size_t at = 0; at < items.size(); at += 200) {
      int nw = static_cast<int>(std::min<size_t>(200, items.size() - at));
      VWRITR(file, rec++, items.data() + at, nw, st);
      ok = ok && st == 0;
    }
  }
  // Written last, once the first record of each node is known.
  VWRITR(file, 1, dir.data(), static_cast<int>(dir.size()), st);
  ok = ok && st == 0;
  VCLOSE(file);
  if (!ok) {
    VDELET(name, 256, st);
    error = "cannot write the bin index of " + cover;
    return -1;
  }
  written = std::string(name, strnlen(name, sizeof name));
  while (!written.empty() && written.back() == ' ') written.pop_back();
  return 0;
}
