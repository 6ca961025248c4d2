// Names of library layers: what a name means (plain data, a layer of a set
// library, a layer of a registered database), its parts, full name, kind
// and the library's location.
#include <cstring>
#include <string>

#include "maplib/core/fields.h"
#include "maplib/core/layer_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "vkbase/bitsets.h"
#include "vkbase/library_names.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/library_services.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

using maplib::field;
using maplib::put;
using maplib::upper;

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

// Outcome of splitting a name. status is 0 for a layer of a set library, 1 for plain data, 2 for a
// layer of a registered database, -1 when the library is not set or not unique, -2 when the layer
// is not found and -3 when it is not unique. slot counts from 1, with 0 for none, so the libenv
// arrays are indexed with slot - 1.
struct Resolved {
  int status = 1;
  int slot = 0;
  std::string database, library, layer;
};

// Tries the name as a coverage first, then as a table. The table is opened only to prove that it
// exists and is closed at once.
bool plain_data(const std::string& name) {
  int exists = 0;
  CEXIST(name.c_str(), len(name), exists);
  if (exists) return true;
  char dir[256], owner[16], table[64];
  TAVPTH(name.c_str(), len(name), dir, sizeof dir, owner, sizeof owner, table, sizeof table);
  std::string d = field(dir, sizeof dir), t = field(table, sizeof table);
  if (t.empty()) return false;
  int handle = 0, nrec = 0, st = 0;
  tavinf defs;
  TAVOPN(t.c_str(), len(t), d.c_str(), len(d), "", 0, 1, handle, nrec, defs, st);
  if (st != 0) return false;
  TAVCLS(handle);
  return true;
}

// The set slot of a library (and database, for a tiled one), 0 when none.
int library_slot(const std::string& database, const std::string& library) {
  // The database is compared only for tiled libraries; an untiled one matches on its library name
  // alone, whatever database was given. The lowest matching slot wins.
  libenv_t& e = libenv();
  for (int s = 0; s < LIB_SLOTS; ++s)
    if (e.in_use[s] && e.library[s] == library && (!e.tiled[s] || e.database[s] == database)) return s + 1;
  return 0;
}

