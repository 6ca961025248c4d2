// Library layer scans: one scan at a time walks the tiles of a library
// layer, handing out each tile's coverage path, optionally narrowed to the
// tiles of a box or of a given bitmap.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maplib/core/access.h"
#include "maplib/library/bin_index.h"
#include "maplib/core/fields.h"
#include "maplib/library/hidden_items.h"
#include "maplib/core/layer_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/core/tiling.h"
#include "vkbase/bitsets.h"
#include "vkbase/library_names.h"
#include "vkbase/messages.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "vkfeat/expressions.h"
#include "vkfeat/feature_session.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

using maplib::field;
using maplib::put;

namespace {

// The size as an int, because the library routines take text as a pointer with an int length.
int len(const std::string& s) { return static_cast<int>(s.size()); }

// The value is handed over ahead of the text, since its place there is the %1% mark and nonftlC
// itself receives no value.
void message(const char* text, const std::string& value = "") {
  if (!value.empty()) meschrC(value.c_str(), 0);
  nonftlC(text, 0);
}

void no_scan_fatal(const char* routine) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  // The length passed below is sizeof text - 1, which leaves out the terminating zero.
  static const char text[] = "No scan currently in progress.";
  FATAL(text, sizeof text - 1, 0);
}

// Slots count from 1 and the per-library arrays from 0, so slot 3 gives index 2. A slot outside 1
// to LIB_SLOTS gives index 0, which keeps the array accesses in range.
size_t current_index() {
  int c = libenv().current;
  return c >= 1 && c <= LIB_SLOTS ? static_cast<size_t>(c) - 1 : 0;
}

// LIBSTA empties the layer before any step that can fail, and LIBEND sets the position to -1, so a
// failed start and an ended scan both read as no scan.
bool scanning() { return libenv().scan_position >= 0 && !libenv().layer.empty(); }

bool index_layer() { return libenv().layer == "INDEX"; }

// A name that MLNAME cannot build comes back as an empty string, not as an error.
std::string path_of(const std::string& location, const std::string& name, int kind) {
  char p[256];
  int st = 0;
  MLNAME(location.c_str(), len(location), name.c_str(), len(name), kind, p, sizeof p, st);
  return st == 0 ? field(p, sizeof p) : std::string();
}

// Whether the user may read the layer. A library without an "access"
// workspace is open to all; otherwise the access service must answer a
// level above None.
bool may_read(size_t lib, const std::string& layer) {
  libenv_t& e = libenv();
  std::string ws = path_of(e.location[lib], "access", 0);
  std::error_code ec;
  if (ws.empty() || !std::filesystem::is_directory(ws, ec)) return true;
  const std::string& name = e.state[lib] == 1 ? e.library[lib] : e.location[lib];
  int level = 0, st = 0;
  LACGET(name.c_str(), len(name), 2, layer.c_str(), len(layer), "", 0, level, st);
  return st == 0 && level > 0;
}

// A cursor on the cross-tile index of an item of the layer's template
// table (named from the table); 0 when it has none.
int open_cross_tile_index(int table, const tavitm& def) {
  // TAVORD finds the item's number in the table and TAVXNM derives the index file name from it, so
  // the table must still be open here. The cursor stays usable after the table is closed; the
  // caller ends it with MTCLS.
  int n = 0, cursor = 0, st = 0;
  TAVORD(table, def, n);
  char file[256];
  TAVXNM(table, n, file, sizeof file);
  std::string f = field(file, sizeof file);
  MTOPEN(def, f.c_str(), len(f), 1, cursor, st);
  return st == 0 ? cursor : 0;
}

// The attribute table of a feature class of the scanned layer's template
// coverage; 0 after "No such feature class in this layer.".
int open_template_table(const int& cls, const char* subclass, int sublen) {
  // The caller owns the returned table and closes it with TAVCLS.
  libenv_t& e = libenv();
  std::string templ = path_of(e.location[current_index()], e.layer_class, 0);
  int table = 0, st = 0;
  TAVOAT(table, templ.c_str(), len(templ), cls, subclass, sublen, 1, st);
  if (st == 0 && table > 0) return table;
  message("No such feature class in this layer.");
  return 0;
}

// A value of -1 stands for no pre-selection, and QLIBSL then accepts the tile at hand.
void release_scan_bitmap() {
  libenv_t& e = libenv();
  if (e.scan_bitmap > 0) BITCLS(e.scan_bitmap);
  e.scan_bitmap = -1;
}

}  // namespace

