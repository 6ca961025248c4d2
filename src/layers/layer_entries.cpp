// Routine-style entries of the layer manager: text fields converted to
// terminated strings and back, numbers dereferenced, each operation's
// result stored in the status argument; iterators over layers and columns,
// column lookups by name, value conversion and item definitions.
#include "layers/layer_entries.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "layers/dispatch.h"
#include "layers/layer_export.h"
#include "layers/layer_table.h"
#include "layers/save_file.h"
#include "vkbase/feature_classes.h"
#include "vkbase/text.h"

namespace {
// A null pointer or a length of zero or less gives an empty string, so an entry can pass on a
// field the caller left out without testing it first.
std::string in(const char* text, int length) { return text && length > 0 ? f772c(text, length) : std::string(); }
// Counterpart of in(): a null field or one without length is skipped, so nothing is written for
// it. Whether the whole string fitted is not reported back.
void out(const std::string& s, char* text, int length) {
  if (text && length > 0) c2f77(s, text, length);
}
// A CHARACTER array of n fields of one length.
std::vector<std::string> fields(const char* array, int n, int length) {
  // Field i begins i * length characters into the array, with no separators between fields: at
  // length 16, field 2 starts at offset 32. The product is formed in size_t so that a large array
  // does not overflow int. A null array or n of zero or less gives an empty list, and a blank
  // field still takes its place, so positions match the caller's.
  std::vector<std::string> v;
  for (int i = 0; i < n && array; ++i) v.push_back(in(array + static_cast<size_t>(i) * length, length));
  return v;
}

// The first min(capacity, columns) column descriptions into the caller's
// arrays; count 0 on failure.
void copy_columns(int rc, const std::vector<column_description>& cols, int capacity, int& count, int* types,
                  int* widths, char* names, int length, int& status) {
  // The status is stored and count zeroed before the early return, so after a failure the caller
  // sees no columns and the arrays keep their old contents.
  status = rc;
  count = 0;
  if (rc != 0) return;
  // A negative capacity is raised to 0 first because std::clamp needs its upper bound to be no
  // less than its lower one. With 12 columns and capacity 10, count becomes 10 and status stays 0,
  // so a shortened list shows only in count having reached the capacity.
  count = std::clamp(static_cast<int>(cols.size()), 0, std::max(capacity, 0));
  for (int i = 0; i < count; ++i) {
    const column_description& c = cols[static_cast<size_t>(i)];
    types[i] = c.type, widths[i] = c.width;
    out(c.name, names + static_cast<size_t>(i) * length, length);
  }
}
// Type and width of the column of that name (case-blind, the last match).
void column_type(const std::vector<column_description>& cols, const std::string& column, int& type, int& width,
                 int& status) {
  // Status starts as 1, meaning not found, and a match turns it to 0. The loop has no break, which
  // is why a later column of the same name overwrites an earlier one. Without a match type is 0
  // and width keeps the caller's value.
  type = 0, status = 1;
  for (const column_description& c : cols)
    if (strcasecmp(c.name, column.c_str()) == 0) type = c.type, width = c.width, status = 0;
}

// A search or filter into the caller's fields.
void selection_out(int rc, const layer_shape* shape, int feature_in, const char* other_in, int capacity,
                   int& shape_type, int& count, double* xy, char* other, int olen, int& feature, int& status) {
  // Shared by LYRGSR and LYRGFL. On failure only status is written, and the caller's feature,
  // shape and name fields stay as they were.
  status = rc;
  if (rc != 0) return;
  feature = feature_in;
  // A nonzero feature number means the selection was made by a feature of another layer: its name
  // goes to other, with count 0 and shape type 10 in place of points. A feature of 0 means the
  // selection is a shape, whose points are copied up to capacity, and other is then left alone.
  if (feature_in != 0) {
    out(other_in, other, olen);
    count = 0, shape_type = 10;
  } else if (shape) {
    status = shape_points_out(*shape, capacity, shape_type, count, xy);
  } else {
    // The getter succeeded but gave neither a feature nor a shape, so there is nothing to return;
    // -1 tells this apart from a success.
    status = -1;
  }
}

// State of the layer iterator: the names of the layers at the start of the
// pass (each looked up again, so a layer deleted since is skipped) and the
// position in them.
struct LayerPass {
  // Copies of the names, not pointers to the records, so the list stays valid when a record goes
  // away in the middle of a pass.
  std::vector<std::string> names;
  // Index of the next name to try, between 0 and names.size(). It moves past each name as that
  // name is looked up, whether or not the layer is then selected.
  size_t next = 0;
};
// One pass for the whole program, kept between calls to LYRSEL. Starting a second pass inside a
// first one replaces the first one's names and position.
LayerPass& layer_pass() {
  static LayerPass p;
  return p;
}
// State of the column iterator LYRCNX: the columns read at the start of the pass and the position
// in them. The layer is not asked again until a new pass starts.
struct ColumnPass {
  std::vector<column_description> cols;
  size_t next = 0;
};
// Also a single shared pass, separate from the one over layers, so a loop over columns can run
// inside a loop over layers but not inside another loop over columns.
ColumnPass& column_pass() {
  static ColumnPass p;
  return p;
}

// Removes one leading dash only: "-shape" becomes "shape", while "--shape" becomes "-shape". An
// empty string is returned unchanged.
std::string without_dash(std::string s) {
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}
}  // namespace