// Order matters here: the library is fixed first, then the layer index is asked, then the database
// service, and only a name that failed all of these is tried as plain data. With report set, a
// message is given only if that last try fails too.
Resolved resolve(const std::string& name, bool report) {
  Resolved r;
  bool has_dir = name.find('/') != std::string::npos;
  // Names without a point, with a slash or starting with two points keep the default status 1 and
  // are not looked up.
  if (name.find('.') == std::string::npos || name.rfind("..", 0) == 0 || has_dir) return r;
  std::string rest = name[0] == '.' ? name.substr(1) : name;
  size_t dot = rest.find('.');
  if (dot == std::string::npos) {
    // A single leading point means a layer of whichever set library holds it: .roads gives layer
    // ROADS and no library.
    r.layer = upper(rest);
  } else {
    r.library = upper(rest.substr(0, dot));
    r.layer = upper(rest.substr(dot + 1));
    // Two parts are library and layer, three are database, library and layer: a.b.c gives A, B and
    // C. Further points stay in the layer.
    size_t second = r.layer.find('.');
    if (second != std::string::npos) {
      r.database = r.library;
      r.library = r.layer.substr(0, second);
      r.layer = r.layer.substr(second + 1);
    }
  }
  libenv_t& e = libenv();
  std::string message, value;
  if (!r.library.empty()) {
    int matches = 0, last = 0;
    r.slot = library_slot(r.database, r.library);
    for (int s = 0; s < LIB_SLOTS && r.slot == 0; ++s)
      if (e.in_use[s] && e.library[s] == r.library) ++matches, last = s + 1;
    // A tiled library named without its database misses in library_slot, but is accepted when it
    // is the only set library of that name.
    if (r.slot == 0 && matches == 1 && r.database.empty()) r.slot = last;
    if (r.slot == 0) {
      message = matches >= 2 ? "Library %1% is not unique." : "Library %1% not set.";
      value = r.library;
      r.status = -1;
    }
  }
  if (r.status != -1) {
    std::string key = r.layer.substr(0, LIB_NAMELEN);
    int bits = 0, count = 0, st = 0;
    // The index answers with a bit map of the slots holding the layer and their count. A failed
    // lookup leaves hits at 0 and so counts as not found.
    MTMAP(e.index, key.c_str(), len(key), bits, count, st);
    int hits = 0, hit = 0;
    if (st == 0 && r.slot != 0) {
      // With a known slot only that bit matters, so a layer present in several libraries is still
      // unique here. Without one, the count must be exactly 1 and the first set bit is the slot.
      hits = BITGET(bits, r.slot), hit = r.slot;
    } else if (st == 0) {
      hits = count, hit = BITNXT(bits, 1);
    }
    if (bits > 0) BITCLS(bits);
    if (hits == 0) {
      message = "Layer %1% not found.", value = r.layer;
      r.status = -2;
      // A layer of a registered database, as its service splits the name.
      char db[256], lib[256], lay[256];
      int out = 0;
      if (mrc_split_name(name.c_str(), 0, db, lib, lay, &out) == 0 && lib[0]) {
        Resolved d;
        d.database = upper(db), d.library = upper(lib), d.layer = upper(lay);
        d.slot = library_slot(d.database, d.library);
        if (d.slot != 0) {
          d.status = 2;
          // library_slot ignores the database for an untiled library, so the slot's own database
          // replaces the one split from the name.
          d.database = e.database[static_cast<size_t>(d.slot) - 1];
          return d;
        }
        message = "Library %1% not set.", value = d.library;
        r.status = -1;
      }
    } else if (hits == 1) {
      r.slot = hit;
      size_t i = static_cast<size_t>(hit) - 1;
      if (r.library.empty()) r.library = e.library[i];
      if (e.tiled[i]) r.database = e.database[i];
      r.status = 0;
    } else {
      message = "Layer %1% is not unique!", value = r.layer;
      r.status = -3;
    }
  }
  if (r.status < 0) {
    // A name that turns out to be plain data gets status 1 without a message, but keeps the
    // library and layer parts already split off it.
    r.slot = 0;
    if (plain_data(name)) {
      r.status = 1;
    } else if (report) {
      // The value is queued before the message whose %1% it fills.
      meschrC(value.c_str(), 0);
      nonftlC(message.c_str(), 0);
    }
  } else if (r.status == 0 && r.slot != 0 && r.database.empty()) {
    // Reached for an untiled library when the name gave no database, since the tiled case was
    // filled in above.
    r.database = e.database[static_cast<size_t>(r.slot) - 1];
  }
  return r;
}

void put_parts(const Resolved& r, int& slot, char* database, int dblen, char* library, int liblen, char* layer,
               int laylen, int& status) {
  slot = r.slot;
  put(r.database, database, dblen);
  put(r.library, library, liblen);
  put(r.layer, layer, laylen);
  status = r.status;
}

// LIBPRD's resolution: a database layer becomes the database's answer for
// the locator of its three parts.
Resolved resolve_reported(const std::string& name) {
  Resolved r = resolve(name, true);
  if (r.status == 2) {
    char out[256];
    // If the service cannot compose the locator, the plain layer name stays and the status still
    // becomes 0. Callers can no longer tell a database layer from a set library's layer by status.
    if (mrc_compose(r.database.c_str(), r.library.c_str(), r.layer.c_str(), 0, out) == 0) r.layer = upper(out);
    r.status = 0;
  }
  return r;
}

}  // namespace

// Passes the raw status on, so a caller can see 2 here, unlike in LIBPRD and LIBPRF. The report
// flag affects messages only.
void LIBPRS(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, const int& report, int& status) {
  put_parts(resolve(field(name, namelen), report != 0), slot, database, dblen, library, liblen, layer, laylen,
            status);
}

void LIBPRD(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, int& status) {
  put_parts(resolve_reported(field(name, namelen)), slot, database, dblen, library, liblen, layer, laylen, status);
}

void LIBPRF(const char* name, int namelen, int& slot, char* database, int dblen, char* library, int liblen,
            char* layer, int laylen, int& status) {
  Resolved r = resolve_reported(field(name, namelen));
  // Database TOPO with library ROADS gives TOPO.ROADS in the library field; the database field is
  // still filled separately.
  if (!r.database.empty()) r.library = r.database + "." + r.library;
  put_parts(r, slot, database, dblen, library, liblen, layer, laylen, status);
}

