// Page and map layout: the setters, the page check and map set-up that
// derive scale, offsets, anchors and origin, and the copies to the canvases
// of one class.
#include <algorithm>
#include <cmath>

#include "graphics/igl.h"
#include "host/placeholders.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/map_symbol_calls.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/slot_stores.h"
#include "mapslots/units.h"
#include "host/say.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/plot_file.h"
#include "vkfeat/line_portions.h"

namespace {
constexpr float kTiny = 5.0e-8f;

// Takes two opposite corners in any order: (10, 2, 4, 8) becomes (4, 2, 10, 8). The two arrays
// must be distinct, because out[0] is written before in[0] is read again for out[2].
void order_box(const float* in, float* out) {
  out[0] = std::min(in[0], in[2]), out[1] = std::min(in[1], in[3]);
  out[2] = std::max(in[0], in[2]), out[3] = std::max(in[1], in[3]);
}

float map_units_factor(int code, float keep) {
  switch (code) {
    case 1: return 1.0f;
    case 2: return 2.54f;
    case 3: return 0.083333f;
    case 4: return 0.0254f;
    default: return keep;
  }
}

// The status goes no further: a setter keeps its stored values even when MAPSET stops early, for
// instance before a device is open, and a later MAPSET derives from them.
void recompute_map() {
  int status = 0;
  MAPSET(status);
}

// The canvas and its class for a copy to the linked canvases, after the
// invalidation the quick-map page-copy flag asks for; 0 when nothing is to
// be copied.
int copy_source() {
  const CanCmn& c = cancmn();
  if (pgecmn().current < 1 || c.current < 1 || c.current > kSlots || c.cls[c.current] == 0) return 0;
  if (VESKPF() != 0) InvalidateDisplayWindows();
  return c.current;
}

bool is_page_class(int cls) { return cls >= 1 && cls <= kClasses && cancmn().kind[cls] == 1; }

// The page's units factor from its units code (other codes keep the factor).
void take_units_factor(PageSlot& p) {
  if (p.units_code == 1) p.units_factor = 1.0f;
  else if (p.units_code == 2) p.units_factor = 2.54f;
}

// The open device's surface in page units; false, with the surface left as
// it was, while no device is open or the units factor is not usable.
bool take_surface(PageSlot& p) {
  take_units_factor(p);
  if (p.units_factor <= 0.0f || VALOF(1) < 2.0f) return false;
  p.surface[0] = VALOF(23) * p.units_factor;
  p.surface[1] = VALOF(25) * p.units_factor;
  return true;
}
}  // namespace

void PGESIZ(const float& width, const float& height) {
  if (width < 0 || height < 0) {
    say(NONFTL, "Page dimensions must be greater than zero.");
    return;
  }
  PageSlot& p = pgecmn().cur();
  // The surface is known from the device as soon as one is open, also
  // before the first page check.
  const bool known = take_surface(p);
  if (std::fabs(width - p.surface[0]) < kTiny && std::fabs(height - p.surface[1]) < kTiny) {
    p.size[0] = p.surface[0], p.size[1] = p.surface[1];
  } else {
    p.size[0] = width, p.size[1] = height;
  }
  // Both sides zero select state 1, in which PGECHK takes the size from the device surface on each
  // pass; state 2 keeps the given size.
  p.size_state = std::fabs(width) < kTiny && std::fabs(height) < kTiny ? 1 : 2;
  p.extent_warned = 0;
  if (known && (p.size[0] > p.surface[0] || p.size[1] > p.surface[1]))
    say(WARN, "Warning: Pagesize exceeds device limits, scaling down");
  UPDPCL(1);
  // PGECPY hands the size on as a given one, so the recompute must first have replaced a zero size
  // by the surface.
  recompute_map();
  PGECPY();
  if (std::lround(map_symbol_calls().DRPVAL(9)) == 1) {
    const PageSlot& q = pgecmn().cur();
    float sw = q.size[0], sh = q.size[1];
    if (sw == 0 || sh == 0) sw = q.surface[0], sh = q.surface[1];
    if (map_symbol_calls().DRPVAL(3) > sw || map_symbol_calls().DRPVAL(4) > sh) {
      say(INFORM, "WARNING: SurfaceLimits exceeds Pagesize.");
      say(INFORM, "Resetting SurfaceLimits to current PageSize.");
      map_symbol_calls().DRPSRF(0.0f, 0.0f, sw, sh);
    }
  }
  UPDPCL(0);
}

