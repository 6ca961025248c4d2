// The table of set map libraries: setting and dropping libraries, the
// layer-name index, library-scan queries and tile bitmap conversion.
#include "maplib/core/libraries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maplib/core/access.h"
#include "maplib/core/cross_tile.h"
#include "maplib/core/fields.h"
#include "maplib/library/hidden_items.h"
#include "maplib/core/layer_lists.h"
#include "maplib/library/mirren.h"
#include "maplib/core/tiling.h"
#include "vkbase/bitsets.h"
#include "vkbase/library_names.h"
#include "vkbase/messages.h"
#include "vkbase/path_services.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkbase/workspace.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

using maplib::field;
using maplib::put;
using maplib::upper;

// Keeps the table of set map libraries in one static object, created on the first call and shared
// by the functions below. LIBINI must come first, since it creates the layer-name index that
// setting and dropping libraries write to. LIBOPN checks the names, then set_library locates and
// validates each library, fills a slot and enters its layers in the index; LIBCLS removes those
// entries and frees the slot. LIBVAL, LIBVAL2 and LIBT2I read this state, and LIBFIN releases it.
// Slot numbers start at 1, so the arrays are read at slot - 1.
libenv_t& libenv() {
  static libenv_t env;
  return env;
}

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

void routine_fatal(const char* routine, const char* text) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  FATAL(text, static_cast<int>(std::strlen(text)), 0);
}

// The name is handed over before the text, which refers to it as %1%.
void nonfatal_named(const char* text, const std::string& name) {
  meschrC(name.c_str(), 0);
  nonftlC(text, 0);
}

void warn_named(const char* text, const std::string& name) {
  meschrC(name.c_str(), 0);
  warnC(text, 0);
}

