// Overposting settings, the page templates "OVERPOST1" and "TEMPLATE1", and
// the placing of text, markers and blocked areas on free cells.
#include <cmath>
#include <vector>
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "mapcomp/neatlines.h"
#include "mapcomp/overposting.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/line_portions.h"

namespace {

// OVPTMP and OVPRST take an empty result as "no area template" and stop there.
std::string area_name() {
  const std::string& a = ovpcmn().area_name;
  return f772c(a.data(), static_cast<int>(a.size()));
}
int size_of(const std::string& s) { return static_cast<int>(s.size()); }

// The old template goes first because creation refuses a name that is already found (code 3). The
// delete's own code, 1 when there was nothing to delete, is overwritten by that of the create.
void create_over_area(const char* name, int length, int& status) {
  const OvpCmn& o = ovpcmn();
  TMPDEL(name, length, status);
  TMPCRE(name, length, o.area_box[0], o.area_box[1], o.area_box[2], o.area_box[3], o.cell_size, status);
}

// The page polygon of points in current units, when they fall in the active
// area: floats in page units, closed as given.
struct AreaPolygon {
  bool use = false;
  std::string name;
  std::vector<float> x, y;
};
// Leaves use false when no area is in use, n is below 1, the points' box gets relation 2 to the
// area box, or the area is inactive. Callers then return without touching a cell.
AreaPolygon area_polygon(int n, const double* x, const double* y) {
  AreaPolygon p;
  const OvpCmn& o = ovpcmn();
  if (o.areas_in_use < 1 || n < 1) return p;
  std::vector<double> xy(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) xy[2 * static_cast<size_t>(i)] = x[i], xy[2 * static_cast<size_t>(i) + 1] = y[i];
  double box[4];
  BOXFND(xy.data(), n, box);
  double page[4];
  TRNPGE(box[0], box[1], page[0], page[1], 0);
  TRNPGE(box[2], box[3], page[2], page[3], 0);
  const double area[4] = {o.area_box[0], o.area_box[1], o.area_box[2], o.area_box[3]};
  int relation = 2;
  BOXCMP(area, page, relation);
  if (relation == 2 || o.area_active == 0) return p;
  p.use = true;
  p.name = area_name();
  // Every point goes through the same conversion, so a last point equal to the first stays equal.
  // The store compares the two exactly and refuses an open ring with code 2.
  for (int i = 0; i < n; ++i) {
    double px = 0, py = 0;
    TRNPGE(x[i], y[i], px, py, 0);
    p.x.push_back(static_cast<float>(px)), p.y.push_back(static_cast<float>(py));
  }
  return p;
}

// Register the polygon by the move and strict flags; the shift found (page
// units) comes back in dx, dy. 0: draw at the place given plus the shift.
int place(const AreaPolygon& p, int move, int strict, float& dx, float& dy) {
  const OvpCmn& o = ovpcmn();
  const char* name = p.name.data();
  const int length = size_of(p.name), n = static_cast<int>(p.x.size());
  int status = 0;
  dx = 0, dy = 0;
  if (move == 0) {
    if (strict != 0) {
      // The test changes no cells. Any code other than 0 ends here, before the polygon is
      // registered.
      TMPTST(name, length, n, p.x.data(), p.y.data(), 0.0f, 0.0f, status);
      if (status != 0) return status;
    }
    // Without strict the cells are set even where some are already taken, so overlaps are
    // accepted.
    TMPPLY(name, length, n, p.x.data(), p.y.data(), status);
    return status;
  }
  TMPTAD(name, length, o.search_distance, o.search_step, n, p.x.data(), p.y.data(), dx, dy, status);
  // Code 7 means that no free place was found within the search distance. Without strict the
  // polygon is then registered where it stands and 0 is returned whatever TMPPLY reports. Other
  // codes, such as 104 for a polygon wholly off the template, go back to the caller in both cases.
  if (status == 7 && strict == 0) {
    dx = 0, dy = 0;
    TMPPLY(name, length, n, p.x.data(), p.y.data(), status);
    return 0;
  }
  return status;
}

}  // namespace

OvpCmn& ovpcmn() {
  static OvpCmn record;
  return record;
}

// Also empties the template store, so templates must be created again before anything can be
// placed.
void ovpini() {
  ovpcmn() = OvpCmn{};
  TMPINI();
}

int QOVPST() {
  const OvpCmn& o = ovpcmn();
  return o.areas_in_use >= 1 && o.area_active != 0 ? 1 : 0;
}

