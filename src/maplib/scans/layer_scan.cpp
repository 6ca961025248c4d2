// Layer scans: the scan entries and state, starting a scan on a coverage,
// table, map-library layer or MIRREN single table, adding layers, handing
// out the tiles (locking each one while a selection is carried through
// it), ending the scan, and the library-wide switches and lock modes.
#include "maplib/scans/layer_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "maplib/core/cross_tile.h"
#include "maplib/scans/key_scans.h"
#include "maplib/core/key_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/core/locks.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "vkbase/bitsets.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

// Drives one scan at a time over the tiles of a layer, with its whole state in the object that
// lsl_scan returns. lslstaC asks libstaC what the name is and builds the first entry, lslsta_addC
// may append further layers, lslnxtC hands out tiles and lslendC closes everything. In a carrying
// scan the selection lives in a channel: each tile is locked and given its part of the selection
// by lsl_publish, and lsl_harvest collects the result on the next call. The last tile is collected
// there too, or in lslendC for a single table, before lsl_commit runs.
constexpr size_t kEntryStep = 20;
constexpr int kLockAttempts = 60;
constexpr size_t kMaxIndexedEntries = 7;

int (*tile_lock)(const char*, int, int) = lock_layerC;

void routine(const char* name) { MESRTN(name, static_cast<int>(std::strlen(name))); }

void error_in(const char* name, const char* text) {
  if (name) routine(name);
  nonftlC(text, 0);
}

bool messages_on() { return valselC(5) != 0; }

std::string class_name(int cls, const char* subclass) {
  char text[64];
  if (cod2fcC(cls, subclass ? subclass : "", text, sizeof text) != 0) return std::to_string(cls);
  return text;
}

void copy_out(const std::string& s, char* out) {
  // The receiving buffer must hold 257 characters; longer names are cut at 256. A null buffer is
  // allowed.
  if (out) std::snprintf(out, 257, "%s", s.c_str());
}

// A range test, so a new library kind must lie between these two constants. Otherwise lslendC
// would not call libendC for it.
bool library_scan_kind(int kind) { return kind >= LSL_PLAIN && kind <= LSL_LOCATED; }

// Room for one more entry, the table growing in steps of 20.
void reserve_entry(lsl_scan_t& s) {
  if (s.entries.size() == s.entries.capacity()) s.entries.reserve(s.entries.capacity() + kEntryStep);
}

// A listed key stands for lock mode 0, a missing one for mode 1. Cleared slots are empty strings
// and are passed over.
int lock_mode_slot(const std::string& key) {
  const auto& modes = lsl_scan().lock_modes;
  for (size_t i = 0; i < modes.size(); ++i)
    if (!modes[i].empty() && modes[i] == key) return static_cast<int>(i);
  return -1;
}

void release_tile_lock() {
  lsl_scan_t& s = lsl_scan();
  if (s.tile_lock > 0) unlock_layerC(s.tile_lock);
  s.tile_lock = 0;
}

// Close what every entry holds and empty the table.
void release_entries() {
  // Key-list handles are valid from 0 on, while bitmap and index handles count as held only above
  // 0. lslendC calls this after lsl_commit, while the entries are still needed there.
  lsl_scan_t& s = lsl_scan();
  for (lsl_entry& e : s.entries) {
    if (e.touched > 0) BITCLS(e.touched);
    if (e.tile_bitmap > 0) BITCLS(e.tile_bitmap);
    if (e.cross_tile > 0) cticlsC(e.cross_tile);
    if (e.harvest >= 0) KEYLIST_Destroy(e.harvest);
    if (e.kind == LSL_SINGLE) lslmtcloseC(e.table_index, e.table_lock);
  }
  s.entries.clear();
  if (s.tile_bitmap > 0) BITCLS(s.tile_bitmap);
  s.tile_bitmap = 0;
  s.tile_count = 0;
}

// The library path parse of a name: result, and the key of database,
// library and layer (lower case).
struct LibraryName {
  // 0 is a library layer, 1 no library name, 2 a layer found through a locator, and a negative
  // value a parse error.
  int result = 1;
  std::string database, library, layer;
  std::string key() const { return lsl_lower(database + "." + library + "." + layer); }
};

