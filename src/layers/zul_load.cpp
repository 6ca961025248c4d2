// Loading coverage features into engine layers, polygon assembly from arcs
// with the merging of rings that touch, commit batches, and the annotation
// store.
#include "layers/zul_load.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "layers/zul_create.h"
#include "layers/zul_driver.h"
#include "vkbase/messages.h"
#include "vkbase/stores.h"
#include "vkbase/vk_memory.h"
#include "vkfeat/polygons.h"

namespace {

// The same number limits a commit batch in `zul_batch_step` and goes to `zcl_load_stream_begin`,
// so a change here affects both ways of loading.
constexpr int kBatch = 1000;
constexpr int32_t kAnnotationMarker = 71;

// Shared by all the `zul_load_*` calls and replaced as a whole: `zul_load_begin` builds a new
// context aside and moves it in here once every step has succeeded, and `finish` removes it.
std::unique_ptr<zul_load> loading;  // the load in progress
std::unique_ptr<zul_load> storing;  // the annotation store in progress

// The result goes only to `zcl_load_stream_begin` as the points argument; no loader limits a
// feature's points by it.
int points_per_feature(int feature_type) {
  switch (feature_type) {
    case 2: return 50;
    case 3: return 100;
    case 6: return 10;
    default: return 1;
  }
}

// The context of a loader: -2 not connected, -3 no load.
int current(zul_load*& ctx) {
  // The connection is tested first, so a context left over from a lost connection answers -2 and
  // is not used.
  if (!zul_connected()) return -2;
  ctx = loading.get();
  return ctx ? 0 : -3;
}

zcl_point to_system(double x, double y) {
  const double map[2] = {x, y};
  zcl_point p;
  zcl_point_to_system(p, map);
  return p;
}

// The load shape's fields around its points, for an entity type.
void shape_fields(zul_load& ctx, int entity) {
  // One shape serves every feature of a load, so whatever the previous verification or insert left
  // in it is reset here. The points must be in place before the call, because `count` is taken
  // from them.
  zcl_shape& s = ctx.load_shape;
  s.count = static_cast<int32_t>(s.points.size());
  s.fid = 0;
  s.half = 0;
  s.second.clear();
  s.layer = ctx.description.number;
  std::fill(std::begin(s.words3), std::end(s.words3), 0);
  s.label = {};
  s.envelope = {};
  s.zlo = s.zhi = 0;
  s.reserved[0] = s.reserved[1] = 0;
  s.entity = static_cast<int16_t>(entity);
}

// Verify the load shape as `first`, then (when given) as `second`; a
// remaining failure is reported: 0 or -10.
int verified(zul_load& ctx, int first, int second) {
  // The second attempt changes the entity alone and keeps the points as the first verification
  // left them. Lines come with 3 then 2, single points with 1 and no fallback (0). The status
  // reported is that of the last attempt.
  shape_fields(ctx, first);
  int st = zcl_shape_verify(ctx.load_shape);
  if (st != 0 && second != 0) {
    ctx.load_shape.entity = static_cast<int16_t>(second);
    st = zcl_shape_verify(ctx.load_shape);
  }
  if (st != 0) {
    zul_report(st);
    return -10;
  }
  return 0;
}

// Insert the verified load shape with the context's column values and
// count it into the batch: 0 or -10.
int inserted(zul_load& ctx, int& fid) {
  // With bound columns the insert takes whatever their buffers hold at this moment, so
  // `zul_load_attributes` has to run before the call that loads the feature.
  const int st = ctx.columns ? zcl_feature_insert_attributes(ctx.load_shape) : zcl_feature_insert(ctx.load_shape);
  if (st != 0) {
    zul_report(st);
    return -10;
  }
  // Set before the batch step: when the commit there fails, the caller gets -10 although `fid`
  // already holds the number of the inserted feature.
  fid = ctx.load_shape.fid;
  if (int b = zul_batch_step(ctx)) {
    zul_report(b);
    return -10;
  }
  return 0;
}

// One point, verified and inserted.
int load_point(zul_load& ctx, double x, double y, int& fid) {
  ctx.load_shape.points.assign(1, to_system(x, y));
  if (int rc = verified(ctx, 1, 0)) return rc;
  return inserted(ctx, fid);
}

arcrec read_arc(int arc_file, int number) {
  arcrec arc;
  // A record that passes this test has two coordinates for each of its points, so `load_rings` and
  // `zul_load_node` index `xy` by `npts` without testing again.
  if (arcrdrC(arc_file, number, &arc) != 0 || arc.npts < 0 || arc.xy.size() < 2 * static_cast<size_t>(arc.npts))
    fatalC("Error in reading ARC", 0);
  return arc;
}

int load_arc(zul_load& ctx, const arcrec& arc, int& fid) {
  // A record from `zul_load_arc_record` has not been through `read_arc`, so its point count is
  // limited to the coordinates present: 5 points claimed with 8 coordinates give 4. A negative
  // count gives no points.
  const int n = std::min(arc.npts, static_cast<int32_t>(arc.xy.size() / 2));
  ctx.load_shape.points.clear();
  for (int i = 0; i < n; ++i) ctx.load_shape.points.push_back(to_system(arc.xy[2 * i], arc.xy[2 * i + 1]));
  if (int rc = verified(ctx, 3, 2)) return rc;
  return inserted(ctx, fid);
}

// Column value for the annotation BLOB, and its release after the insert.
zcl_column* annotation_column(zul_load& ctx) {
  // None when the load runs without attributes or the layer has no annotation column;
  // `insert_annotation` then inserts the shape without a BLOB.
  if (!ctx.columns || ctx.annotation_column < 0 ||
      ctx.annotation_column >= static_cast<int>(ctx.columns->columns.size()))
    return nullptr;
  return &ctx.columns->columns[static_cast<size_t>(ctx.annotation_column)];
}

// Placement points of an annotation record into the load shape, verified
// as a point (one) or a line (more).
int annotation_shape(zul_load& ctx, const annrec& rec) {
  std::vector<double> xy(2 * ANN_MAX_POINTS);
  // A negative count from `annglnC` becomes 0. A record without placement points is therefore
  // still verified, as a line without points, and the engine's status decides.
  const int n = std::max(0, annglnC(&rec, xy.data(), ANN_MAX_POINTS));
  ctx.load_shape.points.clear();
  for (int i = 0; i < n; ++i) ctx.load_shape.points.push_back(to_system(xy[2 * i], xy[2 * i + 1]));
  return n == 1 ? verified(ctx, 1, 0) : verified(ctx, 3, 2);
}

// Insert the verified annotation with its record as the BLOB value; the
// BLOB is let go after the insert either way.
int insert_annotation(zul_load& ctx, const annrec& rec, int words, int& fid) {
  zcl_column* c = annotation_column(ctx);
  if (c) {
    c->blob.data = zul_annotation_blob(rec, words);
    c->blob.length = static_cast<int32_t>(c->blob.data.size());
    c->blob.present = true;
  }
  const int rc = inserted(ctx, fid);
  // Cleared so that this record is not written again with the next feature inserted through the
  // same bound column.
  if (c) c->blob = zcl_blob{};
  return rc;
}

// Polygon assembly from a list of signed arc numbers (0 between rings),
// then verification with ring merging, insert.
template <class Entry>
int load_rings(zul_load& ctx, int count, Entry entry, int arc_file, int& fid) {
  // The rings lie one after another in the load shape, and `ends` collects the index after each
  // ring. An outer ring of 5 points and an island of 4 give `ends` {5, 9} and one island. `start`
  // is where the ring being built begins.
  std::vector<zcl_point>& p = ctx.load_shape.points;
  p.clear();
  size_t start = 0;
  std::vector<int> ends;
  // Turns the current ring round, leaving the finished rings before `start` untouched. Every ring
  // is collected in the order of its arc list and reversed once when complete.
  auto reverse_ring = [&] { std::reverse(p.begin() + static_cast<std::ptrdiff_t>(start), p.end()); };
  for (int i = 0; i < count; ++i) {
    const int e = entry(i);
    if (e == 0) {
      ends.push_back(static_cast<int>(p.size()));
      reverse_ring();
      start = p.size();
      continue;
    }
    const arcrec arc = read_arc(arc_file, e < 0 ? -e : e);
    // An arc with the same polygon on both sides does not bound the area, so it adds no points.
    if (arc.lpoly == arc.rpoly) continue;
    const int n = arc.npts;
    // The first vertex of a following arc repeats the last one already in the ring, so it is left
    // out. A negative entry runs the arc backwards: with vertices A, B, C and a ring that already
    // ends in C, the entry adds B and A.
    const bool drop_first = p.size() > start;
    for (int k = drop_first ? 1 : 0; k < n; ++k) {
      const int v = e > 0 ? k : n - 1 - k;
      p.push_back(to_system(arc.xy[2 * static_cast<size_t>(v)], arc.xy[2 * static_cast<size_t>(v) + 1]));
    }
  }
  // The last ring has no 0 after it, so it is closed here. Its end is recorded even when the ring
  // is empty, so `ends` has at least one element and `islands` cannot go below 0.
  if (p.size() > start) reverse_ring();
  ends.push_back(static_cast<int>(p.size()));
  const int islands = static_cast<int>(ends.size()) - 1;
  shape_fields(ctx, 5);
  // The assembled points are kept because `ends` refers to them as they were before verification.
  // On -27, the one status that leads to merging, they are put back and the touching rings joined;
  // any other failure is reported as it is. The copy already carries entity 5, which the merged
  // shape keeps.
  zcl_shape copy;
  int st = zcl_shape_new(copy, 0);
  if (st == 0) st = zcl_shape_copy(copy, ctx.load_shape);
  if (st == 0) {
    st = zcl_shape_verify(ctx.load_shape);
    if (st == -27) {
      st = zcl_shape_copy(ctx.load_shape, copy);
      if (st == 0) st = zul_merge_rings(islands, ends, ctx.load_shape);
    }
  }
  zcl_shape_free(copy);
  if (st != 0) {
    zul_report(st);
    return -10;
  }
  return inserted(ctx, fid);
}

// End a load or store context: the final commit (or stream end) first;
// a failure keeps the context. 0 or -2.
int finish(std::unique_ptr<zul_load>& ctx, bool announce) {
  // Without a connection the context stays in place, so the call can be repeated. The same holds
  // when the final commit or stream end fails, since the function returns before anything is
  // released.
  if (!zul_connected()) return -2;
  if (!ctx) return 0;
  int st = 0;
  // The two modes exclude each other. A context with neither set, as when `zcl_begin` failed, goes
  // straight to the release.
  if (ctx->transaction_mode && ctx->count_since_commit > 0) {
    if (announce) informC(" ", 1);
    st = zcl_commit();
  } else if (ctx->stream_mode) {
    st = zcl_load_stream_end();
  }
  if (st != 0) {
    zul_report(st);
    return -2;
  }
  zcl_shape_free(ctx->load_shape);
  // The columns are unbound before the reset destroys the context that holds their list and value
  // buffers.
  zcl_bind_columns(ctx->description.number, nullptr, 1);
  ctx.reset();
  return 0;
}

// End the context in `slot` (a failed final commit is let go), then a new
// one for the layer: 0, or -5 (reported).
int fresh_context(std::unique_ptr<zul_load>& slot, bool announce, const layer_record& layer,
                  std::unique_ptr<zul_load>& ctx) {
  // The old context is gone from here on, whatever becomes of the new one: after a failed
  // `zul_load_begin` the loaders answer -3 and do not go on with the earlier load.
  finish(slot, announce);
  slot.reset();
  ctx = std::make_unique<zul_load>();
  if (int st = zul_describe(layer.source, ctx->description)) {
    zul_report(st);
    return -5;
  }
  return 0;
}

}  // namespace

