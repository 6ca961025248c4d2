/*
 * Finds, opens and reads the index files on an item of a layer's features, through a fixed table
 * of numbered channels. CTIOPN resolves the layer to its index file, takes a lock when writing and
 * stores the cursor in a free channel; CTITOP, CTISEEK and CTINEXT then work on that layer cursor.
 * A channel can hold a second cursor, on the index of one mapsection, which S_CTICHECKMS switches
 * when the active layer scan moves or a path is forced. CTICLS and CTIFIN close the cursors and
 * release the lock. The functions ending in C wrap the same routines for callers with terminated
 * strings.
 */
#include "maplib/core/cross_tile.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "maplib/core/fields.h"
#include "maplib/core/layer_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/core/locks.h"
#include "vkbase/library_names.h"
#include "vkbase/messages.h"
#include "vkbase/path_services.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"

using maplib::field;
using maplib::put;
using maplib::upper;

namespace {

// With a pause of one second between attempts, a reader waits up to 59 seconds for an index before
// giving up.
constexpr int kReadAttempts = 60;

std::array<cti_channel, CTI_CHANNELS>& channels() {
  static std::array<cti_channel, CTI_CHANNELS> c;
  return c;
}

void real_pause(int seconds) { sleep(static_cast<unsigned>(seconds)); }
// The wait between attempts goes through this pointer so that cti_set_pause can replace it.
void (*pause_between)(int) = real_pause;

int len(const std::string& s) { return static_cast<int>(s.size()); }

// The callers count on FATAL not returning: checked() uses the rejected channel number as an index
// right after it.
void fatal_in(const char* routine, const char* text) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  FATAL(text, static_cast<int>(std::strlen(text)), 0);
}

// Channel numbers start at 1 and the array at 0, so channel 1 is element 0.
cti_channel& checked(int channel, const char* routine) {
  if (channel < 1 || channel > CTI_CHANNELS) fatal_in(routine, "Invalid channel number.");
  return channels()[static_cast<size_t>(channel) - 1];
}

// The value fills %1% in the text; an empty one is not passed on at all.
void nonfatal(const char* text, const std::string& value = "") {
  if (!value.empty()) meschrC(value.c_str(), 0);
  nonftlC(text, 0);
}

bool illegal_type(int type) { return type >= 3 && type <= 5; }

// The index file of an item of a coverage's feature class table; status
// 0, -3 no table, -4 no item, -5 an illegal item.
int item_index_file(const std::string& cover, int cls, const std::string& subclass, const std::string& item,
                    tavitm& def, std::string& file, int& records, const char* what) {
  int table = 0, st = 0;
  TAVOAT(table, cover.c_str(), len(cover), cls, subclass.c_str(), len(subclass), 1, st);
  if (st != 0) {
    meschrC(cover.c_str(), 0);
    nonftlC(what, 0);
    return -3;
  }
  // Taken before the item is looked up, so the count is valid even with -4 or -5. S_CTICHECKMS
  // depends on this to accept a mapsection without records. With -3 the caller's value is left as
  // it was.
  records = TAVINF(table, 6);
  int found = 0;
  TAVEXI(table, item.c_str(), len(item), def, found);
  int result = 0;
  if (!found) {
    nonfatal("Item %1% not found.", item);
    result = -4;
  } else if (illegal_type(def.type)) {
    nonfatal("Illegal index item!");
    result = -5;
  } else {
    int n = 0;
    // The index file name is derived from the item's number in the table. Only the name is
    // produced here; whether the file exists is left to the caller.
    TAVORD(table, def, n);
    char f[256];
    TAVXNM(table, n, f, sizeof f);
    file = field(f, sizeof f);
  }
  // Reached on each path after a successful opening, so the error cases above set a result instead
  // of returning.
  TAVCLS(table);
  return result;
}

// What resolve_index finds out about a layer. slot is the library's number in libenv, counted from
// 1.
struct LayerIndex {
  int slot = 0;
  std::string full;  // LIBFUL form
  tavitm def;
  std::string file;
};