void LYRINI() { lyr_init(); }
void LYRTRM() {
  // The cache is emptied before the layer manager is shut down, while the manager is still up.
  lyr_cache_clear();
  lyr_term();
}
void LYRDEF(const char* name, int nlen, const int& source_type, const char* source, int slen, const char* server,
            int svlen, const char* class_text, int clen, int& status) {
  // The strings made by in() are temporaries that live until the end of this statement. The
  // pointers are therefore good only during the call, as in the other entries that pass c_str().
  status = lyr_define(in(name, nlen).c_str(), source_type, in(source, slen).c_str(), in(server, svlen).c_str(),
                      in(class_text, clen).c_str());
}
void LYRFTY(const char* name, int nlen, int& feature_type) {
  const layer_record* r = lyr_lookup(in(name, nlen).c_str());
  // There is no status argument here; feature type 0 is the sign that no layer of that name was
  // found.
  feature_type = r ? r->feature_type : 0;
}
void LYRDEL(const char* name, int nlen, int& status) { status = lyr_delete(in(name, nlen).c_str()); }
void LYRENG(const char* name, int nlen, const int& kind, const double* box, const int& flag, int& status) {
  status = lyr_engine_set(in(name, nlen).c_str(), kind, box, flag);
}
void LYRLST(int& status) { status = lyr_list(); }
void LYRDSC(const char* name, int nlen, int& status) { status = lyr_describe(in(name, nlen).c_str()); }
void LYRLSF(const char* file, int flen, int& status) { status = lyr_list_file(in(file, flen).c_str()); }
void LYRSAV(const char* file, int flen, int& status) { status = lyr_save(in(file, flen).c_str()); }
void LYRRST(const char* file, int flen, int& status) { status = lyr_restore(in(file, flen).c_str()); }
void LYRQRY(const char* name, int nlen, const char* query, int qlen, int& status) {
  status = lyr_set_query(in(name, nlen).c_str(), in(query, qlen).c_str());
}
void LYRSRS(const char* name, int nlen, const int& method, const double& distance, const int& input_type,
            const int& n, const double* xy, int& status) {
  status = lyr_set_search_shape(in(name, nlen).c_str(), method, distance, shape_make(input_type, n, xy));
}
void LYRFLS(const char* name, int nlen, const int& method, const double& distance, const int& input_type,
            const int& n, const double* xy, const int& sense, int& status) {
  status = lyr_set_filter_shape(in(name, nlen).c_str(), method, distance, shape_make(input_type, n, xy), sense);
}
void LYRSRF(const char* name, int nlen, const int& method, const double& distance, const char* other, int olen,
            const int& feature, int& status) {
  status = lyr_set_search_feature(in(name, nlen).c_str(), method, distance, in(other, olen).c_str(), feature);
}
void LYRFLF(const char* name, int nlen, const int& method, const double& distance, const char* other, int olen,
            const int& feature, const int& sense, int& status) {
  status =
      lyr_set_filter_feature(in(name, nlen).c_str(), method, distance, in(other, olen).c_str(), feature, sense);
}
void LYRCOL(const char* name, int nlen, const int& capacity, int& count, int* types, int* widths, char* names,
            int elen, int& status) {
  std::vector<column_description> cols;
  const int rc = lyr_columns(in(name, nlen).c_str(), cols);
  copy_columns(rc, cols, capacity, count, types, widths, names, elen, status);
}
void LYRMOD(const char* name, int nlen, const int& mode, int& status) {
  status = lyr_set_mode(in(name, nlen).c_str(), mode);
}
void LYRNEA(const int& cursor, const double& x, const double& y, const double& distance, int& feature,
            int& status) {
  status = lyr_first_near(cursor, x, y, distance, feature);
}
void LYROPN(const char* name, int nlen, const int& n, const char* columns, int elen, int& cursor, int& status) {
  // The cache is cleared before the open, so it is emptied even when the open fails. LYRCLS keeps
  // the same order.
  lyr_cache_clear();
  status = lyr_open(in(name, nlen).c_str(), fields(columns, n, elen), cursor);
}
void LYRCLS(const int& cursor, int& status) {
  lyr_cache_clear();
  status = lyr_close(cursor);
}
void LYROCL(const int& cursor, const int& capacity, int& count, int* types, int* widths, char* names, int elen,
            int& status) {
  std::vector<column_description> cols;
  const int rc = lyr_cursor_columns(cursor, cols);
  copy_columns(rc, cols, capacity, count, types, widths, names, elen, status);
}
void LYRWIN(const int& cursor, const double& xmin, const double& ymin, const double& xmax, const double& ymax,
            int& status) {
  status = lyr_set_window(cursor, xmin, ymin, xmax, ymax);
}
void LYRFSU(const int& cursor, int& feature, int& status) { status = lyr_first_update(cursor, feature); }
void LYRFST(const int& cursor, int& feature, int& status) { status = lyr_first(cursor, feature); }
void LYRNXT(const int& cursor, int& feature, int& status) { status = lyr_next(cursor, feature); }
void LYRPUT(const int& cursor, const char* column, int clen, const double& number, const char* text, int tlen,
            int& status) {
  status = lyr_put_value(cursor, in(column, clen).c_str(), number, in(text, tlen).c_str());
}
void LYRDSL(const char* name, int nlen, int& status) { status = lyr_delete_selected(in(name, nlen).c_str()); }
void LYRLOG(const char* name, int nlen, const char* log, int llen, int& status) {
  status = lyr_log_attach(in(name, nlen).c_str(), in(log, llen).c_str());
}
void LYRDFE(const char* name, int nlen, const int& feature, int& status) {
  status = lyr_delete_feature(in(name, nlen).c_str(), feature);
}
void LYREXT(const char* name, int nlen, double* box, double& zmin, double& zmax, double& mmin, double& mmax,
            int& status) {
  layer_extent e;
  status = lyr_extent(in(name, nlen).c_str(), e);
  // Elements 0 to 3 of the extent go to box, which must have room for four numbers; elements 4 to
  // 7 are the z range and then the m range, each as minimum and maximum.
  std::copy(e.v, e.v + 4, box);
  zmin = e.v[4], zmax = e.v[5], mmin = e.v[6], mmax = e.v[7];
}
void LYRVSV(const char* name, int nlen, const char* vfile, int vlen, int& status) {
  status = lyr_save_selection(in(name, nlen).c_str(), in(vfile, vlen).c_str());
}
void LYRVDL(const char* name, int nlen, const char* vfile, int vlen, int& status) {
  status = lyr_delete_selection(in(name, nlen).c_str(), in(vfile, vlen).c_str());
}
void LYRVRD(const char* name, int nlen, const char* vfile, int vlen, const int& n, int& feature, int& status) {
  status = lyr_read_selection(in(name, nlen).c_str(), in(vfile, vlen).c_str(), n, feature);
}
void LYRVCN(const char* name, int nlen, const char* vfile, int vlen, int& count, int& status) {
  status = lyr_selection_count(in(name, nlen).c_str(), in(vfile, vlen).c_str(), count);
}
void LYREXP(const char* name, int nlen, const char* file, int flen, const int& n, const char* columns, int elen,
            int& status) {
  status = lyr_export(in(name, nlen).c_str(), in(file, flen).c_str(), fields(columns, n, elen));
}
void LYRLDB(const char* name, int nlen, const int& flag, int& status) {
  status = lyr_load_begin(in(name, nlen).c_str(), flag);
}
void LYRLDE(const char* name, int nlen, int& status) { status = lyr_load_end(in(name, nlen).c_str()); }
void LYRLDM(const char* name, int nlen, const int& table, const int& n, const char* old_names, int olen,
            const char* new_names, int wlen, int& status) {
  // Both name arrays are read with the same n, so old name i pairs with new name i, although the
  // two arrays may have different field lengths.
  status = lyr_load_map(in(name, nlen).c_str(), table, fields(old_names, n, olen), fields(new_names, n, wlen));
}
void LYRLDA(const char* name, int nlen, const int& table, const int& record, int& status) {
  status = lyr_load_attributes(in(name, nlen).c_str(), table, record);
}
void LYRLDL(const char* name, int nlen, const int& file, const int& record, int& o, int& status) {
  status = lyr_load_label(in(name, nlen).c_str(), file, record, o);
}
void LYRLDC(const char* name, int nlen, const int& file, const int& record, int& o, int& status) {
  status = lyr_load_arc(in(name, nlen).c_str(), file, record, o);
}
void LYRLDP(const char* name, int nlen, const int& pal_file, const int& arc_file, const int& polygon, int& o,
            int& status) {
  status = lyr_load_polygon(in(name, nlen).c_str(), pal_file, arc_file, polygon, o);
}
void LYRLDR(const char* name, int nlen, const arcrec& arc, int& o, int& status) {
  status = lyr_load_arc_record(in(name, nlen).c_str(), arc, o);
}
void LYRLDS(const char* name, int nlen, const int& channel, const int& count, const int& arc_file, int& o,
            int& status) {
  status = lyr_load_arc_list(in(name, nlen).c_str(), channel, count, arc_file, o);
}
void LYRLDN(const char* name, int nlen, const int& table, const int& arc_file, const int& record, int& o,
            int& status) {
  status = lyr_load_node(in(name, nlen).c_str(), table, arc_file, record, o);
}
void LYRLDT(const char* name, int nlen, const int& file, const int& record, int& o, int& status) {
  status = lyr_load_tic(in(name, nlen).c_str(), file, record, o);
}
void LYRLDX(const char* name, int nlen, const int& file, const int& record, int& o, int& status) {
  status = lyr_load_annotation(in(name, nlen).c_str(), file, record, o);
}
void LYRLGO(const char* name, int nlen, const char* column, int clen, int& status) {
  status = lyr_log_open(in(name, nlen).c_str(), in(column, clen).c_str());
}
int LYRLGC(const char* name, int nlen) { return lyr_log_close(in(name, nlen).c_str()); }
void LYRANN(const char* name, int nlen, const annrec& record, const int& words, int& feature, int& status) {
  status = lyr_store_annotation(in(name, nlen).c_str(), record, words, feature);
}
void LYRPRP(const char* name, int nlen, int& source_type, char* source, int slen, char* server, int svlen,
            char* class_text, int clen, int& valid, int& status) {
  // The properties come back as terminated strings in these local buffers and are turned into the
  // caller's fields only on success. After a failure the three text fields are unchanged, while
  // source_type and valid are passed straight through to lyr_properties.
  char src[256] = {}, srv[128] = {}, cls[128] = {};
  status = lyr_properties(in(name, nlen).c_str(), source_type, src, srv, cls, valid);
  if (status != 0) return;
  out(src, source, slen), out(srv, server, svlen), out(cls, class_text, clen);
}
void LYRGMD(const char* name, int nlen, int& mode, int& status) {
  status = lyr_get_mode(in(name, nlen).c_str(), mode);
}
// The stamp is given both in the argument and as the function result, so it can be used either
// way.
int LYRSTM(int& stamp) { return stamp = lyr_stamp(); }