// Starts the scan by setting the shared state that LIBNXT, QLIBSL and LIBEND work from. What a
// tile is depends on the case: a number in the tiling scheme, a record of the INDEX coverage, a
// path from the database, or the INDEX coverage itself. The position is left one step before the
// first tile, because LIBNXT advances before it reads. A running scan must be ended with LIBEND
// first, as its table and bitmap are not closed here.
void LIBSTA(const char* name, int namelen, int& status) {
  libenv_t& e = libenv();
  e.tile_path.clear();
  e.layer.clear();
  char db[128], lib[128], layer[32];
  int slot = 0;
  LIBPRS(name, namelen, slot, db, sizeof db, lib, sizeof lib, layer, sizeof layer, 1, status);
  e.current = slot;
  e.database_scan = status == 2;
  if (status == 2) {
    char locator[256];
    std::string d = field(db, sizeof db), l = field(lib, sizeof lib), y = field(layer, sizeof layer);
    // For a name in a database the locator is selected once here, and LIBNXT then fetches path
    // after path with mrc_next.
    status = mrc_compose(d.c_str(), l.c_str(), y.c_str(), 0, locator);
    if (status == 0) status = mrc_select(locator, 0, 0);
    if (status != 0) return;
  } else if (status != 0) {
    return;
  }
  size_t i = current_index();
  e.layer = field(layer, sizeof layer);
  if (!may_read(i, e.layer)) {
    message("Insufficient access rights to %1%.", e.layer);
    e.layer.clear();
    status = -4;
    return;
  }
  // INDEX is one coverage, not a tiled layer: with count 1 and position 0 the first LIBNXT gives
  // its path and the second reports the end. This return comes before HIDON and FEATRQ, so LIBEND
  // must not undo them for INDEX.
  if (index_layer()) {
    e.scan_handle = -1;
    e.scan_count = 1;
    e.scan_position = 0;
    e.scan_bitmap = -1;
    e.tile_numbering = 0;
    status = 0;
    return;
  }
  if (!e.database_scan) {
    int listed = mll_layer_coverage(e.location[i], e.layer, e.layer_class);
    if (listed != 0) {
      message(listed == -1 ? "Unable to access library LAYER file." : "Layer not found.");
      e.layer.clear();
      status = listed == -1 ? -5 : -6;
      return;
    }
  }
  if (e.tiled[i]) {
    // The tiling handle belongs to the library slot, not to the scan, so LIBEND leaves it open.
    e.scan_handle = e.tiling[i];
    e.scan_position = 0;
    e.scan_count = e.tile_count[i];
  } else if (!e.database_scan) {
    int table = 0, nrec = 0, st = 0;
    tavinf defs;
    MLOPEN(e.location[i].c_str(), len(e.location[i]), 1, table, nrec, defs, st);
    if (st != 0) {
      message("Unable to access library INDEX coverage.");
      e.layer.clear();
      status = -7;
      return;
    }
    int has_layer = 0, has_location = 0;
    // The INDEX table has an item named after the layer. Item names hold at most TAV_ITEMLEN
    // characters, so a longer layer name is looked up by its leading part.
    std::string item = e.layer.substr(0, TAV_ITEMLEN);
    TAVEXI(table, item.c_str(), len(item), e.layer_item, has_layer);
    TAVEXI(table, "LOCATION", 8, e.location_item, has_location);
    if (!has_layer || !has_location) {
      // The table is not yet in scan_handle, so LIBEND could not close it after this return.
      TAVCLS(table);
      message("Badly formed INDEX coverage.");
      e.layer.clear();
      status = -8;
      return;
    }
    // The table stays open for the whole scan: LIBNXT reads it record by record and LIBEND closes
    // it. With 5 records the scan visits records 2 to 5.
    e.scan_handle = table;
    e.scan_position = 1;  // record 1 is the outside polygon: tiles start at 2
    e.scan_count = nrec;
  } else {
    // A database scan has no known count. Its position counts the paths handed out, and mrc_next
    // decides where the end is.
    e.scan_handle = 0;
    e.scan_position = 0;
    e.scan_count = 0;
  }
  e.scan_bitmap = -1;
  // With 1, bits of the scan bitmap are tile numbers. With 0 on a tiled library they are the
  // numbers in tile_table, and QLIBSL translates. An untiled library uses record numbers directly,
  // whatever this says.
  e.tile_numbering = e.tiled[i] ? 1 : 0;
  // LIBEND undoes these two in reverse order, HIDOFF and then FEATRQ(2).
  FEATRQ(1);
  HIDON();
  selcmn().lastop = 0;
  status = 0;
}

