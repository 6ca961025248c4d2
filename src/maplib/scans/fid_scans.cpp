// Feature-id scans: every selected feature of a layer handed out with its
// feature number in its tile, its key and its tile's coverage, over a
// coverage or table (its classic set), a library layer tile by tile, a
// library layer with a cross-tile OBJECT__ID index (key by key, or tile by
// tile with each key once), or a MIRREN single table with its object id
// table. Several scans can be open; all share the one tile lock.
#include "maplib/scans/key_scans.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/library/hidden_items.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "maplib/library/sorted_lists.h"
#include "maplib/core/tiling.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

enum : int { FID_END = 100 };
constexpr size_t kChannelStep = 10;

struct fid_channel {
  int kind = 0;  // 0 free
  std::string name;
  int cls = 0;
  std::string subclass;
  int state = 0;
  int channel = -1;    // selection channel (kinds 4 and 7)
  int cross_tile = 0;  // kind 4
  int tiling = 0;      // kind 4
  int32_t last_key = 0;
  int tile_counter = 0;
  std::string tile_name;
  int first = 1;
  int ordered = 1;
  int position = 0;
  int feature_count = 0;
  int option = 0;
  int copy = -1;  // working copy of the keys (options 3, 4)
  int table_lock = 0;
  int table_index = 0;
  int bitmap = 0;
  std::map<int, int32_t> keys;  // feature number -> key (option 4)
  bool holds_list = false;      // the channel's key list is open for the scan
  // Walk of kinds 4 and 7, options 1 and 2.
  int32_t key = 0;       // key being delivered, 0 none
  int tile = 0;          // its current tile
  bool tile_open = false;
  bool key_walk = false;  // the whole-layer view is on the key's records
  int32_t walk_key = 0;   // last (key, tile) of a whole-layer walk
  int walk_tile = 0;
  bool new_tile = false;
  std::string pending;    // tile path of the records being read
};

std::vector<fid_channel>& table() {
  static std::vector<fid_channel> t;
  return t;
}

void routine(const char* name) { MESRTN(name, static_cast<int>(std::strlen(name))); }

[[noreturn]] void fatal_number(const char* name, const char* text, int value) {
  routine(name);
  mesintC(value);
  FATAL(text, static_cast<int>(std::strlen(text)), 0);
}

void error_in(const char* name, const char* text) {
  routine(name);
  nonftlC(text, 0);
}

int32_t key_of(double v) {
  if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
  return static_cast<int32_t>(std::trunc(v));
}

bool any_open(bool (*match)(const fid_channel&, int), int value) {
  for (const fid_channel& f : table())
    if (f.kind != 0 && match(f, value)) return true;
  return false;
}

// Another scan that uses the classic current set or the library tile scan.
bool shared_scan_open() {
  return any_open([](const fid_channel& f, int) { return f.kind != 4; }, 0);
}

bool channel_scanned(int kind, int channel) {
  for (const fid_channel& f : table())
    if (f.kind == kind && f.channel == channel) return true;
  return false;
}

int channel_under(const std::string& key, int cls, const char* subclass, int state) {
  int ch = S_LSL_Find(key.c_str(), cls, subclass, state);
  if (ch >= 0) return ch;
  if (ch < -1) return -10;
  ch = S_LSL_Create(key.c_str(), cls, subclass, state, -1);
  return ch < 0 ? -11 : ch;
}

int new_bitmap() {
  int b = 0, st = 0;
  BITCRE(b, st);
  return st == 0 ? b : 0;
}

void close_bitmap(int& b) {
  if (b > 0) BITCLS(b);
  b = 0;
}

void drop_list(int& list) {
  if (list >= 0) KEYLIST_Destroy(list);
  list = -1;
}

int option_value(int code) {
  int value = 0;
  char text[257];
  libvalC(code, &value, text);
  return value;
}

// Make a coverage's or a tile's set current: ordered with a set, counted
// through every feature without one. False when it cannot be counted.
bool current_set(fid_channel& f, const char* cover) {
  int selected = 0, total = 0;
  selmemC(cover, f.cls, f.subclass.c_str(), &selected, &total);
  f.position = 0;
  if (selected == 0 && total == 0) {
    int n = f.cls == 0 ? lsl_table_records(cover) : cfcnrecC(cover, f.cls, f.subclass.c_str());
    if (n < 0) return false;
    f.ordered = 0, f.feature_count = n;
  } else {
    f.ordered = 1;
  }
  return true;
}