std::vector<unsigned char> zul_annotation_blob(const annrec& record, int words) {
  // Limited to the size of `annrec`, so the copy cannot read past the record. One placement point
  // makes 140 words: 560 bytes and the marker's 4 give a BLOB of 564.
  const size_t bytes = 4 * static_cast<size_t>(std::clamp(words, 0, static_cast<int>(sizeof(annrec) / 4)));
  std::vector<unsigned char> blob(4 + bytes);
  std::memcpy(blob.data(), &kAnnotationMarker, 4);
  std::memcpy(blob.data() + 4, &record, bytes);
  // The marker is converted together with the record, so both must be in native order up to this
  // call.
  zul_annotation_order(0, blob.data(), static_cast<int>(blob.size()));
  return blob;
}

// The steps build on each other: describe the layer, describe the columns and give them buffers,
// prepare the annotation column, bind, make the shape, then start a stream or transaction. An
// error before the end leaves `loading` empty.
int zul_load_begin(const layer_record& layer, int attributes) {
  if (!zul_connected()) return -2;
  std::unique_ptr<zul_load> ctx;
  if (int rc = fresh_context(loading, true, layer, ctx)) return rc;
  const int number = ctx->description.number;
  if (attributes) {
    int st = zcl_columns_describe(number, ctx->columns);
    // -51 stands for an error of the database itself, whose own code is fetched in its place. If
    // that turns out to be -37, the layer has no attribute table and the load goes on with shapes
    // alone.
    if (st == -51) st = zcl_dbms_error();
    if (st == -37) {
      ctx->columns.reset();
    } else if (st != 0) {
      zul_report(st);
      return -8;
    } else if (zul_values_alloc(*ctx->columns) != 0) {
      return -12;
    }
  }
  if (ctx->columns && layer.feature_type == 6) {
    auto& cols = ctx->columns->columns;
    auto it = std::find_if(cols.begin(), cols.end(),
                           [](const zcl_column& c) { return strcasecmp(c.name.c_str(), "VK_ANNO_TEXT") == 0; });
    if (it == cols.end()) {
      nonftlC("Annotation Column VK_ANNO_TEXT is not within table", -1);
      return -13;
    }
    if (it->type != COL_BLOB) {
      nonftlC("Annotation Column VK_ANNO_TEXT is not a BLOB", -1);
      return -13;
    }
    // This column's content travels in `blob`, which `insert_annotation` fills for each feature,
    // so the plain value buffer is given up.
    it->value.clear();
    it->has_value = false;
    it->blob = zcl_blob{};
    it->indicator = 0;
    ctx->annotation_column = static_cast<int32_t>(it - cols.begin());
  }
  if (ctx->columns)
    if (int st = zcl_bind_columns(number, ctx->columns.get(), 1)) {
      zul_report(st);
      return -13;
    }
  if (int st = zcl_shape_new(ctx->load_shape, 0)) {
    zul_report(st);
    // The columns are already bound at this point and `ctx` is about to be destroyed, so the
    // binding has to be undone first.
    if (ctx->columns) zcl_bind_columns(number, nullptr, 1);
    return -12;
  }
  const zcl_version* v = zul_version();
  // True from 2.1 release 1 upward within major 2, and for majors above 3: 2.1.1 and 2.2.0 stream,
  // 2.1.0 does not. A known version that does not stream starts no transaction either; only a
  // connection without a version record goes directly to transactions.
  const bool stream = v && (v->major > 3 || (v->major == 2 && ((v->minor == 1 && v->release >= 1) || v->minor > 1)));
  if (stream) {
    // A refused stream falls back to a transaction. If that cannot be started either, the load
    // still succeeds with neither mode, and `zul_batch_step` and `finish` commit nothing.
    if (zcl_load_stream_begin(number, points_per_feature(layer.feature_type), kBatch) == 0) ctx->stream_mode = 1;
    else if (zcl_begin() == 0) ctx->transaction_mode = 1;
  } else if (!v) {
    if (zcl_begin() == 0) ctx->transaction_mode = 1;
  }
  loading = std::move(ctx);
  return 0;
}

