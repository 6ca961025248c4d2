/*
 * Converts outlines to bitmaps. scan_outline installs the scan callbacks and runs the emitter;
 * curves are flattened to lines, and scan_lineto finds the column where a line crosses each pixel
 * row. Crossings either toggle edge bits at once, giving the parity rule, or are collected as runs
 * that run_sweep merges by winding number into edge bits. parity_fill then fills between the edge
 * bits and adds the dropout marks collected for small characters. The pen position and the Scan
 * state are shared by the callbacks, so one outline is scanned at a time.
 */
#include "fonts/outline/scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "fonts/outline/if_char.h"
#include "fonts/outline/scale.h"

namespace {

// The pen, in subpixel units. The flatteners start from it, so whatever consumes a segment must
// leave it at the segment's end.
PathPoint current{};
// While set, curves report how many lines they would give in the glyph metrics and draw nothing.
bool counting_pass = false;

// The crossings of one stretch of contour going steadily up or down, one column per row, with the
// winding sign it adds.
struct Run {
  int lowest = 0;  // 0-based pixel row from the bottom
  int count = 0;
  int sign = 0;
  int pos = 0;  // next entry during the sweep
  // Points into Scan::area in ascending row order, whichever way the stretch was drawn.
  const int32_t* entries = nullptr;
};

struct Scan {
  ScanBitmap bm{};
  uint8_t* drop = nullptr;  // row 0 of the dropout buffer, guard rows at -1 and rows
  bool small = false;
  bool runs_mode = false;
  bool mirror = false;
  int shift = 0;
  int32_t pixel = 1;
  int contour_flag = 1;
  // Per contour.
  PathPoint start{};
  int dir = -1;
  bool inside = false;
  bool side = false, prev_side = false;
  int prev_col = 0;
  bool had_crossing = false;
  // The contour's opening crossing, held back until scan_end_contour can compare it with the last
  // one.
  struct {
    int dir, col, row;
    bool side;
  } first{};
  // Run lists.
  std::vector<Run> runs;
  std::vector<int32_t> area;
  // Indices of closed runs, ordered by their lowest row.
  std::vector<int> pending;
  int run_index = 0;
  int written = 0;
  int run_first_row = 0, run_last_row = 0;
  // full means that the run slots are used up; lost that a crossing had to be dropped because of
  // it, or because a run outgrew its rows.
  bool full = false, lost = false;
} sc;

// Division in C++ truncates toward zero, which would shift columns left of the origin: -7 / 2 must
// give -4 here, not -3.
int32_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int32_t>(q);
}

// Rows count from 1 at the bottom while the bitmap is stored from the top. The bit is toggled, so
// two edges in the same pixel cancel and leave no span.
void toggle_edge(int r, int c) {
  if (r < 1 || r > sc.bm.rows) return;
  // Left of the bitmap the span starts at its first column; right of it
  // the span has ended.
  if (c < 0) c = 0;
  if (c >= sc.bm.row_bytes * 8) return;
  sc.bm.bits[(sc.bm.rows - r) * sc.bm.row_bytes + (c >> 3)] ^= static_cast<uint8_t>(0x80 >> (c & 7));
}

// Also toggles, which first_marks uses to take back a mark. The guard rows accept marks one row
// above and one below the bitmap.
void mark(int r, int c) {
  const int row = sc.bm.rows - r;
  if (row < -1 || row > sc.bm.rows || c < 0 || c >= sc.bm.row_bytes * 8) return;
  sc.drop[row * sc.bm.row_bytes + (c >> 3)] ^= static_cast<uint8_t>(0x80 >> (c & 7));
}

// Both ends are included and an empty range marks nothing. The callers rely on that: an edge
// leaning the other way gives a range with a > b.
void mark_range(int r, int a, int b) {
  a = std::max(a, 0);
  b = std::min(b, sc.bm.row_bytes * 8 - 1);
  for (int c = a; c <= b; ++c) mark(r, c);
}

