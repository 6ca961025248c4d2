/*
 * Keeps a process-wide table of selected sets, one record per layer and state, and translates the
 * object ids in a set to and from tile and feature bitmaps. Create fills a slot, and the other
 * calls reach the record through its slot number. The translating calls open or borrow an
 * OBJECT__ID index and read it from the top, or from a sought key, in step with an open key list.
 * That merge relies on both sides giving keys in ascending order. Several calls take the count
 * code or key list as an argument, so these must agree with each other.
 */
#include "maplib/scans/selection_channels.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/core/fields.h"
#include "maplib/core/key_lists.h"
#include "maplib/core/layer_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/core/locks.h"
#include "maplib/library/selection.h"
#include "maplib/core/tiling.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/library_services.h"
#include "vkfeat/tables.h"

namespace {

constexpr size_t kGrowth = 100;

// Slots hold pointers, so a record keeps its address when the table grows. A null pointer marks a
// free slot, and a channel number is simply the slot's position.
std::vector<std::unique_ptr<lsl_channel>>& table() {
  static std::vector<std::unique_ptr<lsl_channel>> t;
  return t;
}

int len(const std::string& s) { return static_cast<int>(s.size()); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A missing, empty or blank-first subclass is none.
std::string subclass_of(const char* s) { return !s || !*s || *s == ' ' ? std::string() : lower(s); }

bool messages_on() { return selcmn().messages != 0; }

void routine(const char* name) { MESRTN(name, static_cast<int>(std::strlen(name))); }

void report(const char* name, const char* text) {
  if (!messages_on()) return;
  if (name) routine(name);
  nonftlC(text, 0);
}

// The number is queued with mesintC before FATAL so that it fills %1% in the text. Control does
// not come back, so callers use the record afterwards without a further check.
[[noreturn]] void bad_channel(const char* name, const char* text, int channel) {
  routine(name);
  mesintC(channel);
  FATAL(text, static_cast<int>(std::strlen(text)), 0);
}

lsl_channel& valid(int channel, const char* name) {
  lsl_channel* c = lsl_record(channel);
  if (!c) bad_channel(name, "Bad channel: %1%.", channel);
  return *c;
}

std::string class_name(int cls, const std::string& subclass) {
  switch (cls) {
    case 1: return "point";
    case 4: return "node";
    case 6: return subclass.empty() ? "annotation" : "annotation." + subclass;
    default: return std::to_string(cls);
  }
}

// Index keys arrive as doubles. Converting one outside the int32 range is undefined, so such
// values, infinities and NaN become 0, which the key-collecting loops skip. The upper limit itself
// is refused too: 2147483647.0 gives 0, while 2147483646.0 is kept.
int32_t key_of(double v) {
  if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
  return static_cast<int32_t>(std::trunc(v));
}

// The OBJECT__ID index of a channel: a cross-tile index channel, or a
// single table's own index. What is opened here is closed on destruction.
class Index {
 public:
  // A ctich of 1 or more is the caller's own handle: it is used as it stands and not closed here.
  // Otherwise an index is opened, a table index for class 0 and a cross-tile index for the rest.
  // With cross_tile_only, class 0 also takes the cross-tile route. A failed open leaves a handle
  // of 0 or less, which open() reports.
  Index(const lsl_channel& c, int ctich, bool cross_tile_only = false)
      : table_(c.cls == 0 && !cross_tile_only) {
    if (ctich >= 1) {
      handle_ = ctich;
      return;
    }
    own_ = true;
    if (table_)
      handle_ = lslmtopenC(c.key.c_str(), 1, &lock_);
    else
      handle_ = ctiopnC(c.key.c_str(), c.cls, c.subclass.c_str(), "object__id", 3, -1);
  }
  ~Index() {
    // Borrowed handles and failed opens are left alone. The table route also gives back the lock
    // taken by lslmtopenC.
    if (!own_ || handle_ <= 0) return;
    if (table_)
      lslmtcloseC(handle_, lock_);
    else
      cticlsC(handle_);
  }
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
  bool open() const { return handle_ > 0; }
  int handle() const { return handle_; }
  // The whole layer: key and tile number.
  int top() {
    if (table_) {
      MTTOP(handle_);
      return 0;
    }
    return ctitopC(handle_);
  }
  // False means any nonzero status, so the end of the index and a read error both end the caller's
  // loop.
  bool next(int32_t& key, int& tile) {
    double v = 0;
    char text[321];
    int st = 0;
    if (table_) {
      MTNEXT(handle_, v, text, 320, tile, st);
    } else {
      st = ctinextC(handle_, &v, text, &tile);
    }
    key = key_of(v);
    return st == 0;
  }
  bool seek(int32_t key) {
    if (table_) {
      int st = 0;
      MTSEEK(handle_, static_cast<double>(key), "", 0, 1, st);
      return st == 0;
    }
    return ctiseekC(handle_, static_cast<double>(key), "", 1) == 0;
  }
  // The current tile: key and feature number.
  int top_tile() {
    if (table_) return top();
    return ctitopmsC(handle_);
  }
  bool next_in_tile(int32_t& key, int& feature) {
    // A single table has no tiles, so one cursor serves both views: the number that next() gives
    // as a tile is taken here as the feature number.
    if (table_) return next(key, feature);
    double v = 0;
    char text[321];
    int st = ctinextmsC(handle_, &v, text, &feature);
    key = key_of(v);
    return st == 0;
  }

 private:
  bool table_ = false, own_ = false;
  int handle_ = 0, lock_ = 0;
};

// Walks an open key list beside ascending keys: a list of keys, or an
// exclusion list (its keys read back negated).
class Walk {
 public:
  // Reads the first key at once, so the list must already be opened with KEYLIST_Open. The walk
  // does not own the list; the caller closes it.
  Walk(int list, bool negated) : list_(list), negated_(negated) { advance(); }
  bool ended() const { return ended_; }
  int32_t first() const { return current_; }
  // Whether k is in the list; false for good once the list has ended.
  bool has(int32_t k) {
    while (!ended_ && current_ < k) advance();
    // A match does not use up the key, so repeated index entries with the same key all match.
    // Questions must not go backwards: with 3 and 7 in the list, has(5) moves on to 7, and a later
    // has(3) is false.
    return !ended_ && current_ == k;
  }

 private:
  void advance() {
    int32_t key = 0;
    // A failed read counts as the end of the list.
    if (KEYLIST_Next(list_, key) != 0)
      ended_ = true;
    else
      current_ = negated_ ? -key : key;
  }
  int list_;
  bool negated_;
  int32_t current_ = 0;
  bool ended_ = false;
};

bool index_not_open(const Index& index, const char* name) {
  if (index.open()) return false;
  report(name, "OBJECT__ID cross-tile index not open.");
  return true;
}

int sort_if_needed(int list) {
  if (!KEYLIST_IsSorted(list) && KEYLIST_Sort(list) < 0) return -3;
  return 0;
}

// Add every distinct key above 0 of the walk; false when an add fails.
template <class Next>
bool add_distinct(int list, Next next) {
  // Only the last added key is remembered, so equal keys must come next to each other: 0, 4, 4, 9
  // adds 4 and 9. The second value from next, a tile or feature number, is not used here;
  // filtering by it is the job of the callable passed in.
  int32_t key = 0, last = 0;
  int other = 0;
  bool any = false;
  while (next(key, other)) {
    if (key <= 0 || (any && key == last)) continue;
    if (KEYLIST_AddKey(list, key) < 0) return false;
    last = key, any = true;
  }
  return true;
}

}  // namespace

// The pointer stays good while other channels are created, but not after this channel is
// destroyed.
lsl_channel* lsl_record(int channel) {
  auto& t = table();
  if (channel < 0 || static_cast<size_t>(channel) >= t.size()) return nullptr;
  return t[static_cast<size_t>(channel)].get();
}

int lsl_channel_slots() { return static_cast<int>(table().size()); }

bool& lsl_new_channels_empty() {
  static bool empty = false;
  return empty;
}

void lsl_clear_channels() {
  // Goes through S_LSL_Destroy so that the key lists are released as well. Destroying one channel
  // may also empty a later slot through its reference, hence the test at each step.
  for (size_t k = 0; k < table().size(); ++k)
    if (table()[k]) S_LSL_Destroy(static_cast<int>(k));
  table().clear();
}

// Takes the first free slot and does not look for a channel with the same identity; S_LSL_Find
// does that. A keylist of 0 or more passes to the new channel, and S_LSL_Destroy will destroy it.
// A negative one asks for a new list, empty or universal to match the count code.
int S_LSL_Create(const char* key, int cls, const char* subclass, int state, int keylist) {
  auto& t = table();
  size_t slot = 0;
  while (slot < t.size() && t[slot]) ++slot;
  // With 100 slots all in use, slot is 100 and the table grows to 200, so the index is valid when
  // the record is stored.
  if (slot == t.size()) t.resize(t.size() + kGrowth);
  auto c = std::make_unique<lsl_channel>();
  c->cls = cls;
  c->state = state;
  c->count = lsl_new_channels_empty() ? 0 : -1;
  c->key = lower(key ? key : "");
  c->subclass = subclass_of(subclass);
  if (keylist < 0) {
    int list = KEYLIST_Create();
    // Nothing has been stored yet, so the slot stays free and the list's error code goes back to
    // the caller.
    if (list < 0) return list;
    if (lsl_new_channels_empty())
      KEYLIST_Empty(list);
    else
      KEYLIST_Universe(list);
    c->keylist = list;
  } else {
    c->keylist = keylist;
    c->count = KEYLIST_Count(keylist);
  }
  const std::string& k = c->key;
  if (k.size() >= 6 && strcasecmp(k.c_str() + k.size() - 6, ".index") == 0) {
    c->cross_tile = 0;
  } else if (cls == 1 || cls == 4 || cls == 6) {
    // Only classes 1, 4 and 6 are looked up on disk. A missing index gives a warning at most, and
    // the channel is still created with cross_tile 0.
    c->cross_tile = ctiexiC(k.c_str(), cls, c->subclass.c_str(), "object__id") == 1 ? 1 : 0;
    if (!c->cross_tile && messages_on()) {
      meschrC(k.c_str(), 0);
      meschrC(class_name(cls, c->subclass).c_str(), 0);
      warnC("OBJECT__ID cross-tile index not found for layer %1% for %2% feature class.", 0);
    }
  } else {
    // These classes are marked as having an index without a lookup; the remaining ones, class 0
    // among them, get 0.
    c->cross_tile = cls == 2 || cls == 3 || cls == 7 || cls == 8 || cls == 11 ? 1 : 0;
  }
  t[slot] = std::move(c);
  return static_cast<int>(slot);
}

int S_LSL_Destroy(int channel) {
  auto& t = table();
  // While the table is empty, any number from 0 up is accepted and the call does nothing. Once
  // there are slots, a number past the end is fatal.
  if (channel < 0 || (static_cast<size_t>(channel) >= t.size() && !t.empty()))
    bad_channel("S_LSL_Destroy", "Invalid channel number: %1%.", channel);
  if (t.empty() || !t[static_cast<size_t>(channel)]) return 0;
  // The record leaves its slot before the reference is followed. If references lead back to this
  // channel, the inner call finds an empty slot and returns instead of recursing without end.
  std::unique_ptr<lsl_channel> c = std::move(t[static_cast<size_t>(channel)]);
  if (c->keylist >= 0) KEYLIST_Destroy(c->keylist);
  if (c->reference != -1 && c->reference != channel) S_LSL_Destroy(c->reference);
  return 0;
}

// The state must match exactly, while key and subclass ignore case. A blank subclass matches a
// channel without one. The lowest matching slot wins.
int S_LSL_Find(const char* key, int cls, const char* subclass, int state) {
  std::string k = key ? key : "", sub = subclass_of(subclass);
  auto& t = table();
  for (size_t i = 0; i < t.size(); ++i) {
    const lsl_channel* c = t[i].get();
    if (!c || c->cls != cls || c->state != state || strcasecmp(c->key.c_str(), k.c_str()) != 0) continue;
    if (strcasecmp(c->subclass.c_str(), sub.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

int S_LSL_Clone(int channel, int state) {
  lsl_channel* src = lsl_record(channel);
  if (!src) bad_channel("S_LSL_Clone", "Invalid channel number: %1%.", channel);
  // The source itself matches when state equals its own state, so a clone needs a different state.
  if (S_LSL_Find(src->key.c_str(), src->cls, src->subclass.c_str(), state) >= 0) {
    report("S_LSL_Clone", "Unable to copy selection. Destination already exists.");
    return -1;
  }
  int copy = KEYLIST_Clone(src->keylist);
  if (copy < 0) {
    report(nullptr, "Unable to copy selection keylist.");
    return -2;
  }
  std::string key = src->key, sub = src->subclass;
  int cls = src->cls, count = src->count;
  int made = S_LSL_Create(key.c_str(), cls, sub.c_str(), state, copy);
  if (made < 0) {
    report(nullptr, "Unable to copy selection.");
    // The copy belongs to the new channel only once creation succeeds, so here it must be released
    // by hand.
    KEYLIST_Destroy(copy);
    return -2;
  }
  lsl_channel& c = *lsl_record(made);
  // Create derived the count from the copied list. The source's code is put back, and for -1 and 0
  // the list is reset to agree with it. The source's reference is not carried over, so destroying
  // the clone leaves that channel alone.
  c.count = count;
  c.key_scan_open = 0;
  if (count == -1) KEYLIST_Universe(c.keylist);
  if (count == 0) KEYLIST_Empty(c.keylist);
  return made;
}

// Counts distinct positive keys without touching the channel's set. Equal keys must be adjacent:
// 0, 4, 4, 9 counts as 2.
int S_LSL_CountUniverseSet(int channel, int ctich) {
  lsl_channel& c = valid(channel, "S_LSL_CountUniverseSet");
  Index index(c, ctich);
  if (index_not_open(index, nullptr)) return -1;
  index.top();
  int32_t key = 0, last = 0;
  int tile = 0, n = 0;
  bool any = false;
  while (index.next(key, tile)) {
    if (key <= 0 || (any && key == last)) continue;
    ++n, last = key, any = true;
  }
  return n;
}

// Replaces the channel's list with every positive key of the index. The list is emptied first, so
// it stays empty if the index cannot be opened. The count code is not updated here.
int S_LSL_GetUniverseSet(int channel, int ctich) {
  lsl_channel& c = valid(channel, "S_LSL_GetUniverseSet");
  int r = KEYLIST_Empty(c.keylist);
  if (r < 0) return r;
  {
    Index index(c, ctich);
    if (index_not_open(index, nullptr)) return -1;
    index.top();
    add_distinct(c.keylist, [&](int32_t& k, int& t) { return index.next(k, t); });
  }
  return sort_if_needed(c.keylist);
}

// Turns an exclusion list into the plain list of keys it leaves selected. The old list is cloned
// because the channel's own list is emptied and refilled. With 3 and 7 excluded and 3, 5, 7, 9 in
// the index, the list becomes 5 and 9. The count code is left as it was.
int S_LSL_GetInverseSet(int channel, int ctich) {
  lsl_channel& c = valid(channel, "S_LSL_GetInverseSet");
  int copy = KEYLIST_Clone(c.keylist);
  if (copy < 0) return copy;
  int r = KEYLIST_Empty(c.keylist);
  if (r < 0) {
    KEYLIST_Destroy(copy);
    return r;
  }
  {
    Index index(c, ctich);
    if (index_not_open(index, nullptr)) {
      KEYLIST_Destroy(copy);
      return -1;
    }
    if (KEYLIST_Open(copy) != 0) {
      KEYLIST_Destroy(copy);
      return -2;
    }
    Walk out(copy, true);
    index.top();
    add_distinct(c.keylist, [&](int32_t& k, int& t) {
      while (index.next(k, t))
        if (k > 0 && !out.has(k)) return true;
      return false;
    });
    KEYLIST_Close(copy);
  }
  KEYLIST_Destroy(copy);
  return sort_if_needed(c.keylist);
}

// Sets bits for the selected features of the index's current tile. Bits are only added, so the
// caller supplies a cleared bitmap if it wants just this set. How keylist is read depends on the
// channel's count code, not on the list itself.
int S_LSL_Keys2FID(int channel, int ctich, int bitmap, int keylist) {
  lsl_channel& c = valid(channel, "S_LSL_Keys2FID");
  if (bitmap <= 0 || keylist < 0) return -1;
  Index index(c, ctich);
  if (index_not_open(index, "S_LSL_Keys2FID")) return -1;
  if (c.count == 0) return 0;
  index.top_tile();
  int32_t key = 0;
  int feature = 0;
  if (c.count == -1) {
    while (index.next_in_tile(key, feature))
      if (feature > 0) BITSET(bitmap, feature, 1);
    return 0;
  }
  if (KEYLIST_Open(keylist) != 0) return -2;
  if (c.count < -1) {
    Walk out(keylist, true);
    while (index.next_in_tile(key, feature))
      if (feature > 0 && !out.has(key)) BITSET(bitmap, feature, 1);
  } else {
    Walk in(keylist, false);
    // Stops as soon as the list is used up, since later index keys can only be higher.
    while (!in.ended() && index.next_in_tile(key, feature))
      if (in.has(key) && feature > 0) BITSET(bitmap, feature, 1);
  }
  KEYLIST_Close(keylist);
  return 0;
}

// Appends the keys of the features set in bitmap, for the current tile. The list is neither
// emptied nor sorted here, and features sharing a key add it once when their entries are adjacent.
int S_LSL_FID2Keys(int channel, int ctich, int bitmap, int nsel, int, int keylist) {
  lsl_channel& c = valid(channel, "S_LSL_FID2Keys");
  if (bitmap < 1 || keylist < 0) return -1;
  if (nsel <= 0) return 0;
  Index index(c, ctich);
  if (index_not_open(index, "S_LSL_FID2Keys")) return -1;
  if (index.top_tile() < 0) return -2;
  bool ok = add_distinct(keylist, [&](int32_t& k, int& f) {
    while (index.next_in_tile(k, f))
      if (f > 0 && BITGET(bitmap, f)) return true;
    return false;
  });
  return ok ? 0 : -3;
}

// On success returns a new bitmap that the caller must close; on failure it is closed here and a
// negative code is returned. The count argument, not the channel's own count, decides how keylist
// is read.
int S_LSL_GetTiles(int channel, int ctich, int count, int keylist) {
  if (channel < 0 || keylist < 0) return -1;
  lsl_channel& c = valid(channel, "S_LSL_GetTiles");
  int bits = 0, st = 0;
  BITCRE(bits, st);
  if (st != 0) return -1;
  if (count == 0) return bits;
  Index index(c, ctich, true);
  if (index_not_open(index, "S_LSL_GetTiles")) {
    BITCLS(bits);
    return -1;
  }
  int32_t key = 0;
  int tile = 0;
  if (count == -1) {
    index.top();
    while (index.next(key, tile))
      if (tile > 0 && key != 0) BITSET(bits, tile, 1);
    return bits;
  }
  if (KEYLIST_Open(keylist) != 0) {
    BITCLS(bits);
    return -2;
  }
  if (count < -1) {
    // One feature that is not excluded is enough to set its tile. With key 3 excluded, the entries
    // 3 in tile 1, 3 in tile 2 and 4 in tile 2 set only tile 2.
    Walk out(keylist, true);
    index.top();
    while (index.next(key, tile))
      if (tile > 0 && !out.has(key)) BITSET(bits, tile, 1);
  } else {
    Walk in(keylist, false);
    // Starting at the first listed key skips the lower part of the index. For a list of 500 and
    // 502, reading starts at 500 and stops after the first key above 502.
    if (!in.ended() && index.seek(in.first())) {
      while (!in.ended() && index.next(key, tile))
        if (in.has(key) && tile > 0) BITSET(bits, tile, 1);
    }
  }
  KEYLIST_Close(keylist);
  return bits;
}

// A tiles value of 0 means the library's current position, a positive value is one tile number,
// and a negative value is a bitmap handle with its sign changed. Keys are appended to keylist, and
// those already added remain there if a later tile fails.
int S_LSL_GetAllKeysInTile(int channel, int ctich, int keylist, int tiles) {
  lsl_channel& c = valid(channel, "S_LSL_GetAllKeysInTile");
  Index index(c, ctich, true);
  if (index_not_open(index, "S_LSL_GetAllKeysInTile")) return -1;
  int slot = 0;
  char db[33], lib[33], layer[33], text[257];
  libprsC(c.key.c_str(), &slot, db, lib, layer, 0);
  int handle = 0;
  libval2C(12, slot, "", &handle, text);
  libenv_t& e = libenv();
  // Slots count from 1 while these arrays count from 0. The range test must come first to keep the
  // subscripts valid.
  if (slot < 1 || slot > LIB_SLOTS || !e.in_use[static_cast<size_t>(slot) - 1] ||
      !e.tiled[static_cast<size_t>(slot) - 1]) {
    report(nullptr, "Layer scan is not open.");
    return -1;
  }
  const tiling_scheme& scheme = FHANDLE2TILING(handle);
  // The layer's coverage in each tile.
  std::string cover;
  if (mll_layer_coverage(e.location[static_cast<size_t>(slot) - 1], maplib::field(layer, 32), cover) != 0) {
    report(nullptr, "Layer scan is not open.");
    return -1;
  }
  int bits = 0, single = 0;
  if (tiles == 0) {
    int position = 0;
    libvalC(10, &position, text);
    if (position < 1) {
      report(nullptr, "Layer scan is not open.");
      return -1;
    }
    single = position;
  } else if (tiles > 0) {
    single = tiles;
  } else {
    bits = -tiles;
    int n = Tiling_Information(scheme, 1);
    // When about a third or more of the tiles are wanted, one pass over the whole index replaces
    // opening tile after tile. Of 120 tiles, 40 give 0.3333 and take this route, while 39 give
    // 0.325 and do not. Testing n first avoids a division by zero.
    if (n > 0 && static_cast<double>(BITCNT(bits, n)) / n >= 0.333) {
      index.top();
      add_distinct(keylist, [&](int32_t& k, int& t) {
        while (index.next(k, t))
          if (t > 0 && BITGET(bits, t)) return true;
        return false;
      });
      return 0;
    }
  }
  // A single tile runs the body once; otherwise BITNXT moves to the next set bit until it gives no
  // positive number.
  for (int t = single ? single : BITNXT(bits, 1); t > 0; t = single ? 0 : BITNXT(bits, t + 1)) {
    char loc[256];
    if (tiling_ctx_tile_location(scheme, t, loc, sizeof loc) != 0) {
      if (messages_on()) {
        mesintC(t);
        meschrC(c.key.c_str(), 0);
        nonftlC("Unable to locate tile: %1% for layer %2%.", 0);
      }
      return -1;
    }
    std::string path = std::string(loc) + "/" + cover;
    // Points the index at this tile's coverage, which must happen before top_tile and
    // next_in_tile. A handle borrowed from the caller is redirected as well.
    if (ctiforcemsC(index.handle(), path.c_str()) < 0) {
      if (messages_on()) {
        meschrC(path.c_str(), 0);
        nonftlC("Unable to access mapsection: %1%.", 0);
      }
      return -1;
    }
    index.top_tile();
    add_distinct(keylist, [&](int32_t& k, int& f) { return index.next_in_tile(k, f); });
    if (single) break;
  }
  return 0;
}

namespace {

// The TAVO directory, owner and table of a single table's key (a locator
// resolves to the workspace holding the table); false when it does not.
bool table_parts(const std::string& k, char* dir, char* owner, char* name) {
  if (k.find('@') == std::string::npos) {
    tavpthC(k.c_str(), dir, owner, name);
    return true;
  }
  char db[32], lib[32];
  int st = 0;
  // The locator call fills fields of 256, 32 and 64 characters. They are then turned into C
  // strings in place, which is why the caller's buffers are one byte longer. The database and
  // library names are not passed on.
  MR_TAVPTH_F(k.c_str(), len(k), dir, 256, owner, 32, name, 64, db, sizeof db, lib, sizeof lib, st);
  if (st != 0) return false;
  f772cee(dir, 256, dir, 257);
  f772cee(owner, 32, owner, 33);
  f772cee(name, 64, name, 65);
  return true;
}

// Open a single table for reading; status 0 with the handle and records.
int open_single_table(const std::string& k, int& table, int& nrec) {
  char dir[257], owner[33], name[65];
  if (!table_parts(k, dir, owner, name)) return -1;
  int st = 0;
  tavinf defs;
  TAVOPN(name, static_cast<int>(std::strlen(name)), dir, static_cast<int>(std::strlen(dir)), owner,
         static_cast<int>(std::strlen(owner)), 1, table, nrec, defs, st);
  return st;
}

}  // namespace

int lsl_table_records(const char* key) {
  int table = 0, nrec = 0;
  if (open_single_table(key ? key : "", table, nrec) != 0) return -1;
  TAVCLS(table);
  return nrec;
}

// Locks the table, finds the index file of its OBJECT__ID item, then opens that file directly. The
// table is needed only to work out the file name and is closed before the index is opened. On
// success the lock stays held, and lslmtcloseC needs its number to release it.
int lslmtopenC(const char* key, int mode, int* lock) {
  std::string k = key ? key : "";
  int held = lock_tavoC(k.c_str(), mode, -1);
  if (held <= 0) return -1;
  int table = 0, nrec = 0;
  int st = open_single_table(k, table, nrec);
  int cursor = 0;
  if (st == 0) {
    tavitm def;
    int found = 0, n = 0;
    TAVEXI(table, "OBJECT__ID", 10, def, found);
    if (found) {
      TAVORD(table, def, n);
      char file[256];
      TAVXNM(table, n, file, sizeof file);
      TAVCLS(table);
      std::string f = maplib::field(file, sizeof file);
      MTOPEN(def, f.c_str(), len(f), 1, cursor, st);
      if (st != 0) cursor = 0;
    } else {
      TAVCLS(table);
    }
  }
  // A table that does not open, an item that is not found and an index that does not open all end
  // here, so the lock is released on each of these paths and the caller's lock is left unset.
  if (cursor <= 0) {
    unlock_tavoC(held);
    return -2;
  }
  if (lock) *lock = held;
  return cursor;
}

void lslmtcloseC(int handle, int lock) {
  if (handle > 0) MTCLS(handle);
  if (lock > 0) unlock_tavoC(lock);
}