// Builds TEMPLATE1 as a mask: the whole page is set as occupied, then the map's data area is
// cleared again. What stays set is the margin around the map, which the store's tests also consult
// once TMPDFT has switched that on.
void OVPTMP(int& status) {
  status = 0;
  if (area_name().empty()) return;
  int n = 0, built = 0;
  float nx[kNeatlinePoints], ny[kNeatlinePoints];
  ntlpol(n, nx, ny, built);
  static const char kName[] = "TEMPLATE1";
  const int length = sizeof kName - 1;
  create_over_area(kName, length, status);
  if (status != 0) return;
  const float w = VALPGE(2), h = VALPGE(3);
  const float px[5] = {0, 0, w, w, 0}, py[5] = {0, h, h, 0, 0};
  int st = 0;
  TMPPLY(kName, length, 5, px, py, st);
  // The neatline outline is preferred. When it failed or has no points, the rectangle from
  // VALMAP(17) to VALMAP(20) is cleared instead.
  if (built == 0 && n > 0) {
    TMPRMV(kName, length, n, nx, ny, st);
  } else {
    const float x0 = static_cast<float>(VALMAP(17)), y0 = static_cast<float>(VALMAP(18));
    const float x1 = static_cast<float>(VALMAP(19)), y1 = static_cast<float>(VALMAP(20));
    const float mx[5] = {x0, x0, x1, x1, x0}, my[5] = {y0, y1, y1, y0, y0};
    TMPRMV(kName, length, 5, mx, my, st);
  }
}

void OVPRST(const int& option, const char* name, int length, int& status) {
  const std::string area = area_name();
  if (area.empty()) return;
  if (option == 0) {
    // Stays -1 when the given name is not the area's. The page size check below still runs in that
    // case and can replace the status.
    status = -1;
    if (area == f772c(name, length)) {
      status = 0;
      TMPCLR(name, length, status);
    }
  } else if (option == 1) {
    TMPCLR(area.data(), size_of(area), status);
  } else {
    MESRTN("OVPRST", 6);
    static const char text[] = "Bad option code.";
    FATAL(text, sizeof text - 1, -1);
  }
  OvpCmn& o = ovpcmn();
  const float w = VALPGE(2), h = VALPGE(3);
  // A grid is cut for one page size. With the size unchanged the clearing above is enough;
  // otherwise both templates are rebuilt, since OVPTMP takes its box from the same area_box.
  if (w == o.area_box[2] && h == o.area_box[3]) return;
  o.area_box[2] = w, o.area_box[3] = h;
  static const char kName[] = "OVERPOST1";
  create_over_area(kName, sizeof kName - 1, status);
  if (status != 0) return;
  OVPTMP(status);
}

void OVPTXT(const int& n, double* x, double* y, int& status) {
  status = 0;
  if (ovpcmn().areas_in_use < 1 || n < 1) return;
  // The conversion works on copies, so the caller's points stay as they were on each early return
  // below.
  std::vector<double> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double p[2] = {x[i], y[i]};
    int parts = 0, st = 0;
    TRNPRJ(p, 1, 2, 1, parts, nullptr, st);
    px[static_cast<size_t>(i)] = p[0], py[static_cast<size_t>(i)] = p[1];
  }
  const AreaPolygon poly = area_polygon(n, px.data(), py.data());
  if (!poly.use) return;
  const OvpCmn& o = ovpcmn();
  float dx = 0, dy = 0;
  status = place(poly, o.text_move, o.text_strict, dx, dy);
  if (status != 0 || o.text_move == 0) return;
  // The shift found is in page units, while px and py are in current units, hence TRNDIS before
  // adding.
  const double sx = dx != 0 || dy != 0 ? TRNDIS(dx) : 0.0, sy = dx != 0 || dy != 0 ? TRNDIS(dy) : 0.0;
  for (int i = 0; i < n; ++i) {
    double p[2] = {px[static_cast<size_t>(i)] + sx, py[static_cast<size_t>(i)] + sy};
    int parts = 0, st = 0;
    TRNPRJ(p, 1, 2, 2, parts, nullptr, st);
    x[i] = p[0], y[i] = p[1];
  }
}

void OVPTX2(const int& n, double* x, double* y, int& status) { OVPTXT(n, x, y, status); }

