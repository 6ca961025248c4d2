// Engine layer creation and deletion, column definitions from attribute
// items, and the dataset's layer and column listings.
#include "layers/zul_create.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "layers/zul_driver.h"
#include "layers/zul_load.h"
#include "maplib/scans/layer_scan.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

// Creates and drops layers in the connected dataset, turns attribute items into column names and
// definitions, and lists layers and columns. Creating a layer sums the records of the library
// layer's coverages, creates the layer with that estimate, then builds its table from the first
// coverage's items and deletes the layer again if that fails. Column names are renamed, adjusted
// and prefixed before the identifier test decides on them. Functions given a dataset name check it
// first against the connection the driver holds. Message arguments are set in the order %1%, %2%
// before the text that uses them.
const char* const kReserved[] = {
    "ALL",        "AND",       "ANY",       "AS",        "ASC",       "AUTHORIZATION", "AVG",       "BEGIN",
    "BETWEEN",    "BY",        "CHAR",      "CHARACTER", "CHECK",     "CLOSE",         "COBOL",     "COMMIT",
    "CONTINUE",   "COUNT",     "CREATE",    "CURRENT",   "CURSOR",    "DEC",           "DECIMAL",   "DECLARE",
    "DELETE",     "DESC",      "DISTINCT",  "DOUBLE",    "END",       "ESCAPE",        "EXEC",      "EXIST",
    "FETCH",      "FLOAT",     "FOR",       "FORTRAN",   "FOUND",     "FROM",          "GO",        "GOTO",
    "GRANT",      "GROUP",     "HAVING",    "IN",        "INDICATOR", "INSERT",        "INT",       "INTEGER",
    "INTO",       "IS",        "LANGUAGE",  "LEVEL",     "LIKE",      "MAX",           "MIN",       "MODULE",
    "NOT",        "NULL",      "NUMERIC",   "OF",        "ON",        "OPEN",          "OPTION",    "OR",
    "ORDER",      "PASCAL",    "PLI",       "PRECISION", "PRIVILEGES", "PROCEDURE",    "PUBLIC",    "REAL",
    "ROLLBACK",   "SCHEMA",    "SECTION",   "SELECT",    "SET",       "SMALLINT",      "SOME",      "SQL",
    "SQLCODE",    "SQLERROR",  "SUM",       "TABLE",     "TO",        "UNION",         "UNIQUE",    "UPDATE",
    "USER",       "VALUES",    "VIEW",      "WHENEVER",  "WHERE",     "WITH",          "WORK"};
// A word added or lost by accident stops the build here; a wanted change to the list has to change
// this number too.
static_assert(sizeof kReserved / sizeof kReserved[0] == 95);