void PGEEXT(const float& x1, const float& y1, const float& x2, const float& y2) {
  PageSlot& p = pgecmn().cur();
  const float in[4] = {x1, y1, x2, y2};
  order_box(in, p.extent);
  // The default is taken for an extent of four (near) zeros; a wholly
  // negative extent is a real one.
  const bool zero = std::all_of(in, in + 4, [](float v) { return std::fabs(v) < kTiny; });
  p.extent_state = zero ? 1 : 2;
  p.extent_warned = 0;
  recompute_map();
  PGECPY();
}

void PGELMT(const float& x1, const float& y1, const float& x2, const float& y2) {
  PageSlot& p = pgecmn().cur();
  if (x1 + y1 + x2 + y2 == 0.0f) {
    p.limits_state = 1;
  } else if (x2 - x1 != 0.0f || y2 - y1 != 0.0f) {
    p.limits_state = 2;
  } else {
    say(NONFTL, " Zero area for PAGELIMITS");
    p.limits_state = 1;
    return;
  }
  const float in[4] = {x1, y1, x2, y2};
  order_box(in, p.limits);
  recompute_map();
  PGECPY();
}

// Derives the page in a fixed order, since later steps use earlier results: units factor, surface,
// size, extent, limits, then scale and offsets. Status -1 means that the scale and offsets in the
// slot are still those of an earlier pass.
void PGECHK(int& status) {
  PageSlot& p = pgecmn().cur();
  take_units_factor(p);
  if (p.units_factor <= 0.0f) {
    say(NONFTL, "The Page units factor must be greater than 0.");
    status = -1;
    return;
  }
  if (VALOF(1) < 2.0f) {
    say(WARN, "WARNING The display device is not defined.");
    status = -1;
    return;
  }
  take_surface(p);
  if (p.size_state == 1) p.size[0] = p.surface[0], p.size[1] = p.surface[1];
  if (p.extent_state == 1) {
    p.extent[0] = p.extent[1] = 0.0f;
    p.extent[2] = p.size[0], p.extent[3] = p.size[1];
  }
  // A flat extent is widened so that the scale has something to divide by: 40 to 40 gets a pad of
  // 2 and becomes 38 to 42, while 0 to 0 gets the minimum pad and becomes -1 to 1.
  for (int k = 0; k < 2; ++k) {
    if (p.extent[k + 2] - p.extent[k] == 0.0f) {
      const float pad = std::max(0.05f * p.extent[k], 1.0f);
      p.extent[k] -= pad;
      p.extent[k + 2] += pad;
    }
  }
  const float w = p.extent[2] - p.extent[0], h = p.extent[3] - p.extent[1];
  if (w <= 0.0f || h <= 0.0f) {
    if (p.extent_warned == 0) say(WARN, "WARNING The Page extent is not defined");
    p.extent_warned = 1;
    status = -1;
    return;
  }
  if (p.limits_state == 1) {
    p.limits[0] = p.limits[1] = 0.0f;
    p.limits[2] = p.size[0], p.limits[3] = p.size[1];
  }
  // The tighter direction decides, so that the whole extent fits: a 10 by 8 surface and a 20 by 10
  // extent give min(0.5, 0.8) = 0.5. A default extent is held at 1, so a small page is not
  // enlarged; a given extent may be.
  p.scale = std::min(p.surface[0] / w, p.surface[1] / h);
  if (p.scale > 1.0f && p.extent_state == 1) p.scale = 1.0f;
  // With surface = page * scale + offset, the extent's lower left corner lands on 0. GETDEX undoes
  // the same relation.
  p.offset[0] = -p.extent[0] * p.scale;
  p.offset[1] = -p.extent[1] * p.scale;
  status = 0;
  CMAP();
  PLTSCL(1.0f / p.scale);
}

void MAPEXT(const double& x1, const double& y1, const double& x2, const double& y2) {
  MapSlot& m = mapcmn().cur();
  m.extent[0] = std::min(x1, x2), m.extent[1] = std::min(y1, y2);
  m.extent[2] = std::max(x1, x2), m.extent[3] = std::max(y1, y2);
  m.extent_warned = 0;
  recompute_map();
  MAPCPY();
}