int zul_load_end() { return finish(loading, true); }

int zul_load_map(int table, int n, const std::vector<std::string>& old_names,
                 const std::vector<std::string>& new_names) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  // Cleared before the early return, so a table that offers nothing does not leave the mapping of
  // an earlier table in force.
  ctx->mapping.clear();
  if (!ctx->columns || ctx->columns->columns.empty() || tavinfC(table, 4) <= 0) return 0;
  const size_t renames = static_cast<size_t>(std::max(n, 0));
  // Both lists are cut to the first `n` names, or to their own length if shorter; a negative `n`
  // means no renames.
  const std::vector<std::string> olds(old_names.begin(), old_names.begin() + std::min(renames, old_names.size()));
  const std::vector<std::string> news(new_names.begin(), new_names.begin() + std::min(renames, new_names.size()));
  const std::vector<std::string> items = zul_item_names(table);
  ctx->mapping.resize(ctx->columns->columns.size());
  // `mapping` runs parallel to the columns, and a column that no item feeds stays empty. The item
  // loop does not stop at a match, so if two items translate to the same column name, the later
  // one wins.
  for (size_t c = 0; c < ctx->columns->columns.size(); ++c)
    for (const std::string& item : items) {
      const std::string name = zul_column_name(item, olds, news);
      tavitm def;
      if (!name.empty() && strcasecmp(name.c_str(), ctx->columns->columns[c].name.c_str()) == 0 &&
          tavex2C(table, item.c_str(), &def))
        ctx->mapping[c] = def;
    }
  return 0;
}

