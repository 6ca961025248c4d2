// Script driver of the layer manager: reads one operation a line from a
// file, prints each operation's result code, and the
// listing lines the operations write.
//
//   define NAME TYPE SOURCE CLASS [SERVER]   (SERVER: an engine layer's dataset)
//   query NAME TEXT...               (the rest of the line)
//   search NAME METHOD DIST KIND X Y ...   KIND point|line|polygon|box
//   search NAME METHOD DIST feature OTHER FID
//   filter ...                       as search; a METHOD of -N means
//                                    method N with the sense inverted
//   list | describe NAME | delete NAME
//   save FILE | restore FILE | listfile FILE
//   scan NAME [COLUMN ...]           one line per selected feature: its
//                                    number, then the columns' values
//   near NAME X Y DIST [COLUMN ...]  the same, selected around a point
//   shape NAME FID                   "type count ring_start", then one
//                                    "x y" line per point
//   extent NAME                      "xmin ymin xmax ymax"
//   columns NAME                     one "name type width" line per column
//   update NAME FID COLUMN VALUE     change a column of one feature
//   items COVER CLASS                the item listing of a feature table
//   summary COVER                    the feature-class summary
//   shpitems FILE | shpsummary FILE  the same for a shape file
//   relate NAME TABLE DATABASE KEY ITEM TYPE ACCESS [KIND]
//                                    define a relate of the run ("-" for
//                                    an empty text)
//   connect DATABASE FILE            connect a database of the default
//                                    server (started on first use)
//   connect SERVER INSTANCE USER PASSWORD
//                                    connect the engine layer driver
//   export NAME FILE [COLUMN ...]    write the selection to a shape file
//   load NAME begin ATTRIBUTES | load NAME end
//   load NAME map COVER CLASS [OLD NEW ...]   map the items of a feature
//                                    table (class 1 label, 2 arc, 3
//                                    polygon, 4 node, 5 tic) onto columns
//   load NAME attributes COVER CLASS REC
//   load NAME label|arc|polygon|tic|node COVER REC
//   load NAME arclist COVER ARC ...  (0 between rings)
//   load NAME arcrecord X Y ...      a "feature N" line follows each write
//   load NAME annotation COVER SUB REC
//   log NAME open COLUMN | log NAME store COVER SUB REC | log NAME close
//                                    the annotation store of an engine layer
//   create DATASET LAYER LIBLAYER CLASS GRID KEYWORD TABLE [OLD NEW ...]
//                                    an engine layer (KEYWORD "-" for none;
//                                    TABLE 0: no attribute table; NEW "-"
//                                    drops the item)
//   drop DATASET LAYER               delete an engine layer
//   layers DATASET [LAYER]           the listing of the dataset's layers, or
//                                    the summary line of one
//   columns engine LAYER             the column listing of an engine layer
//   cache, points, label, close, shade, layers CLASS KEYWORD (CLASS "-"
//                                    or a feature class): the
//                                    routine-style entries (entry_verbs.h)
//
// A value prints as a number, a text, a date (yyyy-mm-dd), or !CODE when
// it cannot be read. Scans print the code that ended them (1 at the end).
// Lines starting with '#' and blank lines are skipped. An unknown operation
// or a malformed line stops the run with a message and exit status 2.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entry_verbs.h"
#include "host/run.h"
#include "startup/run/call_slots.h"
#include "layers/coverage_driver.h"
#include "layers/dispatch.h"
#include "layers/layer_entries.h"
#include "layers/layer_export.h"
#include "layers/layer_table.h"
#include "layers/save_file.h"
#include "layers/shp_driver.h"
#include "layers/zul_create.h"
#include "layers/zul_driver.h"
#include "support/tool_usage.h"
#include "vkbase/base_queries.h"
#include "vkbase/calltable.h"
#include "vkbase/messages.h"
#include "vkbase/stores.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/polygons.h"
#include "vkfeat/relates.h"
#include "vkfeat/tables.h"