// In state 1 MAPSET resets the limits to the whole page on each pass, so they follow a change of
// page size; in state 2 they stay as given, apart from being cut to the page.
void MAPLMT(const float& x1, const float& y1, const float& x2, const float& y2) {
  MapSlot& m = mapcmn().cur();
  m.limits_state = 2;
  const float in[4] = {x1, y1, x2, y2};
  if (x1 + y1 + x2 + y2 == 0.0f) {
    m.limits_state = 1;
    order_box(in, m.limits);
  } else if (x2 - x1 == 0.0f && y2 - y1 == 0.0f) {
    say(NONFTL, " Zero area for MAPLIMITS");
    return;
  } else {
    order_box(in, m.limits);
  }
  recompute_map();
  MAPCPY();
}

void MAPPOS(const int& map_flag, const double& mx, const double& my, const int& page_flag,
            const float& px, const float& py) {
  if (map_flag < 0 || map_flag > 5 || page_flag < 0 || page_flag > 5) {
    say(NONFTL, "Illegal positioning flag");
    return;
  }
  MapSlot& m = mapcmn().cur();
  // Both copies are needed: MAPSET overwrites the working anchor with its shifted value and starts
  // again from the given one, so that repeated passes do not add the shift again.
  m.anchor[0] = m.given_anchor[0] = mx;
  m.anchor[1] = m.given_anchor[1] = my;
  m.page_anchor[0] = m.given_page_anchor[0] = px;
  m.page_anchor[1] = m.given_page_anchor[1] = py;
  m.map_flag = map_flag;
  m.page_flag = page_flag;
  recompute_map();
  MAPCPY();
}

// A positive scale is kept and MAPSET derives page_per_map from it. Zero or less selects state 1,
// where MAPSET picks the scale that fits the extent into the limits.
void MAPSCL(const double& scale) {
  MapSlot& m = mapcmn().cur();
  if (scale > 0) {
    m.scale = scale;
    m.scale_state = 2;
  } else {
    m.scale = 0;
    m.scale_state = 1;
  }
  recompute_map();
  MAPCPY();
}

// Type 1 moves the page anchor and type 2 the map anchor. Shifts add up over calls, so (0.5, 0)
// twice moves by 1, until type 0 clears both.
void MAPSHT(const int& type, const double& dx, const double& dy) {
  MapSlot& m = mapcmn().cur();
  if (type == 1 || type == 2) {
    m.shift[type - 1][0] += dx;
    m.shift[type - 1][1] += dy;
  } else if (type == 0) {
    m.shift[0][0] = m.shift[0][1] = m.shift[1][0] = m.shift[1][1] = 0.0;
  } else {
    say(NONFTL, "Illegal shift type");
    return;
  }
  recompute_map();
  MAPCPY();
}

void MAPANG(const double& angle) {
  mapcmn().cur().angle = angle;
  recompute_map();
  MAPCPY();
}

void MAPCLP(const int& flag) {
  mapcmn().cur().clip = flag;
  MAPCPY();
  recompute_map();
}

namespace {
// An anchor of a rectangle by positioning flag; flag 0 keeps `given`.
void anchor_of(int flag, const double* r, const double* given, double* out) {
  // For r = (0, 0, 10, 8), flag 1 gives the centre (5, 4); flags 2 to 5 go clockwise from the
  // lower left: (0, 0), (0, 8), (10, 8), (10, 0).
  switch (flag) {
    case 1: out[0] = r[0] + (r[2] - r[0]) / 2, out[1] = r[1] + (r[3] - r[1]) / 2; break;
    case 2: out[0] = r[0], out[1] = r[1]; break;
    case 3: out[0] = r[0], out[1] = r[3]; break;
    case 4: out[0] = r[2], out[1] = r[3]; break;
    case 5: out[0] = r[2], out[1] = r[1]; break;
    default: out[0] = given[0], out[1] = given[1]; break;
  }
}
}  // namespace