// Marks of a crossing after the first of an edge.
void inner_marks(int c, int p, int r) {
  if (sc.dir > 0) {
    if (sc.side) {
      mark(r, c);
      mark_range(r, c + 1, p - 1);
    } else {
      mark_range(r, p, c - 1);
    }
  } else if (sc.side) {
    mark(r, c);
    mark_range(r + 1, p + 1, c - 1);
  } else {
    mark_range(r + 1, c, p - 1);
  }
}

// Marks of the first crossing of an edge against the last of the edge
// before it.
void first_marks(int c, int p, bool side, bool prev_side, int dir, int r) {
  const bool up = dir > 0;
  if (side && !prev_side) {
    mark(r, c);
    // When both crossings share a column this second toggle removes the mark just made.
    if (p == c) mark(r, c);
    if (up)
      mark_range(r, c + 1, p - 1);
    else
      mark_range(r + 1, p, c - 1);
  } else if (side) {
    mark(r, c);
    if (up)
      mark_range(r, c + 1, p - 1);
    else
      mark_range(r + 1, p + 1, c - 1);
  } else if (prev_side) {
    if (p == c) mark(r, c);
    if (up)
      mark_range(r, p + 1, c - 1);
    else
      mark_range(r + 1, c, p - 1);
  } else if (up) {
    mark_range(r, p, c - 1);
  } else {
    mark_range(r + 1, c, p - 1);
  }
}

int32_t* run_area(int index) { return sc.area.data() + static_cast<size_t>(index) * sc.bm.rows; }

void run_record(int r, int c) {
  if (sc.full || sc.written >= sc.bm.rows) {
    sc.lost = true;
    return;
  }
  // Downward runs are filled from the back, so their entries still ascend by row. With 20 rows the
  // first crossing goes to slot 19 and the next to 18.
  int32_t* a = run_area(sc.run_index);
  if (sc.dir > 0)
    a[sc.written] = c;
  else
    a[sc.bm.rows - 1 - sc.written] = c;
  if (sc.written == 0) sc.run_first_row = r;
  sc.run_last_row = r;
  ++sc.written;
}

// Finishes the run being recorded and files it for the sweep; an empty one leaves its slot for the
// next. A downward run over rows 9 to 5 in a bitmap of 20 has 5 entries from slot 15 and lowest 4.
void run_close() {
  if (sc.written == 0 || sc.full) {
    sc.written = 0;
    return;
  }
  Run& run = sc.runs[sc.run_index];
  run.count = sc.written;
  run.sign = sc.inside ? 1 : -1;
  run.lowest = (sc.dir > 0 ? sc.run_first_row : sc.run_last_row) - 1;
  const int32_t* a = run_area(sc.run_index);
  run.entries = sc.dir > 0 ? a : a + sc.bm.rows - sc.written;
  auto at = std::find_if(sc.pending.begin(), sc.pending.end(),
                         [&](int k) { return sc.runs[k].lowest > run.lowest; });
  sc.pending.insert(at, sc.run_index);
  ++sc.run_index;
  // Running out of slots is no failure yet; it becomes one when a further crossing arrives.
  if (sc.run_index >= static_cast<int>(sc.runs.size())) sc.full = true;
  sc.written = 0;
}

void crossing(int r, int c, bool first_of_edge) {
  if (sc.runs_mode)
    run_record(r, c);
  else
    toggle_edge(r, c);
  // Dropout marks are collected for small characters alone, whose thin strokes can slip between
  // pixel centres.
  if (!sc.small) return;
  if (!sc.had_crossing) {
    sc.first = {sc.dir, c, r, sc.side};
    sc.had_crossing = true;
  } else if (first_of_edge) {
    first_marks(c, sc.prev_col, sc.side, sc.prev_side, sc.dir, r);
  } else {
    inner_marks(c, sc.prev_col, r);
  }
  sc.prev_col = c;
}