void LYRVAL(const int& cursor, const char* column, int clen, int& type, double& number, char* text, int tlen,
            int& length, int& status) {
  layer_value v;
  status = lyr_value(cursor, in(column, clen).c_str(), v);
  // On failure no output but status is touched.
  if (status != 0) return;
  type = v.type;
  // The column type decides which output is filled: number for numeric and date columns, text for
  // strings, text and length for blobs. The others keep the caller's values, so type has to be
  // looked at before any of them is read.
  switch (v.type) {
    case COL_SMALLINT:
    case COL_INTEGER:
    case COL_REAL:
    case COL_DOUBLE: number = v.number; break;
    // A null string value is returned as an empty text field; nothing in the status marks the
    // difference.
    case COL_STRING: out(v.text ? v.text : "", text, tlen); break;
    case COL_BLOB: {
      // Only what fits the field is copied, and that is the length given back.
      const int n = v.bytes ? std::max(0, std::min(v.length, tlen)) : 0;
      if (n > 0) std::memcpy(text, v.bytes, static_cast<size_t>(n));
      length = n;
      break;
    }
    case COL_DATE:
      // The date is packed into one number as year, month, day. The tm fields count years from
      // 1900 and months from 0, so tm_year 99, tm_mon 11 and tm_mday 31 give 19990000 + 1200 + 31
      // = 19991231. A null date gives 0.
      number = v.date ? (v.date->tm_year + 1900) * 10000.0 + (v.date->tm_mon + 1) * 100.0 + v.date->tm_mday : 0.0;
      break;
    default: break;
  }
}

