// The marker recorder's items, box test and replay.
#include "graphics/marker_recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/igl.h"
#include "graphics/marker_fill.h"
#include "vkbase/vk_memory.h"

namespace {
// Keeps one marker drawing as an ordered list of items in a single static recorder, then draws it
// again at any position. A reset sets the anchor offset and empties the list and box, so it comes
// before the add calls, which append shapes, colours and pen settings and grow the box. The test
// uses that box to sort a position into inside, outside or touching. Replay walks the items in
// recorded order, because a colour or pen item applies to the shapes after it, and cuts each shape
// at the polygon.
enum Kind { kLine = 0, kFillColour, kLineColour, kFillValue, kPolygon, kDot, kPen2, kPen1, kJoin, kCap };
constexpr int kMaxItems = 500;

// Returns the memory only; no destructor runs, so a block type must not own anything itself.
struct BlockFree {
  void operator()(void* p) const { VK_Free(p); }
};
using Block = std::unique_ptr<void, BlockFree>;

// Size and colour serve a dot drawn whole, the outline one that has to be cut.
struct DotBlock {
  float size;
  int32_t colour[3];
  XYList outline;
};

// The kind alone tells whether the word or the block is in use, and which type the block holds.
struct Item {
  int kind = 0;
  int32_t word = 0;  // the value of kinds without a block (a real's bits for the pen sizes)
  Block block;
};

struct Recorder {
  int count = 0;
  std::array<Item, kMaxItems> items;
  float offset[2] = {};
  // Starts with no size at the origin, so it always contains the anchor.
  float box[4] = {};  // xmin, ymin, width, height
  // Scratch shared by every replayed shape; each placement overwrites the last.
  XYList work{};
  MfillList list;
};
Recorder& rec() {
  static Recorder r;
  return r;
}

// Lowering the minimum widens the box by the same amount, so the far edge stays put. From an empty
// box, x = -2 gives xmin -2, width 2; then x = 3 gives width 5.
void extend(float x, float y) {
  float* b = rec().box;
  if (x < b[0]) b[2] += b[0] - x, b[0] = x;
  if (b[0] + b[2] < x) b[2] = x - b[0];
  if (y < b[1]) b[3] += b[1] - y, b[1] = y;
  if (b[1] + b[3] < y) b[3] = y - b[1];
}

// The cast is unchecked: T must be the type stored for the item's kind.
template <class T>
T* block_of(const Item& item) {
  return static_cast<T*>(item.block.get());
}

// A new item with a block of T, or null when the recording is full or no
// memory is left.
template <class T>
T* add_block(int kind) {
  Recorder& r = rec();
  if (r.count >= kMaxItems) return nullptr;
  // Allocated before the count moves, so a failure leaves the recording as it was.
  Block b(VK_Alloc(sizeof(T)));
  if (!b) return nullptr;
  Item& item = r.items[size_t(r.count++)];
  item.kind = kind, item.word = 0, item.block = std::move(b);
  return block_of<T>(item);
}

void add_word(int kind, int32_t word) {
  Recorder& r = rec();
  if (r.count >= kMaxItems) return;
  Item& item = r.items[size_t(r.count++)];
  item.kind = kind, item.word = word, item.block.reset();
}

// Copies the bits unconverted, so a pen size of 0.3 survives in an integer word.
int32_t bits_of(float v) {
  int32_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}
float real_of(int32_t w) {
  float v;
  std::memcpy(&v, &w, sizeof v);
  return v;
}

void add_colour(int kind, const int32_t* clr) {
  if (auto* c = add_block<std::array<int32_t, 3>>(kind)) std::copy(clr, clr + 3, c->data());
}

// Sine of 0, 10, ... 90 degrees to four decimals.
constexpr float kSine[10] = {0.0f, 0.1736f, 0.342f, 0.5f, 0.6428f, 0.766f, 0.866f, 0.9397f, 0.9848f, 1.0f};
}  // namespace

void mrkrec_clear() {
  Recorder& r = rec();
  for (int k = 0; k < r.count; ++k) r.items[size_t(k)].block.reset();
  r.count = 0;
}

void mrkrec_reset(const double& dx, const double& dy) {
  mrkrec_clear();
  Recorder& r = rec();
  r.offset[0] = float(dx), r.offset[1] = float(dy);
  std::fill(r.box, r.box + 4, 0.0f);
}