void reversal() {
  // The run must be closed before the flips, because run_close reads dir and inside for its order
  // and sign.
  if (sc.runs_mode) run_close();
  sc.dir = -sc.dir;
  sc.inside = !sc.inside;
}

// Takes the pixel rows between the two ends, leaving out the lower end and including the upper
// one. Thus a vertex lying exactly on a row is counted once when the contour runs on through it.
// With 8 units per pixel, y from 4 to 20 crosses rows 1 and 2, and so does the way back.
uint16_t scan_lineto(int32_t x1, int32_t y1) {
  const int32_t x0 = current.x, y0 = current.y;
  current = {x1, y1};
  if (y1 == y0) return 0;
  const int d = y1 > y0 ? 1 : -1;
  // The direction change is recorded even when the line turns out to cross no row.
  if (d != sc.dir) reversal();
  const int s = sc.shift;
  int from, to;
  if (d > 0) {
    from = (y0 >> s) + 1;
    to = y1 >> s;
    if (from > to) return 0;
  } else {
    from = y0 >> s;
    to = (y1 >> s) + 1;
    if (from < to) return 0;
  }
  sc.side = sc.small && sc.inside;
  // Column of row r: floor(x / P + 1/2) for the exact intersection, kept
  // as a quotient and remainder over 2 P |dy|.
  const int64_t ady = std::abs(static_cast<int64_t>(y1) - y0);
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t den = 2 * static_cast<int64_t>(sc.pixel) * ady;
  auto numerator = [&](int r) {
    // e is the distance travelled from y0 to row r, so the numerator is x0 + e * dx / ady plus
    // half a pixel, over the common denominator. From (0, 0) to (16, 16) with a pixel of 8, row 1
    // gives 384 / 256, column 1 with remainder 128.
    const int64_t e = (static_cast<int64_t>(r) * sc.pixel - y0) * d;
    return 2 * static_cast<int64_t>(x0) * ady + 2 * e * dx + sc.pixel * ady;
  };
  int64_t n0 = numerator(from);
  int64_t q = floor_div(n0, den), rem = n0 - q * den;
  // One row further adds 2 P dx. As both remainders lie between 0 and den, a single carry per row
  // keeps the column exact, with no error building up along the edge.
  const int64_t step = 2 * static_cast<int64_t>(sc.pixel) * dx;
  const int64_t sq = floor_div(step, den), srem = step - sq * den;
  bool first_of_edge = true;
  for (int r = from;; r += d) {
    crossing(r, static_cast<int>(q), first_of_edge);
    first_of_edge = false;
    if (r == to) break;
    q += sq;
    rem += srem;
    if (rem >= den) {
      rem -= den;
      ++q;
    }
  }
  sc.prev_side = sc.side;
  return 0;
}

uint16_t scan_begin_char(const GlyphMetrics&) { return 0; }
uint16_t scan_begin_contour(int flag) {
  sc.contour_flag = flag;
  return 0;
}
uint16_t scan_moveto(int32_t x, int32_t y) {
  current = {x, y};
  sc.start = current;
  sc.had_crossing = false;
  sc.dir = -1;
  // The contour flag tells which side is filled; a mirrored matrix turns the contour round and
  // therefore the answer too. An opening upward edge flips dir and inside together through
  // reversal.
  sc.inside = (sc.contour_flag == 1) != sc.mirror;
  sc.written = 0;
  return 0;
}
uint16_t scan_end_contour() {
  // An open contour is closed, so its edges pair up in every row.
  if (current.x != sc.start.x || current.y != sc.start.y) scan_lineto(sc.start.x, sc.start.y);
  // Called for its run_close, which files the contour's last run; the flipped direction is set
  // anew by the next scan_moveto.
  reversal();
  if (sc.small && sc.had_crossing)
    first_marks(sc.first.col, sc.prev_col, sc.first.side, sc.prev_side, sc.first.dir, sc.first.row);
  return 0;
}

void toggle_row(int i, int c) { toggle_edge(i + 1, c); }

