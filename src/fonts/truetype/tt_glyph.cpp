// TrueType glyph loading and grid fitting: a glyph (or every component of a
// composite) into the glyph zone with its four phantom points, scaled into
// the stretched 26.6 space, grid-fitted by its instructions, components
// placed, and the transformation that hinting left out applied last. Every
// read stays inside the glyph's bytes, every write inside the glyph zone.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/truetype/tt_fixed.h"
#include "fonts/truetype/tt_interp.h"
#include "fonts/truetype/tt_scaler.h"

namespace {

enum : uint16_t {
  ARG_1_AND_2_ARE_WORDS = 0x0001, ARGS_ARE_XY_VALUES = 0x0002, ROUND_XY_TO_GRID = 0x0004, WE_HAVE_A_SCALE = 0x0008,
  MORE_COMPONENTS = 0x0020, WE_HAVE_AN_X_AND_Y_SCALE = 0x0040, WE_HAVE_A_TWO_BY_TWO = 0x0080,
  WE_HAVE_INSTRUCTIONS = 0x0100, USE_MY_METRICS = 0x0200, SCALED_COMPONENT_OFFSET = 0x0800,
  UNSCALED_COMPONENT_OFFSET = 0x1000
};

enum { MAXP_NUM_GLYPHS = 4, MAXP_POINTS = 6, MAXP_CONTOURS = 8, MAXP_INSTRUCTIONS = 26, MAXP_DEPTH = 30 };

// A glyph's bytes with checked reads: a read past them is 0x1409.
struct Data {
  const uint8_t* p;
  uint32_t n;
  uint32_t at = 0;
  void need(uint32_t k) const {
    if (at > n || n - at < k) tt_raise(TT_TABLE_MISSING);
  }
  uint8_t u8() { need(1); return p[at++]; }
  uint16_t u16() { need(2); at += 2; return tt_u16(p + at - 2); }
  int16_t s16() { return static_cast<int16_t>(u16()); }
};

// The glyph data callback's bytes, released when the glyph is done.
struct GlyphBytes {
  TtKey& key;
  const uint8_t* p = nullptr;
  void* handle = nullptr;
  int32_t length = 0;
  GlyphBytes(TtKey& k, int glyph, uint32_t offset, uint32_t length_in) : key(k), length(static_cast<int32_t>(length_in)) {
    if (length == 0) return;
    if (!key.glyph_access) tt_raise(TT_TABLE_MISSING);
    p = key.glyph_access(key.client, glyph, static_cast<int32_t>(offset), &length, &handle);
    if (!p || length < 0 || static_cast<uint32_t>(length) < length_in) {
      release();
      tt_raise(TT_TABLE_MISSING);
    }
    length = static_cast<int32_t>(length_in);
  }
  GlyphBytes(const GlyphBytes&) = delete;
  GlyphBytes& operator=(const GlyphBytes&) = delete;
  // The bytes go back also when an error leaves the glyph (the caller's
  // blocks would otherwise be lost with every damaged composite).
  ~GlyphBytes() { release(); }
  void release() {
    if (handle && key.glyph_release) key.glyph_release(handle);
    handle = nullptr;
  }
};

// The instance and component transformations and the stretch, restored on
// every way out of a scaled component (also an error exit).
struct SavedTransform {
  TtKey& key;
  TtTransform instance, component;
  int32_t xs, ys, ixs, iys, gxs, gys;
  uint8_t identity, plain, gidentity, flags;
  explicit SavedTransform(TtKey& k)
      : key(k), instance(k.instance), component(k.component), xs(k.x_stretch), ys(k.y_stretch),
        ixs(k.instance_x_stretch), iys(k.instance_y_stretch),
        gxs(tt_global(k).x_stretch), gys(tt_global(k).y_stretch), identity(k.identity), plain(k.component_plain),
        gidentity(tt_global(k).identity), flags(tt_global(k).rotate_stretch) {}
  ~SavedTransform() {
    key.instance = instance;
    key.component = component;
    key.x_stretch = xs;
    key.y_stretch = ys;
    key.instance_x_stretch = ixs;
    key.instance_y_stretch = iys;
    key.identity = identity;
    key.component_plain = plain;
    TtGlobalState& gs = tt_global(key);
    gs.x_stretch = gxs;
    gs.y_stretch = gys;
    gs.identity = gidentity;
    gs.rotate_stretch = flags;
  }
};

int32_t round_grid(int32_t v) { return static_cast<int32_t>((static_cast<uint32_t>(v) + 32u) & ~63u); }

// Applies a 2x2 matrix (16.16) before a transformation: M' = C M.
void premultiply(TtTransform& m, int32_t c00, int32_t c01, int32_t c10, int32_t c11) {
  const TtTransform o = m;
  m.xx = tt_fix_mul(c00, o.xx) + tt_fix_mul(c01, o.yx);
  m.xy = tt_fix_mul(c00, o.xy) + tt_fix_mul(c01, o.yy);
  m.xp = tt_fix_mul(c00, o.xp) + tt_fix_mul(c01, o.yp);
  m.yx = tt_fix_mul(c10, o.xx) + tt_fix_mul(c11, o.yx);
  m.yy = tt_fix_mul(c10, o.xy) + tt_fix_mul(c11, o.yy);
  m.yp = tt_fix_mul(c10, o.xp) + tt_fix_mul(c11, o.yp);
}

void transform_point(int32_t& x, int32_t& y, const TtTransform& t) {
  const int32_t nx = tt_fix_mul(x, t.xx) + tt_fix_mul(y, t.yx);
  const int32_t ny = tt_fix_mul(x, t.xy) + tt_fix_mul(y, t.yy);
  if (t.xp == 0 && t.yp == 0 && t.w == kFixOne) {
    x = nx;
    y = ny;
    return;
  }
  const int32_t w = (tt_frac_mul(t.yp, y) + tt_frac_mul(t.xp, x)) * 1024 + t.w;
  x = (w != 0 && w != kFixOne) ? tt_fix_div(nx, w) : nx;
  y = (w != 0 && w != kFixOne) ? tt_fix_div(ny, w) : ny;
}

struct Header {
  int16_t contours = 0, x_min = 0;
};

class Loader {
 public:
  Loader(TtKey& key, bool fit) : key_(key), gs_(tt_global(key)), fit_(fit) {
    const uint16_t depth = tt_maxp(key, MAXP_DEPTH);
    max_depth_ = depth >= 1 && depth <= 16 ? depth : 16;
  }