// Fits the map onto the page. The page is checked first because limits, units and fit depend on
// it; limits, extent and anchors are then settled before scale and origin.
void MAPSET(int& status) {
  if (VALOF(1) < 3.0f) {
    status = -1;
    return;
  }
  PGECHK(status);
  if (status != 0) {
    say(NONFTL, "The Page transformation is in error ");
    return;
  }
  const PageSlot& p = pgecmn().cur();
  MapSlot& m = mapcmn().cur();
  if (m.limits_state == 1) {
    m.limits[0] = m.limits[1] = 0.0f;
    m.limits[2] = p.size[0], m.limits[3] = p.size[1];
  }
  m.units_factor = map_units_factor(m.units_code, float(m.units_factor));
  if (m.units_factor <= 0.0) {
    say(NONFTL, "The Map units factor must be greater than 0.0");
    status = -1;
    return;
  }
  for (int k = 0; k < 2; ++k) {
    if (m.extent[k + 2] - m.extent[k] == 0.0) {
      const double pad = std::max(double(0.05f) * std::fabs(m.extent[k]), 1.0);
      m.extent[k] -= pad;
      m.extent[k + 2] += pad;
    }
  }
  const double w = m.extent[2] - m.extent[0], h = m.extent[3] - m.extent[1];
  if (w <= 0.0 || h <= 0.0) {
    if (m.extent_warned == 0 && mapcmn().current == 1) say(INFORM, "WARNING the Map extent is not defined");
    m.extent_warned = 1;
    status = -1;
    return;
  }
  // l points into the slot, so the cut is stored: a given limit of 20 on a page of 10 becomes 10
  // and does not grow back when a larger page is set.
  float* l = m.limits;
  if (l[0] < 0 || l[2] > p.size[0] || l[1] < 0 || l[3] > p.size[1]) {
    say(WARN, "WARNING map limits exceeds pagesize, setting map limits to pagesize");
    l[0] = std::max(l[0], 0.0f), l[1] = std::max(l[1], 0.0f);
    l[2] = std::min(l[2], p.size[0]), l[3] = std::min(l[3], p.size[1]);
  }
  anchor_of(m.map_flag, m.extent, m.given_anchor, m.anchor);
  m.anchor[0] += m.shift[1][0];
  m.anchor[1] += m.shift[1][1];
  const double limits[4] = {l[0], l[1], l[2], l[3]};
  const double given[2] = {m.given_page_anchor[0], m.given_page_anchor[1]};
  double pa[2];
  anchor_of(m.page_flag, limits, given, pa);
  m.page_anchor[0] = float(pa[0] + m.shift[0][0]);
  m.page_anchor[1] = float(pa[1] + m.shift[0][1]);
  if (m.scale_state == 1) {
    const double lx = l[2] - l[0], ly = l[3] - l[1];
    if (std::fabs(lx) == 0.0 || std::fabs(ly) == 0.0) {
      say(NONFTL, " Error in MAPLIMITS (zero area) ");
    } else {
      // Map units per page unit, the larger of the two so that the whole extent fits. An extent of
      // 1000 by 400 in limits of 10 by 8 gives max(100, 50) = 100, so page_per_map is 0.01 and,
      // with equal units factors, the scale is 100.
      const double r = std::max(w / lx, h / ly);
      m.page_per_map = 1.0 / r;
      m.scale = p.units_factor / m.units_factor / m.page_per_map;
    }
  } else {
    m.page_per_map = p.units_factor / m.units_factor / m.scale;
  }
  // Chosen so that origin + page_per_map * map puts the map anchor on the page anchor: page anchor
  // 5, map anchor 500 and 0.01 give an origin of 0.
  m.origin[0] = m.page_anchor[0] - m.page_per_map * m.anchor[0];
  m.origin[1] = m.page_anchor[1] - m.page_per_map * m.anchor[1];
  CMAP();
  status = 0;
}