// Goes through the rows from the bottom, keeping the runs that cross the current row ordered by
// column, and toggles an edge bit where the sum of their signs turns from zero to non-zero or
// back. A dropped crossing would upset the sum in its row, hence the refusal with 74.
uint16_t run_sweep() {
  if (sc.lost) return 74;
  std::vector<int> active;
  size_t next_pending = 0;
  auto x_of = [](const Run& run) { return run.entries[run.pos]; };
  for (int i = 0; i < sc.bm.rows; ++i) {
    while (next_pending < sc.pending.size() && sc.runs[sc.pending[next_pending]].lowest <= i) {
      Run& run = sc.runs[sc.pending[next_pending++]];
      // A run that begins below the bitmap joins with its unseen rows skipped: lowest -2 enters
      // row 0 at entry 2.
      run.pos = i - run.lowest;
      if (run.pos >= run.count) continue;
      auto at = std::find_if(active.begin(), active.end(), [&](int k) { return x_of(sc.runs[k]) >= x_of(run); });
      active.insert(at, static_cast<int>(&run - sc.runs.data()));
    }
    if (!active.empty()) {
      for (bool sorted = false; !sorted;) {
        sorted = true;
        int32_t e = x_of(sc.runs[active[0]]);
        int f = sc.runs[active[0]].sign;
        bool in = false;
        for (size_t k = 1; k < active.size(); ++k) {
          const Run& run = sc.runs[active[k]];
          const int32_t g = x_of(run);
          // Runs that cross each other can be out of order in a new row. They are then sorted, the
          // row's edge bits so far are wiped and the row starts again; the second pass finds them
          // in order.
          if (g < e) {
            std::stable_sort(active.begin(), active.end(),
                             [&](int a, int b) { return x_of(sc.runs[a]) < x_of(sc.runs[b]); });
            std::fill_n(sc.bm.bits + (sc.bm.rows - 1 - i) * sc.bm.row_bytes, sc.bm.row_bytes, 0);
            sorted = false;
            break;
          }
          // Runs in the same column are summed before the decision. Columns 3, 5, 8, 10 with signs
          // +1, +1, -1, -1 toggle at 3 and 10 alone, so the overlap from 5 to 8 stays filled.
          if (g > e) {
            if (in != (f != 0)) {
              toggle_row(i, e);
              in = !in;
            }
            e = g;
          }
          f += run.sign;
        }
        // The loop decides on a column when it meets the next one, so the last column is settled
        // here.
        if (sorted && ((in && f <= 0) || (!in && f > 0))) toggle_row(i, e);
      }
    }
    // The predicate also moves the runs on by one row, and drops those that have ended.
    std::erase_if(active, [&](int k) { return ++sc.runs[k].pos >= sc.runs[k].count; });
  }
  return 0;
}

uint16_t scan_end_char(int) { return sc.runs_mode ? run_sweep() : 0; }

// prefix spreads edge bits to the right within a byte and parity tells whether a span is still
// open at its end. 0x24 has edges in columns 2 and 5 and becomes 0x38, columns 2 to 4, with parity
// 0.
struct FillTables {
  std::array<uint8_t, 256> prefix{}, parity{};
  FillTables() {
    for (int b = 0; b < 256; ++b) {
      int odd = 0, out = 0;
      for (int k = 7; k >= 0; --k) {
        odd ^= (b >> k) & 1;
        out |= odd << k;
      }
      prefix[b] = static_cast<uint8_t>(out);
      parity[b] = static_cast<uint8_t>(odd);
    }
  }
};
const FillTables fill_tables;

template <typename Shift>
uint16_t subdivide_quad(PathPoint p0, PathPoint p1, PathPoint p2, int depth, Shift&& line) {
  if (depth == 0) return line(p2);
  const PathPoint a{(p0.x + p1.x) >> 1, (p0.y + p1.y) >> 1}, b{(p1.x + p2.x) >> 1, (p1.y + p2.y) >> 1};
  const PathPoint m{(a.x + b.x) >> 1, (a.y + b.y) >> 1};
  if (uint16_t s = subdivide_quad(p0, a, m, depth - 1, line)) return s;
  return subdivide_quad(m, b, p2, depth - 1, line);
}