void LYRGQY(const char* name, int nlen, char* query, int qlen, int& status) {
  char q[1024] = {};
  status = lyr_get_query(in(name, nlen).c_str(), q);
  if (status == 0) out(q, query, qlen);
}

void LYRGSR(const char* name, int nlen, const int& capacity, int& method, double& distance, int& shape_type,
            int& count, double* xy, char* other, int olen, int& feature, int& status) {
  const layer_shape* shape = nullptr;
  char o[64] = {};
  // Feature and name are taken into locals, so that selection_out can leave the caller's fields
  // alone on failure; method and distance are zeroed in any case.
  int f = 0;
  method = 0, distance = 0;
  const int rc = lyr_get_search(in(name, nlen).c_str(), method, distance, shape, f, o);
  selection_out(rc, shape, f, o, capacity, shape_type, count, xy, other, olen, feature, status);
}
void LYRGFL(const char* name, int nlen, const int& capacity, int& method, double& distance, int& shape_type,
            int& count, double* xy, char* other, int olen, int& feature, int& sense, int& status) {
  const layer_shape* shape = nullptr;
  char o[64] = {};
  int f = 0;
  method = 0, distance = 0, sense = 0;
  const int rc = lyr_get_filter(in(name, nlen).c_str(), method, distance, shape, f, o, sense);
  selection_out(rc, shape, f, o, capacity, shape_type, count, xy, other, olen, feature, status);
}