int next_feature(fid_channel& f) {
  if (f.ordered) {
    int feature = 0;
    selnxtC(&feature);
    return feature;
  }
  return f.position < f.feature_count ? ++f.position : 0;
}

// Whether a sorted draw order is set for the layer.
int sorted_order(const fid_channel& f) {
  std::string n = f.name, s = f.subclass.empty() ? " " : f.subclass;
  int keys = 0, found = 0, st = 0;
  brssek(n.data(), static_cast<int>(n.size()), f.cls, s.data(), static_cast<int>(s.size()), keys, found, st);
  return keys > 0 && found > 0 ? 1 : 0;
}

// Options 3 and 4: the scan's copy of the channel's keys, made explicit
// for a set of all or all but some keys (the channel keeps its list).
int copy_keys(fid_channel& f, int index) {
  lsl_channel& c = *lsl_record(f.channel);
  f.copy = KEYLIST_Clone(c.keylist);
  if (f.copy < 0) return -11;
  if (c.count > -1) return 0;
  int r = c.count == -1 ? S_LSL_GetUniverseSet(f.channel, index) : S_LSL_GetInverseSet(f.channel, index);
  // The explicit list goes to the scan, the former one back to the channel.
  std::swap(c.keylist, f.copy);
  if (r < 0) {
    drop_list(f.copy);
    return -12;
  }
  return 0;
}

// Restrict the library's tiles to those holding the channel's keys.
void restrict_tiles(const fid_channel& f) {
  const lsl_channel& c = *lsl_record(f.channel);
  if (c.count == 0) return;
  int pre = option_value(11);
  int tiles = pre > 0 ? BITCPY(pre) : new_bitmap();
  if (tiles <= 0) return;
  if (pre <= 0) BITNOT(tiles);
  int n = option_value(13);
  if (BITCNT(tiles, n) > 1) {
    int held = S_LSL_GetTiles(f.channel, f.cross_tile, c.count, c.keylist);
    if (held > 0 && option_value(14) != 0) {
      int records = libt2iC(held);
      BITCLS(held);
      held = records;
    }
    if (held > 0) {
      int both = BITAND(tiles, held);
      if (both > 0 && BITCNT(both, n) > 0) libubmC(both);
      if (both > 0) BITCLS(both);
      BITCLS(held);
    }
  }
  BITCLS(tiles);
}

// Undo what a start did.
void release(fid_channel& f) {
  if (f.kind == 4 && f.cross_tile > 0) cticlsC(f.cross_tile);
  if (f.kind == 7) lslmtcloseC(f.table_index, f.table_lock);
  if (f.holds_list) {
    if (lsl_channel* c = lsl_record(f.channel)) KEYLIST_Close(c->keylist);
  }
  if (f.kind == 3 || f.kind == 5 || f.kind == 6 || ((f.kind == 4) && f.option >= 3)) libendC();
  drop_list(f.copy);
  close_bitmap(f.bitmap);
  f.cross_tile = f.table_index = f.table_lock = 0;
  f.holds_list = false;
}

// Kinds 4 and 7: the channel, the open index and what the option needs.
int start_keyed(fid_channel& f, bool took_flag, int slot) {
  lsl_channel& c = *lsl_record(f.channel);
  if (channel_scanned(f.kind, f.channel)) {
    if (f.kind == 7) lslmtcloseC(f.table_index, f.table_lock);
    return -14;
  }
  const int index = f.kind == 4 ? f.cross_tile : f.table_index;
  if (f.kind == 4) {
    int access = took_flag && lslgetlockmodeC(f.name.c_str()) == 0 ? 3 : 1;
    f.cross_tile = ctiopnC(f.name.c_str(), f.cls, f.subclass.c_str(), "OBJECT__ID", access, -1);
    if (f.cross_tile < 1) {
      f.cross_tile = 0;
      return -12;
    }
  }
  c.key_scan_open = 0;
  const int idx = f.kind == 4 ? f.cross_tile : index;
  // A failed start closes the index (or the table) and drops the copy.
  auto fail = [&](int r) {
    drop_list(f.copy);
    if (f.kind == 4)
      cticlsC(f.cross_tile);
    else
      lslmtcloseC(f.table_index, f.table_lock);
    f.cross_tile = f.table_index = f.table_lock = 0;
    return r;
  };
  if (f.option >= 3) {
    int r = copy_keys(f, idx);
    if (r < 0) return fail(r);
    if (f.kind == 4) {
      r = libstaC(f.name.c_str());
      if (r != 0) return fail(r);
      restrict_tiles(f);
    }
  } else if (c.count != -1) {
    if (KEYLIST_Open(c.keylist) != 0) return fail(-11);
    f.holds_list = true;
  }
  if (f.kind == 4) {
    char text[257];
    libval2C(12, slot, "", &f.tiling, text);
  }
  f.ordered = sorted_order(f);
  return 0;
}