  // depth: the composites above this glyph.
  int load(int glyph, int depth) {
    if (depth > max_depth_) return TT_GLYPH_POINTS;
    tt_get_hmetrics(key_, glyph);
    uint32_t offset = 0, length = 0;
    tt_get_glyph_location(key_, glyph, offset, length);
    GlyphBytes bytes(key_, glyph, offset, length);
    int status = 0;
    if (length == 0) {
      status = empty_glyph();
    } else {
      Data d{bytes.p, length};
      Header h;
      h.contours = d.s16();
      h.x_min = d.s16();
      d.s16(), d.s16(), d.s16();
      if (h.contours == -1) status = composite(d, h, depth, glyph);
      else if (h.contours < 0) status = TT_GLYPH_FORMAT;
      else status = simple(d, h, length);
    }
    bytes.release();
    return status;
  }

 private:
  TtZoneView zone() { return tt_zone_view(key_, 1); }
  int32_t capacity() const { return key_.layout[1].points; }

  // Starts a component at the end of what is loaded (over the previous
  // component's phantom points).
  void begin_component() {
    key_.glyph_point_base = key_.points_loaded;
    key_.glyph_contour_base = key_.contours_loaded;
  }

  int empty_glyph() {
    begin_component();
    if (key_.points_loaded + 5 > capacity() || key_.contours_loaded + 1 > key_.layout[1].contours) return TT_GLYPH_POINTS;
    TtZoneView z = zone();
    z.first[0] = 0;
    z.last[0] = 0;
    z.reversal[0] = 0;
    z.ux[0] = z.uy[0] = 0;
    z.on[0] = 1;
    z.touch[0] = 0;
    return finish(Header{}, 1, 1, nullptr, 0, nullptr);
  }