namespace {

int shape_kind(const std::string& k) {
  if (k == "point") return 1;
  if (k == "line") return 2;
  if (k == "polygon") return 3;
  if (k == "box") return 4;
  return 0;
}

[[noreturn]] void fail(int line_no, const std::string& why) {
  std::cerr << "layerscript: line " << line_no << ": " << why << "\n";
  std::exit(2);
}

int selection(bool filter, std::istringstream& in, int line_no) {
  std::string name, kind;
  int method = 0;
  double dist = 0;
  if (!(in >> name >> method >> dist >> kind)) fail(line_no, "expected NAME METHOD DIST KIND ...");
  int sense = 1;
  if (filter && method < 0) {
    method = -method;
    sense = 0;
  }
  if (kind == "feature") {
    std::string other;
    int fid = 0;
    if (!(in >> other >> fid)) fail(line_no, "expected feature OTHER FID");
    return filter ? lyr_set_filter_feature(name.c_str(), method, dist, other.c_str(), fid, sense)
                  : lyr_set_search_feature(name.c_str(), method, dist, other.c_str(), fid);
  }
  int type = shape_kind(kind);
  if (type == 0) fail(line_no, "unknown shape kind '" + kind + "'");
  std::vector<double> xy;
  std::string word;
  while (in >> word) {
    try {
      xy.push_back(std::stod(word));
    } catch (...) {
      fail(line_no, "bad coordinate '" + word + "'");
    }
  }
  if (xy.size() % 2) fail(line_no, "coordinates come in pairs");
  shape_ptr s = shape_make(type, static_cast<int>(xy.size() / 2), xy.data());
  if (!s) fail(line_no, "no shape of that kind from those points");
  s->label[0] = (s->box[0] + s->box[2]) / 2;
  s->label[1] = (s->box[1] + s->box[3]) / 2;
  return filter ? lyr_set_filter_shape(name.c_str(), method, dist, std::move(s), sense)
                : lyr_set_search_shape(name.c_str(), method, dist, std::move(s));
}

std::vector<std::string> rest_words(std::istringstream& in) {
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

double number(const std::string& word, int line_no) {
  try {
    return std::stod(word);
  } catch (...) {
    fail(line_no, "bad number '" + word + "'");
  }
}

std::string show(const layer_value& v) {
  char buf[64];
  if (v.type == COL_STRING) return v.text ? std::string(v.text) : std::string();
  if (v.type == COL_DATE && v.date) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.date->tm_year + 1900, v.date->tm_mon + 1, v.date->tm_mday);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.10g", v.number);
  return buf;
}

// Walk a layer's selection, one line per feature; the code that ended it.
int scan(const std::string& name, const std::vector<std::string>& columns, const double* near) {
  int cursor = -1;
  if (int rc = lyr_open(name.c_str(), columns, cursor)) return rc;
  int feature = 0;
  int rc = near ? lyr_first_near(cursor, near[0], near[1], near[2], feature) : lyr_first(cursor, feature);
  while (rc == 0) {
    std::string line = std::to_string(feature);
    for (const std::string& c : columns) {
      layer_value v;
      int vr = lyr_value(cursor, c.c_str(), v);
      line += " " + (vr == 0 ? show(v) : "!" + std::to_string(vr));
    }
    std::cout << line << "\n";
    rc = lyr_next(cursor, feature);
  }
  lyr_close(cursor);
  return rc;
}

int shape(const std::string& name, int fid) {
  shape_ptr s;
  int rc = lyr_feature_shape(name.c_str(), fid, s);
  if (rc != 0) return rc;
  std::cout << s->type << " " << s->count << " " << s->ring_start << "\n";
  for (int i = 0; i < s->count; ++i) std::cout << s->points[2 * i] << " " << s->points[2 * i + 1] << "\n";
  return 0;
}

int update(const std::string& name, int fid, const std::string& column, const std::string& value) {
  int cursor = -1;
  if (int rc = lyr_open(name.c_str(), {column}, cursor)) return rc;
  int feature = 0, rc = lyr_first_update(cursor, feature);
  while (rc == 0 && feature != fid) rc = lyr_next(cursor, feature);
  if (rc == 0) {
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    rc = lyr_put_value(cursor, column.c_str(), end && *end == '\0' ? v : 0.0, value.c_str());
  }
  lyr_close(cursor);
  return rc;
}

bool database_started = false;

void database_end() {
  if (database_started) call_slot<int (*)()>(CallTable::Feature, 7)();
  database_started = false;
}

int connect(const std::string& db, const std::string& file) {
  if (!database_started) {
    reg_dbi_calls();
    set_am_i_nmx(1);
    call_slot<void (*)()>(CallTable::Feature, 5)();
    database_started = true;
    std::atexit(database_end);
  }
  std::vector<char> list(3 * 320, ' ');
  c2f77(db, list.data(), 320);
  c2f77("dbserver-sqlite", list.data() + 320, 320);
  c2f77(file, list.data() + 640, 320);
  int status = 0;
  call_slot<void (*)(const char*, int, const int&, int&)>(CallTable::Feature, 8)(list.data(), 320, 3, status);
  return status;
}

std::string dash(const std::string& w) { return w == "-" ? std::string() : w; }

// A text as the routine-style entries take it: its characters and length.
#define F(s) (s).data(), static_cast<int>((s).size())

// Feature files and tables of coverages, opened on first use and kept.
int coverage_file(const std::string& cover, const std::string& kind) {
  static std::map<std::string, int> open;
  int& h = open[kind + " " + cover];
  if (h > 0) return h;
  const char* c = cover.c_str();
  if (kind == "label") h = labopnC(c, 1, 1);
  else if (kind == "arc") h = arcopnC(c, 1, 1);
  else if (kind == "polygon") h = palopnC(c, 1, 1);
  else if (kind == "tic") h = ticopnC(c, 1, 1);
  else {
    int status = 0;
    h = tavoatC(c, std::atoi(kind.c_str()), "", 1, &status);
    if (status != 0) h = -1;
  }
  return h;
}

int annotation_file(const std::string& cover, const std::string& subclass) {
  static std::map<std::string, int> open;
  int& h = open[subclass + " " + cover];
  if (h <= 0) h = annopnC(cover.c_str(), subclass.c_str(), 1, 1);
  return h;
}

// The annotation store: open, store (a record of a coverage's annotation
// file), close.
int annotation_store(const std::string& name, std::istringstream& in, int line_no) {
  std::string what;
  if (!(in >> what)) fail(line_no, "expected log NAME open|store|close ...");
  const std::vector<std::string> w = rest_words(in);
  if (what == "open" && w.size() == 1) return lyr_log_open(name.c_str(), w[0].c_str());
  if (what == "close") return lyr_log_close(name.c_str());
  if (what != "store" || w.size() != 3) fail(line_no, "expected log NAME store COVER SUB REC");
  auto rec = std::make_unique<annrec>();
  const int file = annotation_file(w[0], w[1]);
  if (annrdrC(file, static_cast<int>(number(w[2], line_no)), rec.get()) != 0) return -4;
  int feature = 0;
  const int rc = lyr_store_annotation(name.c_str(), *rec, ANN_HEADER_WORDS + 4 * rec->npts, feature);
  std::cout << "feature " << feature << "\n";
  return rc;
}

int create(std::istringstream& in, int line_no) {
  std::string dataset, layer, library, cls, keyword;
  int grid = 0, table = 0;
  if (!(in >> dataset >> layer >> library >> cls >> grid >> keyword >> table))
    fail(line_no, "expected create DATASET LAYER LIBLAYER CLASS GRID KEYWORD TABLE [OLD NEW ...]");
  const std::vector<std::string> w = rest_words(in);
  std::vector<std::string> old_names, new_names;
  for (size_t i = 0; i + 1 < w.size(); i += 2) old_names.push_back(w[i]), new_names.push_back(dash(w[i + 1]));
  return zul_create_layer(dataset.c_str(), layer.c_str(), library.c_str(), cls.c_str(), grid, dash(keyword).c_str(),
                          table ? static_cast<int>(old_names.size()) : -1, old_names, new_names);
}

int load(const std::string& name, std::istringstream& in, int line_no) {
  std::string what, cover;
  if (!(in >> what)) fail(line_no, "expected load NAME WHAT ...");
  const char* n = name.c_str();
  int feature = 0, rc = 0;
  if (what == "begin") {
    int attributes = 0;
    if (!(in >> attributes)) fail(line_no, "expected load NAME begin ATTRIBUTES");
    return lyr_load_begin(n, attributes);
  }
  if (what == "end") return lyr_load_end(n);
  if (what == "arcrecord") {
    arcrec arc;
    for (const std::string& w : rest_words(in)) arc.xy.push_back(number(w, line_no));
    arc.npts = static_cast<int32_t>(arc.xy.size() / 2);
    rc = lyr_load_arc_record(n, arc, feature);
  } else {
    if (!(in >> cover)) fail(line_no, "expected load NAME " + what + " COVER ...");
    std::vector<std::string> w = rest_words(in);
    if (what == "map" || what == "attributes") {
      if (w.empty()) fail(line_no, "expected a feature class");
      const int table = coverage_file(cover, w[0]);
      w.erase(w.begin());
      if (what == "attributes")
        return lyr_load_attributes(n, table, w.empty() ? 0 : static_cast<int>(number(w[0], line_no)));
      std::vector<std::string> old_names, new_names;
      for (size_t i = 0; i + 1 < w.size(); i += 2) old_names.push_back(w[i]), new_names.push_back(w[i + 1]);
      return lyr_load_map(n, table, old_names, new_names);
    }
    if (what == "annotation") {
      if (w.size() != 2) fail(line_no, "expected load NAME annotation COVER SUB REC");
      rc = lyr_load_annotation(n, annotation_file(cover, w[0]), static_cast<int>(number(w[1], line_no)), feature);
    } else if (what == "arclist") {
      // Elements wider than one word: the loader reads the arc from word 1.
      constexpr int kWords = 100;
      int store = 0, status = 0;
      MEMCRE(store, kWords, status);
      for (size_t i = 0; i < w.size(); ++i) {
        std::vector<int32_t> element(kWords, -1);
        element[0] = static_cast<int32_t>(number(w[i], line_no));
        MEMPUT(store, static_cast<int>(i) + 1, element.data(), status);
      }
      rc = lyr_load_arc_list(n, store, static_cast<int>(w.size()), coverage_file(cover, "arc"), feature);
      MEMDEL(store);
    } else {
      if (w.size() != 1) fail(line_no, "expected load NAME " + what + " COVER REC");
      const int rec = static_cast<int>(number(w[0], line_no));
      const int arcs = coverage_file(cover, "arc");
      if (what == "label") rc = lyr_load_label(n, coverage_file(cover, "label"), rec, feature);
      else if (what == "arc") rc = lyr_load_arc(n, arcs, rec, feature);
      else if (what == "polygon") rc = lyr_load_polygon(n, coverage_file(cover, "polygon"), arcs, rec, feature);
      else if (what == "tic") rc = lyr_load_tic(n, coverage_file(cover, "tic"), rec, feature);
      else if (what == "node") rc = lyr_load_node(n, coverage_file(cover, "4"), arcs, rec, feature);
      else fail(line_no, "unknown load operation '" + what + "'");
    }
  }
  std::cout << "feature " << feature << "\n";
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: layerscript SCRIPT\n"
      "  runs the layer operations of SCRIPT, one a line (listed in its source),\n"
      "  printing each one's result code and listing lines\n";
  tool_usage::help(argc, argv, usage);
  if (argc != 2) tool_usage::bad_line("layerscript", "", usage);
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "layerscript: cannot open " << argv[1] << "\n";
    return 2;
  }
  std::istream& in = file;
  mes_set_sink([](int, const std::string& l) { std::cout << l << "\n"; });
  LYRINI();
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    std::istringstream words(text);
    std::string op;
    if (!(words >> op) || op[0] == '#') continue;
    int rc = 0;
    std::string name;
    if (op == "define") {
      std::string source, cls;
      int type = 0;
      if (!(words >> name >> type >> source >> cls)) fail(line_no, "expected define NAME TYPE SOURCE CLASS");
      std::string server;
      words >> server;
      LYRDEF(F(name), type, F(source), F(server), F(cls), rc);
    } else if (op == "query") {
      if (!(words >> name)) fail(line_no, "expected query NAME TEXT");
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      LYRQRY(F(name), F(rest), rc);
    } else if (op == "search" || op == "filter") {
      rc = selection(op == "filter", words, line_no);
    } else if (op == "list") {
      LYRLST(rc);
    } else if (op == "describe" || op == "delete") {
      if (!(words >> name)) fail(line_no, "expected " + op + " NAME");
      if (op == "describe") LYRDSC(F(name), rc);
      else LYRDEL(F(name), rc);
    } else if (op == "save" || op == "restore" || op == "listfile") {
      if (!(words >> name)) fail(line_no, "expected " + op + " FILE");
      if (op == "save") LYRSAV(F(name), rc);
      else if (op == "restore") LYRRST(F(name), rc);
      else LYRLSF(F(name), rc);
    } else if (op == "scan" || op == "near") {
      if (!(words >> name)) fail(line_no, "expected " + op + " NAME");
      double at[3] = {};
      if (op == "near") {
        std::string x, y, d;
        if (!(words >> x >> y >> d)) fail(line_no, "expected near NAME X Y DIST");
        at[0] = number(x, line_no);
        at[1] = number(y, line_no);
        at[2] = number(d, line_no);
      }
      rc = scan(name, rest_words(words), op == "near" ? at : nullptr);
    } else if (op == "shape") {
      int fid = 0;
      if (!(words >> name >> fid)) fail(line_no, "expected shape NAME FID");
      rc = shape(name, fid);
    } else if (op == "extent") {
      if (!(words >> name)) fail(line_no, "expected extent NAME");
      layer_extent e;
      rc = lyr_extent(name.c_str(), e);
      std::cout << e.v[0] << " " << e.v[1] << " " << e.v[2] << " " << e.v[3] << "\n";
    } else if (op == "columns" && text.find(" engine ") != std::string::npos) {
      std::string engine;
      if (!(words >> engine >> name)) fail(line_no, "expected columns engine LAYER");
      rc = zul_print_columns(name.c_str());
    } else if (op == "create") {
      rc = create(words, line_no);
    } else if (op == "drop") {
      std::string layer;
      if (!(words >> name >> layer)) fail(line_no, "expected drop DATASET LAYER");
      rc = zul_drop_layer(name.c_str(), layer.c_str());
    } else if (op == "layers" && !class_listing(text)) {
      std::string layer;
      if (!(words >> name)) fail(line_no, "expected layers DATASET [LAYER]");
      if (words >> layer) {
        std::string out;
        rc = zul_layer_summary(name.c_str(), layer.c_str(), out);
        std::cout << out << "\n";
      } else {
        rc = zul_print_layers(name.c_str());
      }
    } else if (op == "log") {
      if (!(words >> name)) fail(line_no, "expected log NAME ...");
      rc = annotation_store(name, words, line_no);
    } else if (op == "columns") {
      if (!(words >> name)) fail(line_no, "expected columns NAME");
      std::vector<column_description> cols;
      rc = lyr_columns(name.c_str(), cols);
      for (const auto& c : cols) std::cout << c.name << " " << c.type << " " << c.width << "\n";
    } else if (op == "update") {
      std::string column, value;
      int fid = 0;
      if (!(words >> name >> fid >> column >> value)) fail(line_no, "expected update NAME FID COLUMN VALUE");
      rc = update(name, fid, column, value);
    } else if (op == "items") {
      std::string cls;
      if (!(words >> name >> cls)) fail(line_no, "expected items COVER CLASS");
      rc = cov_list_columns(name.c_str(), cls.c_str());
    } else if (op == "summary") {
      if (!(words >> name)) fail(line_no, "expected summary COVER");
      std::string out;
      rc = cov_describe(name.c_str(), out);
      std::cout << out << "\n";
    } else if (op == "shpitems" || op == "shpsummary") {
      if (!(words >> name)) fail(line_no, "expected " + op + " FILE");
      std::string out;
      rc = op == "shpitems" ? shp_list_columns(name.c_str()) : shp_describe(name.c_str(), out);
      if (op == "shpsummary") std::cout << out << "\n";
    } else if (op == "relate") {
      RelateDefinition d;
      std::string kind;
      if (!(words >> d.name >> d.table >> d.database >> d.key_item >> d.relate_item >> d.type >> d.access))
        fail(line_no, "expected relate NAME TABLE DATABASE KEY ITEM TYPE ACCESS [KIND]");
      if (words >> kind) d.words[0] = static_cast<int32_t>(number(kind, line_no));
      for (std::string* t : {&d.table, &d.database, &d.key_item, &d.relate_item, &d.type, &d.access}) *t = dash(*t);
      rc = relate_define(d);
    } else if (op == "export") {
      std::string file_name;
      if (!(words >> name >> file_name)) fail(line_no, "expected export NAME FILE [COLUMN ...]");
      rc = lyr_export(name.c_str(), file_name.c_str(), rest_words(words));
    } else if (op == "load") {
      if (!(words >> name)) fail(line_no, "expected load NAME ...");
      rc = load(name, words, line_no);
    } else if (op == "connect") {
      const std::vector<std::string> w = rest_words(words);
      if (w.size() == 4) rc = zul_connect(w[0].c_str(), w[1].c_str(), w[2].c_str(), w[3].c_str());
      else if (w.size() == 2) rc = connect(w[0], w[1]);
      else fail(line_no, "expected connect DATABASE FILE or connect SERVER INSTANCE USER PASSWORD");
    } else if (std::string error; entry_verb(op, words, error, rc)) {
      if (!error.empty()) fail(line_no, error);
    } else {
      fail(line_no, "unknown operation '" + op + "'");
    }
    std::cout << op << " " << rc << "\n";
  }
  entry_verbs_end();
  LYRTRM();
  zul_disconnect(nullptr);
  database_end();
  return 0;
}