int zul_load_attributes(int table, int record) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  if (!ctx->columns) return 0;
  // Emptied before the record is read, so that columns without a mapping do not carry the previous
  // record's values into the next insert, nor do any when the read fails with -4.
  for (zcl_column& c : ctx->columns->columns) {
    if (c.type == COL_BLOB) c.blob = zcl_blob{};
    else std::fill(c.value.begin(), c.value.end(), 0);
  }
  const int words = std::max(0, tavinfC(table, 2));
  std::vector<char> row(4 * static_cast<size_t>(words) + 4, '\0');
  if (words == 0 || tavgetC(table, record, row.data()) != 0) return -4;
  // Without a successful `zul_load_map` the mapping is empty, the loop does nothing and the
  // columns keep their cleared values.
  for (size_t c = 0; c < ctx->columns->columns.size() && c < ctx->mapping.size(); ++c) {
    if (!ctx->mapping[c] || ctx->mapping[c]->start == 0) continue;
    zcl_column& col = ctx->columns->columns[c];
    if (col.type == COL_BLOB) continue;
    double number = 0;
    std::vector<char> text(static_cast<size_t>(std::max(0, ctx->mapping[c]->width)) + 2, '\0');
    tavdecC(row.data(), 4 * words, &*ctx->mapping[c], &number, text.data(), static_cast<int>(text.size()));
    zul_column_set(col, number, text.data());
  }
  return 0;
}