// Deliver a feature: the outputs and the status.
int deliver(fid_channel& f, int fid, int32_t key, int newtile, int* fo, int* ko, int* no, char* tile,
            int status) {
  *fo = fid, *ko = key, *no = newtile;
  std::snprintf(tile, 257, "%s", f.tile_name.c_str());
  return status;
}

int end_of(int* fid, int* key, int* newtile, char* tile) {
  *fid = *key = *newtile = 0;
  tile[0] = '\0';
  return FID_END;
}

int next_plain(fid_channel& f, int* fid, int* key, int* newtile, char* tile) {
  int nt = f.first;
  f.first = 0;
  int n = next_feature(f);
  if (n < 1) return end_of(fid, key, newtile, tile);
  f.tile_name = f.name;
  return deliver(f, n, n, nt, fid, key, newtile, tile, 0);
}

int next_tiled(fid_channel& f, int* fid, int* key, int* newtile, char* tile) {
  for (;;) {
    if (!f.first && !f.tile_name.empty()) {
      int n = next_feature(f);
      if (n > 0) {
        int nt = f.new_tile ? 1 : 0;
        f.new_tile = false;
        return deliver(f, n, n, nt, fid, key, newtile, tile, 0);
      }
    }
    f.first = 0;
    lsl_release_tile_lock();
    char path[257];
    if (libnxt0C(path) != 0) {
      f.tile_name.clear();
      return end_of(fid, key, newtile, tile);
    }
    if (f.kind == 6 && lsl_lock_tile(path, 1) <= 0) continue;
    f.tile_name = path;
    if (!current_set(f, path)) {
      f.tile_name.clear();
      return end_of(fid, key, newtile, tile);
    }
    f.new_tile = true;
  }
}

// The whole-layer or tile index of a keyed scan.
bool layer_next(const fid_channel& f, int32_t& key, int& number, int& st) {
  double v = 0;
  char text[321];
  if (f.kind == 7) {
    MTNEXT(f.table_index, v, text, 320, number, st);
  } else {
    st = ctinextC(f.cross_tile, &v, text, &number);
  }
  key = key_of(v);
  return st == 0 || st == -1;
}

int layer_seek(const fid_channel& f, int32_t key) {
  if (f.kind == 7) {
    int st = 0;
    MTSEEK(f.table_index, static_cast<double>(key), "", 0, 1, st);
    return st;
  }
  return ctiseekC(f.cross_tile, static_cast<double>(key), "", 1);
}

int layer_top(const fid_channel& f) {
  if (f.kind == 7) {
    MTTOP(f.table_index);
    return 0;
  }
  return ctitopC(f.cross_tile);
}

bool tile_next(const fid_channel& f, int32_t& key, int& feature) {
  double v = 0;
  char text[321];
  int st = ctinextmsC(f.cross_tile, &v, text, &feature);
  key = key_of(v);
  return st == 0;
}

int tile_seek(const fid_channel& f, int32_t key) {
  int st = 0;
  CTISEEKMS(f.cross_tile, static_cast<double>(key), "", 0, st);
  return st;
}

// The next key of the channel's set in list or draw order; 0 at the end,
// -1 on error.
int32_t next_listed_key(fid_channel& f, const lsl_channel& c) {
  for (;;) {
    int32_t k = 0;
    if (f.ordered) {
      int key = 0, end = 0;
      brsget(key, end);
      if (end || key == 0) return 0;
      int in = KEYLIST_ContainsKey(c.keylist, key);
      if (in < 0) return -1;
      if (c.count < -1) in = !in;
      if (!in) continue;
      return key;
    }
    if (KEYLIST_Next(c.keylist, k) != 0 || k == 0) return 0;
    return k;
  }
}