LibraryName parse_library_name(const char* name) {
  LibraryName n;
  char db[33], lib[33], layer[33];
  int slot = 0;
  n.result = libprsC(name ? name : "", &slot, db, lib, layer, 0);
  n.database = db, n.library = lib, n.layer = layer;
  return n;
}

// Access code of a scan's cross-tile index: write for mode 2, the locked
// read for a layer with a lock mode when the one-shot flag was taken.
int index_access(int mode, bool took_flag, const std::string& key) {
  if (mode == 2) return 2;
  return took_flag && lock_mode_slot(key) >= 0 ? 3 : 1;
}

// A table's full name: its directory made a full path, owner and table.
std::string full_table_name(const char* name) {
  char dir[129], owner[9], table[33];
  tavpthC(name, dir, owner, table);
  std::string n = sel_table_name(dir, owner, table);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

int start_not_library(const char* name, int cls, const char* subclass, int mode) {
  lsl_scan_t& s = lsl_scan();
  // The entry is stored as the last step. A failed start therefore leaves the table empty, and
  // lslstaC can return without calling lslendC.
  lsl_entry e;
  e.mode = mode;
  if (cls > 0) {
    char full[256];
    anameC(name, full, 0);
    int exists = cfcexiC(full, cls, subclass);
    if (exists <= 0) {
      routine("lslstaC");
      meschrC(full, 0);
      if (exists < 0) {
        nonftlC("Coverage %1% not found.", 0);
      } else {
        meschrC(class_name(cls, subclass).c_str(), 0);
        nonftlC("Coverage %1% does not have %2% feature class.", 0);
      }
      return -1;
    }
    e.kind = LSL_COVERAGE, e.name = full, e.cls = cls, e.subclass = subclass;
  } else {
    std::string key = lsl_table_key(name);
    int lock = 0, index = key.empty() ? -1 : lslmtopenC(key.c_str(), mode, &lock);
    if (index > 0) {
      int ch = lsl_channel_of(key, 0, subclass);
      if (ch < 0) {
        // No entry owns the opened table yet, so it has to be closed here.
        lslmtcloseC(index, lock);
        return ch;
      }
      e.kind = LSL_SINGLE, e.channel = ch, e.table_index = index, e.table_lock = lock;
    } else {
      e.kind = LSL_TABLE, e.name = full_table_name(name), e.cls = 0, e.subclass = subclass;
    }
  }
  s.carrying = e.kind == LSL_SINGLE;
  reserve_entry(s);
  s.entries.push_back(std::move(e));
  return 0;
}

int start_library(const char* name, int cls, const char* subclass, int mode, bool took_flag) {
  lsl_scan_t& s = lsl_scan();
  int exists = 0;
  {
    std::string n = name, sub = subclass;
    LFCEXI(n.c_str(), static_cast<int>(n.size()), cls, sub.c_str(), static_cast<int>(sub.size()), exists);
  }
  // Class 6 without a subclass goes on although LFCEXI reports 0; a negative result still ends the
  // start.
  bool blank_annotation = cls == 6 && (!subclass[0] || subclass[0] == ' ');
  if (exists <= 0 && !(exists == 0 && blank_annotation)) {
    if (messages_on()) {
      meschrC(name, 0);
      meschrC(class_name(cls, subclass).c_str(), 0);
      nonftlC("Layer %1% does not have %2% feature class.", 0);
    }
    // libstaC has already started the library scan, but s.open is not set yet, so lslendC would do
    // nothing. Each failure from here on has to call libendC itself.
    libendC();
    return -1;
  }
  LibraryName n = parse_library_name(name);
  if (n.result < 0) {
    libendC();
    return n.result;
  }
  lsl_entry e;
  e.mode = mode;
  if (n.result != 2 && !n.database.empty()) {
    std::string key = n.key();
    int ch = lsl_channel_of(key, cls, subclass);
    if (ch < 0) {
      libendC();
      return ch;
    }
    if (lsl_record(ch)->cross_tile) {
      s.last_access = index_access(mode, took_flag, key);
      int index = ctiopnC(key.c_str(), cls, subclass, "OBJECT__ID", s.last_access, -1);
      if (index <= 0) {
        libendC();
        return -12;
      }
      e.kind = LSL_CARRIED, e.channel = ch, e.cross_tile = index;
      s.carrying = true;
      reserve_entry(s);
      s.entries.push_back(std::move(e));
      return 0;
    }
  }
  // Layers that arrive here carry no selection: found through a locator, in a database but without
  // cross-tile index, or in a library without database. The last are named "library.layer", the
  // others "database.library.layer".
  if (!n.database.empty())
    e.kind = n.result == 2 ? LSL_LOCATED : LSL_DATABASE, e.name = n.key();
  else
    e.kind = LSL_PLAIN, e.name = lsl_lower(n.library + "." + n.layer);
  e.cls = cls, e.subclass = subclass;
  reserve_entry(s);
  s.entries.push_back(std::move(e));
  return 0;
}

// The next tile of a library scan; 0 with its name, 1 at the end.
int next_library_tile(int f1, int f2, int countflag, char* name) {
  lsl_scan_t& s = lsl_scan();
  // Work put off from the start: the box may be set between lslstaC and the first tile, and it
  // must be in place before lsl_preselect runs. A nonzero result of that call ends the scan
  // without any tile.
  if (s.first_next) {
    s.first_next = false;
    if (s.box_pending) libbxsC(s.box);
    if (s.carrying && lsl_preselect()) {
      s.tile_name.clear();
      s.ended = true;
      copy_out("", name);
      return 1;
    }
  }
  // Collects the tile handed out by the previous call. On failure ended stays false, so lslendC
  // does not try the same tile again.
  if (s.carrying && lsl_harvest() < 0) {
    copy_out("", name);
    return 1;
  }
  char tile[257];
  for (;;) {
    if (libnxtC(f1, f2, tile) != 0) {
      // The last tile was collected above; clearing its name keeps lslendC from collecting it
      // twice.
      s.tile_name.clear();
      s.ended = true;
      copy_out("", name);
      return 1;
    }
    if (!s.carrying) break;
    if (qlibslC() == 0) continue;
    // A tile another user holds is passed over quietly.
    if (lsl_lock_tile(tile, s.entries[0].mode) <= 0) continue;
    break;
  }
  s.tile_name = tile;
  copy_out(s.tile_name, name);
  if (s.carrying && lsl_publish(countflag) != 0) return 1;
  return 0;
}

}  // namespace