int zul_load_label(int file, int record, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  labrec lab;
  if (labrdrC(file, record, &lab) != 0) fatalC("Error in reading LAB", 0);
  return load_point(*ctx, lab.x, lab.y, fid);
}

int zul_load_arc(int file, int record, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  return load_arc(*ctx, read_arc(file, record), fid);
}

int zul_load_arc_record(const arcrec& arc, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  return load_arc(*ctx, arc, fid);
}

int zul_load_polygon(int pal_file, int arc_file, int record, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  auto pal = std::make_unique<palrec>();
  // The arc count is taken once, before `entry` starts reading further blocks into the same
  // record. A record that cannot be read counts as one without arcs, and the verification of the
  // empty shape decides the result.
  const int count = palrdrC(pal_file, record, pal.get()) == 0 ? std::max(0, pal->narcs) : 0;
  const auto entry = [&](int i) {
    // `pal` holds one block of arcs at a time, three words each with the signed arc number first.
    // Index PAL_BLOCK reads the block starting at arc PAL_BLOCK + 1 and takes its slot 0. This
    // works because `load_rings` asks for each index once and in rising order.
    if (i >= PAL_BLOCK && i % PAL_BLOCK == 0 && palrdmC(pal_file, i + 1, pal.get()) != 0)
      fatalC("Error in reading PAL", 0);
    return pal->arcs[3 * (i % PAL_BLOCK)];
  };
  return load_rings(*ctx, count, entry, arc_file, fid);
}

