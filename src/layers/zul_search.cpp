// Search set-up of engine streams (the layer's query, search and filter
// and the stream's window and near point turned into engine constraints)
// and the conversions between layer shapes, map boxes and engine shapes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/zul_driver.h"

// Turns a layer's search and filter settings into constraints on its engine stream, converting
// boxes and shapes between layer doubles and engine points on the way. zul_prepare_search drives
// the work: it ends the stream's previous run, clears the constraints, binds columns, then sets an
// envelope or search shape and after it a filter shape. Constraint shapes pass through build,
// which fetches or converts a source and buffers it if asked. The relation codes here swap 9 with
// 10 and 11 with 12; 1 and codes outside 2 to 15 give 0, the rest pass unchanged.
int zul_engine_method(int relation) {
  switch (relation) {
    case 1: return 0;
    case 9: return 10;
    case 10: return 9;
    case 11: return 12;
    case 12: return 11;
    default: return relation >= 2 && relation <= 15 ? relation : 0;
  }
}

// Corner order is low x, low y, high x, high y, the same that zul_box_to_envelope reads back.
void zul_envelope_to_box(double* box, const zcl_envelope& e) {
  zcl_point_from_system(zcl_point{e.xmin, e.ymin}, box);
  zcl_point_from_system(zcl_point{e.xmax, e.ymax}, box + 2);
}

void zul_box_to_envelope(zcl_envelope& e, const double* box) {
  zcl_point lo, hi;
  zcl_point_to_system(lo, box);
  zcl_point_to_system(hi, box + 2);
  e = {lo.x, lo.y, hi.x, hi.y};
}

// Several engine entity codes fold into one layer type, so the exact code is lost on the way back.
// An unlisted entity or a failed point allocation gives nullptr.
shape_ptr zul_shape_from_engine(const zcl_shape& es) {
  int kind = 0;
  switch (es.entity) {
    case 1: case 7: kind = SHAPE_POINT; break;
    case 2: case 3: case 4: kind = SHAPE_LINE; break;
    case 5: kind = SHAPE_POLYGON; break;
    case 6: kind = SHAPE_DONUT; break;
    default: return nullptr;
  }
  auto s = std::make_unique<layer_shape>();
  zul_envelope_to_box(s->box, es.envelope);
  s->z_range[0] = es.zlo;
  s->z_range[1] = es.zhi;
  zcl_point_from_system(es.label, s->label);
  s->type = kind;
  const int n = static_cast<int>(es.points.size());
  if (shape_alloc_points(*s, n) != 0) return nullptr;
  s->count = n;
  for (int i = 0; i < n; ++i) zcl_point_from_system(es.points[static_cast<size_t>(i)], &s->points[2 * static_cast<size_t>(i)]);
  // Orientation works on the coordinates, so it has to wait until the points are filled in.
  shape_orient(*s);
  return s;
}

namespace {

// The fields of a shape the driver builds, all but its points.
void built_fields(zcl_shape& es) {
  es.layer = 1;
  es.fid = 0;
  es.half = 0;
  std::memset(es.words3, 0, sizeof es.words3);
  es.label = {};
  es.envelope = {};
  es.zlo = es.zhi = 0;
  std::memset(es.reserved, 0, sizeof es.reserved);
  es.second.clear();
  // The count is taken from the points, so callers fill these before calling here.
  es.count = static_cast<int32_t>(es.points.size());
}

// Try the entity types in turn; the status of the last one.
int verified(zcl_shape& es, std::initializer_list<int> types) {
  int st = 0;
  // Stops at the first type the engine accepts, which stays in es.entity. A line is tried as 3
  // and, if that is refused, as 2; only the last refusal is reported.
  for (int t : types) {
    es.entity = static_cast<int16_t>(t);
    if ((st = zcl_shape_verify(es)) == 0) return 0;
  }
  zul_report(st);
  return -10;
}

}  // namespace

int zul_shape_to_engine(const layer_shape& s, zcl_shape& es) {
  // The count is held to the coordinate pairs really stored, so a count too large cannot read past
  // the vector; a negative one becomes 0.
  const int n = std::clamp(s.count, 0, static_cast<int>(s.points.size() / 2));
  es.points.assign(static_cast<size_t>(n), zcl_point{});
  for (int i = 0; i < n; ++i) zcl_point_to_system(es.points[static_cast<size_t>(i)], &s.points[2 * static_cast<size_t>(i)]);
  built_fields(es);
  switch (s.type) {
    case SHAPE_POINT: return verified(es, {1, 7});
    case SHAPE_LINE: return verified(es, {3, 2});
    case SHAPE_POLYGON: return verified(es, {5});
    default: return verified(es, {2});
  }
}