lsl_scan_t& lsl_scan() {
  static lsl_scan_t s;
  return s;
}

int lsl_lock_tile(const char* tile, int access) {
  lsl_scan_t& s = lsl_scan();
  // Tries up to 60 times and returns 0 when none succeeds. With message level 0 the messages are
  // off during the tries and switched on again afterwards. The new lock overwrites the stored one,
  // so the previous lock must be released first, as lslnxtC does.
  int lock = 0, level = VALMES(4);
  if (level == 0) MESOFF(2);
  for (int attempt = 0; attempt < kLockAttempts && lock <= 0; ++attempt) lock = tile_lock(tile, access, 5);
  if (level == 0) {
    MESCLR();
    MESOFF(0);
  }
  if (lock > 0) s.tile_lock = lock;
  return lock > 0 ? lock : 0;
}

void lsl_release_tile_lock() { release_tile_lock(); }

// Null brings back lock_layerC. Locks are still given back through unlock_layerC, so a replacement
// must return numbers which that routine accepts.
void lsl_set_tile_lock(int (*lock)(const char*, int, int)) { tile_lock = lock ? lock : lock_layerC; }

std::string lsl_lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int lsl_channel_of(const std::string& key, int cls, const char* subclass) {
  // Find answers -1 for a missing channel, which is then created; anything lower is a failure and
  // gives -10, a failed creation -11. Channel 0 is valid.
  int state = valselC(4);
  int ch = S_LSL_Find(key.c_str(), cls, subclass, state);
  if (ch >= 0) return ch;
  if (ch < -1) return -10;
  ch = S_LSL_Create(key.c_str(), cls, subclass, state, -1);
  return ch < 0 ? -11 : ch;
}

std::string lsl_table_key(const char* name) {
  // Gives "db@lib@ws!owner!table" in lower case, so spellings that differ only in case share one
  // channel. An empty result tells the callers to treat the name as an ordinary table.
  char p[6][256];
  if (!name || mr_parse(name, p[0], p[1], p[2], p[3], p[4], p[5]) != 0) return "";
  char db[256], lib[256], ws[256], owner[256], table[256];
  if (mr_split(name, db, lib, ws, owner, table) != 0) return "";
  return lsl_lower(std::string(db) + "@" + lib + "@" + ws + "!" + owner + "!" + table);
}

