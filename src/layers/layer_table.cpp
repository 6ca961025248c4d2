// The process-wide layer table: definition, lookup, listing, description
// and the query, search and filter settings of each layer.
#include "layers/layer_table.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "layers/dispatch.h"
#include "layers/layer_entries.h"
#include "layers/layer_symbol_calls.h"
#include "maplib/core/libraries.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkfeat/polygons.h"

namespace {

std::vector<std::unique_ptr<layer_record>> table;
bool started = false;
int stamp = 0;

// Copy a terminated text into a field; false (field untouched) when it
// does not fit.
template <size_t N>
bool put(char (&field)[N], const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= N) return false;
  std::memcpy(field, text ? text : "", n);
  std::memset(field + n, 0, N - n);
  return true;
}

bool fits(const char* text, size_t size) { return !text || std::strlen(text) < size; }

// One describe line: the pushed values filled into the template, written
// to the listing; true when the listing was stopped.
bool line(const char* templ) {
  char out[151];
  messubC(templ, out, sizeof out);
  return p23wrtC(out) != 0;
}

bool shape_lines(int feature, const char* other, const layer_shape* s) {
  if (feature != 0) {
    mesintC(feature);
    meschrC(other, 0);
    return line("          Feature %1% from layer '%2%'");
  }
  if (!s) return line("          NONE");
  switch (s->type) {
    case SHAPE_POINT:
      mesdblC(s->points[0], 3);
      mesdblC(s->points[1], 3);
      return line("          Point %1%,%2%");
    case SHAPE_LINE: mesintC(s->count); return line("          Line of %1% points");
    case SHAPE_POLYGON: mesintC(s->count); return line("          Polygon of %1% points");
    case SHAPE_DONUT: mesintC(s->count); return line("          Donut Polygon of %1% points");
    case SHAPE_BOX:
      mesdblC(s->points[0], 3);
      mesdblC(s->points[1], 3);
      if (line("          Box minimums: %1%,%2%")) return true;
      mesdblC(s->points[2], 3);
      mesdblC(s->points[3], 3);
      return line("              maximums: %1%,%2%");
    default: return line("          Unknown");
  }
}

bool query_lines(const char* query) {
  std::string q = query;
  if (q.empty()) return line("  Query: NONE");
  bool first = true;
  size_t at = 0;
  while (at < q.size()) {
    std::string piece;
    if (q.size() - at >= 72) {
      size_t cut = std::string::npos;
      for (size_t k = 72; k-- > 0;)
        if (q[at + k] == ' ') {
          cut = k;
          break;
        }
      if (cut == 0) break;  // a blank at the start ends the query
      // A piece of 72 characters without a blank is cut at 72.
      size_t take = cut == std::string::npos ? 72 : cut;
      piece = q.substr(at, take);
      at += take + (cut == std::string::npos ? 0 : 1);
    } else {
      piece = q.substr(at);
      at = q.size();
    }
    meschrC(first ? "  Query:" : "        ", 0);
    meschrC(piece.c_str(), 0);
    if (line("%1,8% %2%")) return true;
    first = false;
  }
  return false;
}

bool selection_lines(const char* label, int method, double distance, int feature, const char* other,
                     const layer_shape* shape, const int* sense) {
  if (method == 0) return line((std::string("  ") + label + ": NONE").c_str());
  meschrC(shape_method_name(method), 0);
  if (sense) meschrC(*sense == 0 ? " NOT " : " ", 0);
  if (distance > 0) {
    meschrC(sense ? "within " : " within ", 0);
    mesdblC(distance, 3);
  } else {
    meschrC(" ", 0);
    meschrC(" ", 0);
  }
  std::string t = std::string("  ") + label + (sense ? ": %1%%2%%3%%4%" : ": %1%%2%%3%");
  if (line(t.c_str())) return true;
  return shape_lines(feature, other, shape);
}

int check_value(int type, const char* source, const char* path, int code, const char* subclass) {
  layer_driver* d = lyr_builtin_driver(type);
  if (!d) return 0;
  int v = d->source_exists(source, path);
  if (v > 0) v = d->has_feature_type(source, path, code, subclass);
  return v;
}

// The name of the server of the engine's sources.
void engine_server(char* out, int size) { lyr_builtin_driver(SOURCE_ENGINE)->server_name(out, size); }

}  // namespace

const char* lyr_source_text(int t) {
  switch (t) {
    case 1: return "ZUL Layer";
    case 2: return "Shape File";
    case 4: return "QOR/TAVO Coverage";
    case 5: return "MIRREN Layer";
    case 6: return "TESSIL Layer";
    default: return "Invalid";
  }
}

const char* lyr_feature_text(int t) {
  switch (t) {
    case 1: return "Point";
    case 2: return "Line";
    case 3: return "Polygon";
    case 6: return "Annotation";
    default: return "Invalid";
  }
}