// Open a tile of the current key for a kind-4 scan: lock it, make it the
// mapsection and position it at the key. 1 done, 0 try another tile, -1
// error (reported).
int open_key_tile(fid_channel& f, int number) {
  const size_t first = f.name.find('.');
  const size_t second = first == std::string::npos ? first : f.name.find('.', first + 1);
  char location[257];
  if (second == std::string::npos ||
      tiling_ctx_tile_location(FHANDLE2TILING(f.tiling), number, location, sizeof location) != 0) {
    routine("lslfidnxtC");
    mesintC(number);
    meschrC(f.name.c_str(), 0);
    nonftlC("Unable to locate tile: %1% for layer %2%.", 0);
    return -1;
  }
  char path[257];
  esubC(location, f.name.substr(second + 1).c_str(), path);
  lsl_release_tile_lock();
  if (lsl_lock_tile(path, 1) <= 0) return 0;
  if (ctiforcemsC(f.cross_tile, path) < 0 || tile_seek(f, f.key) != 0) return 0;
  f.tile = number;
  f.tile_open = true;
  f.new_tile = true;
  f.pending = path;
  return 1;
}

// Kinds 4 and 7, options 1 and 2: the key's pieces, key by key.
int next_by_key(fid_channel& f, int* fid, int* key, int* newtile, char* tile) {
  lsl_channel* cp = lsl_record(f.channel);
  if (!cp || cp->count == 0) return end_of(fid, key, newtile, tile);
  const lsl_channel& c = *cp;
  const bool walk = f.ordered == 0 && c.count <= -1;
  const bool single = f.kind == 7;
  if (f.first) {
    f.first = 0;
    if (walk || single) {
      if (layer_top(f) < 0) return end_of(fid, key, newtile, tile);
    }
    if (single) f.new_tile = true, f.tile_name = f.name;
  }
  for (;;) {
    // Step 1: the records of the current key in its tile (a single table:
    // the records of the key in the table).
    if (f.key != 0 && f.tile_open) {
      int32_t k = 0;
      int n = 0, st = 0;
      bool got = single ? layer_next(f, k, n, st) && st == 0 : tile_next(f, k, n);
      if (got && k == f.key) {
        if (n <= 0) continue;
        if (f.option == 2 && k == f.last_key) {
          f.tile_open = false;
          f.key_walk = false;
          continue;
        }
        int status = k == f.last_key ? 1 : 0;
        f.last_key = k;
        int nt = 0;
        if (f.new_tile) {
          f.new_tile = false;
          if (single) {
            nt = 1;
          } else if (strcasecmp(f.pending.c_str(), f.tile_name.c_str()) != 0) {
            f.tile_name = f.pending;
            nt = 1;
          }
        }
        return deliver(f, n, k, nt, fid, key, newtile, tile, status);
      }
      f.tile_open = false;
      if (single) f.key_walk = false;
    }
    // Step 2: the next (key, tile).
    int32_t k = 0;
    int number = 0, st = 0;
    bool found = false;
    if (walk && !single) {
      while (layer_next(f, k, number, st)) {
        if (st == -1 && c.count == -1) continue;
        if (k == 0 || number <= 0 || (k == f.walk_key && number == f.walk_tile)) continue;
        if (c.count < -1 && KEYLIST_ContainsKey(c.keylist, k) > 0) continue;
        found = true;
        break;
      }
      if (!found) return end_of(fid, key, newtile, tile);
      f.key = k, f.walk_key = k, f.walk_tile = number;
    } else if (walk && single) {
      // Every record of the table whose key the set holds.
      while (layer_next(f, k, number, st)) {
        if (st != 0 || number <= 0 || k == 0) continue;
        if (c.count < -1 && KEYLIST_ContainsKey(c.keylist, k) > 0) continue;
        if (f.option == 2 && k == f.last_key) continue;
        int status = k == f.last_key ? 1 : 0;
        f.last_key = k;
        int nt = f.new_tile ? 1 : 0;
        f.new_tile = false;
        return deliver(f, number, k, nt, fid, key, newtile, tile, status);
      }
      return end_of(fid, key, newtile, tile);
    } else {
      if (f.key_walk && !single) {
        while (layer_next(f, k, number, st) && st == 0 && k == f.key) {
          if (number >= 1 && number != f.tile) {
            found = true;
            break;
          }
        }
      }
      while (!found) {
        f.key_walk = false;
        int32_t next = next_listed_key(f, c);
        if (next < 0) return -1;
        if (next == 0) return end_of(fid, key, newtile, tile);
        int s = layer_seek(f, next);
        if (s == -1) continue;
        if (s < 0) return -1;
        f.key = next, f.tile = 0, f.key_walk = true;
        if (single) {
          f.tile_open = true;
          break;
        }
        while (layer_next(f, k, number, st) && st == 0 && k == f.key) {
          if (number >= 1) {
            found = true;
            break;
          }
        }
      }
      if (single) continue;
    }
    // Step 3: open the tile found.
    int r = open_key_tile(f, number);
    if (r < 0) return -1;
  }
}