// Moves to the next tile and gives its coverage path with status 0, or status 1 at the end.
// all_tiles ignores the limit set by LIBMAPE; all_layer_tiles also takes INDEX records that are
// not marked as having the layer. The pre-selection of LIBBXS, LIBKYS, LIBEQS and LIBUBM is not
// applied here: the caller asks QLIBSL about each tile it gets.
void LIBNXT(const int& all_tiles, const int& all_layer_tiles, char* path, int pathlen, int& status) {
  libenv_t& e = libenv();
  status = 1;
  if (!scanning()) {
    e.tile_path.clear();
    return;
  }
  size_t i = current_index();
  if (e.database_scan) {
    char p[256];
    // mrc_next receives the number of paths handed out so far, 0 on the first call. The position
    // moves on success alone, so it keeps that meaning.
    status = mrc_next(e.scan_position, 0, p) == 0 ? 0 : 1;
    e.tile_path = status == 0 ? std::string(p) : std::string();
    if (status == 0) ++e.scan_position, put(e.tile_path, path, pathlen);
    return;
  }
  for (;;) {
    if (++e.scan_position > e.scan_count) {
      // Parking one past the count makes further calls repeat the end: with 5 tiles the position
      // goes to 6, the next call raises it to 7 and sets it back to 6.
      e.scan_position = e.scan_count + 1;
      e.tile_path.clear();
      return;
    }
    if (index_layer()) {
      e.tile_path = path_of(e.location[i], "", 2);
      break;
    }
    int bits = e.tile_bitmap[i];
    // The bitmap comes from LIBMAPE and is numbered by tile; -1 means no limit.
    if (bits != -1 && !all_tiles && !BITGET(bits, e.scan_position)) continue;
    std::string dir;
    if (e.tiled[i]) {
      char loc[256];
      int st = 0;
      TILING_TILELOCATION_F(e.scan_handle, e.scan_position, loc, sizeof loc, st);
      // A tile whose location cannot be had is passed over, whereas an INDEX record that cannot be
      // read ends the scan below.
      if (st != 0) continue;
      dir = field(loc, sizeof loc);
    } else {
      std::vector<char> row(TAV_MAXREC + 1, '\0');
      int st = 0;
      TAVGET(e.scan_handle, e.scan_position, row.data(), st);
      if (st != 0) {
        e.scan_position = e.scan_count + 1;
        e.tile_path.clear();
        return;
      }
      double v = 0;
      std::vector<char> text(TAV_MAXREC + 1, ' ');
      TAVDEC(row.data(), TAV_MAXREC, e.layer_item, v, text.data(), e.layer_item.width, st);
      // The layer's own item holds P in the records of tiles that have the layer. With
      // all_layer_tiles neither the value nor a failed decode matters.
      if (!all_layer_tiles && (st != 0 || field(text.data(), e.layer_item.width) != "P")) continue;
      TAVDEC(row.data(), TAV_MAXREC, e.location_item, v, text.data(), e.location_item.width, st);
      dir = st == 0 ? field(text.data(), e.location_item.width) : std::string();
      // This also catches a failed decode, which leaves dir empty.
      if (dir.empty()) continue;
      // A relative location lies below the library location.
      if (dir[0] != '/') dir = path_of(e.location[i], dir, 0);
    }
    // Within the tile's directory the coverage is named by layer_class, not by the layer name the
    // caller gave.
    e.tile_path = path_of(dir, e.layer_class, 0);
    break;
  }
  put(e.tile_path, path, pathlen);
  status = 0;
}

void LIBNEXT(char* path, int pathlen, int& status) { LIBNXT(0, 0, path, pathlen, status); }