template <typename Line>
uint16_t subdivide_cubic(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, int depth, Line&& line) {
  if (depth == 0) return line(p3);
  // Worked out from the four original points with rounding, so the truncation in the outer
  // midpoints does not carry into the split point.
  const PathPoint m{(3 * p1.x + 3 * p2.x + p0.x + p3.x + 4) >> 3, (3 * p1.y + 3 * p2.y + p0.y + p3.y + 4) >> 3};
  const PathPoint l1{(p0.x + p1.x) >> 1, (p0.y + p1.y) >> 1};
  const PathPoint l2{(p2.x + 2 * p1.x + p0.x + 2) >> 2, (p2.y + 2 * p1.y + p0.y + 2) >> 2};
  const PathPoint r1{(p3.x + 2 * p2.x + p1.x + 2) >> 2, (p3.y + 2 * p2.y + p1.y + 2) >> 2};
  const PathPoint r2{(p2.x + p3.x) >> 1, (p2.y + p3.y) >> 1};
  if (uint16_t s = subdivide_cubic(p0, l1, l2, m, depth - 1, line)) return s;
  return subdivide_cubic(m, r1, r2, p3, depth - 1, line);
}

// Halving a curve divides its deviation by four, so f is quartered until it fits. With a pixel of
// 8 the limit is 64: an f of 1000 goes to 250 and 62, two levels or four lines.
int levels(int64_t f) {
  const int64_t limit = 8 * static_cast<int64_t>(scale_state().pixel > 0 ? scale_state().pixel : 1);
  int i = 0;
  while (f > limit) {
    f >>= 2;
    ++i;
  }
  return i;
}

// Goes through the installed callback rather than to scan_lineto, so flattening serves whichever
// receiver is set. Without one the pen still moves.
uint16_t send_line(PathPoint p) {
  const PathCallbacks& cb = path_callbacks();
  if (!cb.line_to) {
    current = p;
    return 0;
  }
  return cb.line_to(p.x, p.y);
}

// Twice the larger plus the smaller difference, roughly double the true length: (3, 4) gives 11
// for a length of 5. The 64-bit type leaves room for the callers' multipliers.
int64_t approx64(int64_t dx, int64_t dy) {
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  return 2 * std::max(dx, dy) + std::min(dx, dy);
}

// The box holds the lower x and y, then the upper ones; an inverted box means no limit.
PathPoint clamp_fitted(PathPoint p) {
  const int32_t* b = if_fit().box;
  if (b[0] > b[2] || b[1] > b[3]) return p;
  return {std::clamp(p.x, b[0], b[2]), std::clamp(p.y, b[1], b[3])};
}

// The points after p0 of a quadratic subdivided to a depth, in order.
void quad_points(PathPoint p0, PathPoint p1, PathPoint p2, int depth, std::vector<PathPoint>& out) {
  if (depth == 0) {
    out.push_back(p2);
    return;
  }
  const PathPoint l{(p0.x + p1.x) >> 1, (p0.y + p1.y) >> 1}, r{(p1.x + p2.x) >> 1, (p1.y + p2.y) >> 1};
  const PathPoint m{(l.x + r.x) >> 1, (l.y + r.y) >> 1};
  quad_points(p0, l, m, depth - 1, out);
  quad_points(m, r, p2, depth - 1, out);
}