// Kinds 4 and 7, options 3 and 4: collect the features of the next tile
// (or of the table) whose keys were not delivered yet.
int collect(fid_channel& f, int records) {
  std::vector<int32_t> remaining;
  int32_t k = 0;
  if (KEYLIST_Open(f.copy) != 0) return -1;
  while (KEYLIST_Next(f.copy, k) == 0 && k != 0) remaining.push_back(k);
  KEYLIST_Close(f.copy);
  int n = 0, collected = 0;
  auto take = [&](int32_t key, int feature) {
    // A feature beyond the tile's records is a damaged index entry.
    if (key == 0 || feature <= 0 || (records > 0 && feature > records)) return;
    if (KEYLIST_DeleteKey(f.copy, key) != 0) return;
    BITSET(f.bitmap, feature, 1);
    if (f.option == 4) f.keys[feature] = key;
    ++collected;
  };
  if (f.kind == 7 || static_cast<double>(remaining.size()) < 8.0 * records) {
    for (int32_t key : remaining) {
      if ((f.kind == 7 ? layer_seek(f, key) : tile_seek(f, key)) != 0) continue;
      int st = 0;
      while (f.kind == 7 ? layer_next(f, k, n, st) && st == 0 : tile_next(f, k, n)) {
        if (k != key) break;
        take(k, n);
      }
    }
  } else {
    while (tile_next(f, k, n)) take(k, n);
  }
  KEYLIST_Purge(f.copy);
  return collected;
}

int fresh_tile_store(fid_channel& f) {
  close_bitmap(f.bitmap);
  f.bitmap = new_bitmap();
  if (f.bitmap <= 0) {
    f.keys.clear();
    error_in("lslfidnxtC", "Unable to create bitmap.");
    return -2;
  }
  f.keys.clear();
  f.position = 0;
  return 0;
}

int next_by_tile(fid_channel& f, int* fid, int* key, int* newtile, char* tile) {
  const bool single = f.kind == 7;
  if (single && f.first) {
    f.first = 0;
    f.tile_name = f.name;
    f.new_tile = true;
    if (int r = fresh_tile_store(f); r < 0) return r;
    if (collect(f, 0) < 0) return -1;
  }
  for (;;) {
    if (f.bitmap > 0) {
      int b = BITNXT(f.bitmap, f.position + 1);
      if (b > 0) {
        f.position = b;
        int32_t k = f.option == 4 ? f.keys[b] : 0;
        f.last_key = k;
        int nt = f.new_tile ? 1 : 0;
        f.new_tile = false;
        return deliver(f, b, k, nt, fid, key, newtile, tile, 0);
      }
    }
    if (single) return end_of(fid, key, newtile, tile);
    f.first = 0;
    lsl_release_tile_lock();
    char path[257];
    if (libnxt0C(path) != 0) return end_of(fid, key, newtile, tile);
    if (qlibslC() == 0) continue;
    if (lsl_lock_tile(path, 1) <= 0) continue;
    int records = 0;
    if (ctiforcemsC(f.cross_tile, path) < 0) continue;
    CTINRECSMS(f.cross_tile, records);
    if (ctitopmsC(f.cross_tile) < 0) continue;
    KEYLIST_Purge(f.copy);
    if (KEYLIST_Count(f.copy) == 0) return end_of(fid, key, newtile, tile);
    f.tile_name = path;
    ++f.tile_counter;
    f.new_tile = true;
    if (int r = fresh_tile_store(f); r < 0) return r;
    int got = collect(f, records);
    if (got < 0) return -1;
  }
}