int zul_load_arc_list(int store, int count, int arc_file, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  // Elements are read whole: the arc number is the first word.
  std::vector<int32_t> element(static_cast<size_t>(std::max(1, MEMWDS(store))));
  const auto entry = [&](int i) {
    // Store elements count from 1, the entries of `load_rings` from 0.
    if (memgetC(store, i + 1, element.data()) != 0) fatalC("Error in reading PAL", 0);
    return element[0];
  };
  return load_rings(*ctx, count, entry, arc_file, fid);
}

int zul_load_node(int node_table, int arc_file, int node, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  const int words = std::max(0, tavinfC(node_table, 2));
  std::vector<char> row(4 * static_cast<size_t>(words) + 4, '\0');
  if (words == 0 || tavgetC(node_table, node, row.data()) != 0) return -4;
  int32_t number = 0;
  std::memcpy(&number, row.data(), sizeof number);
  const arcrec arc = read_arc(arc_file, number);
  // The index of the last vertex is computed from `npts - 1`, so an arc without points has to be
  // caught first.
  if (arc.npts < 1) fatalC("Error in reading ARC", 0);
  // The first vertex if the arc starts at this node, otherwise the last: with 4 points the index
  // is 6, and the point is `xy[6]`, `xy[7]`.
  const size_t v = arc.fnode == node ? 0 : 2 * static_cast<size_t>(arc.npts - 1);
  return load_point(*ctx, arc.xy[v], arc.xy[v + 1], fid);
}

int zul_load_tic(int file, int record, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  ticrec tic;
  // An unreadable tic is returned to the caller as -4, unlike a label or arc, which goes to
  // `fatalC`.
  if (ticrdrC(file, record, &tic) != 0) return -4;
  return load_point(*ctx, tic.x, tic.y, fid);
}

int zul_load_annotation(int file, int record, int& fid) {
  zul_load* ctx = nullptr;
  if (int rc = current(ctx)) return rc;
  auto rec = std::make_unique<annrec>();
  if (annrdrC(file, record, rec.get()) != 0) fatalC("Error in reading ANNotation", 0);
  if (int rc = annotation_shape(*ctx, *rec)) return rc;
  return insert_annotation(*ctx, *rec, ANN_HEADER_WORDS + 4 * rec->npts, fid);
}

int zul_batch_step(zul_load& load) {
  if (!load.transaction_mode) return 0;
  // The counter is raised first, so features 1 to 1000 return here and the 1001st, already
  // inserted, is committed with them. Outside transaction mode nothing is counted.
  if (++load.count_since_commit <= kBatch) return 0;
  MESSTR(".", 1, 0);
  int st = zcl_commit();
  if (st == 0) st = zcl_begin();
  // Reset even when the commit or the new begin failed; the status tells the caller.
  load.count_since_commit = 0;
  return st;
}