void MAPIMG(const int& flag) {
  MapSlot& m = mapcmn().cur();
  m.image = flag;
  if (flag != 0) {
    int count = -1;
    if (VALOF(1) != 400.0f) {
      say(NONFTL, "Display is not set to image processor");
      m.image = 0;
    } else if (IMPQRY(&count), count <= 0) {
      say(WARN, count == -1 ? "No image on image processor" : "Image is not geo-referenced");
    } else {
      double c[4] = {0, 0, 0, 0};
      IMPGEO(&c[0], &c[1], &c[2], &c[3]);
      int status = 0;
      PGECHK(status);
      if (status != 0) {
        say(NONFTL, "The page transformation is in error.");
        return;
      }
      const PageSlot& p = pgecmn().cur();
      std::copy(c, c + 4, m.extent);
      m.given_anchor[0] = c[0], m.given_anchor[1] = c[1];
      m.given_page_anchor[0] = m.given_page_anchor[1] = 0.0f;
      m.map_flag = m.page_flag = 0;
      const double factors[5] = {0.0, 1.0, 2.54, 0.083333, 0.0254};
      if (m.units_code >= 1 && m.units_code <= 4) m.units_factor = factors[m.units_code];
      if (m.units_factor <= 0.0) {
        say(NONFTL, "The map units factor must be greater than 0.0.");
        return;
      }
      m.page_per_map = 1.0 / std::max((c[2] - c[0]) / p.size[0], (c[3] - c[1]) / p.size[1]);
      m.scale = p.units_factor / m.units_factor / m.page_per_map;
      // Marks the scale as given, so later MAPSET passes keep this fit to the full page size and
      // do not refit the extent to the map limits.
      m.scale_state = 2;
    }
  }
  MAPCPY();
}

void PGECPY() {
  const int s = copy_source();
  if (s == 0) return;
  CanCmn& c = cancmn();
  const int cls = c.cls[s];
  // A map class copies nothing of the page; of class 1 only the plotting
  // canvas copies.
  if ((cls >= 1 && cls <= kClasses && c.kind[cls] == 2) || (cls == 1 && s != 1) || c.draw_through == 0) return;
  for (int i = 1; i <= kSlots; ++i) {
    if (i == s) continue;
    const bool same = c.cls[i] == cls;
    // Canvases of class 2 follow a class 1 canvas in page units only; size and limits go just to
    // canvases of the same class.
    const bool map_of_plot = cls == 1 && c.cls[i] == 2;
    if (!same && !map_of_plot) continue;
    int st = 0;
    // PGECHK works on the current slot, so the target must be made current first; the source is
    // made current again after the loop.
    CANKUR(i, st);
    if (st != 0) continue;
    const PageSlot& from = pgecmn().slot[s];
    PageSlot& to = pgecmn().slot[i];
    if (same) {
      // Makes the copied size a given one; in state 1 PGECHK would replace it with the target
      // device's surface. The page extent itself is not copied.
      to.size_state = 2;
      std::copy(from.limits, from.limits + 4, to.limits);
      std::copy(from.size, from.size + 2, to.size);
      to.extent_warned = from.extent_warned;
      to.limits_state = from.limits_state;
    }
    to.units_factor = from.units_factor;
    to.units_code = from.units_code;
    PGECHK(st);
  }
  int st = 0;
  CANKUR(s, st);
}

namespace {
// The layout settings of a map that the copies carry.
void copy_map_settings(const MapSlot& from, MapSlot& to) {
  // page_per_map and origin are left to the callers: MAPCPY has MAPSET derive them for each
  // target, TRNCPY copies them directly.
  std::copy(from.extent, from.extent + 4, to.extent);
  to.scale = from.scale;
  to.units_factor = from.units_factor;
  std::copy(from.anchor, from.anchor + 2, to.anchor);
  to.angle = from.angle;
  std::copy(from.limits, from.limits + 4, to.limits);
  std::copy(from.page_anchor, from.page_anchor + 2, to.page_anchor);
  for (int k = 0; k < 2; ++k) to.shift[k][0] = from.shift[k][0], to.shift[k][1] = from.shift[k][1];
  to.scale_state = from.scale_state;
  to.units_code = from.units_code;
  to.map_flag = from.map_flag;
  to.page_flag = from.page_flag;
  to.limits_state = from.limits_state;
  to.extent_warned = from.extent_warned;
  to.clip = from.clip;
  to.image = from.image;
}
}  // namespace