  int simple(Data& d, const Header& h, uint32_t length) {
    begin_component();
    key_.glyph_bytes += static_cast<int32_t>(length);
    const int32_t nc = h.contours;
    if (nc > tt_maxp(key_, MAXP_CONTOURS) || key_.contours_loaded + nc > key_.layout[1].contours)
      return TT_GLYPH_CONTOURS;
    TtZoneView z = zone();
    // Reversed when the instance mirrors and the component's own matrix
    // does not flip it back (or the other way round).
    const int64_t det = static_cast<int64_t>(tt_fix_mul(key_.component.xx, key_.component.yy)) -
                        tt_fix_mul(key_.component.xy, key_.component.yx);
    const uint8_t reversed = (key_.mirrored != 0) != (det < 0) ? 1 : 0;
    int32_t previous = -1;
    for (int32_t c = 0; c < nc; ++c) {
      const int32_t last = d.u16();
      if (last <= previous) return TT_GLYPH_POINTS;
      z.first[c] = static_cast<int16_t>(previous + 1);
      z.last[c] = static_cast<int16_t>(last);
      z.reversal[c] = reversed;
      previous = last;
    }
    const int32_t n = previous + 1;
    if (n > tt_maxp(key_, MAXP_POINTS) || key_.points_loaded + n + 4 > capacity()) return TT_GLYPH_POINTS;
    const uint16_t ilen = d.u16();
    if (ilen > tt_maxp(key_, MAXP_INSTRUCTIONS)) return TT_GLYPH_INSTRUCTIONS;
    d.need(ilen);
    const uint8_t* instructions = d.p + d.at;
    d.at += ilen;
    // Flags, then x and y deltas.
    for (int32_t i = 0; i < n;) {
      const uint8_t f = d.u8();
      int repeat = (f & 8) ? d.u8() : 0;
      for (; repeat >= 0 && i < n; --repeat) z.on[i] = f, z.touch[i] = 0, ++i;
      if (repeat >= 0) return TT_TABLE_MISSING;  // repeats past the last point
    }
    int32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t f = z.on[i];
      if (f & 2) v += (f & 16) ? d.u8() : -d.u8();
      else if (!(f & 16)) v += d.s16();
      z.ux[i] = v;
    }
    v = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t f = z.on[i];
      if (f & 4) v += (f & 32) ? d.u8() : -d.u8();
      else if (!(f & 32)) v += d.s16();
      z.uy[i] = v;
      z.on[i] = f & 1;
    }
    return finish(h, n, nc, instructions, ilen, nullptr);
  }

  // What a component record's offset goes through: the matrices of the
  // records above the composite that holds it (its points go through
  // those and the record's own), and the lengths of the record's own
  // matrix's rows, which scale the offset when the record asks for it.
  struct Place {
    TtTransform enclosing;
    int32_t own_x, own_y;
  };

  // The record that places a composite as a whole (its own, when it is a
  // component of another composite), where its points start, and the
  // metrics its siblings saved before it.
  struct Outer {
    uint16_t flags;
    int16_t arg1, arg2;
    int32_t first_point, first_contour;
    int32_t metrics[4];
    uint8_t metrics_saved;
    Place place;
  };

  int composite(Data& d, const Header& h, int depth, int self) {
    key_.composite = 1;
    Outer outer{key_.component_flags, key_.component_arg1, key_.component_arg2, key_.points_loaded,
                key_.contours_loaded, {}, key_.metrics_saved, place_};
    std::memcpy(outer.metrics, key_.saved_metrics, sizeof outer.metrics);
    key_.metrics_saved = 0;
    const int32_t enclosing_base = composite_base_;
    composite_base_ = outer.first_point;
    uint16_t flags = 0;
    do {
      flags = d.u16();
      const uint16_t glyph = d.u16();
      int16_t a1, a2;
      if (flags & ARG_1_AND_2_ARE_WORDS) {
        a1 = d.s16();
        a2 = d.s16();
      } else if (flags & ARGS_ARE_XY_VALUES) {
        a1 = static_cast<int8_t>(d.u8());
        a2 = static_cast<int8_t>(d.u8());
      } else {
        a1 = d.u8();
        a2 = d.u8();
      }
      SavedTransform saved(key_);
      Place place{key_.component, kFixOne, kFixOne};
      if (flags & (WE_HAVE_A_TWO_BY_TWO | WE_HAVE_AN_X_AND_Y_SCALE | WE_HAVE_A_SCALE)) {
        int32_t c00, c01 = 0, c10 = 0, c11;
        if (flags & WE_HAVE_A_TWO_BY_TWO) {
          c00 = d.s16() * 4;
          c01 = d.s16() * 4;
          c10 = d.s16() * 4;
          c11 = d.s16() * 4;
        } else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) {
          c00 = d.s16() * 4;
          c11 = d.s16() * 4;
        } else {
          c00 = c11 = d.s16() * 4;
        }
        place.own_x = static_cast<int32_t>(std::lround(std::hypot(static_cast<double>(c00), static_cast<double>(c10))));
        place.own_y = static_cast<int32_t>(std::lround(std::hypot(static_cast<double>(c01), static_cast<double>(c11))));
        premultiply(key_.instance, c00, c01, c10, c11);
        premultiply(key_.component, c00, c01, c10, c11);
        // The instance's own stretch stays what it is: a transformed
        // component's points are brought back to it after their matrix.
        const int32_t ixs = key_.instance_x_stretch, iys = key_.instance_y_stretch;
        tt_analyse_transform(key_);
        key_.instance_x_stretch = ixs;
        key_.instance_y_stretch = iys;
        key_.component_plain = 0;
      }
      key_.component_flags = flags;
      key_.component_arg1 = a1;
      key_.component_arg2 = a2;
      place_ = place;
      const int status = load(glyph, depth + 1);
      if (status) return status;
      ++key_.component_count;
    } while (flags & MORE_COMPONENTS);
    // The composite's own metrics and instructions.
    tt_get_hmetrics(key_, self);
    uint16_t ilen = 0;
    const uint8_t* instructions = nullptr;
    if (flags & WE_HAVE_INSTRUCTIONS) {
      ilen = d.u16();
      if (ilen > tt_maxp(key_, MAXP_INSTRUCTIONS)) return TT_GLYPH_INSTRUCTIONS;
      d.need(ilen);
      instructions = d.p + d.at;
    }
    // Placed as a whole among its enclosing composite's points.
    composite_base_ = enclosing_base;
    key_.component_flags = outer.flags;
    key_.component_arg1 = outer.arg1;
    key_.component_arg2 = outer.arg2;
    const int status = finish(h, key_.points_loaded - outer.first_point, key_.contours_loaded - outer.first_contour,
                              instructions, ilen, &outer, depth > 0);
    if (status == 0 && !key_.metrics_saved && outer.metrics_saved) {
      std::memcpy(key_.saved_metrics, outer.metrics, sizeof outer.metrics);
      key_.metrics_saved = 1;
    }
    return status;
  }

  // Phantom points, scaling, grid fitting, the glyph program and the
  // placement of a component. n and nc: this glyph's points and contours
  // (all of a composite's for its own pass, given its outer record; nested
  // when that composite is itself a component).
  int finish(const Header& h, int32_t n, int32_t nc, const uint8_t* instructions, uint16_t ilen, const Outer* outer,
             bool nested = false) {
    const bool composite_pass = outer != nullptr;
    if (composite_pass) {
      key_.glyph_point_base = outer->first_point;
      key_.glyph_contour_base = outer->first_contour;
    }
    TtZoneView z = zone();
    const int32_t o = n;  // origin phantom
    const int32_t origin = h.x_min - key_.left_side_bearing;
    const int32_t phantom_x[4] = {origin, origin + key_.advance_width, origin, h.x_min};
    for (int k = 0; k < 4; ++k) {
      z.ux[o + k] = phantom_x[k];
      z.uy[o + k] = 0;
      z.on[o + k] = 0;
      z.touch[o + k] = 0;
    }
    const int32_t xs = gs_.x_stretch, ys = gs_.y_stretch;
    const int32_t from = composite_pass ? o : 0;
    for (int32_t i = from; i < o + 4; ++i) {
      if (xs != kFixOne) z.ux[i] = tt_fix_mul(z.ux[i], xs);
      if (ys != kFixOne) z.uy[i] = tt_fix_mul(z.uy[i], ys);
      z.cx[i] = tt_scale_funits(gs_, z.ux[i]);
      z.cy[i] = tt_scale_funits(gs_, z.uy[i]);
      if (composite_pass) z.ox[i] = z.cx[i], z.oy[i] = z.cy[i];
    }
    key_.zones[1] = {n + 4, nc};
    if (fit_) {
      const int32_t rounded = round_grid(z.cx[o]);
      if (!composite_pass) {
        const int32_t shift = rounded - z.cx[o];
        for (int32_t i = 0; i < o + 4; ++i) z.cx[i] += shift;
      }
      for (int32_t i = 0; i < o + 4; ++i) {
        z.ox[i] = z.cx[i];
        z.oy[i] = z.cy[i];
        z.touch[i] = 0;
      }
      z.cx[o] = z.ox[o] = rounded;
      const auto u = static_cast<int16_t>(z.ux[o + 1] - z.ux[o]);
      // In 64 bits: a damaged font's advance may scale to the edge of the
      // 32-bit range, where the rounding term would overflow.
      const int64_t advance = (static_cast<int64_t>(tt_mul_div(gs_.ppem_fixed, u, key_.units_per_em)) + 0x200) >> 10;
      z.cx[o + 1] = round_grid(static_cast<int32_t>(std::clamp<int64_t>(rounded + advance, INT32_MIN, INT32_MAX)));
    }
    gs_.in_cvt_program = 0;
    gs_.ppem = static_cast<int16_t>((key_.ppem + 0x8000) >> 16);
    gs_.point_size = static_cast<int16_t>((key_.point_size + 0x8000) >> 16);
    gs_.ppem_fixed = key_.ppem;
    gs_.current = gs_.defaults;
    if (fit_ && ilen > 0) {
      if (composite_pass)
        for (int32_t i = 0; i < o; ++i) {
          z.ux[i] = tt_mul_div(z.cx[i], key_.units_per_em * 1024, key_.ppem);
          z.uy[i] = tt_mul_div(z.cy[i], key_.units_per_em * 1024, key_.ppem);
        }
      gs_.program_index = 0;
      gs_.program_start[0] = instructions;
      gs_.program_length[0] = ilen;
      // The program numbers the points from the composite's first one.
      const int32_t base = composite_pass ? outer->first_point : 0;
      renumber(z, nc, -base);
      const int st = tt_execute(key_, instructions, instructions + ilen);
      renumber(z, nc, base);
      if (st) return st;
    }
    if (key_.composite && !composite_pass) place_component(z, n, nc, key_.points_loaded, false, place_);
    if (composite_pass && key_.metrics_saved) {
      z.cx[o] = key_.saved_metrics[0];
      z.cy[o] = key_.saved_metrics[1];
      z.cx[o + 1] = key_.saved_metrics[2];
      z.cy[o + 1] = key_.saved_metrics[3];
      key_.metrics_saved = 0;
    }
    // A composite inside a composite is placed as a whole by its own record;
    // its components are already transformed and numbered.
    if (nested) place_component(z, n, nc, outer->first_point, true, outer->place);
    if (!composite_pass) {
      key_.points_loaded += n;
      key_.contours_loaded += nc;
    }
    return 0;
  }

  void renumber(TtZoneView& z, int32_t nc, int32_t by) {
    if (by == 0) return;
    for (int32_t k = 0; k < nc; ++k) {
      z.first[k] = static_cast<int16_t>(z.first[k] + by);
      z.last[k] = static_cast<int16_t>(z.last[k] + by);
    }
  }

  // h: the points of the components before this one.
  void place_component(TtZoneView& z, int32_t n, int32_t nc, int32_t h, bool whole, const Place& place) {
    const uint16_t flags = key_.component_flags;
    const TtTransform& c = key_.component;
    if (!whole && !key_.component_plain && (c.xx < 0 || c.yy < 0 || c.xy || c.yx || c.xp || c.yp)) {
      for (int32_t i = 0; i < n + 4; ++i) {
        if (key_.x_stretch == 0 || key_.y_stretch == 0) {
          z.cx[i] = z.cy[i] = 0;
        } else {
          int32_t x = tt_fix_div(z.cx[i], key_.x_stretch), y = tt_fix_div(z.cy[i], key_.y_stretch);
          transform_point(x, y, c);
          if (key_.instance_x_stretch != kFixOne) x = tt_fix_mul(x, key_.instance_x_stretch);
          if (key_.instance_y_stretch != kFixOne) y = tt_fix_mul(y, key_.instance_y_stretch);
          z.cx[i] = x;
          z.cy[i] = y;
        }
        z.ox[i] = z.cx[i];
        z.oy[i] = z.cy[i];
        z.touch[i] = 0;
        transform_point(z.ux[i], z.uy[i], c);
      }
    }
    int32_t dx, dy;
    if (flags & ARGS_ARE_XY_VALUES) {
      // The offset is in the units of the composite that holds the
      // record: it goes through the matrices of the records above that
      // composite, as the composite's own outline does, and then the
      // instance's stretch. A scaled offset takes the lengths of the
      // record's own matrix's rows first, so that a mirrored or turned
      // component keeps the offset's direction.
      const bool scaled = (flags & SCALED_COMPONENT_OFFSET) && !(flags & UNSCALED_COMPONENT_OFFSET);
      dx = tt_scale_funits(gs_, key_.component_arg1);
      dy = tt_scale_funits(gs_, key_.component_arg2);
      if (scaled) {
        if (place.own_x != kFixOne) dx = tt_fix_mul(dx, place.own_x);
        if (place.own_y != kFixOne) dy = tt_fix_mul(dy, place.own_y);
      }
      const TtTransform& e = place.enclosing;
      if (e.xx != kFixOne || e.yy != kFixOne || e.xy != 0 || e.yx != 0) {
        const int32_t ex = tt_fix_mul(dx, e.xx) + tt_fix_mul(dy, e.yx);
        dy = tt_fix_mul(dx, e.xy) + tt_fix_mul(dy, e.yy);
        dx = ex;
      }
      if (key_.instance_x_stretch != kFixOne) dx = tt_fix_mul(dx, key_.instance_x_stretch);
      if (key_.instance_y_stretch != kFixOne) dy = tt_fix_mul(dy, key_.instance_y_stretch);
      if (flags & ROUND_XY_TO_GRID) {
        dx = round_grid(dx);
        dy = round_grid(dy);
      }
    } else {
      // Point matching: a point of the components before onto one of this,
      // numbered from the enclosing composite's first point.
      const int32_t p1 = static_cast<uint16_t>(key_.component_arg1), p2 = static_cast<uint16_t>(key_.component_arg2);
      if (p1 >= h - composite_base_ || p2 >= n) tt_raise(TT_GLYPH_POINTS);
      const int32_t* cx = reinterpret_cast<int32_t*>(key_.blocks[3] + key_.layout[1].cx);
      const int32_t* cy = reinterpret_cast<int32_t*>(key_.blocks[3] + key_.layout[1].cy);
      dx = cx[composite_base_ + p1] - z.cx[p2];
      dy = cy[composite_base_ + p1] - z.cy[p2];
    }
    // The composite takes this component's advance and side bearing, as
    // the component has them before its offset: the offset moves the
    // outline, not the glyph's origin.
    if (flags & USE_MY_METRICS) {
      key_.saved_metrics[0] = z.cx[n];
      key_.saved_metrics[1] = z.cy[n];
      key_.saved_metrics[2] = z.cx[n + 1];
      key_.saved_metrics[3] = z.cy[n + 1];
      key_.metrics_saved = 1;
    }
    for (int32_t i = 0; i < n + 4; ++i) {
      z.cx[i] += dx;
      z.cy[i] += dy;
    }
    if (!whole) renumber(z, nc, h);
  }

  TtKey& key_;
  TtGlobalState& gs_;
  bool fit_;
  int max_depth_;
  int32_t composite_base_ = 0;  // first point of the composite being loaded
  Place place_{{kFixOne, 0, 0, 0, kFixOne, 0, 0, 0, kFixOne}, kFixOne, kFixOne};  // the record being loaded
};

}  // namespace