// The outline is 37 points, 10 degrees apart, from a quarter-wave table. For k = 12, q = 1 and i =
// 3 give sine 0.866 and cosine -0.5, which is 120 degrees. k = 36 falls back on quadrant 0, so the
// last point equals the first exactly. The anchor offset is not subtracted, as the dot is already
// centred.
void mrkrec_dot(const float& size, const int32_t* clr) {
  DotBlock* d = add_block<DotBlock>(kDot);
  if (!d) return;
  d->size = size;
  std::copy(clr, clr + 3, d->colour);
  XY_Init(d->outline);
  const float half = size / 2;
  for (int k = 0; k <= 36; ++k) {
    const int q = (k / 9) % 4, i = k % 9;
    const float lo = kSine[i], hi = kSine[9 - i];
    const float s = q == 0 ? lo : q == 1 ? hi : q == 2 ? -lo : -hi;
    const float c = q == 0 ? hi : q == 1 ? -lo : q == 2 ? -hi : lo;
    XY_Insert(d->outline, half * s, half * c);
    extend(half * s, half * c);
  }
}

namespace {
// A new item of the points less the anchor offset (at most 500), each
// extending the box; null when the item cannot be added.
XYList* add_points(int kind, int n, const float* xy) {
  if (n < 1) return nullptr;
  XYList* l = add_block<XYList>(kind);
  if (!l) return nullptr;
  // The block is raw memory with no constructor run, so the list is set up before the first
  // insert.
  XY_Init(*l);
  const float* off = rec().offset;
  for (int k = 0; k < std::min(n, XY_MAXPTS); ++k) {
    const float x = xy[2 * k] - off[0], y = xy[2 * k + 1] - off[1];
    XY_Insert(*l, x, y);
    extend(x, y);
  }
  return l;
}
}  // namespace

void mrkrec_line(const int& n, const float* xy) { add_points(kLine, n, xy); }

// Stores the outline closed: three distinct corners become four points, while one that already
// ends on its first point is left alone.
void mrkrec_polygon(const int& n, const float* xy) {
  XYList* l = add_points(kPolygon, n, xy);
  if (!l) return;
  const int last = l->n - 1;
  if (l->x[last] != l->x[0] || l->y[last] != l->y[0]) {
    // A longer outline keeps room for its closing point.
    if (l->n == XY_MAXPTS) --l->n;
    XY_Insert(*l, l->x[0], l->y[0]);
  }
  // Gives the stored outlines one common orientation.
  if (XY_Area(*l) > 0) XY_Reverse(*l);
}

void mrkrec_fill_colour(const int32_t* clr) { add_colour(kFillColour, clr); }
void mrkrec_line_colour(const int32_t* clr) { add_colour(kLineColour, clr); }
void mrkrec_fill_pattern(const int& pattern) { add_word(kFillValue, pattern); }
// Pen widths are kept as reals: a width below one page unit stays.
void mrkrec_put6(const float& v) { add_word(kPen2, bits_of(v)); }
void mrkrec_put7(const float& v) { add_word(kPen1, bits_of(v)); }
void mrkrec_put8(const int& v) { add_word(kJoin, v); }
void mrkrec_put9(const int& v) { add_word(kCap, v); }

// Compares the box with each edge's bounding rectangle, so 0 is cautious: a box spanning 4 to 6
// both ways gets 0 for the edge (4.5, 0) to (20, 5), which passes below it.
void mrkrec_test(const int& n, const float* x, const float* y, const float& xp, const float& yp, int& r) {
  const float* b = rec().box;
  const float bx0 = b[0] + xp, bx1 = b[0] + xp + b[2], by0 = b[1] + yp, by1 = b[1] + yp + b[3];
  for (int i = 1; i < n; ++i) {
    const float ex0 = std::min(x[i - 1], x[i]), ey0 = std::min(y[i - 1], y[i]);
    const float ex1 = ex0 + std::fabs(x[i] - x[i - 1]), ey1 = ey0 + std::fabs(y[i] - y[i - 1]);
    if (bx0 < ex1 && ex0 < bx1 && by0 < ey1 && ey0 < by1) {
      r = 0;
      return;
    }
  }
  // With no overlap the whole box lies on one side, so testing the anchor is enough.
  r = mfill_inside(n, x, y, xp, yp) ? 1 : -1;
}