void LIBFUL(const char* name, int namelen, char* full, int fulllen, int& status) {
  Resolved r = resolve_reported(field(name, namelen));
  status = r.status;
  // The full name is written only for status 0; otherwise the caller's field is left alone.
  if (status != 0) return;
  // The database is cut at its first blank. An empty one still leaves its point, giving
  // .ROADS.MAIN instead of TOPO.ROADS.MAIN.
  std::string db = r.database.substr(0, r.database.find(' '));
  put(upper((db.empty() ? "." : db + ".") + r.library + "." + r.layer), full, fulllen);
}

// Fails with -1 and leaves the location field untouched when LIBFND gives no slot.
void LIBLOC(const char* name, int namelen, char* location, int loclen, int& status) {
  char db[32], lib[32];
  int slot = 0;
  LIBFND(name, namelen, db, sizeof db, lib, sizeof lib, slot);
  if (slot == 0) {
    status = -1;
    return;
  }
  put(libenv().location[static_cast<size_t>(slot) - 1], location, loclen);
  status = 0;
}

// Resolves without messages. The kind is -1 for a name that fails, 0 for plain data, 1 or 2 for a
// set library without or with a database, 3 for a registered database, and 4 for a name with @
// that MR_TAVPTH_F accepts.
void LIBKIND(const char* name, int namelen, int& kind) {
  std::string n = field(name, namelen);
  Resolved r = resolve(n, false);
  if (r.status < 0) {
    kind = -1;
  } else if (r.status == 1) {
    char ws[256], owner[32], table[64], db[32], lib[32];
    // Starting at -1 gives kind 0 to names without @, for which the split is not called.
    int st = -1;
    if (n.find('@') != std::string::npos)
      MR_TAVPTH_F(n.c_str(), len(n), ws, sizeof ws, owner, sizeof owner, table, sizeof table, db, sizeof db, lib,
                  sizeof lib, st);
    kind = st == 0 ? 4 : 0;
  } else if (r.status == 2) {
    kind = 3;
  } else {
    kind = r.database.empty() ? 1 : 2;
  }
}

// Plain data goes straight to CFCEXI. A layer is first turned into the path of its coverage, and
// -1 stands for each failure on the way there.
void LFCEXI(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, int& status) {
  std::string n = field(layer, laylen);
  Resolved r = resolve(n, false);
  if (r.status == 1) {
    CFCEXI(n.c_str(), len(n), cls, subclass, sublen, status);
    return;
  }
  status = -1;
  if (r.status != 0 && r.status != 2) return;
  // Statuses 0 and 2 both come with a slot of at least 1, so this index must stay behind the
  // status test.
  const std::string& location = libenv().location[static_cast<size_t>(r.slot) - 1];
  char path[256];
  int st = 0;
  // INDEX is the library's own index coverage, so its path is built without consulting the layers
  // table.
  if (r.layer == "INDEX") {
    MLNAME(location.c_str(), len(location), "", 0, 2, path, sizeof path, st);
  } else {
    std::string c;
    // This runs the shared layer listing, so calling LFCEXI inside an MLLSTA and MLLNXT loop would
    // replace that loop's list.
    if (mll_layer_coverage(location, r.layer, c) != 0) return;
    MLNAME(location.c_str(), len(location), c.c_str(), len(c), 0, path, sizeof path, st);
  }
  if (st != 0) return;
  std::string p = field(path, sizeof path);
  CFCEXI(p.c_str(), len(p), cls, subclass, sublen, status);
}

// Each output may be null and is then skipped; the text buffers need 33 bytes, for 32 characters
// and a terminator. A null path becomes an empty name, which resolves to status 1.
int libprsC(const char* path, int* slot, char* database, char* library, char* layer, int flag) {
  std::string n = path ? path : "";
  char db[32], lib[32], lay[32];
  int s = 0, st = 0;
  LIBPRS(n.c_str(), len(n), s, db, sizeof db, lib, sizeof lib, lay, sizeof lay, flag, st);
  if (slot) *slot = s;
  if (database) f772cee(db, sizeof db, database, 33);
  if (library) f772cee(lib, sizeof lib, library, 33);
  if (layer) f772cee(lay, sizeof lay, layer, 33);
  return st;
}

// A null name is taken as empty and gives kind 0.
int libkindC(const char* name) {
  std::string n = name ? name : "";
  int kind = 0;
  LIBKIND(n.c_str(), len(n), kind);
  return kind;
}