void tt_get_hmetrics(TtKey& key, int glyph) {
  const uint32_t count = key.number_of_hmetrics;
  const uint32_t length = key.tables[TT_HMTX].length;
  if (count == 0) tt_raise(TT_TABLE_MISSING);
  const auto g = static_cast<uint32_t>(glyph);
  if (g < count) {
    const uint8_t* p = tt_get_table(key, 4 * g, 4, TT_HMTX, true);
    key.advance_width = static_cast<int16_t>(tt_u16(p));
    key.left_side_bearing = tt_s16(p + 2);
    return;
  }
  key.advance_width = static_cast<int16_t>(tt_u16(tt_get_table(key, 4 * (count - 1), 2, TT_HMTX, true)));
  const uint32_t at = 4 * count + 2 * (g - count);
  key.left_side_bearing = at + 2 <= length ? tt_s16(tt_get_table(key, at, 2, TT_HMTX, true)) : 0;
}

void tt_get_glyph_location(TtKey& key, int glyph, uint32_t& offset, uint32_t& length) {
  const auto g = static_cast<uint32_t>(glyph);
  uint32_t next;
  if (key.loca_format == 0) {
    const uint8_t* p = tt_get_table(key, 2 * g, 4, TT_LOCA, true);
    offset = 2u * tt_u16(p);
    next = 2u * tt_u16(p + 2);
  } else {
    const uint8_t* p = tt_get_table(key, 4 * g, 8, TT_LOCA, true);
    offset = tt_u32(p);
    next = tt_u32(p + 4);
  }
  if (next < offset || next > key.tables[TT_GLYF].length) tt_raise(TT_TABLE_MISSING);
  length = next - offset;
}