// One half of an Intellifont curve: the quadratic from a to b with control
// c, in 2^i lines, or in three pieces of 2^(i-2) when the bend is slight
// for its level.
uint16_t curve_half(PathPoint a, PathPoint c, PathPoint b, int64_t f, int i) {
  // i is the smallest level with 8^i >= f, up to the cap of 4. At level 2 an f of 20 is below 64 /
  // 2 and gives three lines, while 40 gives four.
  const bool thirds = i > 1 && f < (int64_t{1} << (3 * i)) / 2;
  if (counting_pass) {
    // This count has to follow the same choice as the drawing below, or the line total would not
    // match what is sent.
    GlyphMetrics& m = glyph_metrics();
    --m.quads;
    m.lines += thirds ? 3 << (i - 2) : 1 << i;
    current = b;
    return 0;
  }
  std::vector<PathPoint> points;
  if (thirds) {
    // t is the curve's point at one third. The rest, with control c2, is halved at u, which makes
    // three pieces of about equal length.
    const PathPoint t{(4 * a.x + 4 * c.x + b.x) / 9, (4 * a.y + 4 * c.y + b.y) / 9};
    const PathPoint c1{(2 * a.x + c.x) / 3, (2 * a.y + c.y) / 3};
    const PathPoint c2{(2 * c.x + b.x) / 3, (2 * c.y + b.y) / 3};
    const PathPoint u{(t.x + 2 * c2.x + b.x) / 4, (t.y + 2 * c2.y + b.y) / 4};
    quad_points(a, c1, t, i - 2, points);
    quad_points(t, {(t.x + c2.x) / 2, (t.y + c2.y) / 2}, u, i - 2, points);
    quad_points(u, {(c2.x + b.x) / 2, (c2.y + b.y) / 2}, b, i - 2, points);
  } else {
    quad_points(a, c, b, i, points);
  }
  // Inner points stay in the fitted box; the end is the curve's own.
  for (size_t k = 0; k < points.size(); ++k)
    if (uint16_t s = send_line(k + 1 < points.size() ? clamp_fitted(points[k]) : b)) return s;
  return 0;
}

}  // namespace

PathPoint& path_current() { return current; }
void flatten_set_counting(bool counting) { counting_pass = counting; }

// Holds the result at INT32_MAX instead of wrapping; the scale is that of approx64, about twice
// the length.
int32_t approx_length(int32_t dx, int32_t dy) {
  return static_cast<int32_t>(std::min<int64_t>(approx64(dx, dy), INT32_MAX));
}

uint16_t flatten_quadto(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  const PathPoint p0 = current, p1{cx, cy}, p2{x, y};
  // The argument is the second difference of the points, zero for an evenly spaced straight line,
  // which then gives one line. For (0, 0), (8, 16), (16, 0) it is 16 * 64 = 1024, and with a pixel
  // of 8 that means two levels, four lines.
  const int i = levels(16 * approx64(static_cast<int64_t>(p0.x) + p2.x - 2 * static_cast<int64_t>(p1.x),
                                     static_cast<int64_t>(p0.y) + p2.y - 2 * static_cast<int64_t>(p1.y)));
  if (counting_pass) {
    GlyphMetrics& m = glyph_metrics();
    --m.quads;
    m.lines += 1 << i;
    // The pen moves in the counting pass too, because the depth of the next curve depends on where
    // it starts.
    current = p2;
    return 0;
  }
  return subdivide_quad(p0, p1, p2, i, send_line);
}

uint16_t flatten_cubicto(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) {
  const PathPoint p0 = current, p1{c1x, c1y}, p2{c2x, c2y}, p3{x, y};
  auto second = [](PathPoint a, PathPoint b, PathPoint c) {
    return approx64(2 * static_cast<int64_t>(b.x) - a.x - c.x, 2 * static_cast<int64_t>(b.y) - a.y - c.y);
  };
  // The sharper of the two bends sets the depth for the whole curve.
  const int i = levels(48 * std::max(second(p0, p1, p2), second(p1, p2, p3)));
  if (counting_pass) {
    GlyphMetrics& m = glyph_metrics();
    --m.cubics;
    m.lines += 1 << i;
    current = p3;
    return 0;
  }
  return subdivide_cubic(p0, p1, p2, p3, i, send_line);
}

