// The template store: named grids of one-bit cells, kept in creation order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <new>

#include "mapcomp/overposting.h"
#include "vkbase/text.h"

namespace {

// A list keeps its elements in place, so a pointer from find stays valid while other templates are
// added or deleted.
std::list<OvpTemplate>& store() {
  static std::list<OvpTemplate> templates;
  return templates;
}
bool default_test = false;

// A blank name finds nothing (it would begin every name).
OvpTemplate* find(const char* name, int length) {
  if (length <= 0) return nullptr;
  // Matches by prefix, and the oldest template wins: "OVER" finds "OVERPOST1". This applies to
  // creation too, where a new name that begins an existing one is refused as a duplicate.
  for (OvpTemplate& t : store())
    if (t.name.compare(0, static_cast<size_t>(length), name, static_cast<size_t>(length)) == 0 &&
        t.name.size() >= static_cast<size_t>(length))
      return &t;
  return nullptr;
}

// Cell index of v on an axis of origin o and cell size b.
int index_of(float v, float o, float b) {
  const double q = static_cast<float>((v - o) / b);
  // A quotient that is not a number gives -1, which the callers' range checks treat as outside the
  // grid.
  if (!(q == q)) return -1;
  // The clamp keeps the conversion to int in range. Truncation is toward zero: 3.7 gives 3, and
  // -1.7 goes to -1, then -0.5, then 0, so quotients above -2 end in cell 0.
  const double t = std::trunc(std::trunc(std::clamp(q, -1.0e9, 1.0e9)) + 0.5);
  return static_cast<int>(t);
}

struct Box {
  float xmin, ymin, xmax, ymax;
};
Box box_of(int m, const float* x, const float* y, float dx = 0, float dy = 0) {
  Box b{x[0] + dx, y[0] + dy, x[0] + dx, y[0] + dy};
  for (int i = 1; i < m; ++i) {
    b.xmin = std::min(b.xmin, x[i] + dx), b.xmax = std::max(b.xmax, x[i] + dx);
    b.ymin = std::min(b.ymin, y[i] + dy), b.ymax = std::max(b.ymax, y[i] + dy);
  }
  return b;
}

struct Range {
  int r0, r1, c0, c1;
};
Range range_of(const OvpTemplate& t, const Box& b) {
  // One cell is added on each side as a margin, then the range is cut to the grid. Indices 0 to 2
  // of 10 rows become 0 to 3. A box off the grid can leave an empty range, which the loops simply
  // skip.
  Range g{index_of(b.ymin, t.ymin, t.cell_height) - 1, index_of(b.ymax, t.ymin, t.cell_height) + 1,
          index_of(b.xmin, t.xmin, t.cell_width) - 1, index_of(b.xmax, t.xmin, t.cell_width) + 1};
  g.r0 = std::max(g.r0, 0), g.r1 = std::min(g.r1, t.rows - 1);
  g.c0 = std::max(g.c0, 0), g.c1 = std::min(g.c1, t.columns - 1);
  return g;
}

float centre_x(const OvpTemplate& t, int c) { return t.xmin + t.cell_width / 2 + c * t.cell_width; }
float centre_y(const OvpTemplate& t, int r) { return t.ymin + t.cell_height / 2 + r * t.cell_height; }

// Codes 1 to 3 shared by the polygon routines.
int polygon_checks(const char* name, int length, int n, const float* x, const float* y, OvpTemplate*& t) {
  // A ring needs at least a triangle plus its repeated first point. The shape is checked before
  // the name, so 3 is reported only for a well-formed ring.
  if (n < 4) return 1;
  if (x[n - 1] != x[0] || y[n - 1] != y[0]) return 2;
  t = find(name, length);
  return t ? 0 : 3;
}

// Row r ready for setting (allocated and cleared on first use).
bool allocate(OvpTemplate& t, int r) {
  std::vector<uint8_t>& bits = t.row[static_cast<size_t>(r)];
  if (!bits.empty()) return true;
  try {
    // The extra byte covers the last partial group of 8 columns and keeps the string from being
    // empty, since emptiness marks a row with no cell set yet.
    bits.assign(static_cast<size_t>(t.columns / 8 + 1), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Column 13 is bit 5 of byte 1. Setting needs a row prepared by allocate; clearing a row that is
// still empty does nothing.
void put(OvpTemplate& t, int r, int c, bool set) {
  std::vector<uint8_t>& bits = t.row[static_cast<size_t>(r)];
  const uint8_t bit = static_cast<uint8_t>(1u << (c % 8));
  if (set) bits[static_cast<size_t>(c / 8)] |= bit;
  else if (!bits.empty()) bits[static_cast<size_t>(c / 8)] &= static_cast<uint8_t>(~bit);
}

int mark(const char* name, int length, int n, const float* x, const float* y, bool set) {
  OvpTemplate* t = nullptr;
  if (const int c = polygon_checks(name, length, n, x, y, t)) return c;
  const int m = n - 1;
  const Box b = box_of(m, x, y);
  // A polygon that misses the template altogether is no error; there is just nothing to change.
  if (b.xmin > t->xmax || b.xmax < t->xmin || b.ymin > t->ymax || b.ymax < t->ymin) return 0;
  const Range g = range_of(*t, b);
  // The vertices' own cells are handled first, because a polygon smaller than a cell may contain
  // no cell centre and would otherwise leave no trace.
  for (int i = 0; i < m; ++i) {
    const int r = index_of(y[i], t->ymin, t->cell_height), c = index_of(x[i], t->xmin, t->cell_width);
    if (r < 0 || r >= t->rows || c < 0 || c >= t->columns) continue;
    // Cells set before a failed allocation stay set, so code 4 can leave the polygon partly
    // registered.
    if (set && !allocate(*t, r)) return 4;
    put(*t, r, c, set);
  }
  for (int r = g.r0; r <= g.r1; ++r) {
    if (set && !allocate(*t, r)) return 4;
    if (t->row[static_cast<size_t>(r)].empty()) continue;
    for (int c = g.c0; c <= g.c1; ++c) {
      int where = 0;
      PNTPLY(x, y, m, centre_x(*t, c), centre_y(*t, r), where);
      // Everything but "outside" counts: centres on an edge or vertex, and also code 99 from a
      // polygon PNTPLY cannot judge. cells_test applies the same rule.
      if (where != 2) put(*t, r, c, set);
    }
  }
  return 0;
}

// Steps 3 to 5 of the test: 5 when a shifted vertex leaves the grid or lands
// on a set cell, or a set cell's centre lies in the shifted polygon.
int cells_test(const OvpTemplate& t, int m, const float* x, const float* y, float dx, float dy) {
  const Range g = range_of(t, box_of(m, x, y, dx, dy));
  for (int i = 0; i < m; ++i) {
    const int r = index_of(y[i] + dy, t.ymin, t.cell_height), c = index_of(x[i] + dx, t.xmin, t.cell_width);
    if (r < 0 || r >= t.rows || c < 0 || c >= t.columns || t.occupied(r, c)) return 5;
  }
  for (int r = g.r0; r <= g.r1; ++r) {
    if (t.row[static_cast<size_t>(r)].empty()) continue;
    for (int c = g.c0; c <= g.c1; ++c) {
      if (!t.occupied(r, c)) continue;
      int where = 0;
      // The centre is moved back by the shift instead of moving the polygon forward, so each trial
      // place needs no copy of the points.
      PNTPLY(x, y, m, centre_x(t, c) - dx, centre_y(t, r) - dy, where);
      if (where != 2) return 5;
    }
  }
  return 0;
}

int test(const OvpTemplate& t, int n, const float* x, const float* y, float dx, float dy) {
  const int m = n - 1;
  const Box b = box_of(m, x, y, dx, dy);
  // 4 means wholly off the template and 5 partly off or blocked. tmpfndC relies on the difference:
  // it searches on only after a 5.
  if (b.xmin > t.xmax || b.xmax < t.xmin || b.ymin > t.ymax || b.ymax < t.ymin) return 4;
  if (b.xmin < t.xmin || b.xmax > t.xmax || b.ymin < t.ymin || b.ymax > t.ymax) return 5;
  if (const int c = cells_test(t, m, x, y, dx, dy)) return c;
  if (!default_test) return 0;
  // With the default test on, a place must also be free in TEMPLATE1; if that template does not
  // exist the result is 3.
  const OvpTemplate* d = find("TEMPLATE1", 9);
  if (!d) return 3;
  return cells_test(*d, m, x, y, dx, dy);
}

// Buffer of a routine-style name: trailing blanks cut, at most 31 characters.
struct Name {
  // Room for 31 characters and the terminator. tmpcreC accepts at most 30, so an overlong name
  // arrives with 31 and is refused there instead of being stored cut short.
  char text[32];
  int length;
  Name(const char* name, int n) {
    f772cee(name, std::max(n, 0), text, sizeof text);
    length = static_cast<int>(std::strlen(text));
  }
};

}  // namespace

bool OvpTemplate::occupied(int r, int c) const {
  // Cells outside the grid read as free; callers that must keep within it check the range
  // themselves.
  if (r < 0 || r >= rows || c < 0 || c >= columns) return false;
  const std::vector<uint8_t>& bits = row[static_cast<size_t>(r)];
  return !bits.empty() && (bits[static_cast<size_t>(c / 8)] >> (c % 8) & 1u) != 0;
}

const OvpTemplate* tmp_lookup(const char* name, int length) { return find(name, length); }

int tmpiniC() {
  store().clear();
  return 0;
}

int tmpclaC() {
  for (OvpTemplate& t : store())
    for (std::vector<uint8_t>& r : t.row) std::vector<uint8_t>().swap(r);
  return 0;
}

int tmpclrC(const char* name, int length) {
  OvpTemplate* t = find(name, length);
  if (!t) return 1;
  for (std::vector<uint8_t>& r : t->row) std::vector<uint8_t>().swap(r);
  return 0;
}

int tmpdlaC() {
  store().clear();
  return 0;
}

int tmpdelC(const char* name, int length) {
  OvpTemplate* t = find(name, length);
  if (!t) return 1;
  // Compares addresses, not names, so only the template found goes, even when others begin with
  // the same name.
  store().remove_if([t](const OvpTemplate& e) { return &e == t; });
  return 0;
}

int tmpcreC(const char* name, int length, double xmin_in, double ymin_in, double xmax_in, double ymax_in,
            double cell_in) {
  const float xmin = static_cast<float>(xmin_in), ymin = static_cast<float>(ymin_in);
  const float xmax = static_cast<float>(xmax_in), ymax = static_cast<float>(ymax_in);
  float cell = static_cast<float>(cell_in);
  if (length <= 0) return 1;
  if (length > 30) return 2;
  if (find(name, length)) return 3;
  // Written as negated comparisons so that values that are not numbers are refused too.
  if (!(cell > 0)) return 4;
  if (!(xmax > xmin)) return 5;
  if (!(ymax > ymin)) return 6;
  const float dx = xmax - xmin, dy = ymax - ymin;
  // About 46341 cells per axis, so that columns times rows fits a 32-bit integer. A finer cell
  // size is enlarged to this limit.
  const float limit = std::sqrt(2147483647.0f);
  if ((dx + 1) / cell > limit) cell = (dx + 1) / limit;
  if ((dy + 1) / cell > limit) cell = (dy + 1) / limit;
  // The number of cells the grid may have at most. An 11 by 8.5 box with cell 0.5 gives 94 / 0.25
  // = 376; side becomes 0.5, and 22 columns by 17 rows make 374, within the limit. A cell too
  // large for the box gives 0 and code 10.
  const double cells_q = std::trunc(static_cast<float>(std::trunc(static_cast<float>(dx * dy + 1)) / (cell * cell)));
  if (!(cells_q > 0)) return 10;
  const long long cells = static_cast<long long>(std::min(cells_q, 4.0e18));
  float side = std::max(static_cast<float>(std::sqrt(static_cast<double>(dx * dy) / static_cast<double>(cells))), cell);
  if (cell < side) side *= 2;
  // The quotients are truncated before rounding to float: 11 / 0.1f gives
  // 109 cells, not 110.
  int columns = static_cast<int>(std::trunc(static_cast<double>(dx) / side));
  int rows = static_cast<int>(std::trunc(static_cast<double>(dy) / side));
  // The cells are stretched to fill the box exactly: 109 columns over a width of 11 are about
  // 0.1009 wide each.
  float width = dx / static_cast<float>(columns), height = dy / static_cast<float>(rows);
  // Takes one column or row away at a time, on the axis with the smaller cells, which keeps the
  // cells close to square.
  while (static_cast<long long>(columns) * rows > cells) {
    if (height > width) --columns, width = dx / static_cast<float>(columns);
    else --rows, height = dy / static_cast<float>(rows);
  }
  OvpTemplate t;
  t.name.assign(name, static_cast<size_t>(length));
  t.xmin = xmin, t.ymin = ymin, t.xmax = xmax, t.ymax = ymax;
  t.cell_width = width, t.cell_height = height;
  t.columns = columns, t.rows = rows;
  try {
    // Only the empty row entries are made here; the bits of a row are allocated when it is first
    // marked.
    t.row.resize(static_cast<size_t>(std::max(rows, 0)));
  } catch (const std::bad_alloc&) {
    return 9;
  }
  try {
    store().push_back(std::move(t));
  } catch (const std::bad_alloc&) {
    return 8;
  }
  return 0;
}

int tmpplyC(const char* name, int length, int n, const float* x, const float* y) {
  return mark(name, length, n, x, y, true);
}

int tmprmvC(const char* name, int length, int n, const float* x, const float* y) {
  return mark(name, length, n, x, y, false);
}

int tmptstC(const char* name, int length, int n, const float* x, const float* y, double dx, double dy) {
  OvpTemplate* t = nullptr;
  if (const int c = polygon_checks(name, length, n, x, y, t)) return c;
  return test(*t, n, x, y, static_cast<float>(dx), static_cast<float>(dy));
}

// Tries the polygon where it stands, then on growing rings around it, and reports the first free
// shift. Cells are only read; tmptadC does the registering. On failure dx and dy stay 0.
int tmpfndC(const char* name, int length, double dist_in, double step_in, int n, const float* x, const float* y,
            float* dx, float* dy) {
  const float dist = static_cast<float>(dist_in), step = static_cast<float>(step_in);
  *dx = 0, *dy = 0;
  OvpTemplate* t = nullptr;
  if (const int c = polygon_checks(name, length, n, x, y, t)) return c;
  if (!(dist > 0)) return 4;
  if (step > dist) return 5;
  if (!(step > 0)) return 6;
  const int first = test(*t, n, x, y, 0, 0);
  if (first == 0) return 0;
  // Offset by 100 to keep test's codes apart from the argument codes: 104 is a polygon wholly off
  // the template, 103 a missing TEMPLATE1.
  if (first != 5) return 100 + first;
  for (int k = 1;; ++k) {
    // The radius is computed afresh from k, so rounding does not build up. With dist 1 and step
    // 0.4 the rings are 0.4 and 0.8, which makes 16 trials at most.
    const float r = static_cast<float>(k) * step;
    if (r > dist) break;
    // Eight directions 45 degrees apart, starting along +x; the bound lies just below a full turn,
    // so the first direction is not tried again.
    for (float a = 0; a < 6.283f; a += 0.7853982f) {
      const float sx = r * std::cos(a), sy = r * std::sin(a);
      if (test(*t, n, x, y, sx, sy) == 0) {
        *dx = sx, *dy = sy;
        return 0;
      }
    }
  }
  return 7;
}

int tmptadC(const char* name, int length, double dist, double step, int n, const float* x, const float* y,
            float* dx, float* dy) {
  // Any search failure returns before a cell is set.
  if (const int c = tmpfndC(name, length, dist, step, n, x, y, dx, dy)) return c;
  int c = 0;
  if (*dx == 0 && *dy == 0) {
    c = tmpplyC(name, length, n, x, y);
  } else {
    // The shift goes into copies, so the caller must apply dx and dy to its own points. First and
    // last point get the same shift, so the ring stays closed.
    std::vector<float> sx(x, x + n), sy(y, y + n);
    for (int i = 0; i < n; ++i) sx[static_cast<size_t>(i)] += *dx, sy[static_cast<size_t>(i)] += *dy;
    c = tmpplyC(name, length, n, sx.data(), sy.data());
  }
  // From 1000 up the search succeeded but registering failed, for example 1004 when a row could
  // not be allocated.
  return c != 0 ? 1000 + c : 0;
}

void tmpdftC(int flag) { default_test = flag != 0; }

void TMPINI() { tmpiniC(); }
void TMPCLA(int& status) { status = tmpclaC(); }
void TMPDLA(int& status) { status = tmpdlaC(); }
void TMPDFT(const int& flag) { tmpdftC(flag); }

// Like the wrappers below, passes on the trimmed name with the length measured after trimming,
// since find compares exactly that many characters.
void TMPCLR(const char* name, int length, int& status) {
  const Name t(name, length);
  status = tmpclrC(t.text, t.length);
}

void TMPDEL(const char* name, int length, int& status) {
  const Name t(name, length);
  status = tmpdelC(t.text, t.length);
}

void TMPCRE(const char* name, int length, const float& xmin, const float& ymin, const float& xmax,
            const float& ymax, const float& cell, int& status) {
  const Name t(name, length);
  status = tmpcreC(t.text, t.length, xmin, ymin, xmax, ymax, cell);
}

void TMPPLY(const char* name, int length, const int& n, const float* x, const float* y, int& status) {
  const Name t(name, length);
  status = tmpplyC(t.text, t.length, n, x, y);
}

void TMPRMV(const char* name, int length, const int& n, const float* x, const float* y, int& status) {
  const Name t(name, length);
  status = tmprmvC(t.text, t.length, n, x, y);
}

void TMPTST(const char* name, int length, const int& n, const float* x, const float* y, const float& dx,
            const float& dy, int& status) {
  const Name t(name, length);
  status = tmptstC(t.text, t.length, n, x, y, dx, dy);
}

void TMPFND(const char* name, int length, const float& dist, const float& step, const int& n, const float* x,
            const float* y, float& dx, float& dy, int& status) {
  const Name t(name, length);
  status = tmpfndC(t.text, t.length, dist, step, n, x, y, &dx, &dy);
}

void TMPTAD(const char* name, int length, const float& dist, const float& step, const int& n, const float* x,
            const float* y, float& dx, float& dy, int& status) {
  const Name t(name, length);
  status = tmptadC(t.text, t.length, dist, step, n, x, y, &dx, &dy);
}