// The cross-tile index file of a layer's item. 0; 1 a database layer or
// INDEX (no index); -1 name, library or layer list; -2 layer not listed;
// -3 .. -5 as item_index_file; -6 plain data.
int resolve_index(const std::string& name, int cls, const std::string& subclass, const std::string& item,
                  LayerIndex& out) {
  char db[128], lib[128], layer[32];
  int st = 0;
  LIBPRS(name.c_str(), len(name), out.slot, db, sizeof db, lib, sizeof lib, layer, sizeof layer, 1, st);
  if (st == 1) {
    nonfatal("Layer %1% not found.", upper(name));
    return -6;
  }
  if (st < 0) return -1;
  std::string lay = field(layer, sizeof layer);
  if (st == 2 || lay == "INDEX") return 1;
  char full[160];
  LIBFUL(name.c_str(), len(name), full, sizeof full, st);
  out.full = st == 0 ? field(full, sizeof full) : std::string();
  std::string database = field(db, sizeof db), library = field(lib, sizeof lib);
  // LIBLOC takes a qualified key: library LIB in database DB is looked up as "DB.LIB", and without
  // a database as "LIB".
  std::string key = database.empty() ? library : database + "." + library;
  char location[128];
  LIBLOC(key.c_str(), len(key), location, sizeof location, st);
  if (st != 0) {
    nonfatal("Library %1% not found.", library);
    return -1;
  }
  std::string loc = field(location, sizeof location);
  std::string c;
  int listed = mll_layer_coverage(loc, lay, c);
  if (listed == -1) {
    nonfatal("Unable to open LAYERS file.");
    return -1;
  }
  if (listed == -2) {
    nonfatal("Layer %1% not found.", lay);
    return -2;
  }
  char path[256];
  MLNAME(loc.c_str(), len(loc), c.c_str(), len(c), 0, path, sizeof path, st);
  int records = 0;
  // The item definition and the index name come from the layer's template coverage, so no tile has
  // to be opened.
  return item_index_file(field(path, sizeof path), cls, upper(subclass), upper(item), out.def, out.file, records,
                         "Unable to open %1% for template coverage.");
}

std::string text_of(const char* t, int l) { return field(t, l); }

// Closes both cursors before the lock is released, so that no other process gets the layer while
// this one still has its index open. The reset at the end also empties the tile map and the forced
// path, which the next CTIOPN in this slot relies on.
void free_channel(cti_channel& c) {
  if (c.layer_index > 0) MTCLS(c.layer_index);
  if (c.mapsection_index > 0) MTCLS(c.mapsection_index);
  // Only a value above 1 is a lock to be released; CTIOPN applies the same test when an opening
  // fails.
  if (c.lock > 1) UNLOCK_LAYER(c.lock);
  c = cti_channel();
}

// Seek an index cursor; -1 without one.
void seek_on(int cursor, const double& value, const char* text, int textlen, int& status) {
  if (cursor <= 0)
    status = -1;
  else
    MTSEEK(cursor, value, text, textlen, 1, status);
}

// A closed channel is reported, with -1 for its caller.
bool not_open(const cti_channel& c, int& status) {
  if (c.in_use) return false;
  nonfatal("CTI channel not open.");
  status = -1;
  return true;
}

// The scan's full layer name, or the channel's, without a leading point:
// a plain library's full name starts with one, the scan's does not.
std::string without_point(std::string s) {
  if (!s.empty() && s[0] == '.') s.erase(0, 1);
  return s;
}

}  // namespace

cti_channel& ctisys(int channel) { return checked(channel, "ctisys"); }

// A null pointer brings back the real pause.
void cti_set_pause(void (*pause)(int)) { pause_between = pause ? pause : real_pause; }

// Forgets the channels without closing anything, so it belongs before the first opening; CTIFIN is
// the one that closes cursors and releases locks.
void CTIINI() {
  for (cti_channel& c : channels()) c = cti_channel();
}

void CTIFIN() {
  for (cti_channel& c : channels())
    if (c.in_use) free_channel(c);
}

void CTIEXI(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, int& result) {
  LayerIndex li;
  int r = resolve_index(text_of(layer, laylen), cls, text_of(subclass, sublen), text_of(item, itemlen), li);
  // The caller sees one code for a name that cannot be resolved. A layer that has no index by
  // nature (1) is answered as 0, like an index file that is absent.
  if (r == -6) r = -1;
  if (r != 0) {
    result = r == 1 ? 0 : r;
    return;
  }
  std::error_code ec;
  // The error code overload keeps a file system error from throwing; it counts as no index.
  result = std::filesystem::is_regular_file(li.file, ec) ? 1 : 0;
}