// Draws a curve from the pen through (x1, y1) to (x2, y2), as two quadratics that share at the
// middle point a tangent parallel to the chord between the ends.
uint16_t ifont_flatten_curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const PathPoint p0 = current, p1{x1, y1}, p2{x2, y2};
  const int64_t gx = (p2.x - p0.x) >> 3, gy = (p2.y - p0.y) >> 3;
  const bool integer = scale_state().shift > 4;
  for (int half = 0; half < 2; ++half) {
    const PathPoint a = half == 0 ? p0 : p1, b = half == 0 ? p1 : p2;
    const int64_t vx = (b.x - a.x) >> 3, vy = (b.y - a.y) >> 3;
    const int64_t dot = vx * gx + vy * gy, len2 = vx * vx + vy * vy;
    int64_t wx = 0, wy = 0;
    // Places the control so that it is equally far from both ends of its half. For (0, 0), (80,
    // 80), (160, 0) the first half has w = (80, 0) and control (0, 80), 80 from either end. When
    // dot is 0 the control falls on p1 and the half becomes a straight line.
    if (dot != 0) {
      if (integer) {
        wx = 4 * gx * len2 / dot;
        wy = 4 * gy * len2 / dot;
      } else {
        auto trunc16 = [](double v) { return static_cast<int64_t>(std::clamp(v, -32768.0, 32767.0)); };
        wx = trunc16(4.0 * static_cast<double>(gx) * static_cast<double>(len2) / static_cast<double>(dot));
        wy = trunc16(4.0 * static_cast<double>(gy) * static_cast<double>(len2) / static_cast<double>(dot));
      }
    }
    wx = std::clamp<int64_t>(wx, INT32_MIN / 2, INT32_MAX / 2);
    wy = std::clamp<int64_t>(wy, INT32_MIN / 2, INT32_MAX / 2);
    // The first half steps back from p1 and the second forward, which keeps the join smooth.
    const PathPoint c = half == 0 ? PathPoint{static_cast<int32_t>(p1.x - wx), static_cast<int32_t>(p1.y - wy)}
                                  : PathPoint{static_cast<int32_t>(p1.x + wx), static_cast<int32_t>(p1.y + wy)};
    // The cross product grows with the area between control and chord, so f measures the bend. In
    // the example above it is 6400 >> 10 = 6, level 1 and two lines.
    const int64_t cross = wy * ((static_cast<int64_t>(b.x) - a.x) & ~int64_t{7}) - ((static_cast<int64_t>(b.y) - a.y) & ~int64_t{7}) * wx;
    const int64_t f = (cross < 0 ? -cross : cross) >> 10;
    int i = 0;
    while (i < 4 && (int64_t{1} << (3 * i)) < f) ++i;
    if (uint16_t s = curve_half(a, c, b, f, i)) return s;
  }
  return 0;
}