namespace {
// Copy a recorded list to the work list at the position.
XYList& placed(const XYList& from, float xp, float yp) {
  // Working on a copy keeps the recorded item unchanged for the next position.
  XYList& w = rec().work;
  XY_Copy(from, w);
  XY_Translate(w, xp, yp);
  SKIP();
  return w;
}
}  // namespace

void mrkrec_replay(const int& n, const float* x, const float* y, const float& xp, const float& yp,
                   const int& rings, const int& nring, int& status) {
  Recorder& r = rec();
  status = 0;
  // Starts from a fixed fill, so a pattern set by an earlier replay does not carry over.
  FILPAN(0, 0);
  MOVE(xp, yp);
  for (int k = 0; k < r.count; ++k) {
    const Item& item = r.items[size_t(k)];
    switch (item.kind) {
      case kLine: {
        XYList& w = placed(*block_of<XYList>(item), xp, yp);
        // A result of 0 means no crossing, so the first point decides for the whole line.
        if (w.n > 0 && mfill_clip_polyline(r.list, w, n, x, y) == 0 && mfill_inside(n, x, y, w.x[0], w.y[0]))
          POLY(w.n, w.x, w.y);
        break;
      }
      case kPolygon: {
        XYList& w = placed(*block_of<XYList>(item), xp, yp);
        const int c = mfill_clip_polygon(w, n, x, y, rings, nring);
        // The failure is kept in the status, but the remaining items are still drawn.
        if (c == -1) status = -1;
        else if (c == 0 && w.n > 0 && mfill_inside(n, x, y, w.x[0], w.y[0])) PANEL(w.n, w.x, w.y);
        break;
      }
      case kDot: {
        const DotBlock& d = *block_of<DotBlock>(item);
        // Sets the colour for the cut pieces; a whole dot is passed its colour directly.
        SHDCLR(d.colour);
        XYList& w = placed(d.outline, xp, yp);
        const int c = mfill_clip_polygon(w, n, x, y, rings, nring);
        if (c == -1) status = -1;
        else if (c == 0 && mfill_inside(n, x, y, w.x[0], w.y[0])) DRWDOT(xp, yp, d.size, d.colour);
        break;
      }
      case kFillColour: SHDCLR(block_of<std::array<int32_t, 3>>(item)->data()); break;
      case kLineColour: LINCLR(block_of<std::array<int32_t, 3>>(item)->data()); break;
      case kFillValue: FILPAN(item.word, 0); break;
      // The item holds one of the two sizes; the other is fetched at replay time.
      case kPen2: PENSIZ(VALOF(116), real_of(item.word)); break;
      case kPen1: PENSIZ(real_of(item.word), VALOF(117)); break;
      case kJoin: PENLJN(item.word); break;
      case kCap: PENCAP(item.word); break;
      default: break;
    }
  }
}

int mrkrec_count() { return rec().count; }

void mrkrec_box(float* box) { std::copy(rec().box, rec().box + 4, box); }

std::string mrkrec_describe(int k) {
  const Recorder& r = rec();
  if (k < 0 || k >= r.count) return "";
  const Item& item = r.items[size_t(k)];
  // Indexed by kind, so the order must match the enum.
  static const char* const names[] = {"line", "fill_colour", "line_colour", "fill_pattern", "polygon",
                                      "dot",  "put6",        "put7",        "put8",         "put9"};
  std::string s = names[item.kind];
  char buf[48];
  auto num = [&](double v) {
    std::snprintf(buf, sizeof buf, " %g", v);
    s += buf;
  };
  // Writes the point count, then x and y pairs: a dot of size 2 begins "dot 2 37 0 1".
  auto points = [&](const XYList& l) {
    num(l.n);
    for (int i = 0; i < l.n; ++i) num(l.x[i]), num(l.y[i]);
  };
  switch (item.kind) {
    case kLine: case kPolygon: points(*block_of<XYList>(item)); break;
    case kDot: num(block_of<DotBlock>(item)->size), points(block_of<DotBlock>(item)->outline); break;
    case kFillColour: case kLineColour:
      for (int32_t w : *block_of<std::array<int32_t, 3>>(item)) num(w);
      break;
    case kPen1: case kPen2: num(real_of(item.word)); break;
    default: num(item.word); break;
  }
  return s;
}
