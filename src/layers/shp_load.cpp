// Loading of coverage features into an existing shape file: label points,
// arcs, polygons built from their arcs, arc lists, nodes and TICs, each
// with one attribute row mapped from a feature table.
#include "layers/shp_load.h"

#include <strings.h>

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "layers/shp_driver.h"
#include "vkbase/messages.h"
#include "vkbase/stores.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"


namespace {

// Copies coverage features into a shape file one shape at a time, using one module-wide state: the
// open file, a reused shape buffer, the file's metadata and the column map. shp_load_begin opens
// the file and allocates the buffer, shp_load_map ties table items to file columns, and
// shp_load_attributes puts one row's values into the buffer. A feature call then fills in the
// coordinates and appends the buffer, so a row's values have to be set before the geometry they
// belong to. shp_load_end frees everything, and a new load ends the one before.
struct load_state {
  ShapeFile* file = nullptr;
  Shape* shape = nullptr;
  ShapeFileMetaData meta;
  std::vector<std::optional<tavitm>> map;  // per target column: the source item feeding it
};

load_state load;

// -2 or -3 when no load can run, else 0.
int check() {
  if (!shp_started()) return -2;
  return load.file ? 0 : -3;
}

bool grow(int points, int parts) {
  if (points <= load.shape->maxPoints && parts <= load.shape->maxParts) return true;
  // Each limit is the larger of the wanted and the present one, so growing the points cannot
  // shrink the parts. The buffer may move here, so code after a grow has to reach points and parts
  // through load.shape again.
  Shape* s = Shape_Resize(load.shape, std::max(points, load.shape->maxPoints), std::max(parts, load.shape->maxParts));
  if (!s) return false;
  load.shape = s;
  return true;
}

// Verify and append the filled buffer.
int write(int& feature) {
  // Verification comes first, so a shape the engine refuses is not appended. Both failures go to
  // shp_error with the engine's code and reach the caller as -10.
  int code = Shape_Verify(load.file, load.shape, 0, 1);
  int record = 0;
  if (code == 0) code = ShapeFile_WriteSequential(load.file, record, load.shape);
  if (code != 0) {
    shp_error(code);
    return -10;
  }
  // The shape-file engine gives no feature id for a shape it appends.
  feature = 0;
  return 0;
}

int write_point(double x, double y, int& feature) {
  load.shape->points[0] = x;
  load.shape->points[1] = y;
  load.shape->nPoints = 1;
  load.shape->nParts = 0;
  return write(feature);
}

int write_arc(const arcrec& arc, int& feature) {
  if (arc.npts < 0 || static_cast<size_t>(arc.npts) * 2 > arc.xy.size()) return -4;
  if (!grow(std::max(1, arc.npts), load.shape->maxParts)) return -4;
  std::copy(arc.xy.begin(), arc.xy.begin() + 2 * arc.npts, load.shape->points.begin());
  load.shape->nPoints = arc.npts;
  load.shape->nParts = 1;
  load.shape->parts[0] = 0;
  return write(feature);
}

void read_arc(int arc_file, int number, arcrec& arc) {
  // Lists give an arc a sign for its direction, so the record is read by the absolute number. A
  // bad record goes to fatalC, and no code is returned to the callers.
  if (arcrdrC(arc_file, std::abs(number), &arc) != 0 || arc.npts < 0 ||
      static_cast<size_t>(arc.npts) * 2 > arc.xy.size())
    fatalC("Error in reading ARC", 0);
}

// A polygon from its list of signed arc numbers (0 between rings): the
// room counted first, then the rings filled. `entry` gives entry i (from 0)
// or false when the list cannot be read.
int write_rings(int count, const std::function<bool(int, int&)>& entry, int arc_file, int& feature,
                const char* read_error) {
  // For the list 5, -7, 0, 9 with arcs of 4, 3 and 5 vertices the count is 3 + 2 + 1 + 4 = 10
  // points and one zero, so room is made for 13 points and 2 parts. When the arcs join, the rings
  // take 4 + 2 and 5 points, 11 in all.
  arcrec arc;
  int points = 0, zeros = 0;
  for (int i = 0; i < count; ++i) {
    int a = 0;
    if (!entry(i, a)) {
      points = zeros = 0;
      break;
    }
    if (a == 0) {
      ++points;
      ++zeros;
      continue;
    }
    read_arc(arc_file, a, arc);
    // An arc with the same polygon on both sides is no boundary between polygons, so both passes
    // leave it out.
    if (arc.lpoly != arc.rpoly) points += std::max(0, arc.npts - 1);
  }
  if (!grow(points + zeros + 2, zeros + 1)) return -10;
  int n = 0, part_start = 0;
  load.shape->nParts = 1;
  load.shape->parts[0] = 0;
  for (int i = 0; i < count; ++i) {
    int a = 0;
    if (!entry(i, a)) fatalC(read_error, 0);
    if (a == 0) {
      if (!grow(n + 1, load.shape->nParts + 1)) return -10;
      load.shape->parts[static_cast<size_t>(load.shape->nParts++)] = n;
      part_start = n;
      continue;
    }
    read_arc(arc_file, a, arc);
    if (arc.lpoly == arc.rpoly) continue;
    // A negative number runs the arc backwards: with 4 vertices, k from 0 to 3 gives 3, 2, 1, 0.
    const auto vertex = [&](int k) { return a > 0 ? k : arc.npts - 1 - k; };
    int k = 0;
    // Arcs that follow each other share an end point, which is stored once: the arc's first vertex
    // is skipped when it equals the last one stored. The test against part_start keeps a new ring
    // from being joined to the ring before it.
    if (n > part_start && arc.npts > 0) {
      const size_t v = 2 * static_cast<size_t>(vertex(0));
      if (load.shape->points[2 * static_cast<size_t>(n) - 2] == arc.xy[v] &&
          load.shape->points[2 * static_cast<size_t>(n) - 1] == arc.xy[v + 1])
        k = 1;
    }
    // Arcs that do not join add more points than were counted.
    if (!grow(n + arc.npts - k, load.shape->maxParts)) return -10;
    for (; k < arc.npts; ++k, ++n) {
      const size_t v = 2 * static_cast<size_t>(vertex(k));
      load.shape->points[2 * static_cast<size_t>(n)] = arc.xy[v];
      load.shape->points[2 * static_cast<size_t>(n) + 1] = arc.xy[v + 1];
    }
  }
  load.shape->nPoints = n;
  return write(feature);
}

std::string trimmed(const char* text, size_t length) {
  // The fields have fixed lengths and may lack a terminator, so strnlen bounds the scan; ROAD
  // padded with blanks to 16 comes back as ROAD.
  std::string s(text, strnlen(text, length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int shp_load_end() {
  if (!shp_started()) return -2;
  if (load.file) {
    Shape_Free(load.shape);
    ShapeFile_Close(load.file);
  }
  // The map and metadata go too, so the next load cannot use columns of this file. With no load
  // running the call still returns 0.
  load = load_state{};
  return 0;
}

int shp_load_begin(const layer_record& layer, int attributes) {
  if (!shp_started()) return -2;
  shp_load_end();
  const std::string name = trimmed(layer.source, sizeof layer.source);
  load.file = ShapeFile_Open(name.c_str(), 2);
  if (!load.file) return -13;
  if (attributes && ShapeFile_Exists(name.c_str(), 1)) {
    if (int code = ShapeAttribute_Open(load.file)) {
      shp_error(code);
      ShapeFile_Close(load.file);
      load.file = nullptr;
      return -13;
    }
  }
  ShapeFile_MetaData(load.file, load.meta);
  // One point and one part are enough to start with, since grow enlarges the buffer as arcs and
  // polygons need it; write_point relies on that one point being there.
  load.shape = Shape_Allocate(load.file, 1, 1);
  if (!load.shape) {
    ShapeFile_Close(load.file);
    load.file = nullptr;
    return -13;
  }
  return 0;
}

int shp_load_map(int table, const std::vector<std::string>& old_names, const std::vector<std::string>& new_names) {
  if (int rc = check()) return rc;
  load.map.clear();
  constexpr int kName = 16;
  const int items = std::max(0, tavinfC(table, 4));
  std::vector<char> names(static_cast<size_t>(items) * kName + 1, ' ');
  int n = 0, status = 0;
  if (items > 0) ITMALL2(table, names.data(), kName, items, n, status);
  if (status != 0) n = 0;
  load.map.assign(static_cast<size_t>(std::max(0, load.meta.nColumns)), std::nullopt);
  const size_t pairs = std::min(old_names.size(), new_names.size());
  for (size_t c = 0; c < load.map.size(); ++c) {
    const std::string column = trimmed(load.meta.columns[c].name, sizeof load.meta.columns[c].name);
    for (int i = 0; i < n; ++i) {
      const std::string item = trimmed(names.data() + static_cast<size_t>(i) * kName, kName);
      std::string name = item;
      // The search does not stop at a match: an old name given twice takes its last new name. An
      // empty new name drops the item.
      for (size_t p = 0; p < pairs; ++p)
        if (strcasecmp(old_names[p].c_str(), item.c_str()) == 0) name = new_names[p];
      if (name.empty()) continue;
      // Item names may hold '#' or '-', which count as '_' in the comparison, so item COVER-ID
      // feeds column COVER_ID.
      std::replace(name.begin(), name.end(), '#', '_');
      std::replace(name.begin(), name.end(), '-', '_');
      tavitm def;
      if (strcasecmp(name.c_str(), column.c_str()) == 0 && tavex2C(table, item.c_str(), &def)) load.map[c] = def;
    }
  }
  return 0;
}

int shp_load_attributes(int table, int record) {
  if (int rc = check()) return rc;
  if (load.meta.nColumns <= 0) return 0;
  // The buffer still holds the last feature's values; making them nil first keeps them out of
  // columns that get no value from this row.
  ShapeAttribute_MakeNil(load.shape);
  const int words = std::max(0, tavinfC(table, 2));
  std::vector<char> row(4 * static_cast<size_t>(words) + 1, ' ');
  if (words == 0 || tavgetC(table, record, row.data()) != 0) return -4;
  const int rowlen = 4 * words;
  for (size_t c = 0; c < load.map.size(); ++c) {
    if (!load.map[c] || load.map[c]->start == 0) continue;
    double number = 0.0;
    char text[320] = {};
    tavdecC(row.data(), rowlen, &*load.map[c], &number, text, 256);
    const int column = static_cast<int>(c) + 1;
    ShapeValue v;
    ShapeAttribute_GetColumn(load.shape, column, v);
    const ShapeColumnDef& d = load.meta.columns[c];
    const int type = shp_type_code(d.type, d.width);
    if (type >= COL_SMALLINT && type <= COL_DOUBLE) {
      v.type = 'N';
      v.number = number;
    } else if (type == COL_STRING && (d.type == 'C' || d.type == 'c')) {  // text of another letter: not written
      v.type = 'C';
      const size_t len = strnlen(text, 255);
      std::memcpy(v.text, text, len);
      v.text[len] = '\0';
    } else {
      continue;
    }
    v.nil = 0;
    ShapeAttribute_SetColumn(load.shape, column, v);
  }
  return 0;
}

int shp_load_label(int lab_file, int record, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  labrec lab;
  if (labrdrC(lab_file, record, &lab) != 0) fatalC("Error in reading LAB", 0);
  return write_point(lab.x, lab.y, feature);
}

int shp_load_tic(int tic_file, int record, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  ticrec tic;
  if (ticrdrC(tic_file, record, &tic) != 0) return -4;
  return write_point(tic.x, tic.y, feature);
}

int shp_load_arc(int arc_file, int record, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  arcrec arc;
  read_arc(arc_file, record, arc);
  return write_arc(arc, feature);
}

int shp_load_arc_record(const arcrec& arc, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  return write_arc(arc, feature);
}

int shp_load_polygon(int pal_file, int arc_file, int record, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  auto pal = std::make_unique<palrec>();
  if (palrdrC(pal_file, record, pal.get()) != 0) fatalC("Error in reading PAL", 0);
  int block = 0;  // the block of entries the record holds
  const auto entry = [&](int i, int& a) {
    // Entries come in blocks of PAL_BLOCK, and another block is read when i leaves the one held.
    // The second pass of write_rings starts again at entry 0, so a list of several blocks has its
    // first block read anew.
    if (i / PAL_BLOCK != block) {
      if (palrdmC(pal_file, i + 1, pal.get()) != 0) return false;
      block = i / PAL_BLOCK;
    }
    a = pal->arcs[3 * (i % PAL_BLOCK)];
    return true;
  };
  return write_rings(pal->narcs, entry, arc_file, feature, "Error in reading PAL");
}

int shp_load_arc_list(int store, int count, int arc_file, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  // Elements are read whole: the arc number is the first word.
  std::vector<int32_t> element(static_cast<size_t>(std::max(1, MEMWDS(store))));
  const auto entry = [&](int i, int& a) {
    int status = 0;
    MEMGET(store, i + 1, element.data(), status);
    a = element[0];
    return status == 0;
  };
  return write_rings(count, entry, arc_file, feature, "Error in reading PAL");
}

int shp_load_node(int node_table, int arc_file, int node, int& feature) {
  feature = 0;
  if (int rc = check()) return rc;
  const int words = std::max(0, tavinfC(node_table, 2));
  std::vector<char> row(4 * static_cast<size_t>(words) + 4, '\0');
  if (words == 0 || tavgetC(node_table, node, row.data()) != 0) return -4;
  int32_t number = 0;
  std::memcpy(&number, row.data(), sizeof number);
  arcrec arc;
  read_arc(arc_file, number, arc);
  if (arc.npts < 1) fatalC("Error in reading ARC", 0);
  // The node sits at the arc's first vertex when fnode names it, otherwise at the last: with 3
  // vertices that is v = 4, so x and y come from xy[4] and xy[5].
  const size_t v = arc.fnode == node ? 0 : 2 * static_cast<size_t>(arc.npts - 1);
  return write_point(arc.xy[v], arc.xy[v + 1], feature);
}