// Makes a closed ring by repeating the first corner: box 0, 0, 10, 5 gives (0,0), (10,0), (10,5),
// (0,5), (0,0).
int zul_box_to_engine(zcl_shape& es, const double* box) {
  const double corners[5][2] = {
      {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}, {box[0], box[1]}};
  es.points.assign(5, zcl_point{});
  for (int i = 0; i < 5; ++i) zcl_point_to_system(es.points[static_cast<size_t>(i)], corners[i]);
  built_fields(es);
  return verified(es, {5});
}

namespace {

// Where a constraint shape comes from.
struct source {
  // Nonzero makes this the source, ahead of box and shape.
  int engine_layer = 0;  // with fid: a feature of an engine layer
  int fid = 0;
  const layer_shape* shape = nullptr;
  const double* box = nullptr;
};

// Takes the first source that is set: engine feature, box, then shape. The shape is dereferenced
// unchecked, so one of the three must be given.
int put_source(const source& from, zcl_shape& into) {
  if (from.engine_layer) {
    if (int st = zcl_feature_get(from.engine_layer, from.fid, into)) {
      zul_report(st);
      return -23;
    }
    return 0;
  }
  if (from.box) return zul_box_to_engine(into, from.box);
  return zul_shape_to_engine(*from.shape, into);
}

// Build constraint shape T (marked made) from a source, buffered by d.
int build(zcl_shape& t, int32_t& made, const source& from, int d, int buffer_code) {
  zcl_shape_new(t, 0);
  made = 1;
  // Distances below 1, negative ones included, mean no buffer, and the source goes straight into
  // t.
  if (d < 1) return put_source(from, t);
  zcl_shape temp;
  zcl_shape_new(temp, 0);
  if (int rc = put_source(from, temp)) {
    zcl_shape_free(temp);
    return rc;
  }
  int st = zcl_shape_buffer(temp, static_cast<double>(d), t);
  // Status -29 from the buffer call does not fail the build: the copy call is made instead, and
  // its status decides.
  if (st == -29) st = zcl_shape_copy(t, temp);
  zcl_shape_free(temp);
  if (st != 0) {
    zul_report(st);
    return buffer_code;
  }
  return 0;
}

// Build from a feature of another layer, by its source type.
int build_from_feature(zcl_shape& t, int32_t& made, const char* other, int fid, int d, int buffer_code,
                       int missing_code) {
  layer_record* o = lyr_lookup(other);
  if (!o) return missing_code;
  // A feature of an engine layer is fetched by layer number and feature id; other sources have to
  // be read as a layer shape and converted.
  if (o->source_type == SOURCE_ENGINE) {
    zcl_layer_desc desc;
    if (int st = zul_describe(o->source, desc)) {
      zul_report(st);
      return -5;
    }
    return build(t, made, source{desc.number, fid, nullptr, nullptr}, d, buffer_code);
  }
  shape_ptr s;
  if (lyr_feature_shape(other, fid, s) != 0 || !s) return -3;
  const int rc = build(t, made, source{0, 0, s.get(), nullptr}, d, buffer_code);
  // The source only borrows the shape, so it is released after build has returned.
  shape_free(*s);
  return rc;
}

// Unlike std::clamp, this is defined for an inverted range: with lo above hi the result is lo.
int clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

int zul_prepare_search(int handle, int update) {
  zul_stream* s = zul_stream_of(handle);
  if (!s) return -3;
  if (!zul_connected()) return -2;
  // attribute_mode still describes the previous run here and picks the matching end call, so it
  // must be read before it is reset below.
  if (s->positioned) {
    if (s->attribute_mode) zcl_stream_end();
    else zcl_search_end();
  }
  s->positioned = 0;
  s->attribute_mode = 1;
  zcl_constraints_clear();
  const int layer = s->description.number;
  if (int st = zcl_bind_columns(layer, s->columns.get(), 2)) {
    zul_report(st);
    return -21;
  }
  // For updates a second list holding just the first bound column is bound as well, with 1 as the
  // last argument instead of 2.
  if (update && s->column_count > 0 && s->columns && !s->columns->columns.empty()) {
    zcl_column_list_ptr list;
    if (int st = zcl_columns_select(layer, list, 1, {s->columns->columns[0].name})) {
      // Status -51 is replaced by the database's own error before the result is chosen; -37 then
      // gives -9 and the others -13.
      if (st == -51) st = zcl_dbms_error();
      return st == -37 ? -9 : -13;
    }
    zul_values_alloc(*list);
    if (int st = zcl_bind_columns(layer, list.get(), 1)) {
      zul_report(st);
      return -13;
    }
    s->update_columns = std::move(list);
  }
  // A near point becomes a square: point (100, 50) with distance 10 gives 90, 40, 110, 60. The
  // early return leaves the layer's search, its filter and the clip window out.
  if (s->near_mode) {
    const double box[4] = {s->near_x - s->near_distance, s->near_y - s->near_distance,
                           s->near_x + s->near_distance, s->near_y + s->near_distance};
    zul_box_to_envelope(s->search_envelope, box);
    if (int st = zcl_set_envelope(s->search_envelope)) {
      zul_report(st);
      return -26;
    }
    s->attribute_mode = 0;
    return 0;
  }
  const layer_record& r = *s->layer;
  const double units = zul_units();
  // Cut to whole engine units, so a product of 2.9 becomes 2 and one below 1 means no buffer.
  const int d = static_cast<int>(std::trunc(r.search_distance * units));
  bool window_used = false;
  if (r.search_method != 0) {
    // Only a plain box with all four coordinates can become an envelope; features and other shapes
    // go through a constraint shape.
    const bool box_search = r.search_feature == 0 && r.search_shape && r.search_shape->type == SHAPE_BOX &&
                            r.search_shape->points.size() >= 4;
    if (r.search_feature != 0 || !box_search) {
      int rc = 0;
      if (r.search_feature != 0)
        rc = build_from_feature(s->search_shape, s->search_shape_made, r.search_layer, r.search_feature, d, -24, -28);
      else if (r.search_shape)
        rc = build(s->search_shape, s->search_shape_made, source{0, 0, r.search_shape.get(), nullptr}, d, -24);
      else
        rc = -24;
      if (rc) return rc;
      if (int st = zcl_set_search_shape(s->search_shape)) {
        zcl_shape_free(s->search_shape);
        zul_report(st);
        return -26;
      }
    } else {
      const double* p = r.search_shape->points.data();
      const double box[4] = {p[0], p[1], p[2], p[3]};
      zcl_envelope e;
      zul_box_to_envelope(e, box);
      // Growing the envelope by d on each side stands in for a buffer; the corners stay square.
      e = {e.xmin - d, e.ymin - d, e.xmax + d, e.ymax + d};
      if (s->clip) {
        const zcl_envelope& c = s->clip_envelope;
        // Each edge is clamped separately, so a box beyond the window collapses onto its border: x
        // from 150 to 200 against a window of 0 to 100 gives 100 to 100.
        e = {clamp(e.xmin, c.xmin, c.xmax), clamp(e.ymin, c.ymin, c.ymax), clamp(e.xmax, c.xmin, c.xmax),
             clamp(e.ymax, c.ymin, c.ymax)};
        window_used = true;
      }
      if (r.extent_known) {
        zcl_envelope x;
        zul_box_to_envelope(x, r.extent);
        e = {clamp(e.xmin, x.xmin, x.xmax), clamp(e.ymin, x.ymin, x.ymax), clamp(e.xmax, x.xmin, x.xmax),
             clamp(e.ymax, x.ymin, x.ymax)};
      }
      s->search_envelope = e;
      if (int st = zcl_set_envelope(e)) {
        zul_report(st);
        return -26;
      }
    }
    // Tells the next call to end this run with zcl_search_end.
    s->attribute_mode = 0;
  } else if (s->clip) {
    // Without a search the clip window itself serves as the envelope.
    s->search_envelope = s->clip_envelope;
    if (int st = zcl_set_envelope(s->clip_envelope)) {
      zul_report(st);
      return -26;
    }
    window_used = true;
    s->attribute_mode = 0;
  }
  const int d2 = static_cast<int>(std::trunc(r.filter_distance * units));
  if (r.filter_method != 0) {
    int rc = 0;
    if (r.filter_feature != 0) {
      rc = build_from_feature(s->filter_shape, s->filter_shape_made, r.filter_layer, r.filter_feature, d2, -25, -29);
    } else if (r.filter_shape) {
      const layer_shape& f = *r.filter_shape;
      // A local copy of the corners is enough, as build uses the box only during the call.
      double box[4] = {};
      if (f.type == SHAPE_BOX && f.points.size() >= 4) std::memcpy(box, f.points.data(), sizeof box);
      rc = build(s->filter_shape, s->filter_shape_made,
                 f.type == SHAPE_BOX ? source{0, 0, nullptr, box} : source{0, 0, &f, nullptr}, d2, -25);
    } else {
      rc = -25;
    }
    if (rc) return rc;
    if (int st = zcl_set_filter_shape(s->filter_shape, zul_engine_method(r.filter_method), r.filter_sense ? 1 : 0)) {
      zcl_shape_free(s->filter_shape);
      zul_report(st);
      return -27;
    }
  } else if (s->clip && !window_used) {
    double box[4];
    zul_envelope_to_box(box, s->clip_envelope);
    if (int rc = build(s->filter_shape, s->filter_shape_made, source{0, 0, nullptr, box}, 0, -25)) return rc;
    if (int st = zcl_set_filter_shape(s->filter_shape, 0, 1)) {
      zcl_shape_free(s->filter_shape);
      zul_report(st);
      return -27;
    }
  }
  return 0;
}