void MAPCPY() {
  const int s = copy_source();
  if (s == 0) return;
  CanCmn& c = cancmn();
  const int cls = c.cls[s];
  if (is_page_class(cls) || c.draw_through == 0) return;
  for (int i = 1; i <= kSlots; ++i) {
    if (i == s || c.cls[i] != cls) continue;
    int st = 0;
    CANKUR(i, st);
    if (st != 0) continue;
    const MapSlot& from = mapcmn().slot[s];
    MapSlot& to = mapcmn().slot[i];
    copy_map_settings(from, to);
    // With flags of 0 MAPSET starts from the given anchors, so without these the target would go
    // back to its own old position.
    std::copy(from.given_anchor, from.given_anchor + 2, to.given_anchor);
    std::copy(from.given_page_anchor, from.given_page_anchor + 2, to.given_page_anchor);
    MAPSET(st);
  }
  int st = 0;
  CANKUR(s, st);
}

// Works the other way round from PGECPY and MAPCPY: canvas n takes the values of the others in its
// class. Nothing is recomputed and no canvas is switched, so page_per_map, the map origin and the
// graph scales are copied too. With several others, the one in the highest slot wins.
void TRNCPY(const int& n) {
  if (n < 1 || n > kSlots || cancmn().cls[n] == 0) return;
  const int cls = cancmn().cls[n];
  for (int i = 1; i <= kSlots; ++i) {
    if (i == n || cancmn().cls[i] != cls) continue;
    const MapSlot& fm = mapcmn().slot[i];
    MapSlot& tm = mapcmn().slot[n];
    copy_map_settings(fm, tm);
    tm.page_per_map = fm.page_per_map;
    std::copy(fm.origin, fm.origin + 2, tm.origin);
    const PageSlot& fp = pgecmn().slot[i];
    PageSlot& tp = pgecmn().slot[n];
    std::copy(fp.size, fp.size + 2, tp.size);
    tp.units_factor = fp.units_factor;
    std::copy(fp.limits, fp.limits + 4, tp.limits);
    tp.limits_state = fp.limits_state;
    tp.extent_warned = fp.extent_warned;
    tp.units_code = fp.units_code;
    tp.size_state = is_page_class(cls) ? 2 : fp.size_state;
    const GraphSlot& fg = gracmn().slot[i];
    GraphSlot& tg = gracmn().slot[n];
    std::copy(fg.extent, fg.extent + 4, tg.extent);
    std::copy(fg.offset, fg.offset + 2, tg.offset);
    tg.xscale = fg.xscale, tg.yscale = fg.yscale;
    std::copy(fg.limits, fg.limits + 4, tg.limits);
    tg.limits_mode = fg.limits_mode;
    tg.clip = fg.clip;
    tg.warned = fg.warned;
  }
}

// Transforms a copy, as TRNPRJ works in place, and tests it against the current map's window. The
// box counts as visible unless the comparison gives 2.
void CVIS(const double* box, int& visible) {
  visible = 1;
  double b[4] = {box[0], box[1], box[2], box[3]};
  int parts = 0, status = 0;
  TRNPRJ(b, 2, 3, 1, parts, nullptr, status);
  int relation = 0;
  BOXCMP(b, mapcmn().cur().window, relation);
  if (relation == 2) visible = 0;
}

// The extent is read with clipping on, then the old setting goes back. Both MAPCLP calls also
// recompute and copy to linked canvases, and a setting other than 1 returns as 0.
void GETMAPE(double& x1, double& y1, double& x2, double& y2) {
  const int was = mapcmn().cur().clip == 1 ? 1 : 0;
  MAPCLP(1);
  x1 = VALMAP(9), y1 = VALMAP(10), x2 = VALMAP(11), y2 = VALMAP(12);
  MAPCLP(was);
}

// Finds the map coordinates of the device surface's corners by undoing first the page scale and
// offset, then the map's. With offsets and origin 0, page scale 0.5 and page_per_map 0.01, a
// surface x of 10 is 20 on the page and 2000 on the map.
void GETDEX(double* box) {
  recompute_map();
  const PageSlot& p = pgecmn().cur();
  const MapSlot& m = mapcmn().cur();
  const double s = m.page_per_map;
  const double px1 = -p.offset[0] / p.scale, py1 = -p.offset[1] / p.scale;
  const double px2 = (VALOF(23) * p.units_factor - p.offset[0]) / p.scale;
  const double py2 = (VALOF(25) * p.units_factor - p.offset[1]) / p.scale;
  box[0] = (px1 - m.origin[0]) / s, box[1] = (py1 - m.origin[1]) / s;
  box[2] = (px2 - m.origin[0]) / s, box[3] = (py2 - m.origin[1]) / s;
}