// Releases whatever the kind of scan holds and then resets the state. The resets must stay last,
// because scanning(), index_layer() and database_scan decide what there is to release. Without a
// scan it drops a leftover scan bitmap and resets the state again.
void LIBEND() {
  libenv_t& e = libenv();
  size_t i = current_index();
  if (scanning() && !e.database_scan && !index_layer()) {
    if (e.tiled[i]) {
      if (e.tile_bitmap[i] > 0) BITCLS(e.tile_bitmap[i]);
      // The LIBMAPE limit lasts for one scan; left in place it would also narrow the next one.
      e.tile_bitmap[i] = -1;
    } else if (e.scan_handle > 0) {
      TAVCLS(e.scan_handle);
    }
  }
  if (scanning() && !index_layer()) {
    HIDOFF();
    FEATRQ(2);
  }
  // This goes by the flag and not by scanning(), so it also runs after a LIBSTA that recognised a
  // database name but then failed.
  if (e.database_scan) mrc_end();
  release_scan_bitmap();
  e.scan_handle = 0;
  e.scan_position = -1;
  e.database_scan = false;
  e.tile_path.clear();
  e.layer.clear();
}

// Finds a layer's template coverage, or the INDEX coverage, by starting a scan and ending it at
// once, which brings the name and access checks of LIBSTA with it. It uses the one scan state, so
// it must not be called while a scan is running. On failure path is left unset.
void LIBNAM(const char* name, int namelen, char* path, int pathlen, int& status) {
  LIBSTA(name, namelen, status);
  if (status != 0) return;
  libenv_t& e = libenv();
  size_t i = current_index();
  put(index_layer() ? path_of(e.location[i], "", 2) : path_of(e.location[i], e.layer_class, 0), path, pathlen);
  LIBEND();
}

// Pre-selects the tiles that meet the box, given as minimum x and y, then maximum x and y. INDEX
// and database scans ignore it.
void LIBBXS(const double* box) {
  if (!scanning()) no_scan_fatal("LIBBXS");
  libenv_t& e = libenv();
  if (index_layer() || e.database_scan) return;
  size_t i = current_index();
  // The old selection goes first, so an untiled library without a usable index ends up with no
  // pre-selection.
  release_scan_bitmap();
  if (e.tiled[i]) {
    int answer = 0, st = 0;
    // The answer is a bitmap handle above 0, a single tile as its negated number, or 0 for none.
    // An answer of -7 becomes a bitmap with bit 7 alone, and 0 an empty bitmap, so that QLIBSL
    // refuses the tiles instead of accepting them.
    TILING_OVERLAPBOX_F(e.scan_handle, box, answer);
    if (answer > 0) {
      e.scan_bitmap = answer;
    } else {
      BITCRE(e.scan_bitmap, st);
      if (answer < 0) BITSET(e.scan_bitmap, -answer, 1);
    }
    e.tile_numbering = 1;
    return;
  }
  std::string index = path_of(e.location[i], "", 2);
  int bits = 0, selected = 0, count = 0;
  BINSEL(index.c_str(), len(index), 3, box, bits, selected, count);
  // A count of 0 is taken to mean that the polygons are not indexed: the scan goes on without
  // narrowing, after a warning.
  if (count == 0) {
    if (bits > 0) BITCLS(bits);
    meschrC(e.library[i].c_str(), 0);
    warnC("Unable to pre-select for %1%, INDEX coverage is not indexed on polygon.", 0);
    return;
  }
  // These bits are INDEX polygon records, the same numbers as the scan position of an untiled
  // library.
  e.scan_bitmap = bits;
}