void LYRNAM(const int& capacity, int& count, char* names, int elen, int& status) {
  std::vector<layer_record*> all;
  // count keeps what lyr_all returned, while the names written stop at capacity. With 30 layers
  // and capacity 20, 20 names are stored and count says 30, which tells the caller to come back
  // with a larger array.
  count = lyr_all(all);
  const int n = std::clamp(count, 0, std::max(capacity, 0));
  for (int i = 0; i < n; ++i) out(all[static_cast<size_t>(i)]->name, names + static_cast<size_t>(i) * elen, elen);
  status = 0;
}

// Call with pass 0 to start and a nonzero pass to go on; each call gives one matching layer with
// status 0, and status 1 ends the pass. The class and keyword filters are read anew on every call,
// so the caller has to repeat them each time.
void LYRSEL(const int& pass, const char* class_text, int clen, const char* keyword, int klen, char* name, int nlen,
            int& status) {
  const std::string cls = without_dash(in(class_text, clen)), key = without_dash(in(keyword, klen));
  // Only the keywords "zul" and "shape" restrict the source, in either case and with or without a
  // dash. Any other keyword, an empty one included, gives 0 and lets layers of all sources
  // through.
  const int source = strcasecmp(key.c_str(), "zul") == 0 ? SOURCE_ENGINE
                     : strcasecmp(key.c_str(), "shape") == 0 ? SOURCE_SHAPE
                                                             : 0;
  int code = 0;
  char subclass[128] = {};
  // With no class text code stays 0, which switches off both the class and the subclass test
  // below.
  if (!cls.empty()) fc2codC(cls.c_str(), code, subclass, sizeof subclass);
  LayerPass& p = layer_pass();
  // Only pass 0 takes a new list of names, so layers defined later in the pass do not turn up in
  // it.
  if (pass == 0) {
    std::vector<layer_record*> all;
    lyr_all(all);
    p.names.clear(), p.next = 0;
    for (const layer_record* r : all) p.names.push_back(r->name);
  }
  while (p.next < p.names.size()) {
    // The position advances before the tests, so a skipped layer is not tried again and the next
    // call resumes after the one returned here.
    const layer_record* r = lyr_lookup(p.names[p.next++].c_str());
    if (!r) continue;  // deleted since the pass began
    if (source != 0 && r->source_type != source) continue;
    // The feature type must be equal. The subclass then matches if none was asked for, if it is
    // "*", or if it equals the layer's own regardless of case.
    if (code != 0 && (code != r->feature_type ||
                      !(subclass[0] == '\0' || std::strcmp(subclass, "*") == 0 || strcasecmp(subclass, r->subclass) == 0)))
      continue;
    out(r->name, name, nlen);
    status = 0;
    return;
  }
  // The finished pass is dropped, so a further call with a nonzero pass finds an empty list and
  // again returns status 1; name is left as it was.
  p = LayerPass{};
  status = 1;
}