void CTITIM(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, int& time) {
  time = 0;
  LayerIndex li;
  // A time of 0 is the whole answer when there is no index, so messages from the lookup are held
  // back and cleared.
  MESOFF(2);
  int r = resolve_index(text_of(layer, laylen), cls, text_of(subclass, sublen), text_of(item, itemlen), li);
  MESCLR();
  MESOFF(0);
  if (r != 0) return;
  std::error_code ec;
  auto t = std::filesystem::last_write_time(li.file, ec);
  if (ec) return;
  // The file clock may count from another starting point, so the time is converted to the system
  // clock before seconds are taken.
  auto since = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(t).time_since_epoch());
  time = static_cast<int>(since.count());
}

void CTIOPN(const char* layer, int laylen, const int& cls, const char* subclass, int sublen, const char* item,
            int itemlen, const int& access, const int& lock, int& channel, int& status) {
  if (access < 1 || access > 4) fatal_in("CTIOPN", "Invalid access code.");
  // Codes 1 and 3 open for reading, 2 and 4 for writing.
  int mode = access == 1 || access == 3 ? 1 : 2;
  auto& all = channels();
  // The first free slot is only noted here. It is marked in use after the index has been opened,
  // so the error returns below leave the channel table unchanged.
  size_t free = 0;
  while (free < all.size() && all[free].in_use) ++free;
  if (free == all.size()) fatal_in("CTIOPN", "No more free channels.");
  LayerIndex li;
  int r = resolve_index(text_of(layer, laylen), cls, text_of(subclass, sublen), text_of(item, itemlen), li);
  if (r != 0) {
    // resolve_index codes are regrouped: no index by nature becomes -1, plain data and name
    // failures become -2, and -2 to -5 pass through unchanged.
    status = r == 1 ? -1 : r == -6 || r == -1 ? -2 : r;
    return;
  }
  int held = 0;
  // The lock is taken before the index is opened. Readers take none and wait in the retry loop
  // below instead.
  if (mode == 2) {
    int st = 0;
    LOCK_LAYER(li.full.c_str(), len(li.full), 2, lock, held, st);
    if (st == -2) {
      status = -6;
      return;
    }
    if (st != 0) {
      meschrC("WRITE", 0);
      meschrC(li.full.c_str(), 0);
      nonftlC("Unable to %1% lock Cross-tile index for layer %2%.", 0);
      status = -1;
      return;
    }
  }
  int cursor = 0, st = -1;
  // A reader retries because the index may be in use for the moment; a writer tries once.
  for (int attempt = 1; attempt <= (mode == 1 ? kReadAttempts : 1); ++attempt) {
    MTOPEN(li.def, li.file.c_str(), len(li.file), mode, cursor, st);
    if (st == 0) break;
    if (attempt < kReadAttempts && mode == 1) pause_between(1);
  }
  if (st != 0) {
    // Without this the layer would stay locked, because no channel has been set up to release it
    // later.
    if (held > 1) UNLOCK_LAYER(held);
    nonfatal("Unable to open Cross-tile index for layer %1%.", li.full);
    status = -1;
    return;
  }
  cti_channel& c = all[free];
  libenv_t& e = libenv();
  size_t lib = static_cast<size_t>(li.slot) - 1;
  // Turns the library's tile-to-record table around so that CTINEXT can go from a record to a
  // tile. If tile 1 has record 5 and tile 2 has record 3, then tiles[5] = 1, tiles[3] = 2 and the
  // other entries are 0. Tiles without a positive record are left out.
  if (e.tiled[lib]) {
    const std::vector<int>& tt = e.tile_table[lib];
    for (int t = 1; t <= e.tile_count[lib] && static_cast<size_t>(t) < tt.size(); ++t) {
      int rec = tt[static_cast<size_t>(t)];
      if (rec <= 0) continue;
      if (static_cast<size_t>(rec) >= c.tiles.size()) c.tiles.resize(static_cast<size_t>(rec) + 1, 0);
      c.tiles[static_cast<size_t>(rec)] = t;
    }
  }
  c.in_use = true;
  c.library = li.slot;
  c.lock = held;
  // Kept in upper case because S_CTICHECKMS compares it with the upper-cased name of the active
  // scan.
  c.layer = upper(li.full);
  c.cls = cls;
  c.subclass = upper(text_of(subclass, sublen));
  c.mode = mode;
  c.item = upper(text_of(item, itemlen));
  c.def = li.def;
  c.layer_index = cursor;
  channel = static_cast<int>(free) + 1;
  status = 0;
}

void CTICLS(const int& channel) {
  cti_channel& c = checked(channel, "CTICLS");
  if (c.in_use) free_channel(c);
}

void CTITOP(const int& channel, int& status) {
  cti_channel& c = checked(channel, "CTITOP");
  if (not_open(c, status)) return;
  MTTOP(c.layer_index);
  status = 0;
}