// [database.]library split at its first point (a leading point skipped
// first), both upper case.
void split_library(std::string name, std::string& database, std::string& library) {
  // One leading point is dropped: ".roads" and "roads" both give an empty database and ROADS,
  // while "db.roads" gives DB and ROADS. Further points stay in the library part, so "a.b.c" gives
  // A and B.C.
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  size_t dot = name.find('.');
  database = dot == std::string::npos ? std::string() : upper(name.substr(0, dot));
  library = upper(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string file_part(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_part(const std::string& path) {
  char dir[256];
  edirC(path.c_str(), dir);
  return dir;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool is_workspace(const std::string& path) {
  if (path.empty()) return false;
  int st = -1;
  WRKEXI(path.c_str(), len(path), st);
  return st == 0;
}

bool has_index_coverage(const std::string& dir) {
  std::string p = join(dir, "index");
  int exists = 0;
  CEXIST(p.c_str(), len(p), exists);
  return exists != 0;
}

// The database path of a name resolved through its locator; false when the
// name is none.
bool resolved_path(const std::string& name, std::string& path) {
  char p[256];
  if (name.empty() || mirren_name_path(name.c_str(), p) != 0) return false;
  path = p;
  return true;
}

// The locator is tried first, so a name it resolves is kind 1 whatever its shape. Otherwise
// "roads" is kind 2, "/data/roads" kind 3 and "/data/roads/database" kind 4, where the directory
// above supplies the name.
std::string library_name_of(const std::string& name, int& kind) {
  std::string p;
  if (resolved_path(name, p)) {
    kind = 1;
    return file_part(p);
  }
  std::string f = file_part(name);
  if (f == name) {
    kind = 2;
    return f;
  }
  if (f != "database") {
    kind = 3;
    return f;
  }
  kind = 4;
  return file_part(directory_part(name));
}

// "/data/roads" becomes "/data/roads/database", and a path already ending in "database" stays as
// it is. A bare name unknown to the locator gives an empty string, which is_workspace rejects.
std::string workspace_of(const std::string& name) {
  std::string p;
  if (resolved_path(name, p)) return p;
  if (file_part(name) == name) return {};
  if (file_part(name) == "database") return name;
  return join(name, "database");
}

int find_slot(const std::string& database, const std::string& library) {
  libenv_t& e = libenv();
  for (int s = 0; s < LIB_SLOTS; ++s)
    if (e.in_use[s] && e.library[s] == library && (!e.tiled[s] || e.database[s] == database)) return s + 1;
  return 0;
}

// Adds no blanks: it upper-cases and cuts at 16 characters, so longer names that agree in their
// first 16 share one index key.
std::string padded_name(const std::string& name) {
  std::string k = upper(name);
  if (k.size() > LIB_NAMELEN) k.resize(LIB_NAMELEN);
  return k;
}

// Every layer name of a library's LAYERS table, upper case; false when the
// table cannot be opened.
bool layer_names(const std::string& location, std::vector<std::string>& names) {
  names.clear();
  int table = 0, nrec = 0, st = 0;
  tavinf defs;
  MLOPEN(location.c_str(), len(location), 2, table, nrec, defs, st);
  if (st != 0) return false;
  tavitm name;
  int found = 0;
  // A table without a NAME item is not a failure: the loop is skipped and the caller gets true
  // with an empty list.
  TAVEXI(table, "NAME", 4, name, found);
  std::vector<char> row(TAV_MAXREC + 1, '\0');
  char text[LIB_NAMELEN + 1];
  for (int r = 1; found && r <= nrec; ++r) {
    int s = 0;
    TAVGET(table, r, row.data(), s);
    if (s != 0) continue;
    double v = 0;
    tavitm d = name;
    // The width is held to 16 so that the decoded value fits into text.
    if (d.width > LIB_NAMELEN) d.width = LIB_NAMELEN;
    TAVDEC(row.data(), defs.reclen, d, v, text, LIB_NAMELEN, s);
    if (s == 0) names.push_back(padded_name(field(text, LIB_NAMELEN)));
  }
  TAVCLS(table);
  return true;
}

// Each entry pairs a layer name with a slot, so removal needs the same names that were added.
// INDEX is appended here; callers pass just the names from LAYERS.
void index_names(int slot, const std::vector<std::string>& names, bool add) {
  libenv_t& e = libenv();
  std::vector<std::string> all = names;
  all.push_back("INDEX");
  for (const std::string& n : all) {
    int st = 0;
    if (add)
      MTADD(e.index, n.c_str(), len(n), slot, st);
    else
      MTDEL(e.index, n.c_str(), len(n), slot, st);
  }
}

// Release what a slot holds and free it.
void free_slot(int slot) {
  libenv_t& e = libenv();
  size_t i = static_cast<size_t>(slot) - 1;
  if (e.tile_bitmap[i] > 0) BITCLS(e.tile_bitmap[i]);
  e.tile_bitmap[i] = -1;
  if (e.tiled[i]) {
    // Needs both names, so they are cleared further down. The tiling handle is closed without a
    // test: a slot still marked tiled must hold an open one.
    mr_drop(e.database[i].c_str(), e.library[i].c_str());
    TILING_CLOSE_F(e.tiling[i]);
  }
  e.tile_table[i].clear();
  e.tile_table[i].shrink_to_fit();
  e.in_use[i] = e.tiled[i] = false;
  e.tiling[i] = e.tile_count[i] = e.state[i] = 0;
  e.location[i].clear();
  e.library[i].clear();
  e.database[i].clear();
}

// The array of fixed-length names of a LIBOPN or LIBCLS call.
std::vector<std::string> names_of(const char* names, int elemlen, int count) {
  std::vector<std::string> out;
  // The names lie end to end: with elemlen 8 the third starts at byte 16. A null array or an
  // elemlen below 1 gives an empty list.
  for (int k = 0; k < count && names && elemlen > 0; ++k)
    out.push_back(field(names + static_cast<size_t>(k) * static_cast<size_t>(elemlen), elemlen));
  return out;
}

bool library_exists(const std::string& name) {
  int registered = 0;
  LDEXIS(name.c_str(), len(name), registered);
  if (registered) return true;
  int kind = 0;
  if (library_name_of(name, kind) == name) return false;
  // Accepts the two layouts set_library can use: a database workspace, or an INDEX coverage in the
  // directory above it.
  std::string ws = workspace_of(name);
  return is_workspace(ws) || has_index_coverage(directory_part(ws));
}

// Set one library in slot s (from 1); false with the slot left free.
bool set_library(int s, const std::string& name) {
  libenv_t& e = libenv();
  size_t i = static_cast<size_t>(s) - 1;
  std::string library = upper(name), location, database;
  bool tiled = false;
  int state = 1;
  char loc[128];
  int st = 0;
  // A failing LDREAD is an ordinary result here, meaning that the name must be resolved as a path
  // or through the locator instead.
  MESOFF(2);
  LDREAD(name.c_str(), len(name), loc, sizeof loc, st);
  MESCLR();
  MESOFF(0);
  bool registered = st == 0;
  if (registered) {
    location = field(loc, sizeof loc);
  } else {
    int kind = 0;
    library = upper(library_name_of(name, kind));
    location = workspace_of(name);
    // A name resolved through the locator is what makes a library tiled and gives it a database;
    // registered names and plain paths stay untiled.
    if (kind == 1) {
      std::string lib;
      split_library(name, database, lib);
      tiled = true;
    }
    state = 2;
  }
  // If "/data/roads/database" is no workspace, "/data/roads" is taken when it holds an INDEX
  // coverage, and state 3 exempts it from the workspace test below. A registered location gets no
  // such second try.
  if (!is_workspace(location) && !registered) {
    std::string parent = directory_part(location);
    if (has_index_coverage(parent)) {
      location = parent;
      state = 3;
    }
  }
  if (!is_workspace(location) && state != 3) {
    warn_named("No DATABASE workspace found for %1%, library not set.", name);
    return false;
  }
  char path[256];
  MLNAME(location.c_str(), len(location), "", 0, 2, path, sizeof path, st);
  std::string index = st == 0 ? field(path, sizeof path) : std::string();
  std::array<double, 4> box{};
  // Serves twice: it yields the extent kept for the slot and shows that the INDEX coverage can be
  // read. After a failed MLNAME the path is empty, and the test below refuses the library.
  BOXGET(index.c_str(), len(index), box.data(), st);
  if (index.empty() || st != 0) {
    warn_named("Unable to access INDEX coverage, library %1% not set.", name);
    return false;
  }
  std::vector<std::string> layers;
  if (!layer_names(location, layers)) {
    nonfatal_named("Unable to open LAYERS for %1%, Library not set", name);
    return false;
  }
  // Until this point neither the slot nor the index has been touched, so the failures above can
  // simply return.
  e.location[i] = location;
  e.library[i] = library;
  e.database[i] = database;
  e.box[i] = box;
  e.state[i] = state;
  e.tiled[i] = tiled;
  e.tile_bitmap[i] = -1;
  index_names(s, layers, true);
  if (tiled) mr_add(database.c_str(), library.c_str());
  // From here on a failure undoes the registration and the index entries.
  auto undo = [&](const char* text) {
    nonfatal_named(text, name);
    index_names(s, layers, false);
    if (tiled) mr_drop(database.c_str(), library.c_str());
    if (tiled && e.tiling[i] >= 0) TILING_CLOSE_F(e.tiling[i]);
    // Cleared before free_slot, which would otherwise repeat mr_drop and close a handle already
    // closed or never opened.
    e.tiled[i] = false;
    e.tile_table[i].clear();
    free_slot(s);
    return false;
  };
  // Tells undo that no scheme is open yet; the 0 that free_slot leaves would pass its >= 0 test.
  e.tiling[i] = -1;
  if (tiled) {
    std::string scheme = join(location, "tiles.ts");
    int handle = -1;
    TILING_OPEN_F(handle, scheme.c_str(), len(scheme), st);
    if (st != 0) return undo("Unable to load tiling scheme for library %1%.");
    e.tiling[i] = handle;
  }
  int table = 0, nrec = 0;
  tavinf defs;
  MLOPEN(location.c_str(), len(location), 1, table, nrec, defs, st);
  if (st != 0) return undo("Unable to access INDEX coverage for library %1%.");
  if (!tiled) {
    int bits = 0;
    BITCRE(bits, st);
    if (st != 0) {
      TAVCLS(table);
      return undo("Unable to allocate memory for library %1%.");
    }
    // A new bitmap has no bits set, so inverting it selects all records.
    BITNOT(bits);
    e.tile_bitmap[i] = bits;
    e.tile_count[i] = nrec;
  } else {
    int tiles = TILING_QUERY_F(e.tiling[i], 1);
    tavitm id;
    int found = 0;
    TAVEXI(table, "INDEX-ID", 8, id, found);
    std::vector<int>& tt = e.tile_table[i];
    // An entry of 0 means no INDEX record. With nrec 5 the table starts with entries 0 to 4; id 7
    // in record 3 grows it to 8 entries and sets tt[7] to 3. If an id repeats, the later record
    // wins.
    tt.assign(static_cast<size_t>(std::max(nrec - 1, 0)) + 1, 0);
    std::vector<char> row(TAV_MAXREC + 1, '\0');
    for (int r = 2; found && r <= nrec; ++r) {
      int g = 0;
      TAVGET(table, r, row.data(), g);
      double v = 0;
      char text[64];
      if (g == 0) TAVDEC(row.data(), defs.reclen, id, v, text, sizeof text, g);
      // Identifiers outside the scheme's tiles name no tile.
      if (g != 0 || !std::isfinite(v) || v < 1 || v > tiles) continue;
      // The cast drops a fraction, so 7.9 counts as tile 7. The range test must come first,
      // because converting a NaN or an oversized value to an integer is undefined.
      size_t t = static_cast<size_t>(v);
      if (t >= tt.size()) tt.resize(t + 1, 0);
      tt[t] = r;
    }
    // Counts the tiles of the scheme, whereas a plain library counts its INDEX records.
    e.tile_count[i] = tiles;
  }
  TAVCLS(table);
  // Set last, so that find_slot cannot match a half-filled slot.
  e.in_use[i] = true;
  return true;
}

}  // namespace

void LIBINI() {
  libenv_t& e = libenv();
  // An index from an earlier LIBINI is closed and deleted before the reset below, which would lose
  // its cursor and file name.
  if (e.index > 0) {
    MTCLS(e.index);
    std::error_code ec;
    std::filesystem::remove(e.index_file, ec);
  }
  HIDINI();
  int st = 0;
  AIDSET("*", 1, "", 0, "", 0, 0, st);
  e = libenv_t();
  // The reset leaves zeros here, but -1 is the mark for no restriction.
  e.tile_bitmap.fill(-1);
  // A run that ends without LIBFIN (a fatal error) leaves no index file.
  static const bool cleanup = [] {
    // Registered once, however often LIBINI runs. The handler reads the file name at exit, so it
    // removes the latest file, or nothing once LIBFIN has cleared the name. libenv() was called
    // before the registration, so its object outlives the handler.
    return std::atexit([] {
      std::error_code ec;
      if (!libenv().index_file.empty()) std::filesystem::remove(libenv().index_file, ec);
    }) == 0;
  }();
  (void)cleanup;
  char name[256];
  SCRNAM(name, sizeof name);
  e.index_file = field(name, sizeof name);
  MTCRE(e.index_file.c_str(), len(e.index_file), LIB_NAMELEN, e.index, st);
  if (st != 0) routine_fatal("LIBINI", "Unable to create layer name index.");
  CTIINI();
}

void LIBFIN() {
  libenv_t& e = libenv();
  // Layer names are not removed one by one as in LIBCLS, since the whole index is deleted next.
  for (int s = 1; s <= LIB_SLOTS; ++s)
    if (e.in_use[static_cast<size_t>(s) - 1]) free_slot(s);
  if (e.index > 0) MTCLS(e.index);
  e.index = 0;
  if (!e.index_file.empty()) {
    std::error_code ec;
    std::filesystem::remove(e.index_file, ec);
  }
  e.index_file.clear();
  CTIFIN();
}

void LIBOPN(const char* names, int elemlen, const int& count, int& status) {
  if (count < 1) routine_fatal("LIBALL", "Bad library name count.");
  if (count > LIB_SLOTS) {
    nonftlC("Too many libraries specified.", 0);
    status = -2;
    return;
  }
  std::vector<std::string> list = names_of(names, elemlen, count);
  // Both checks run over the full list before a library is set, so a refused call reports each
  // offending name and leaves the table unchanged.
  bool dup = false;
  for (const std::string& n : list) {
    std::string db, lib;
    split_library(n, db, lib);
    if (find_slot(db, lib) == 0) continue;
    nonfatal_named("Library %1% already set.", n);
    dup = true;
  }
  if (dup) {
    status = -3;
    return;
  }
  bool missing = false;
  for (const std::string& n : list) {
    if (library_exists(n)) continue;
    nonfatal_named("Library %1% not found.", n);
    missing = true;
  }
  if (missing) {
    status = -1;
    return;
  }
  libenv_t& e = libenv();
  int next = 1;
  for (const std::string& n : list) {
    // Takes the first free slot from next on: with 1 and 3 in use, two names go to 2 and 4. As
    // next advances only on success, a slot left free by a refused library is tried for the
    // following name.
    int s = next;
    while (s <= LIB_SLOTS && e.in_use[static_cast<size_t>(s) - 1]) ++s;
    if (s > LIB_SLOTS) {
      // The order matters: the number fills %1% and the name %2%.
      mesintC(LIB_SLOTS);
      meschrC(n.c_str(), 0);
      warnC("More than %1% libraries at once, %2% not set.", 0);
      continue;
    }
    if (set_library(s, n)) next = s + 1;
  }
  // Says that the names passed the checks; a library refused in the loop shows only in the
  // messages.
  status = 0;
}

void LIBCLS(const char* names, int elemlen, const int& count, int& status) {
  if (count < 0) routine_fatal("LIBALL", "Bad library name count.");
  if (count > LIB_SLOTS) {
    nonftlC("Too many libraries specified.", 0);
    status = -2;
    return;
  }
  libenv_t& e = libenv();
  std::vector<int> slots;
  // Count 0 succeeds even when no library is set, whereas a list of names then gives -1.
  if (count == 0) {
    for (int s = 1; s <= LIB_SLOTS; ++s)
      if (e.in_use[static_cast<size_t>(s) - 1]) slots.push_back(s);
  } else {
    if (std::find(e.in_use.begin(), e.in_use.end(), true) == e.in_use.end()) {
      nonftlC("No libraries currently set.", 0);
      status = -1;
      return;
    }
    bool missing = false;
    for (const std::string& n : names_of(names, elemlen, count)) {
      std::string db, lib;
      split_library(n, db, lib);
      int s = find_slot(db, lib);
      if (s == 0) {
        nonfatal_named("%1% not found.", n);
        missing = true;
      } else if (std::find(slots.begin(), slots.end(), s) == slots.end()) {
        // A library named twice is taken once, so its slot is not freed again. Nothing is dropped
        // until all the names have been found.
        slots.push_back(s);
      }
    }
    if (missing) {
      status = -3;
      return;
    }
  }
  for (int s : slots) {
    size_t i = static_cast<size_t>(s) - 1;
    std::vector<std::string> layers;
    // The slot does not keep its layer names, so they are read again to clear the index. If that
    // fails the library stays set, because freeing it would leave entries pointing at an empty
    // slot; the final status is still 0.
    if (!layer_names(e.location[i], layers)) {
      nonfatal_named("Unable to open LAYERS for %1%, Library not dropped.", e.library[i]);
      continue;
    }
    index_names(s, layers, false);
    free_slot(s);
  }
  status = 0;
}

void LIBFND(const char* name, int namelen, char* database, int dblen, char* library, int liblen, int& slot) {
  std::string db, lib;
  split_library(field(name, namelen), db, lib);
  // The parts are given back even when no slot matches.
  put(db, database, dblen);
  put(lib, library, liblen);
  slot = find_slot(db, lib);
}

void LIBVAL(const int& code, int& value, char* text, int textlen) {
  if (code < 1 || code > 14 || code == 12) {
    mesintC(code);
    routine_fatal("LIBVAL", "Illegal option code: %1%");
  }
  libenv_t& e = libenv();
  value = 0;
  // Without a scan layer each legal code gives 0, codes 8 and 9 included, and text is left as the
  // caller passed it.
  if (e.layer.empty()) return;
  // A current slot out of range falls back to the first, which keeps the index inside the arrays.
  size_t c = e.current >= 1 && e.current <= LIB_SLOTS ? static_cast<size_t>(e.current) - 1 : 0;
  switch (code) {
    case 1: value = 1; break;
    // 4 is the INDEX layer, 1 a plain library, 3 a tiled library in a database scan and 2 a tiled
    // library otherwise; INDEX is tested first and so wins over the rest.
    case 2: value = e.layer == "INDEX" ? 4 : !e.tiled[c] ? 1 : e.database_scan ? 3 : 2; break;
    case 3: put(e.tile_path, text, textlen); break;
    case 4:
      put(e.tiled[c] ? e.database[c] + "." + e.library[c] + "." + e.layer : e.library[c] + "." + e.layer, text,
          textlen);
      break;
    case 5: put(e.database[c], text, textlen); break;
    case 6: put(e.library[c], text, textlen); break;
    case 7: put(e.layer, text, textlen); break;
    case 8: value = LIB_SLOTS; break;
    case 9: value = static_cast<int>(std::count(e.in_use.begin(), e.in_use.end(), true)); break;
    case 10: value = e.scan_position; break;
    case 11: value = e.scan_bitmap; break;
    case 13: value = e.tile_count[c]; break;
    case 14: value = e.tiled[c] && e.tile_numbering == 0 ? 1 : 0; break;
  }
}

void LIBVAL2(const int& code, const int& slot, const char*, int, int& value, char* text, int textlen) {
  if (code < 1 || code > 13) {
    mesintC(code);
    routine_fatal("LIBVAL", "Illegal option code: %1%");
  }
  // Code 12 is answered here and needs no scan: it gives the scheme handle of a set tiled library,
  // or 0 when the slot is out of range, free or plain.
  if (code != 12) {
    LIBVAL(code, value, text, textlen);
    return;
  }
  libenv_t& e = libenv();
  value = 0;
  put("", text, textlen);
  if (slot < 1 || slot > LIB_SLOTS) return;
  size_t i = static_cast<size_t>(slot) - 1;
  if (e.in_use[i] && e.tiled[i]) value = e.tiling[i];
}

void LIBT2I(const int& tiles, int& records) {
  libenv_t& e = libenv();
  size_t c = e.current >= 1 && e.current <= LIB_SLOTS ? static_cast<size_t>(e.current) - 1 : 0;
  if (e.tile_numbering && !e.tiled[c]) routine_fatal("LIBT2I", "Conversion of non-TILE bitmap failed. (libt2i)");
  int st = 0;
  BITCRE(records, st);
  if (st != 0) routine_fatal("LIBT2I", "Conversion of TILE bitmap failed. (libt2i)");
  const std::vector<int>& tt = e.tile_table[c];
  // With tt[7] equal to 3, bit 7 of tiles sets bit 3 of records. A tile without an INDEX record is
  // fatal rather than skipped, so the result cannot silently lack a tile. The new bitmap is the
  // caller's to close.
  for (int n = BITNXT(tiles, 1); n > 0; n = BITNXT(tiles, n + 1)) {
    if (static_cast<size_t>(n) >= tt.size() || tt[static_cast<size_t>(n)] <= 0) {
      BITCLS(records);
      routine_fatal("LIBT2I", "Conversion of TILE bitmap failed. (libt2i)");
    }
    BITSET(records, tt[static_cast<size_t>(n)], 1);
  }
}

void LIBSNM(const char* name, int namelen, char* result, int reslen, int& kind) {
  put(library_name_of(field(name, namelen), kind), result, reslen);
}

void LIBWSP(const char* name, int namelen, char* path, int pathlen) {
  put(workspace_of(field(name, namelen)), path, pathlen);
}

void libiniC() { LIBINI(); }
void libfinC() { LIBFIN(); }

int libt2iC(int bitmap) {
  int out = 0;
  LIBT2I(bitmap, out);
  return out;
}

int libopnC(const char* name) {
  std::string n = name ? name : "";
  int st = 0;
  // A length of at least 1 makes an empty or null name count as one name; with 0, names_of would
  // return no names and LIBOPN would report success.
  LIBOPN(n.c_str(), std::max(len(n), 1), 1, st);
  return st;
}

int libclsC(const char* name) {
  std::string n = name ? name : "";
  int st = 0;
  LIBCLS(n.c_str(), std::max(len(n), 1), 1, st);
  return st;
}

void libvalC(int option, int* value, char* text) {
  char t[256];
  // Blanked first because LIBVAL leaves the text alone for numeric codes and when no scan is on.
  std::memset(t, ' ', sizeof t);
  int v = 0;
  LIBVAL(option, v, t, sizeof t);
  if (value) *value = v;
  // The caller's buffer needs 257 bytes: 256 characters and the terminator.
  if (text) f772cee(t, sizeof t, text, 257);
}

void libval2C(int option, int slot, const char* item, int* value, char* text) {
  char t[256];
  // Codes other than 12 go on to LIBVAL, which may leave the text untouched, so it must start
  // blank here too.
  std::memset(t, ' ', sizeof t);
  int v = 0;
  std::string i = item ? item : "";
  LIBVAL2(option, slot, i.c_str(), len(i), v, t, sizeof t);
  if (value) *value = v;
  if (text) f772cee(t, sizeof t, text, 257);
}