// Works on the marker's rectangle, centred on (x, y) and turned by angle in degrees; width and
// height are converted like the page-unit shift. x and y change only when a shift was found.
void OVPMRK(double& x, double& y, const float& width, const float& height, const float& angle, int& status) {
  status = 0;
  if (ovpcmn().areas_in_use < 1) return;
  const double w = TRNDIS(width), h = TRNDIS(height);
  const double x1 = x - w / 2, y1 = y - h / 2, x2 = w + x1, y2 = h + y1;
  const double a = angle / 57.29578, c = std::cos(a), s = std::sin(a);
  const double cx[5] = {x1, x2, x2, x1, x1}, cy[5] = {y1, y1, y2, y2, y1};
  double rx[5], ry[5];
  for (int i = 0; i < 5; ++i) {
    // Turns each corner about the centre, counterclockwise for positive angles. With w = 2, h = 1
    // and 90 degrees at the origin, corner (-1, -0.5) goes to (0.5, -1). The fifth corner repeats
    // the first, which closes the ring as the store requires.
    rx[i] = x + (cx[i] - x) * c - (cy[i] - y) * s;
    ry[i] = y + (cy[i] - y) * c + (cx[i] - x) * s;
  }
  const AreaPolygon poly = area_polygon(5, rx, ry);
  if (!poly.use) return;
  const OvpCmn& o = ovpcmn();
  float dx = 0, dy = 0;
  status = place(poly, o.marker_move, o.marker_strict, dx, dy);
  if (status == 0 && (dx != 0 || dy != 0)) x += TRNDIS(dx), y += TRNDIS(dy);
}

void OVPBLK(const int& n, const double* x, const double* y) {
  const AreaPolygon poly = area_polygon(n, x, y);
  if (!poly.use) return;
  int status = 0;
  // Sets the cells without testing them first. The code is dropped, so an open ring or fewer than
  // 4 points blocks nothing and gives no sign of it.
  TMPPLY(poly.name.data(), size_of(poly.name), n, poly.x.data(), poly.y.data(), status);
}

void PNTPLY(const float* x, const float* y, const int& n, const float& px, const float& py, int& result) {
  int m = n;
  // A repeated closing point is dropped, because the wrapping index below closes the polygon
  // itself.
  if (m >= 2 && x[m - 1] == x[0] && y[m - 1] == y[0]) --m;
  if (m < 3) {
    result = 99;
    return;
  }
  // Coordinates relative to the point; the ray goes up along x = 0.
  std::vector<double> rx(static_cast<size_t>(m)), ry(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    rx[static_cast<size_t>(i)] = static_cast<double>(x[i]) - px;
    ry[static_cast<size_t>(i)] = static_cast<double>(y[i]) - py;
    if (rx[static_cast<size_t>(i)] == 0 && ry[static_cast<size_t>(i)] == 0) {
      result = 3;
      return;
    }
  }
  auto at = [&](int i) { return static_cast<size_t>((i % m + m) % m); };
  int crossings = 0;
  for (int i = 0; i < m; ++i) {
    const double x1 = rx[at(i)], y1 = ry[at(i)], x2 = rx[at(i + 1)], y2 = ry[at(i + 1)];
    // An edge lying along the ray's line holds the point when its ends are on opposite sides of
    // it. Otherwise it is left to the vertex pass below.
    if (x1 == 0 && x2 == 0) {
      if ((y1 < 0) != (y2 < 0)) {
        result = 4;
        return;
      }
      continue;
    }
    // An edge with one end on the line is also left to the vertex pass, so that a crossing at a
    // shared vertex is not counted twice.
    if (x1 == 0 || x2 == 0 || (x1 < 0) == (x2 < 0)) continue;
    const double dy = y2 - y1, dx = x2 - x1;
    if (std::fabs(x1) > 1.0e20 || std::fabs(dy) > 1.0e20 || std::fabs(10 * x1 * dy) > 1.0e20 ||
        std::fabs(dx) <= 1.0e-20) {
      result = 99;
      return;
    }
    // Ten times the height at which the edge meets x = 0; only its sign matters. From (-1, 2) to
    // (1, 4) it is 10 * (2 + 1) = 30, a crossing above the point.
    const double height = 10 * (y1 - x1 * dy / dx);
    if (height == 0) {
      result = 4;
      return;
    }
    if (height > 0) ++crossings;
  }
  // Vertices on the line x = 0, a run of them taken as one: a crossing when
  // they lie above the point and the polygon passes from one side to the other.
  int start = -1;
  // The walk must start at a vertex off the line, or a run of vertices on the line could be split
  // between its beginning and end.
  for (int i = 0; i < m && start < 0; ++i)
    if (rx[at(i)] != 0) start = i;
  if (start >= 0) {
    for (int i = start + 1; i <= start + m; ++i) {
      if (rx[at(i)] != 0) continue;
      const bool above = ry[at(i)] > 0;
      const double before = rx[at(i - 1)];
      int j = i;
      while (rx[at(j)] == 0) ++j;
      // For (-1, 1), (0, 2), (1, 1) the sides differ and one crossing counts. A tip that only
      // touches the line has the same side before and after and counts none.
      if (above && (before < 0) != (rx[at(j)] < 0)) ++crossings;
      i = j;
    }
  }
  result = crossings % 2 == 1 ? 1 : 2;
}