void CTISEEK(const int& channel, const double& value, const char* text, int textlen, int& status) {
  cti_channel& c = checked(channel, "CTISEEK");
  // A closed channel is passed on as cursor 0, which gives -1 without a message.
  seek_on(c.in_use ? c.layer_index : 0, value, text, textlen, status);
}

void CTINEXT(const int& channel, double& value, char* text, int textlen, int& rec, int& status) {
  cti_channel& c = checked(channel, "CTINEXT");
  // The outputs are cleared first, so a caller on a closed channel does not see values of an
  // earlier call.
  value = 0;
  rec = 0;
  put("", text, textlen);
  if (!c.in_use) {
    status = -2;
    return;
  }
  MTNEXT(c.layer_index, value, text, textlen, rec, status);
  // For a tiled library the index record becomes a tile number, and a record that belongs to no
  // tile becomes 0. An untiled library has an empty map and keeps the record number.
  if (status == 0 && !c.tiles.empty())
    rec = rec >= 0 && static_cast<size_t>(rec) < c.tiles.size() ? c.tiles[static_cast<size_t>(rec)] : 0;
}

// Brings the channel's mapsection cursor in line with the forced path or, without one, the active
// layer scan. Status 0 means the same mapsection as before, 1 a newly opened index, 2 a mapsection
// that needs none; negative values are failures. CTITOPMS and CTISEEKMS call it before using the
// cursor.
void S_CTICHECKMS(const int& channel, int& status) {
  cti_channel& c = checked(channel, "S_CTICHECKMS");
  if (not_open(c, status)) return;
  std::string path;
  if (c.forced) {
    path = c.forced_path;
  } else {
    int value = 0;
    char text[256];
    auto scan_fails = [&](const char* message) {
      MESRTN("S_CTICHECKMS", 12);
      nonftlC(message, 0);
      status = -2;
    };
    LIBVAL(1, value, text, sizeof text);
    if (value != 1) return scan_fails("Layer mapsection scan is not active.");
    // Blanked before each text query so that nothing of the previous answer can be taken for the
    // new one.
    std::memset(text, ' ', sizeof text);
    LIBVAL(4, value, text, sizeof text);
    if (without_point(upper(field(text, sizeof text))) != without_point(c.layer))
      return scan_fails("CTI references a different layer than active layer scan. ");
    std::memset(text, ' ', sizeof text);
    LIBVAL(3, value, text, sizeof text);
    path = field(text, sizeof text);
    if (path.empty()) return scan_fails("End of layer mapsection scan.");
  }
  // An unchanged path keeps the open cursor and its position.
  if (path == c.mapsection) {
    status = 0;
    return;
  }
  // The old mapsection is dropped before the new one is tried. Since c.mapsection is set again
  // only at the very end, a failure leaves it empty and the next call tries once more.
  if (c.mapsection_index > 0) MTCLS(c.mapsection_index);
  c.mapsection_index = 0;
  c.mapsection.clear();
  c.records = 0;
  tavitm def;
  std::string file;
  int records = 0;
  int r = item_index_file(path, c.cls, c.subclass, c.item, def, file, records,
                          "Unable to open %1% for mapsection coverage.");
  if (r == -3) {
    status = -3;
    return;
  }
  c.records = records;
  // With no records a missing or illegal item does not matter, as there is nothing to index; the
  // mapsection is accepted with status 2.
  if (records > 0) {
    if (r != 0) {
      status = r;
      return;
    }
    int cursor = 0, st = 0;
    MTOPEN(def, file.c_str(), len(file), c.mode, cursor, st);
    if (st == 0) {
      c.mapsection_index = cursor;
      status = 1;
    } else if (c.cls == 3 && records == 1) {
      status = 2;
    } else {
      nonfatal("Unable to open Cross-tile index for mapsection %1%.", path);
      status = -6;
      return;
    }
  } else {
    status = 2;
  }
  c.mapsection = path;
}

void CTITOPMS(const int& channel, int& status) {
  cti_channel& c = checked(channel, "CTITOPMS");
  S_CTICHECKMS(channel, status);
  // A mapsection without an index has nothing to rewind and still counts as success.
  if (status < 0) return;
  if (c.mapsection_index > 0) MTTOP(c.mapsection_index);
  status = 0;
}

void CTISEEKMS(const int& channel, const double& value, const char* text, int textlen, int& status) {
  cti_channel& c = checked(channel, "CTISEEKMS");
  S_CTICHECKMS(channel, status);
  // Here a mapsection without an index gives -1, because seek_on finds no cursor.
  if (status >= 0) seek_on(c.mapsection_index, value, text, textlen, status);
}