void LYRCNX(const char* name, int nlen, const int& pass, char* column, int clen, int& status) {
  ColumnPass& p = column_pass();
  if (pass == 0) {
    p = ColumnPass{};
    // A layer whose columns can't be read is treated as having none: the caller gets status 1 at
    // once, the same as at the end of a pass. The layer name is used only here, when pass is 0.
    if (lyr_columns(in(name, nlen).c_str(), p.cols) != 0) p.cols.clear();
  }
  if (p.next < p.cols.size()) {
    out(p.cols[p.next++].name, column, clen);
    status = 0;
    return;
  }
  p = ColumnPass{};
  status = 1;
}

void LYRCTY(const char* name, int nlen, const char* column, int clen, int& type, int& width, int& status) {
  std::vector<column_description> cols;
  lyr_columns(in(name, nlen).c_str(), cols);
  // Status here is the result of the name match, 0 or 1, and not the code of lyr_columns. LYROCT
  // does the same for the columns of an open cursor.
  column_type(cols, in(column, clen), type, width, status);
}
void LYROCT(const int& cursor, const char* column, int clen, int& type, int& width, int& status) {
  std::vector<column_description> cols;
  lyr_cursor_columns(cursor, cols);
  column_type(cols, in(column, clen), type, width, status);
}

// Fills item with an item definition for a column type. The array needs room for four integers, or
// five when mode is 5. A string column of width 30 in mode 5 gives 1, 30, 2, 0, 30.
void LYRITM(const int& column_type, const int& width, const int& mode, int* item) {
  struct Row {
    int width, type, decimals, output;
  };
  Row r{};
  switch (column_type) {
    case COL_SMALLINT: r = {2, 5, 0, 5}; break;
    case COL_INTEGER: r = {4, 5, 0, 10}; break;
    case COL_REAL: r = {4, 6, 3, 10}; break;
    case COL_DOUBLE: r = {8, 6, 3, 12}; break;
    // Strings are the only type that uses the caller's width; the others have fixed sizes.
    case COL_STRING: r = {width, 2, 0, width}; break;
    case COL_DATE: r = {8, 1, 3, 10}; break;
    // item[0] is 0 for a type with no item counterpart, and the remaining elements are not
    // written, so callers test item[0] first.
    default: item[0] = 0; return;
  }
  item[0] = 1, item[1] = r.width, item[2] = r.type, item[3] = r.decimals;
  if (mode == 5) item[4] = r.output;
}

// The result is used without a null test because lyr_builtin_driver has a case for SOURCE_SHAPE.
// This entry starts the shape driver alone, without going through lyr_init.
void SHP_INIT_F() { lyr_builtin_driver(SOURCE_SHAPE)->init(); }
void SHP_TERM_F() { lyr_builtin_driver(SOURCE_SHAPE)->term(); }