int lyr_init() {
  if (started) lyr_term();
  table.clear();
  table.resize(5);
  lyr_open_table_init();
  started = true;
  for (int type : lyr_source_types) lyr_builtin_driver(type)->init();
  if (layer_symbol_calls().register_gap_calls) layer_symbol_calls().register_gap_calls();
  lyr_set_stamp();
  return 0;
}

void lyr_term() {
  for (int type : lyr_source_types) lyr_builtin_driver(type)->term();
  lyr_open_table_term();
  table.clear();
  table.shrink_to_fit();
  started = false;
  stamp = 0;
}

int lyr_table_size() { return static_cast<int>(table.size()); }
int lyr_stamp() { return stamp; }
void lyr_set_stamp() { stamp = ICTIMEF(); }

int lyr_define(const char* name, int source_type, const char* source, const char* server, const char* class_text) {
  if (!name || !source || !class_text) return -2;
  if (lyr_lookup(name)) return -1;
  if (!fits(name, 128) || !fits(source, 256) || !fits(server, 128) || !fits(class_text, 128)) return -4;
  int code = 0;
  char subclass[128];
  fc2codC(class_text, code, subclass, sizeof subclass);
  std::string path, server_text;
  int value = 0;
  if (source_type == SOURCE_ENGINE) {
    value = check_value(source_type, source, "", code, subclass);
    if (value > 0) {
      char reported[128];
      engine_server(reported, sizeof reported);
      if (strcasecmp(reported, server ? server : "") != 0) return -3;
      server_text = reported;
    }
  } else if (source_type == SOURCE_SHAPE) {
    value = check_value(source_type, source, "", code, subclass);
  } else if (source_type == SOURCE_COVERAGE) {
    int kind = libkindC(source);
    if (kind == 1 || kind == 2) {
      // A map-library layer is resolved but never entered.
      char field[128], lib[128];
      std::memset(field, ' ', sizeof field);
      std::memcpy(field, source, std::strlen(source));
      int status = 0;
      LIBNAM(field, sizeof field, lib, sizeof lib, status);
      if (status != 0) return -3;
      return -2;
    }
    path = source;
    value = check_value(source_type, source, path.c_str(), code, subclass);
  }
  if (value <= 0) return -2;
  auto r = std::make_unique<layer_record>();
  put(r->name, name);
  r->source_type = source_type;
  put(r->source, source);
  put(r->path, path.c_str());
  put(r->server, server_text.c_str());
  put(r->class_text, class_text);
  put(r->subclass, subclass);
  r->feature_type = code;
  int result = 0;
  if (source_type == SOURCE_ENGINE) {
    int mode = 0;
    const int rc = lyr_builtin_driver(SOURCE_ENGINE)->get_mode(*r, mode);
    result = rc == 0 ? mode : rc;
    if (result == 2) {
      meschrC(name, 0);
      warnC("%1% is in LOADONLY mode", 0);
    }
  }
  if (lyr_adopt(std::move(r)) != 0) return -4;
  lyr_set_stamp();
  return result;
}

int lyr_adopt(std::unique_ptr<layer_record> r) { return adopt_in_free_slot(table, r) < 0 ? -3 : 0; }

layer_record* lyr_lookup(const char* name) {
  if (!name) return nullptr;
  for (auto& r : table)
    if (r && strcasecmp(r->name, name) == 0) return r.get();
  return nullptr;
}

int lyr_delete(const char* name) {
  for (auto& r : table)
    if (r && strcasecmp(r->name, name) == 0) {
      lyr_close_cursors_of(r.get());  // no cursor is left on a freed record
      r.reset();
      lyr_set_stamp();
      return 0;
    }
  return -1;
}

int lyr_valid(const layer_record& r) {
  int v = 0;
  if (r.source_type == SOURCE_ENGINE) {
    v = check_value(r.source_type, r.source, r.path, r.feature_type, r.subclass);
    if (v > 0) {
      char reported[128];
      engine_server(reported, sizeof reported);
      if (strcasecmp(reported, r.server) != 0) v = 0;
    }
  } else if (r.source_type == SOURCE_SHAPE || r.source_type == SOURCE_COVERAGE) {
    v = check_value(r.source_type, r.source, r.path, r.feature_type, r.subclass);
  }
  return v < 0 ? 0 : v;
}

int lyr_all(std::vector<layer_record*>& out) {
  out.clear();
  for (auto& r : table)
    if (r) out.push_back(r.get());
  return static_cast<int>(out.size());
}

int lyr_properties(const char* name, int& source_type, char* source, char* server, char* class_text, int& valid) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  source_type = r->source_type;
  std::strcpy(source, r->source);
  std::strcpy(server, r->server);
  cod2fcC(r->feature_type, r->subclass, class_text, 128);
  valid = lyr_valid(*r);
  return 0;
}