void CTINEXTMS(const int& channel, double& value, char* text, int textlen, int& rec, int& status) {
  cti_channel& c = checked(channel, "CTINEXTMS");
  value = 0;
  rec = 0;
  // This does not check the scan again: after the scan has moved on, call CTITOPMS or CTISEEKMS
  // first, or the rows still come from the previous mapsection. The record number is the
  // mapsection's own and is not turned into a tile.
  if (!c.in_use || c.mapsection_index <= 0) {
    status = -2;
    return;
  }
  MTNEXT(c.mapsection_index, value, text, textlen, rec, status);
  if (status < -1) value = 0;
}

void CTIFORCEMS(const int& channel, const char* path, int pathlen, int& status) {
  cti_channel& c = checked(channel, "CTIFORCEMS");
  if (not_open(c, status)) return;
  std::string p = field(path, pathlen);
  // A blank path ends the forcing. The open mapsection stays until the next check compares it with
  // the scan's path.
  if (p.empty()) {
    c.forced = false;
    c.forced_path.clear();
    status = 0;
    return;
  }
  char full[256];
  part2full(p.c_str(), full);
  c.forced_path = full;
  // Must be set before the check below, which reads it to choose the forced path over the scan.
  c.forced = true;
  S_CTICHECKMS(channel, status);
  // A path that cannot be used is withdrawn, so later calls follow the layer scan again.
  if (status < 0) {
    c.forced = false;
    c.forced_path.clear();
    return;
  }
  // The check's 1 and 2 both become a plain success for the caller.
  status = 0;
}

// The count dates from the last mapsection check and is 0 before the first one. On a closed
// channel not_open puts -1 into it.
void CTINRECSMS(const int& channel, int& count) {
  cti_channel& c = checked(channel, "CTINRECSMS");
  if (not_open(c, count)) return;
  count = c.records;
}

int ctiopnC(const char* layer, int cls, const char* subclass, const char* item, int access, int lock) {
  std::string l = layer ? layer : "", s = subclass ? subclass : "", i = item ? item : "";
  int channel = 0, status = 0;
  CTIOPN(l.c_str(), len(l), cls, s.c_str(), len(s), i.c_str(), len(i), access, lock, channel, status);
  // One return value serves both: channels start at 1 and the failure codes are negative, so the
  // sign tells them apart.
  return status == 0 ? channel : status;
}

void cticlsC(int channel) { CTICLS(channel); }

int ctiexiC(const char* layer, int cls, const char* subclass, const char* item) {
  std::string l = layer ? layer : "", s = subclass ? subclass : "", i = item ? item : "";
  int result = 0;
  CTIEXI(l.c_str(), len(l), cls, s.c_str(), len(s), i.c_str(), len(i), result);
  return result;
}

int ctitopC(int channel) {
  int st = 0;
  CTITOP(channel, st);
  return st;
}

// The length argument is ignored; the text is measured up to its terminator.
int ctiseekC(int channel, double value, const char* text, int) {
  std::string t = text ? text : "";
  int st = 0;
  CTISEEK(channel, value, t.c_str(), len(t), st);
  return st;
}

namespace {

using NextRoutine = void (*)(const int&, double&, char*, int, int&, int&);

// Shared by both C readers: the routine fills a padded buffer, and the text is then handed over as
// a terminated string. value, rec and text may each be null. A text buffer must have room for 321
// characters, that is 320 and the terminator.
int next_bridge(NextRoutine next, int channel, double* value, char* text, int* rec) {
  char t[320];
  double v = 0;
  int r = 0, st = 0;
  next(channel, v, t, sizeof t, r, st);
  if (value) *value = v;
  if (rec) *rec = r;
  if (text) f772cee(t, sizeof t, text, 321);
  return st;
}

}  // namespace

int ctinextC(int channel, double* value, char* text, int* tile) {
  return next_bridge(CTINEXT, channel, value, text, tile);
}

int ctitopmsC(int channel) {
  int st = 0;
  CTITOPMS(channel, st);
  return st;
}

int ctinextmsC(int channel, double* value, char* text, int* record) {
  return next_bridge(CTINEXTMS, channel, value, text, record);
}

int ctiforcemsC(int channel, const char* path) {
  std::string p = path ? path : "";
  int st = 0;
  CTIFORCEMS(channel, p.c_str(), len(p), st);
  return st;
}