int tt_fit_glyph(TtKey& key, bool grid_fit) {
  TtGlobalState& gs = tt_global(key);
  key.zone_index = 1;
  key.component_count = 1;
  key.composite = 0;
  key.metrics_saved = 0;
  key.component = TtTransform{kFixOne, 0, 0, 0, kFixOne, 0, 0, 0, kFixOne};
  key.component_plain = 1;
  key.glyph_point_base = key.glyph_contour_base = 0;
  key.points_loaded = key.contours_loaded = 0;
  if (gs.defaults.instruct_control & 1) grid_fit = false;
  int status = 0;
  {
    SavedTransform saved(key);
    try {
      Loader loader(key, grid_fit);
      status = loader.load(key.glyph_index, 0);
    } catch (const TtError& e) {
      status = e.status;
    }
  }
  key.glyph_point_base = key.glyph_contour_base = 0;
  if (status) return status;
  const int32_t n = key.points_loaded;
  key.zones[1] = {n + 4, key.contours_loaded};
  if (key.identity) return 0;
  TtZoneView z = tt_zone_view(key, 1);
  const TtTransform& t = key.instance;
  for (int32_t i = 0; i < n + 4; ++i) {
    if (key.x_stretch == 0 || key.y_stretch == 0) {
      z.cx[i] = z.cy[i] = 0;
      continue;
    }
    int32_t x = tt_fix_div(z.cx[i], key.x_stretch), y = tt_fix_div(z.cy[i], key.y_stretch);
    if (t.xp != 0 || t.yp != 0 || t.w != kFixOne) {
      transform_point(x, y, t);
    } else {
      const int32_t nx = tt_fix_mul(x, t.xx) + tt_fix_mul(y, t.yx);
      const int32_t ny = tt_fix_mul(x, t.xy) + tt_fix_mul(y, t.yy);
      x = nx;
      y = ny;
    }
    z.cx[i] = x;
    z.cy[i] = y;
  }
  return 0;
}