// Pre-selects the tiles that hold a key value from the chosen records of keytable: each value is
// looked up in the cross-tile index and its tiles are added to one bitmap. Status is -1 for an
// unknown feature class, -2 for a missing layer item and -3 for a missing key item. Status 0 also
// covers a layer without an index, where nothing is narrowed.
void LIBKYS(const int& cls, const char* subclass, int sublen, const char* item, int itemlen, const int& keytable,
            const char* keyitem, int keyitemlen, const int& keybitmap, int& status) {
  if (!scanning()) no_scan_fatal("LIBKYS");
  libenv_t& e = libenv();
  status = 0;
  if (index_layer() || e.database_scan) return;
  size_t i = current_index();
  int table = open_template_table(cls, subclass, sublen), st = 0;
  if (table == 0) {
    status = -1;
    return;
  }
  std::string name = field(item, itemlen), key = field(keyitem, keyitemlen);
  tavitm def, keydef;
  int found = 0;
  TAVEXI(table, name.c_str(), len(name), def, found);
  if (!found) {
    TAVCLS(table);
    message("Item %1% not found.", name);
    status = -2;
    return;
  }
  int cursor = open_cross_tile_index(table, def);
  TAVCLS(table);
  if (cursor == 0) return;  // no cross-tile index: no pre-selection
  TAVEXI(keytable, key.c_str(), len(key), keydef, found);
  if (!found) {
    MTCLS(cursor);
    message("Item %1% not found.", key);
    status = -3;
    return;
  }
  // The earlier selection is given up only now, after the checks, so a call that fails leaves it
  // as it was.
  release_scan_bitmap();
  BITCRE(e.scan_bitmap, st);
  int reclen = 0, nitems = 0;
  TAVFTI(keytable, nitems, reclen);
  std::vector<char> row(TAV_MAXREC + 1, '\0'), text(TAV_MAXREC + 1, ' ');
  // The width is held between 1 and TAV_MAXREC so that a decoded key fits the text buffer.
  int width = std::max(1, std::min(keydef.width, TAV_MAXREC));
  for (int r = BITNXT(keybitmap, 1); r > 0; r = BITNXT(keybitmap, r + 1)) {
    TAVGET(keytable, r, row.data(), st);
    // A record that cannot be read or decoded adds no tiles and does not stop the rest.
    if (st != 0) continue;
    double value = 0;
    TAVDEC(row.data(), reclen, keydef, value, text.data(), width, st);
    if (st != 0) continue;
    std::string want = field(text.data(), width);
    int added = 0;
    MTRMAP(cursor, value, want.c_str(), len(want), 1, e.scan_bitmap, added, st);
  }
  MTCLS(cursor);
  // The index has its own tile numbers, so QLIBSL must go through tile_table.
  if (e.tiled[i]) e.tile_numbering = 0;
}

// Pre-selects tiles by an expression that comes down to one item, one relation and one value,
// looked up in the item's cross-tile index. Status 0 does not promise a narrowing: a blank or
// untranslatable expression, or an item without an index, also gives 0 and leaves the selection
// alone. Status is -1 for an unknown feature class and -2 for an expression that is not logical.
void LIBEQS(const char* expression, int exprlen, const int& cls, const char* subclass, int sublen, int& status) {
  if (!scanning()) no_scan_fatal("LIBEQS");
  libenv_t& e = libenv();
  status = 0;
  if (index_layer() || e.database_scan || field(expression, exprlen).empty()) return;
  int table = open_template_table(cls, subclass, sublen);
  if (table == 0) {
    status = -1;
    return;
  }
  int type = 0, st = 0;
  TRNXPR(table, expression, exprlen, 0, type, st);
  if (st != 0) {
    TAVCLS(table);
    return;  // not translated: no pre-selection
  }
  if (type != 2) {
    TRNCLR();
    TAVCLS(table);
    message("Expression must evaluate to true or false.");
    status = -2;
    return;
  }
  char item[TAV_ITEMLEN + 1];
  std::vector<char> text(321, ' ');
  double value = 0;
  int relation = 0;
  // TRNIXL is given no expression: it works on the translation kept since TRNXPR, so it must run
  // before TRNCLR.
  TRNIXL(item, sizeof item, value, text.data(), 320, relation, st);
  TRNCLR();
  tavitm def;
  int found = 0;
  std::string name = field(item, sizeof item);
  if (st == 0) TAVEXI(table, name.c_str(), len(name), def, found);
  int cursor = found ? open_cross_tile_index(table, def) : 0;
  TAVCLS(table);
  if (cursor == 0) return;  // no lookup, or no cross-tile index: no pre-selection
  // Both lookups of a not-equal relation fill this one bitmap, which makes the union. If it is
  // still 0 afterwards, the earlier selection stays.
  int bits = 0, count = 0;
  std::string key = field(text.data(), 320);
  // Not equal is the union of above and below.
  for (int r : relation == 2 ? std::vector<int>{5, 6} : std::vector<int>{relation})
    MTRMAP(cursor, value, key.c_str(), len(key), r, bits, count, st);
  MTCLS(cursor);
  if (bits <= 0) return;
  release_scan_bitmap();
  e.scan_bitmap = bits;
  if (e.tiled[current_index()]) e.tile_numbering = 0;
}