int lyr_list() {
  bool any = false;
  char out[1024];
  for (auto& r : table) {
    if (!r) continue;
    any = true;
    std::snprintf(out, sizeof out, "Layer: %s, Source %s: %s, Feature %s\n", r->name, lyr_source_text(r->source_type),
                  r->source, lyr_feature_text(r->feature_type));
    if (p23wrtC(out) != 0) return 0;
  }
  if (!any) p23wrtC("No layers to list");
  return 0;
}

int lyr_describe_record(const layer_record& r) {
  meschrC(r.name, 0);
  meschrC(r.class_text, 0);
  if (line("Layer: %1,32% Type: %2%")) return 1;
  const char* kind = r.source_type == SOURCE_ENGINE ? "ZUL"
                     : r.source_type == SOURCE_SHAPE ? "SHAPE"
                     : r.source_type >= SOURCE_COVERAGE && r.source_type <= SOURCE_TESSIL ? "COVER"
                                                                                           : "Unknown";
  meschrC(kind, 0);
  meschrC(r.source_type == SOURCE_ENGINE ? r.server : " ", 0);
  meschrC(r.source, 0);
  if (line("  Datasource: %1% %2% '%3%'")) return 1;
  if (query_lines(r.query)) return 1;
  if (selection_lines("Search", r.search_method, r.search_distance, r.search_feature, r.search_layer,
                      r.search_shape.get(), nullptr))
    return 1;
  if (selection_lines("Filter", r.filter_method, r.filter_distance, r.filter_feature, r.filter_layer,
                      r.filter_shape.get(), &r.filter_sense))
    return 1;
  return 0;
}

int lyr_describe(const char* name) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  p23iniC();
  lyr_describe_record(*r);
  p23endC();
  return 0;
}

int lyr_set_query(const char* name, const char* query) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  if (!fits(query, sizeof r->query)) return -2;  // longer than the field
  // A shape-file layer's query must parse as a logical expression on the
  // file's columns; a refused one leaves the layer's selection as it was.
  layer_driver* d = lyr_builtin_driver(r->source_type);
  if (d && query && *query) {
    const int rc = d->query_check(r->source, query);
    if (rc == -2) nonftlC("EXPRESSION NOT OF TYPE LOGICAL", 0);
    if (rc == -1 || rc == -2) return rc == -1 ? -3 : -4;
  }
  return put(r->query, query) ? 0 : -2;
}

int lyr_get_query(const char* name, char* out) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  std::memcpy(out, r->query, sizeof r->query);
  return 0;
}

namespace {

// The search or the filter fields of a record.
struct selection_fields {
  int32_t& method;
  double& distance;
  int32_t& feature;
  char (&layer)[64];
  shape_ptr& shape;
};

selection_fields search_of(layer_record& r) {
  return {r.search_method, r.search_distance, r.search_feature, r.search_layer, r.search_shape};
}
selection_fields filter_of(layer_record& r) {
  return {r.filter_method, r.filter_distance, r.filter_feature, r.filter_layer, r.filter_shape};
}

void set_shape(selection_fields f, int method, double distance, shape_ptr shape) {
  f.method = method;
  f.distance = distance;
  f.shape = std::move(shape);
  f.feature = 0;
  put(f.layer, "");
}

// The other layer must exist and its name fit the 64-character field.
int set_feature(selection_fields f, int method, double distance, const char* other, int feature) {
  if (!lyr_lookup(other) || !fits(other, 64)) return -2;
  f.method = method;
  f.distance = distance;
  f.feature = feature;
  put(f.layer, other);
  f.shape.reset();
  return 0;
}

void get(selection_fields f, int& method, double& distance, const layer_shape*& shape, int& feature, char* other) {
  method = f.method;
  distance = f.distance;
  shape = f.shape.get();
  feature = f.feature;
  std::memcpy(other, f.layer, sizeof f.layer);
}

}  // namespace

int lyr_set_search_shape(const char* name, int method, double distance, shape_ptr shape) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  set_shape(search_of(*r), method, distance, std::move(shape));
  return 0;
}

int lyr_set_filter_shape(const char* name, int method, double distance, shape_ptr shape, int sense) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  set_shape(filter_of(*r), method, distance, std::move(shape));
  r->filter_sense = sense;
  return 0;
}

int lyr_set_search_feature(const char* name, int method, double distance, const char* other, int feature) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  return set_feature(search_of(*r), method, distance, other, feature);
}

int lyr_set_filter_feature(const char* name, int method, double distance, const char* other, int feature, int sense) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  int rc = set_feature(filter_of(*r), method, distance, other, feature);
  if (rc == 0) r->filter_sense = sense;
  return rc;
}

int lyr_get_search(const char* name, int& method, double& distance, const layer_shape*& shape, int& feature,
                   char* other) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  get(search_of(*r), method, distance, shape, feature, other);
  return 0;
}

int lyr_get_filter(const char* name, int& method, double& distance, const layer_shape*& shape, int& feature,
                   char* other, int& sense) {
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  get(filter_of(*r), method, distance, shape, feature, other);
  sense = r->filter_sense;
  return 0;
}