void lslinitC() { libiniC(); }

void lslfinC() {
  // An open layer scan is dropped without lsl_harvest or lsl_commit. Feature-id scans end first
  // because they work on channels, which are cleared next.
  lsl_scan_t& s = lsl_scan();
  lsl_fid_finish();
  lsl_clear_channels();
  release_entries();
  s.lock_modes.clear();
  release_tile_lock();
  s.open = s.carrying = s.lock_flag = false;
  s.mode = 0;
  s.tile_set = true;
  s.tile_name.clear();
  libfinC();
}

int lslstaC(const char* name, int cls, const char* subclass, int mode) {
  lsl_scan_t& s = lsl_scan();
  if (s.open) lslendC();
  // The flag set by lsllckC serves this one start, whether or not the start succeeds.
  bool took_flag = s.lock_flag;
  s.lock_flag = false;
  if (s.entries.capacity() == 0) s.entries.reserve(kEntryStep);
  const char* n = name ? name : "";
  const char* sub = subclass ? subclass : "";
  s.carrying = false;
  s.last_access = 0;
  int r = libstaC(n);
  // 1 means the name belongs to no library, 0 that the library scan has been started; other
  // results go back to the caller unchanged.
  if (r == 1)
    r = start_not_library(n, cls, sub, mode);
  else if (r == 0)
    r = start_library(n, cls, sub, mode, took_flag);
  if (r != 0) {
    s.carrying = false;
    return r;
  }
  s.open = true;
  s.first_next = true;
  s.ended = false;
  s.tile_name.clear();
  return 0;
}

int lslstartC(const char* name, int cls, const char* subclass) { return lslstaC(name, cls, subclass, 1); }

int lslsta_addC(const char* name, int cls, const char* subclass) {
  lsl_scan_t& s = lsl_scan();
  if (!s.open) {
    error_in("lslsta_addC", "Layer scan not open.");
    return -10;
  }
  const char* sub = subclass ? subclass : "";
  LibraryName n = parse_library_name(name);
  // A layer without database is left out with result 0, as are layers already in the scan and
  // those without cross-tile index below. A 0 therefore does not prove that an entry was added.
  if (n.result != 0 || n.database.empty()) return n.result;
  int exists = 0;
  std::string nm = name;
  LFCEXI(nm.c_str(), static_cast<int>(nm.size()), cls, sub, static_cast<int>(std::strlen(sub)), exists);
  if (exists <= 0) {
    if (messages_on()) {
      meschrC(name, 0);
      meschrC(class_name(cls, sub).c_str(), 0);
      nonftlC("Layer %1% does not have %2% feature class.", 0);
    }
    return -1;
  }
  std::string key = n.key();
  int ch = lsl_channel_of(key, cls, sub);
  if (ch < 0) return ch;
  for (const lsl_entry& e : s.entries)
    if (e.channel == ch) return 0;
  if (!lsl_record(ch)->cross_tile) return 0;
  int index = 0;
  // Only the first seven entries get an index of their own. An eighth is stored with index 0,
  // which release_entries does not close.
  if (s.entries.size() < kMaxIndexedEntries) {
    index = ctiopnC(key.c_str(), cls, sub, "OBJECT__ID", 3, -1);
    if (index <= 0) return -12;
  }
  lsl_entry e;
  e.kind = s.entries[0].kind;
  e.channel = ch;
  e.cross_tile = index;
  reserve_entry(s);
  s.entries.push_back(std::move(e));
  return 0;
}

int lslnxtC(int f1, int f2, int countflag, char* name) {
  lsl_scan_t& s = lsl_scan();
  release_tile_lock();
  if (!s.open || s.entries.empty()) {
    s.ended = true;
    copy_out("", name);
    return 1;
  }
  // The first entry decides for the whole scan; added entries take over its kind.
  int kind = s.entries[0].kind;
  if (library_scan_kind(kind)) return next_library_tile(f1 != 0, f2 != 0, countflag, name);
  if (kind == LSL_SINGLE) {
    if (s.first_next) {
      s.first_next = false;
      return lsl_single_table(name);
    }
    // The table stays the current tile, so that the end collects it.
    s.ended = true;
    copy_out("", name);
    return 1;
  }
  // A coverage or ordinary table counts as a single tile: the first call gives its name, the
  // second returns 1.
  if (s.first_next) {
    s.first_next = false;
    s.tile_name = s.entries[0].name;
    copy_out(s.tile_name, name);
    return 0;
  }
  s.ended = true;
  s.tile_name.clear();
  copy_out("", name);
  return 1;
}