// Limits the scan to the tiles that meet the map extent. The result goes into tile_bitmap, which
// LIBNXT itself obeys, so it takes effect from the next LIBNXT on. Scans other than those of a
// tiled library are left unlimited.
void LIBMAPE() {
  libenv_t& e = libenv();
  size_t i = current_index();
  if (!scanning() || index_layer() || !e.tiled[i] || e.database_scan) return;
  double box[4];
  for (int k = 0; k < 4; ++k) box[k] = VALMAP(9 + k);
  // A minimum above its maximum is how an unset extent shows itself.
  if (box[0] > box[2] || box[1] > box[3]) {
    nonftlC("Trying to limit area drawn, but no MAPEXTENT is set.", 0);
    return;
  }
  int count = 0, st = 0;
  TRNPRJ(box, 2, 3, 2, count, nullptr, st);
  int answer = 0;
  TILING_OVERLAPBOX_F(e.scan_handle, box, answer);
  if (e.tile_bitmap[i] > 0) BITCLS(e.tile_bitmap[i]);
  // Any answer above 0 is a bitmap handle, 1 included.
  if (answer > 0) {
    e.tile_bitmap[i] = answer;
    return;
  }
  int bits = 0;
  BITCRE(bits, st);
  // A negative answer is one tile, so its bit alone is set; 0 leaves the bitmap empty and LIBNXT
  // finds no tile. Without a bitmap the value becomes -1, no limit.
  if (answer < 0 && bits > 0) BITSET(bits, -answer, 1);
  e.tile_bitmap[i] = bits > 0 ? bits : -1;
}

// Tells whether the tile last given by LIBNXT is in the pre-selection; without one the answer is
// 1.
int QLIBSL() {
  libenv_t& e = libenv();
  if (e.scan_bitmap == -1 || e.scan_bitmap == 0) return 1;
  int tile = e.scan_position;
  size_t i = current_index();
  if (e.tiled[i] && e.tile_numbering == 0) {
    // The scan counts tiles of the scheme but the bits follow the index: at position 4 with
    // tile_table[4] equal to 17, bit 17 is tested. A position outside the table becomes 0 and
    // counts as not selected.
    const std::vector<int>& tt = e.tile_table[i];
    tile = tile >= 0 && static_cast<size_t>(tile) < tt.size() ? tt[static_cast<size_t>(tile)] : 0;
  }
  return tile > 0 ? BITGET(e.scan_bitmap, tile) : 0;
}

// Works on a copy, so the caller keeps and closes its own bitmap; if the copy fails the current
// selection stays. tile_numbering is not changed, so the bits must follow the numbering in force.
void LIBUBM(const int& bitmap) {
  if (!scanning()) no_scan_fatal("LIBUBM");
  int copy = BITCPY(bitmap);
  if (copy <= 0) return;
  release_scan_bitmap();
  libenv().scan_bitmap = copy;
}

int libstaC(const char* name) {
  std::string n = name ? name : "";
  int st = 0;
  LIBSTA(n.c_str(), len(n), st);
  return st;
}

int libnxtC(int f1, int f2, char* name) {
  char p[256];
  int st = 0;
  LIBNXT(f1 != 0 ? 1 : 0, f2 != 0 ? 1 : 0, p, sizeof p, st);
  // Paths keep their case: the file system tells case apart.
  if (name) std::snprintf(name, 257, "%s", st == 0 ? field(p, sizeof p).c_str() : "");
  return st;
}

int libnxt0C(char* name) { return libnxtC(0, 0, name) & 1; }
void libendC() { LIBEND(); }
void libbxsC(const double* box) { LIBBXS(box); }
int qlibslC() { return QLIBSL() & 1; }
void libubmC(int bitmap) { LIBUBM(bitmap); }

int libeqsC(const char* expression, int cls, const char* subclass) {
  std::string x = expression ? expression : "", s = subclass ? subclass : "";
  int st = 0;
  LIBEQS(x.c_str(), len(x), cls, s.c_str(), len(s), st);
  return st;
}

void libmapeC() { LIBMAPE(); }

int libkysC(int cls, const char* subclass, const char* item, int keytable, const char* keyitem, int keybitmap) {
  std::string s = subclass ? subclass : "", i = item ? item : "", k = keyitem ? keyitem : "";
  int st = 0;
  LIBKYS(cls, s.c_str(), len(s), i.c_str(), len(i), keytable, k.c_str(), len(k), keybitmap, st);
  return st;
}