namespace {

// Exact comparison without a tolerance. Vertices of different arcs meet here because the same map
// coordinates go through the same conversion in `to_system`.
bool same(const zcl_point& a, const zcl_point& b) { return a.x == b.x && a.y == b.y; }

// Join ring r (closed) with the island [first, end) of p at r[i] = p[l],
// appending the joined ring to b from position s; r becomes that ring,
// started at a point it passes only once.
void join(std::vector<zcl_point>& r, size_t i, const std::vector<zcl_point>& p, size_t first, size_t end, size_t l,
          std::vector<zcl_point>& b, size_t s) {
  // Take r = A B C D A and the island C E F C, meeting at C. The steps below append D, A B, then C
  // E F, then C again to finish the island's loop, and D to close: D A B C E F C D. The shared
  // point now occurs twice in a single closed ring.
  const size_t m = r.size();
  if (i + 1 >= m) i = 0;  // the closing copy stands for the first point
  if (l + 1 >= end) l = first;
  b.resize(s);
  for (size_t k = i + 1; k + 1 < m; ++k) b.push_back(r[k]);
  for (size_t k = 0; k < i; ++k) b.push_back(r[k]);
  for (size_t k = l; k + 1 < end; ++k) b.push_back(p[k]);
  for (size_t k = first; k < l; ++k) b.push_back(p[k]);
  b.push_back(r[i]);
  b.push_back(b[s]);
  const size_t last = b.size() - 1;
  // Looks for the first point that occurs once, leaving out the closing copy. In the example that
  // is D at position `s`, so the ring stays as it is. If every point recurs, the last one before
  // the closing copy is taken.
  size_t t = last - 1;
  for (size_t q = s; q < last; ++q) {
    bool recurs = false;
    for (size_t u = q + 1; u < last && !recurs; ++u) recurs = same(b[u], b[q]);
    if (!recurs) {
      t = q;
      break;
    }
  }
  std::vector<zcl_point> joined;
  if (t > s) {
    // Rotates the ring to begin at t: the points from t up to the closing copy, then those from
    // `s` through t, which closes it again.
    joined.assign(b.begin() + static_cast<std::ptrdiff_t>(t), b.begin() + static_cast<std::ptrdiff_t>(last));
    joined.insert(joined.end(), b.begin() + static_cast<std::ptrdiff_t>(s), b.begin() + static_cast<std::ptrdiff_t>(t + 1));
  } else {
    joined.assign(b.begin() + static_cast<std::ptrdiff_t>(s), b.end());
  }
  r = std::move(joined);
}

}  // namespace

int zul_merge_rings(int islands, const std::vector<int>& ring_ends, zcl_shape& shape) {
  zcl_shape work_a, work_b;
  if (int st = zcl_shape_new(work_a, 0)) return st;
  if (int st = zcl_shape_new(work_b, 0)) {
    zcl_shape_free(work_a);
    return st;
  }
  // A copy of the original points, since the island limits index into it throughout, while the
  // rings in `A` grow and rotate.
  const std::vector<zcl_point> p = shape.points;
  const size_t total = p.size();
  const int a = std::clamp(islands, 0, std::max(0, static_cast<int>(ring_ends.size()) - 1));
  // The limit between ring k and the next, kept within the points present. With ends {5, 9} the
  // outer ring is 0 to 4 and island 0 is 5 to 8.
  auto bound = [&](int k) { return std::min(static_cast<size_t>(std::max(ring_ends[static_cast<size_t>(k)], 0)), total); };
  auto first_of = [&](int k) { return bound(k); };     // island k
  auto end_of = [&](int k) { return bound(k + 1); };
  // One bit per island, counted from 1 (island k has bit k + 1), set when the island has been
  // joined into another ring. It keeps an island from being joined twice and must be released with
  // `bitclsC`.
  const int absorbed = bitcreC();
  std::vector<zcl_point>& A = work_a.points;
  std::vector<zcl_point>& B = work_b.points;
  const size_t outer_end = ring_ends.empty() ? total : bound(0);
  A.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(outer_end));
  // Islands into the outer ring.
  const size_t outer_count = A.size();
  // A join rebuilds `A` and makes the position `i` meaningless, so the scan starts over after each
  // one. It ends with a pass that joins nothing, which must come because each join uses up an
  // island.
  for (bool joined = true; joined;) {
    joined = false;
    B.clear();
    for (size_t i = 0; i < outer_count && i < A.size() && !joined; ++i)
      for (int k = 0; k < a && !joined; ++k) {
        if (bitgetC(absorbed, k + 1)) continue;
        for (size_t l = first_of(k); l < end_of(k); ++l)
          if (same(p[l], A[i])) {
            bitsetC(absorbed, k + 1, 1);
            join(A, i, p, first_of(k), end_of(k), l, B, 0);
            joined = true;
            break;
          }
      }
  }
  // Islands into each other.
  B = A;
  // Comparing with higher islands is enough: an earlier one left unabsorbed has already been
  // scanned against all those after it, including this one. Islands that touch nothing pass
  // through unchanged.
  for (int n = 0; n < a; ++n) {
    if (bitgetC(absorbed, n + 1)) continue;
    A.assign(p.begin() + static_cast<std::ptrdiff_t>(first_of(n)), p.begin() + static_cast<std::ptrdiff_t>(end_of(n)));
    for (bool joined = true; joined;) {
      joined = false;
      for (size_t i = 0; i < A.size() && !joined; ++i)
        for (int k = n + 1; k < a && !joined; ++k) {
          if (bitgetC(absorbed, k + 1)) continue;
          for (size_t l = first_of(k); l < end_of(k); ++l)
            if (same(p[l], A[i])) {
              bitsetC(absorbed, k + 1, 1);
              // The finished rings fill `B` up to `s`. `join` uses the space behind them as
              // scratch and leaves its result in `A`, so the tail is cut off again; the ring is
              // appended once it can grow no further.
              const size_t s = B.size();
              join(A, i, p, first_of(k), end_of(k), l, B, s);
              B.resize(s);
              joined = true;
              break;
            }
        }
    }
    B.insert(B.end(), A.begin(), A.end());
  }
  shape.points = B;
  shape.count = static_cast<int32_t>(B.size());
  zcl_shape_free(work_a);
  zcl_shape_free(work_b);
  bitclsC(absorbed);
  shape.fid = 0;
  // Entity, layer and the other fields are those the caller's shape came with; only points, count
  // and fid were replaced.
  return zcl_shape_verify(shape);
}