// A column name the engine takes as it stands: a letter or '_' first, then
// letters, digits and '_'.
bool plain_identifier(const std::string& w) {
  // The empty name is turned away before w[0] is read. The ctype functions need a value in
  // unsigned char range, hence the casts.
  if (w.empty() || !(std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_')) return false;
  return std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Entity mask, points per feature and the record count of one coverage for
// a class code; false for a class that cannot be created.
struct creation_class {
  int mask;
  int points;
};
bool class_of(int code, creation_class& out) {
  // An unknown code leaves out untouched. Mask and points go to the engine when the layer is
  // created, points as the expected size of one feature.
  switch (code) {
    case 1: out = {0x01, 1}; return true;
    case 2: out = {0x0E, 50}; return true;
    case 3: out = {0x31, 100}; return true;
    case 4: out = {0x01, 1}; return true;
    case 5: out = {0x01, 1}; return true;
    case 6: out = {0x07, 10}; return true;
    default: return false;
  }
}

int records_of(const char* cover, int code, const char* subclass) {
  int n = 0, h = 0;
  switch (code) {
    case 1:
      // The comma keeps count and close both under the if, so a coverage that cannot be opened
      // adds nothing and closes nothing.
      if ((h = labopnC(cover, 1, 1)) > 0) n = labrecC(h), labclsC(h);
      break;
    case 2:
    case 4:
      if ((h = arcopnC(cover, 1, 1)) > 0) n = arcrecC(h), arcclsC(h);
      // Class 4 counts two records per arc, one for each end: 120 arcs give 240.
      if (code == 4) n *= 2;
      break;
    case 3:
      if ((h = palopnC(cover, 1, 1)) > 0) n = palrecC(h), palclsC(h);
      break;
    case 5:
      if ((h = ticopnC(cover, 1, 1)) > 0) n = ticrecC(h), ticclsC(h);
      break;
    case 6:
      if ((h = annopnC(cover, subclass, 1, 1)) > 0) n = annrecC(h), annclsC(h);
      break;
    default: break;
  }
  return std::max(n, 0);
}

// A layer named by number or name, described; a failure is reported.
int described(const char* layer, zcl_layer_desc& d) {
  if (int st = zul_describe(layer, d)) {
    zul_report(st);
    return st;
  }
  return 0;
}

// Listing lines through the paged listing; false once the listing stops.
bool listed(const char* line) { return p23wrtC(line) == 0; }

std::string filled(const char* templ) {
  char line[81];
  messubC(templ, line, sizeof line);
  return line;
}

}  // namespace

int zul_reserved_word(const char* name) {
  for (const char* w : kReserved)
    if (strcasecmp(w, name ? name : "") == 0) return 1;
  return 0;
}

std::string zul_column_name(const std::string& item, const std::vector<std::string>& old_names,
                            const std::vector<std::string>& new_names) {
  std::string name = item;
  for (size_t i = 0; i < old_names.size() && i < new_names.size(); ++i)
    if (strcasecmp(old_names[i].c_str(), item.c_str()) == 0) {
      name = new_names[i];
      break;
    }
  if (name.empty()) return name;
  // The reserved test comes last, on the final spelling: ROAD-ID becomes ROAD_ID, while USER, or
  // an item renamed to USER, becomes ISP_USER.
  std::replace(name.begin(), name.end(), '#', '_');
  std::replace(name.begin(), name.end(), '-', '_');
  if (zul_reserved_word(name.c_str())) name = "ISP_" + name;
  return name;
}

std::vector<std::string> zul_item_names(int table) {
  std::vector<std::string> names;
  const int count = tavinfC(table, 4);
  // A table without items and a failed read both give an empty list, so callers cannot tell them
  // apart.
  if (count <= 0) return names;
  std::vector<char> all(static_cast<size_t>(count) * TAV_ITEMLEN, ' ');
  int n = 0, status = 0;
  ITMALL2(table, all.data(), TAV_ITEMLEN, count, n, status);
  if (status != 0) return names;
  for (int i = 0; i < std::min(n, count); ++i) {
    char one[TAV_ITEMLEN + 1];
    f772cee(all.data() + static_cast<size_t>(i) * TAV_ITEMLEN, TAV_ITEMLEN, one, sizeof one);
    names.emplace_back(one);
  }
  return names;
}

int zul_column_definitions(int table, int n, const std::vector<std::string>& old_names,
                           const std::vector<std::string>& new_names, int capacity, std::string& out) {
  out.clear();
  if (!zul_connected()) return -2;
  // A negative n counts as no renames, and pairs past n do not apply; each list is also held to
  // its own length.
  const size_t renames = static_cast<size_t>(std::max(n, 0));
  const std::vector<std::string> olds(old_names.begin(), old_names.begin() + std::min(renames, old_names.size()));
  const std::vector<std::string> news(new_names.begin(), new_names.begin() + std::min(renames, new_names.size()));
  for (const std::string& item : zul_item_names(table)) {
    const std::string column = zul_column_name(item, olds, news);
    if (column.empty()) continue;
    tavitm def;
    if (!tavex2C(table, item.c_str(), &def)) continue;
    // Item names come from outside tables: only plain identifiers may
    // become column names.
    if (!plain_identifier(column)) {
      meschrC(item.c_str(), 0);
      nonftlC("Item %1% does not give a valid column name.", -1);
      out.clear();
      return -10;
    }
    std::string type;
    switch (def.type) {
      case 1: type = zul_type_name(7); break;
      case 2: {
        char t[64];
        std::snprintf(t, sizeof t, "%s(%d)", zul_type_name(5), def.width);
        type = t;
        break;
      }
      case 3: case 4: case 5: case 6:
        // Numbers are typed by width and decimals: without decimals a width of 2 gives type 1, 4
        // gives type 2 and 8 gives type 3; with decimals 4 gives type 3 and 8 gives type 4.
        if (def.decimals <= 0) type = zul_type_name(def.width <= 2 ? 1 : def.width <= 4 ? 2 : 3);
        else type = zul_type_name(def.width <= 4 ? 3 : 4);
        break;
      default:
        meschrC(item.c_str(), 0);
        nonftlC("%1% is an illegal column type for conversion.", -1);
        out.clear();
        return -10;
    }
    const std::string definition = column + " " + type;
    // The first definition is taken whatever its length. Later ones need 2 more characters for the
    // comma and blank, and the sum has to stay below capacity: with 4080 characters so far and a
    // capacity of 4096 a definition of 13 still fits, one of 14 does not. A shorter one further on
    // may still be taken.
    if (out.empty()) {
      out = definition;
    } else if (static_cast<int>(out.size() + definition.size()) + 2 < capacity) {
      out += ", " + definition;
    } else {
      // Say which columns do not fit instead of losing them unseen.
      meschrC(column.c_str(), 0);
      mesintC(capacity);
      warnC("Column %1% left out: the column definitions reach %2% characters.", -1);
    }
  }
  return 0;
}

int zul_free_layer_number() {
  std::vector<zcl_layer_desc> layers;
  int count = 0;
  if (zcl_layers_list(layers, count) != 0) return 0;
  // With layers 2, 3 and 5 in the dataset the loop stops at 4.
  int number = 2;
  while (std::any_of(layers.begin(), layers.end(), [&](const zcl_layer_desc& d) { return d.number == number; }))
    ++number;
  return number;
}

int zul_create_layer(const char* dataset, const char* layer, const char* library_layer, const char* feature_class,
                     int grid, const char* keyword, int n, const std::vector<std::string>& old_names,
                     const std::vector<std::string>& new_names) {
  if (int rc = zul_dataset_check(dataset, 0)) return rc;
  int code = 0;
  char subclass[64] = {};
  fc2codC(feature_class ? feature_class : "", code, subclass, sizeof subclass);
  zcl_layer_desc desc;
  desc.number = zul_free_layer_number();
  std::snprintf(desc.name, sizeof desc.name, "%s", layer ? layer : "");
  // The grid is scaled by the dataset's units: 100 with 10 units becomes 1000.
  desc.grid = grid * zul_units();
  desc.bytes[0] = 0;
  desc.bytes[1] = '2';
  desc.half = 2;
  std::snprintf(desc.keyword, sizeof desc.keyword, "%s", keyword ? keyword : "");
  creation_class cls;
  if (!class_of(code, cls)) return -10;
  desc.mask = cls.mask;
  int count = 0, points = cls.points;
  std::string first;
  // The walk over the coverages serves two ends: the record counts add up to the size estimate,
  // and the first coverage's name is kept as the source of the columns. A library layer that
  // cannot be listed leaves both empty, and the new layer is still created.
  if (lslstartC(library_layer ? library_layer : "", code, subclass) == 0) {
    char cover[257];
    while (lslnextC(cover) == 0) {
      if (first.empty()) first = cover;
      count += records_of(cover, code, subclass);
    }
    lslendC();
  }
  // A configuration keyword takes the place of the size estimate, so both numbers go to the engine
  // as 0.
  if (desc.keyword[0] != '\0') count = points = 0;
  if (int st = zcl_layer_create(desc, count, points)) {
    switch (st) {
      case -33: mesintC(grid); nonftlC("Grid size of %1% is invalid", -1); break;
      case -32: nonftlC("Security class of 0 is invalid", -1); break;
      case -31: nonftlC("Entitiy mask is invalid", -1); break;
      case -28: mesintC(desc.number); nonftlC("Layer number of %1% is invalid", -1); break;
      case -19:
        meschrC(desc.name, 0);
        mesintC(desc.number);
        nonftlC("Layer '%1%'(%2%) already exists", -1);
        break;
      default: break;
    }
    zul_report(st);
    return -10;
  }
  // A layer without a table is a good result here: none was asked for, or no coverage was found to
  // take columns from. A first coverage without a table ends the same way below.
  if (n == -1 || first.empty()) return 0;
  int status = 0;
  const int table = tavoatC(first.c_str(), code, subclass, 1, &status);
  if (table <= 0) return 0;
  std::string text;
  const int defined = zul_column_definitions(table, n, old_names, new_names, 4096, text);
  if (defined == 0 && code == 6) {
    const std::string anno = std::string("VK_ANNO_TEXT ") + zul_type_name(6);
    if (text.empty()) text = anno;
    else if (text.size() + 16 < 4096) text += ", " + anno;
  }
  tavclsC(table);
  // A table without its item columns is no table to load into: a failed
  // definition ends the creation as a failed table does.
  const int st = defined != 0 ? defined : zcl_table_create(desc.number, text.c_str());
  if (st != 0) {
    meschrC(desc.name, 0);
    mesintC(desc.number);
    nonftlC("Error in creating attributes for '%1%'(%2%)", -1);
    // The layer exists by now, so a failed table takes it down again instead of leaving it without
    // columns. zul_column_definitions has given its own message, so the report below is for a
    // status of the engine.
    zcl_layer_delete(desc.number, 1);
    if (defined == 0) zul_report(st);
    return -10;
  }
  return 0;
}

int zul_drop_layer(const char* dataset, const char* layer) {
  if (int rc = zul_dataset_check(dataset, 0)) return rc;
  zcl_layer_desc d;
  if (described(layer, d)) return -3;
  if (int st = zcl_layer_delete(d.number, 1)) {
    zul_report(st);
    return -10;
  }
  return 0;
}

namespace {
// The dataset check, then the dataset's layers: 0; 1; -2, -4, -30.
int dataset_layers(const char* dataset, std::vector<zcl_layer_desc>& layers, int& n) {
  if (int rc = zul_dataset_check(dataset, 0)) return rc;
  if (int st = zcl_layers_list(layers, n)) {
    zul_report(st);
    return -30;
  }
  return 0;
}
}  // namespace

int zul_layer_names(const char* dataset, std::vector<std::string>& names, int& count) {
  std::vector<zcl_layer_desc> layers;
  int n = 0;
  if (int rc = dataset_layers(dataset, layers, n)) return rc;
  // names and count change after the list has been read, so a failure leaves the caller's values
  // alone.
  names.clear();
  for (const zcl_layer_desc& d : layers) names.emplace_back(std::string(d.name).substr(0, 63));
  count = n;
  return 0;
}

std::string zul_layer_flags(int mask) {
  static const struct {
    int bit;
    char c;
  } flags[8] = {{0x01, 'p'}, {0x02, 's'}, {0x04, 'l'}, {0x08, 'r'}, {0x10, 'P'}, {0x20, 'D'}, {0x40, 'C'}, {0x20000, 'N'}};
  // Each known bit puts its letter at its own place, so mask 0x0E gives -slr---- and 0 gives eight
  // dashes. The last place stands for bit 0x20000, not for the next bit up.
  std::string out = "--------";
  for (int i = 0; i < 8; ++i)
    if (mask & flags[i].bit) out[static_cast<size_t>(i)] = flags[i].c;
  return out;
}

namespace {
const char* dimensions(int mask) { return (mask & 0x10000) ? "3D" : "2D"; }
}  // namespace

int zul_layer_summary(const char* dataset, const char* layer, std::string& out) {
  if (int rc = zul_dataset_check(dataset, 1)) return rc;
  zcl_layer_desc d;
  if (described(layer, d)) return -4;
  zcl_envelope e;
  int zlo = 0, zhi = 0;
  // The statistics are read but their values are not used; the call decides whether the summary is
  // given. Status -25, no permission, is passed over without a report.
  if (int st = zcl_layer_statistics(d.number, 1, e, zlo, zhi, nullptr)) {
    if (st != -25) zul_report(st);
    return -5;
  }
  mesintC(d.number);
  meschrC(zul_layer_flags(d.mask).c_str(), 0);
  meschrC(dimensions(d.mask), 0);
  // Room for 30 characters and the terminator: layer 12 with mask 0x0E gives 12 -slr---- 2D.
  char text[31];
  messubC("%1% %2% %3%", text, sizeof text);
  out = text;
  return 0;
}

int zul_print_layers(const char* dataset) {
  std::vector<zcl_layer_desc> layers;
  int n = 0;
  if (int rc = dataset_layers(dataset, layers, n)) return rc;
  p23iniC();
  // The headings use the same column widths as the rows below, so a change to one template has to
  // be made in the other.
  auto header = [](const char* a, const char* b, const char* c, const char* d) {
    meschrC(a, 0), meschrC(b, 0), meschrC(c, 0), meschrC(d, 0);
    return filled("%1,56%  %2,6%  %3% %4%");
  };
  bool go = listed(header("LAYER_NAME", "LAYER#", "  FTYPES", " D").c_str()) &&
            listed(header(std::string(56, '-').c_str(), "------", "--------", "--").c_str()) && listed(" ");
  // go turns false once the paged listing stops; the remaining layers are skipped, but p23endC
  // still runs to match p23iniC.
  for (size_t i = 0; go && i < layers.size(); ++i) {
    meschrC(layers[i].name, 0);
    mesintC(layers[i].number);
    meschrC(zul_layer_flags(layers[i].mask).c_str(), 0);
    meschrC(dimensions(layers[i].mask), 0);
    go = listed(filled("%1,56%  %2,-6%  %3% %4%").c_str());
  }
  if (go) listed(" ");
  p23endC();
  return 0;
}

int zul_print_columns(const char* layer) {
  if (!zul_connected()) return -2;
  zcl_layer_desc d;
  if (described(layer, d)) return -5;
  zcl_column_list_ptr list;
  if (int st = zcl_columns_describe(d.number, list)) {
    // A database-level status is replaced by the database's own number before the test. The answer
    // is -9 for a layer without an attribute table and -8 for other failures.
    if (st == -51) st = zcl_dbms_error();
    return st == -37 ? -9 : -8;
  }
  p23iniC();
  bool go = listed(" ") && listed("NAME                                      TYPE") &&
            listed("----------------------------------------------");
  for (size_t i = 0; go && list && i < list->columns.size(); ++i) {
    const zcl_column& c = list->columns[i];
    static const char* const types[7] = {"SMALLINT", "INTEGER", "FLOAT", "DOUBLE", "", "BLOB", "DATE"};
    char type[32];
    if (c.type == 5) std::snprintf(type, sizeof type, "STRING[%d]", c.size);
    else std::snprintf(type, sizeof type, "%s", c.type >= 1 && c.type <= 7 ? types[c.type - 1] : "????");
    meschrC(c.name.c_str(), 0);
    meschrC(type, 0);
    go = listed(filled("%1,40% %2%").c_str());
  }
  if (go) listed(" ");
  p23endC();
  return 0;
}