fid_channel& checked(int channel, const char* name) {
  auto& t = table();
  if (channel < 1 || static_cast<size_t>(channel) > t.size())
    fatal_number(name, "Invalid FID scan channel number: %1%.", channel);
  return t[static_cast<size_t>(channel) - 1];
}

}  // namespace

int lslfidstaC(const char* name, int cls, const char* subclass, int state, int option) {
  if (option < 1 || option > 4) fatal_number("lslfidstaC", "Invalid option code: %1%.", option);
  lsl_scan_t& s = lsl_scan();
  const bool took_flag = s.lock_flag;
  s.lock_flag = false;
  const char* n = name ? name : "";
  fid_channel f;
  f.option = option;
  f.cls = cls;
  f.state = state;
  f.subclass = lsl_lower(subclass ? subclass : "");
  if (!f.subclass.empty() && f.subclass[0] == ' ') f.subclass.clear();
  auto start_classic = [&](int kind) {
    if (shared_scan_open()) return -13;
    selstaC(state);
    f.kind = kind;
    f.name = n;
    if (kind == 2) {
      char full[256];
      anameC(n, full, 0);
      f.name = full;
    }
    return current_set(f, f.name.c_str()) ? 0 : -11;
  };
  int r = 0;
  if (cls > 0) {
    int slot = 0;
    char db[33], lib[33], layer[33];
    r = libprsC(n, &slot, db, lib, layer, 0);
    if (r < 0) return r;
    if (r == 1) {
      r = start_classic(2);
    } else {
      std::string key = lsl_lower(std::string(db) + "." + lib + "." + layer);
      if (r == 2) {
        f.kind = 6;
      } else if (db[0]) {
        int ch = channel_under(key, cls, f.subclass.c_str(), state);
        if (ch < 0) return ch;
        f.channel = ch;
        f.kind = lsl_record(ch)->cross_tile ? 4 : 5;
      } else {
        f.kind = 3;
        key = lsl_lower(std::string(lib) + "." + layer);
      }
      f.name = key;
      if (f.kind == 4) {
        r = start_keyed(f, took_flag, slot);
      } else {
        if (shared_scan_open()) return -13;
        selstaC(state);
        r = libstaC(key.c_str());
      }
    }
  } else {
    std::string key = lsl_table_key(n);
    int lock = 0, index = key.empty() ? -1 : lslmtopenC(key.c_str(), 1, &lock);
    if (index > 0) {
      int ch = channel_under(key, 0, f.subclass.c_str(), state);
      if (ch < 0) {
        lslmtcloseC(index, lock);
        return ch;
      }
      f.kind = 7, f.channel = ch, f.name = key, f.table_index = index, f.table_lock = lock;
      r = start_keyed(f, took_flag, 0);
    } else {
      r = start_classic(1);
    }
  }
  if (r != 0) return r;
  auto& t = table();
  size_t slot = 0;
  while (slot < t.size() && t[slot].kind != 0) ++slot;
  if (slot == t.size()) {
    if (t.size() == t.capacity()) t.reserve(t.capacity() + kChannelStep);
    t.emplace_back();
  }
  t[slot] = std::move(f);
  if (t[slot].kind == 4) hidonC();
  return static_cast<int>(slot) + 1;
}

int lslfidnxtC(int channel, int* fid, int* key, int* newtile, char* tile) {
  fid_channel& f = checked(channel, "lslfidnxtC");
  switch (f.kind) {
    case 1:
    case 2: return next_plain(f, fid, key, newtile, tile);
    case 3:
    case 5:
    case 6: return next_tiled(f, fid, key, newtile, tile);
    case 4:
    case 7: {
      int r = f.option <= 2 ? next_by_key(f, fid, key, newtile, tile) : next_by_tile(f, fid, key, newtile, tile);
      if (r < 0) *fid = *key = *newtile = 0, tile[0] = '\0';
      return r;
    }
  }
  return end_of(fid, key, newtile, tile);
}

void lslfidendC(int channel) {
  fid_channel& f = checked(channel, "lslfidendC");
  if (f.kind == 0 || f.kind > 7) return;
  const bool hidden = f.kind == 4;
  release(f);
  if (hidden) hidoffC();
  f = fid_channel{};
  lsl_release_tile_lock();
  lsl_scan().lock_flag = false;
}

void lsl_fid_finish() {
  auto& t = table();
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].kind != 0) lslfidendC(static_cast<int>(k) + 1);
  t.clear();
  t.shrink_to_fit();
}