// The bitmap must come in cleared, because edges are toggled into it. A positive extrema is the
// number of runs to make room for and selects the winding fill; otherwise the parity rule applies.
// After an error status the bitmap holds unfilled edges.
uint16_t scan_outline(const ScanBitmap& bitmap, bool small, int32_t extrema, uint16_t (*emit)(int32_t, int32_t),
                      int32_t dx, int32_t dy) {
  const ScaleState& st = scale_state();
  // The work areas keep their room from character to character.
  std::vector<Run> runs = std::move(sc.runs);
  std::vector<int32_t> area = std::move(sc.area);
  std::vector<int> pending = std::move(sc.pending);
  sc = Scan{};
  sc.runs = std::move(runs);
  sc.area = std::move(area);
  sc.pending = std::move(pending);
  sc.pending.clear();
  sc.bm = bitmap;
  sc.small = small;
  sc.mirror = st.mirror;
  sc.shift = st.shift;
  sc.pixel = st.pixel > 0 ? st.pixel : 1;
  static std::vector<uint8_t> dropout;
  if (small) {
    dropout.assign(static_cast<size_t>(bitmap.rows + 2) * bitmap.row_bytes, 0);
    // Skips the leading guard row, so that row -1 is a valid index.
    sc.drop = dropout.data() + bitmap.row_bytes;
  }
  sc.runs_mode = extrema > 0;
  if (sc.runs_mode) {
    sc.runs.assign(static_cast<size_t>(extrema), Run{});
    // Sized before the outline is emitted and not resized during it, since the runs keep pointers
    // into it.
    sc.area.assign(static_cast<size_t>(extrema) * bitmap.rows, 0);
  }
  PathCallbacks& cb = path_callbacks();
  const PathCallbacks saved = cb;
  cb = PathCallbacks{scan_begin_char, scan_end_char, scan_begin_contour, scan_end_contour,
                     scan_moveto,     scan_lineto,   flatten_quadto,     flatten_cubicto};
  flatten_set_counting(false);
  const uint16_t status = emit(dx, dy);
  // Restored before the status is looked at, so a failed outline leaves the caller's callbacks in
  // place too.
  cb = saved;
  if (status) return status;
  parity_fill(bitmap.bits, bitmap.bits, bitmap.row_bytes, bitmap.rows, small ? dropout.data() : nullptr);
  return 0;
}

// Sets the pixels from an edge bit up to, but not including, the next one in the row. Input and
// output may be the same buffer, as a byte is read before it is written. Returns the number of
// dropout bytes merged, or 0 without a dropout buffer.
int parity_fill(const uint8_t* in, uint8_t* out, int row_bytes, int rows, const uint8_t* dropout) {
  for (int r = 0; r < rows; ++r) {
    uint8_t carry = 0;
    for (int k = 0; k < row_bytes; ++k) {
      const uint8_t b = in[r * row_bytes + k];
      // An open span inverts the next byte: 0x20, 0x10 becomes 0x3F, 0xE0, columns 2 to 10. The
      // carry starts at 0 in every row, so an edge without a partner fills to the end of its own
      // row and no further.
      out[r * row_bytes + k] = carry ? static_cast<uint8_t>(~fill_tables.prefix[b]) : fill_tables.prefix[b];
      carry ^= fill_tables.parity[b];
    }
  }
  if (!dropout || rows <= 0) return 0;
  const uint8_t* guard_before = dropout;
  const uint8_t* body = dropout + row_bytes;
  const uint8_t* guard_after = body + static_cast<size_t>(rows) * row_bytes;
  for (int k = 0; k < row_bytes; ++k) {
    // Marks that fell just above or below the bitmap are folded into its first and last row.
    out[k] |= guard_before[k];
    out[(rows - 1) * row_bytes + k] |= guard_after[k];
  }
  for (int k = 0; k < rows * row_bytes; ++k) out[k] |= body[k];
  return rows * row_bytes;
}

void bitmap_or_at(const ScanBitmap& part, int part_width, const ScanBitmap& ch, int x, int y) {
  // y counts upward from the bottom of ch while rows are stored from the top: 20 rows, a part of 8
  // and y = 3 put the part's first row at 9. Pixels falling outside ch are dropped, and those
  // already set stay set.
  const int top = ch.rows - part.rows - y;
  const int width_bits = ch.row_bytes * 8;
  for (int r = 0; r < part.rows; ++r) {
    const int dr = top + r;
    if (dr < 0 || dr >= ch.rows) continue;
    const uint8_t* src = part.bits + r * part.row_bytes;
    uint8_t* dst = ch.bits + dr * ch.row_bytes;
    for (int c = 0; c < part_width; ++c) {
      if (!(src[c >> 3] & (0x80 >> (c & 7)))) continue;
      const int dc = x + c;
      if (dc < 0 || dc >= width_bits) continue;
      dst[dc >> 3] |= static_cast<uint8_t>(0x80 >> (dc & 7));
    }
  }
}