int lslnextC(char* name) { return lslnxtC(0, 0, 0, name); }

void lslendC() {
  lsl_scan_t& s = lsl_scan();
  if (!s.open) return;
  // Collects the tile that is still current once the end was reached, as with a single table. If
  // that fails, ended goes back to false, the state of a scan broken off early, before lsl_commit
  // runs.
  if (s.ended && s.carrying && !s.tile_name.empty() && lsl_harvest() < 0) s.ended = false;
  if (!s.entries.empty() && library_scan_kind(s.entries[0].kind)) libendC();
  lsl_commit();
  s.open = s.ended = s.carrying = false;
  s.mode = 0;
  s.tile_name.clear();
  release_entries();
  s.box_pending = false;
  release_tile_lock();
  s.lock_flag = false;
}

void lslmapeC() {
  lsl_scan_t& s = lsl_scan();
  if (s.open && !s.entries.empty() && library_scan_kind(s.entries[0].kind)) libmapeC();
}

void lslctlC(int opcode, int value, const char*) {
  // The two switches have opposite senses: value 0 turns new empty channels on under opcode 1, but
  // turns tile_set off under opcode 2.
  switch (opcode) {
    case 1: lsl_new_channels_empty() = value == 0; return;
    case 2: lsl_scan().tile_set = value != 0; return;
  }
  routine("lslctlC");
  mesintC(opcode);
  static const char text[] = "Invalid opcode: %1%";
  FATAL(text, sizeof text - 1, 0);
}

// Call this after the previous scan has ended and before lslstaC, since lslendC clears the flag.
// It takes effect only for layers with lock mode 0 and a start mode other than 2.
void lsllckC() { lsl_scan().lock_flag = true; }

int lslsetlockmodeC(const char* layer, int mode) {
  if (mode != 0 && mode != 1) {
    error_in("lslsetlockmodeC", "Invalid layer lock mode value.");
    return -1;
  }
  LibraryName n = parse_library_name(layer);
  if (n.result < 0) return n.result;
  if (n.result != 0 || n.database.empty()) {
    routine("lslsetlockmodeC");
    meschrC(layer ? layer : "", 0);
    nonftlC("%1% is not an MIRREN library layer.", 0);
    return -1;
  }
  std::string key = n.key();
  auto& modes = lsl_scan().lock_modes;
  int slot = lock_mode_slot(key);
  // Mode 1 is the default and is kept by absence: the slot is emptied, not removed, and the next
  // layer set to mode 0 reuses it.
  if (mode == 1) {
    if (slot >= 0) modes[static_cast<size_t>(slot)].clear();
    return 0;
  }
  if (slot >= 0) return 0;
  for (std::string& m : modes)
    if (m.empty()) {
      m = key;
      return 0;
    }
  if (modes.size() == modes.capacity()) modes.reserve(modes.capacity() + kEntryStep);
  modes.push_back(key);
  return 0;
}

int lslgetlockmodeC(const char* layer) {
  LibraryName n = parse_library_name(layer);
  // Names that are no database layer also give 0, the same answer as for a listed layer.
  if (n.result != 0 || n.database.empty()) return 0;
  return lock_mode_slot(n.key()) < 0 ? 1 : 0;
}

void lslbitprtC(int bitmap) {
  std::fputs("\n", stdout);
  std::fflush(stdout);
  std::string list;
  // Stops before the text would pass 100 characters. With bits 1 to 50 set, 1 to 36 take 99
  // characters and "37," no longer fits, so the list ends at 36.
  for (int b = BITNXT(bitmap, 1); b > 0; b = BITNXT(bitmap, b + 1)) {
    std::string item = std::to_string(b) + ",";
    if (list.size() + item.size() > 100) break;
    list += item;
  }
  meschrC(list.c_str(), 0);
  nonftlC("%1%", 0);
}