int zul_log_open(const layer_record& layer, const char* column) {
  if (!zul_connected()) return -2;
  std::unique_ptr<zul_load> ctx;
  if (int rc = fresh_context(storing, false, layer, ctx)) return rc;
  const int number = ctx->description.number;
  if (int st = zcl_column_describe(number, ctx->columns, column ? column : "", 0)) {
    // The same translation as in `zul_load_begin`, but here a missing attribute table is an error
    // (-9), because the record has nowhere else to go.
    if (st == -51) st = zcl_dbms_error();
    return st == -37 ? -9 : -13;
  }
  if (!ctx->columns || ctx->columns->columns.empty() || ctx->columns->columns[0].type != COL_BLOB) return -13;
  zcl_column& c = ctx->columns->columns[0];
  c.blob = zcl_blob{};
  c.indicator = 0;
  ctx->annotation_column = 0;
  if (int st = zcl_bind_columns(number, ctx->columns.get(), 1)) {
    zul_report(st);
    return -13;
  }
  if (int st = zcl_shape_new(ctx->load_shape, 0)) {
    zul_report(st);
    zcl_bind_columns(number, nullptr, 1);
    return -12;
  }
  // The store never uses a stream. If the transaction cannot be started, it opens all the same and
  // `zul_log_close` has nothing to commit.
  if (zcl_begin() == 0) ctx->transaction_mode = 1;
  storing = std::move(ctx);
  return 0;
}

int zul_store_annotation(const annrec& record, int words, int& fid) {
  if (!zul_connected()) return -2;
  if (!storing) return -3;
  // The record's length must be what its point count makes it, so that
  // no byte beyond the record is stored.
  if (record.npts < 0 || record.npts > ANN_MAX_POINTS || words != ANN_HEADER_WORDS + 4 * record.npts) {
    // The order matters: the first number fills %1% in the message, the second %2%.
    mesintC(words);
    mesintC(record.npts);
    nonftlC("Annotation record of %1% words does not hold its %2% points.", -1);
    return -10;
  }
  if (int rc = annotation_shape(*storing, record)) return rc;
  return insert_annotation(*storing, record, words, fid);
}

int zul_log_close() { return finish(storing, false); }
