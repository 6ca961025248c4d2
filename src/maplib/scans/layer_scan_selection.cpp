// Selection carried through a layer scan: the scan's selection mode, the
// tiles worth visiting, the channel's keys published into each tile as its
// classic selected set, what the caller left selected collected back as
// keys, and the keys turned into the channel's new selection at the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "vkbase/bitsets.h"
#include "vkfeat/polygons.h"

namespace {

// The first entry decides for the whole scan. The test relies on the kinds 3 to 6 being
// consecutive; tables, coverages and single tables fall outside, and for them the selection calls
// do not go to the library.
bool library_scan() {
  const lsl_scan_t& s = lsl_scan();
  return s.open && !s.entries.empty() && s.entries[0].kind >= LSL_PLAIN && s.entries[0].kind <= LSL_LOCATED;
}

// Reads a library value as a number; the text form is fetched because libvalC wants a buffer and
// is then thrown away.
int option(int code) {
  int value = 0;
  char text[257];
  libvalC(code, &value, text);
  return value;
}

// Answers 0 when no bitmap could be created. The code below takes handles above 0 as real and 0 as
// "no bitmap".
int new_bitmap() {
  int b = 0, st = 0;
  BITCRE(b, st);
  return st == 0 ? b : 0;
}

void renew(int& bitmap) {
  if (bitmap > 0) BITCLS(bitmap);
  bitmap = new_bitmap();
}

// The index through which an entry's keys and features meet: the object id
// table of a single table, else the entry's cross-tile index (0: opened on
// demand).
int index_of(const lsl_entry& e) { return e.kind == LSL_SINGLE ? e.table_index : e.cross_tile; }

// Replace a channel's key list.
void adopt(lsl_channel& c, int list) {
  if (c.keylist >= 0 && c.keylist != list) KEYLIST_Destroy(c.keylist);
  c.keylist = list;
}

// Resets the handle to -1, so dropping twice, or dropping a list whose ownership has moved on,
// does nothing.
void drop(int& list) {
  if (list >= 0) KEYLIST_Destroy(list);
  list = -1;
}

// Restrict the visited tiles to those of `tiles`: true when none is left.
bool restrict_tiles(int tiles) {
  lsl_scan_t& s = lsl_scan();
  // The intersection replaces the scan's own bitmap, whose old handle is closed; `tiles` stays
  // with the caller, who closes it. With visited tiles {1,2,5} and key tiles {2,5,9}, tiles 2 and
  // 5 remain and go to the library through libubmC.
  int both = BITAND(s.tile_bitmap, tiles);
  BITCLS(s.tile_bitmap);
  s.tile_bitmap = both;
  if (s.tile_count <= 0 || BITCNT(both, s.tile_count) == 0) {
    char tile[257];
    libnxtC(0, 0, tile);
    return true;
  }
  libubmC(both);
  return false;
}

// Union of the tiles of each entry's keys (or its reference copy's);
// false on the first failure.
template <class Pick>
bool tiles_of_entries(int& tiles, Pick pick, bool convert) {
  // The union belongs to the caller even when false comes back, so it has to be closed in both
  // cases. Both callers take a failure as "no restriction": the scan then visits more tiles than
  // needed but misses none.
  tiles = new_bitmap();
  for (const lsl_entry& e : lsl_scan().entries) {
    const lsl_channel* c = pick(e);
    if (!c || c->count <= 0) continue;
    int channel = e.channel;
    // S_LSL_GetTiles wants a channel number besides the key list. When pick chose the reference
    // copy instead of the entry's own record, the number must be the copy's as well.
    if (c != lsl_record(e.channel)) channel = lsl_record(e.channel)->reference;
    int part = S_LSL_GetTiles(channel, e.cross_tile, c->count, c->keylist);
    if (part <= 0) return false;
    if (convert) {
      int records = libt2iC(part);
      BITCLS(part);
      part = records;
    }
    // BITOR yields a new bitmap, so both inputs are closed before the union moves on; otherwise
    // each entry would leave two bitmaps open.
    int joined = BITOR(tiles, part);
    BITCLS(part);
    BITCLS(tiles);
    tiles = joined;
  }
  return true;
}

// Inverting an empty bitmap sets the bits without regard to how many tiles exist, so it must be
// counted with an explicit limit, as in BITCNT(b, s.tile_count). harvest_removed uses it for
// features in the same way.
int all_tiles() {
  int b = new_bitmap();
  BITNOT(b);
  return b;
}

bool preselect_by_reference() {
  lsl_scan_t& s = lsl_scan();
  for (const lsl_entry& e : s.entries) {
    const lsl_channel* c = lsl_record(e.channel);
    // One entry without a reference copy is enough to give up: its features may lie in any tile,
    // so the tiles of the other entries' copies cannot limit the scan.
    if (!c || c->reference < 0) return false;
  }
  int tiles = 0;
  bool ok = tiles_of_entries(tiles, [](const lsl_entry& e) { return lsl_record(lsl_record(e.channel)->reference); },
                             false);
  bool none = ok && restrict_tiles(tiles);
  BITCLS(tiles);
  return none;
}

bool preselect_by_keys() {
  lsl_scan_t& s = lsl_scan();
  int pre = option(11);
  // A copy is taken because restrict_tiles closes the scan's bitmap; without it the library's own
  // bitmap would be closed.
  s.tile_bitmap = pre > 0 ? BITCPY(pre) : all_tiles();
  bool convert = option(14) != 0;
  // Converted tile numbers get a range one wider: with 40 from option 13, bits 1 to 41 are
  // counted.
  s.tile_count = option(13) + (convert ? 1 : 0);
  // With one tile or none there is nothing worth narrowing, so the key lists are not searched for
  // their tiles.
  if (s.tile_count == 0 || BITCNT(s.tile_bitmap, s.tile_count) <= 1) return false;
  // A count of -1 means everything is selected, as select_all sets it, so no tile can be ruled
  // out.
  for (const lsl_entry& e : s.entries)
    if (lsl_record(e.channel)->count < 0) return false;
  int tiles = 0;
  bool ok = tiles_of_entries(tiles, [](const lsl_entry& e) { return lsl_record(e.channel); }, convert);
  bool none = ok && restrict_tiles(tiles);
  BITCLS(tiles);
  return none;
}

// Publish one entry's keys into a tile as its classic current set; false
// when the tile cannot be counted or the keys not translated.
bool publish_entry(lsl_entry& e, const std::string& tile, const char* subclass, int countflag) {
  lsl_channel& c = *lsl_record(e.channel);
  const char* t = tile.c_str();
  // Everything selected and no counts wanted: the tile's classic set is cleared and the feature
  // count is skipped. The zeros matter later, since lsl_harvest reads a tile_total of 0 as a
  // published tile.
  if (c.count == -1 && countflag == 0) {
    e.tile_bitmap = e.tile_selected = e.tile_total = 0;
    selcl1C(t, c.cls, subclass);
    return true;
  }
  int total = e.kind == LSL_SINGLE ? lsl_table_records(t) : cfcnrecC(t, c.cls, subclass);
  if (total < 0) return false;
  e.tile_total = e.tile_selected = total;
  renew(e.tile_bitmap);
  // With the tile-set switch off, the selection the tile already has is kept and the keys'
  // features join it. With features 3 and 7 selected before and keys that lead to 7 and 9, the
  // tile ends with 3, 7 and 9. Bits beyond total are left out.
  if (!lsl_scan().tile_set) {
    int selected = 0, all = 0;
    selmemC(t, c.cls, subclass, &selected, &all);
    int classic = 0;
    selbitC(&classic);
    if (selected > 0 && classic > 0)
      for (int f = BITNXT(classic, 1); f > 0 && f <= total; f = BITNXT(classic, f + 1)) BITSET(e.tile_bitmap, f, 1);
  }
  if (S_LSL_Keys2FID(e.channel, index_of(e), e.tile_bitmap, c.keylist) < 0) return false;
  // Counted from the finished bitmap, so a feature that was selected before and is also reached by
  // a key counts once.
  e.tile_selected = BITCNT(e.tile_bitmap, total);
  selubmC(t, c.cls, subclass, e.tile_bitmap, e.tile_selected, total);
  return true;
}

// The pointer goes into the channel record's string and holds only while that record stays
// unchanged.
const char* subclass_of(const lsl_entry& e) {
  return e.kind == LSL_SINGLE ? "" : lsl_record(e.channel)->subclass.c_str();
}

// Mark the current tile as wholly selected.
void touch(lsl_entry& e) {
  if (e.touched <= 0) e.touched = new_bitmap();
  // A single table is treated as tile 1, matching the bitmap lsl_single_table sets up. For a
  // library the number comes from option 10, so this must run while the library still stands on
  // the tile.
  BITSET(e.touched, e.kind == LSL_SINGLE ? 1 : option(10), 1);
}

// Modes 1, 2 and 5: what stays selected in the tile.
int harvest_kept(lsl_entry& e, int nsel, int ntot, int classic) {
  const lsl_channel& c = *lsl_record(e.channel);
  int mode = lsl_scan().mode;
  // Mode 1 only adds, so an equal count is taken as no change: 12 published and 12 still selected
  // leaves the entry unharvested by this tile.
  if (mode == 1 && nsel == e.tile_selected) return 0;
  int r = 0;
  if (nsel == ntot) {
    // A class 3 tile with at most one polygon is not marked, as that one is the outside polygon.
    // For other classes an empty tile passes as whole (0 equals 0), which lets the touched tiles
    // still add up to all tiles.
    if (!(c.cls == 3 && nsel <= 1)) touch(e);
    e.harvested = 1;
  } else if (c.cls == 3 && nsel == ntot - 1) {
    // Every polygon but the outside one counts as the whole tile.
    if (!BITGET(classic, 1))
      touch(e);
    else if (nsel > 0)
      r = S_LSL_FID2Keys(e.channel, index_of(e), classic, nsel, ntot, e.harvest);
    e.harvested = 1;
  } else if (nsel < 1) {
    // In mode 5 an emptied tile has no keys to give, but the entry must still be committed: 4
    // published and 0 left sets the flag, so the old selection is replaced.
    if (mode == 5 && nsel != e.tile_selected) e.harvested = 1;
  } else {
    // When the outside polygon alone is selected there are no keys to collect, yet the tile still
    // counts as harvested.
    if (!(c.cls == 3 && nsel == 1 && BITGET(classic, 1)))
      r = S_LSL_FID2Keys(e.channel, index_of(e), classic, nsel, ntot, e.harvest);
    e.harvested = 1;
  }
  return r;
}

// Mode 4: the keys of the features the caller removed from the tile.
int harvest_removed(lsl_entry& e, int nsel, int ntot, int classic) {
  int psel = e.tile_selected, ptot = e.tile_total, r = 0;
  e.harvested = 1;
  if (nsel == 0 && ntot == 0) return 0;
  if (nsel == 0 || classic <= 0) {
    // The whole tile was published and all of it was removed, so its keys are taken directly,
    // without translating feature by feature. This includes the 0 and 0 left by the shortcut in
    // publish_entry.
    if (psel == ptot && e.kind != LSL_SINGLE)
      return S_LSL_GetAllKeysInTile(e.channel, index_of(e), e.harvest, 0);
    if (e.tile_bitmap > 0) return S_LSL_FID2Keys(e.channel, index_of(e), e.tile_bitmap, BITCNT(e.tile_bitmap, ptot), ptot, e.harvest);
    // Reached without a published bitmap, as for a single table whose channel had everything
    // selected. The limit is ntot because ptot is 0 then.
    int every = all_tiles();
    r = S_LSL_FID2Keys(e.channel, index_of(e), every, ntot, ntot, e.harvest);
    BITCLS(every);
    return r;
  }
  // The larger total is needed because ptot is 0 after the shortcut in publish_entry. Removed
  // features are those published minus those still selected: published {2,5,8} with 5 still
  // selected leaves {2,8}, so two features are translated. Features the caller added have no
  // effect in this mode.
  int n = std::max(ptot, ntot);
  int removed = e.tile_bitmap > 0 ? BITCPY(e.tile_bitmap) : all_tiles();
  for (int f = 1; f <= n; ++f)
    if (BITGET(classic, f)) BITSET(removed, f, 0);
  int count = BITCNT(removed, n);
  if (count > 0) r = S_LSL_FID2Keys(e.channel, index_of(e), removed, count, n, e.harvest);
  BITCLS(removed);
  return r;
}

// Add every key of the touched tiles but the whole ones to the harvest.
int add_touched(lsl_entry& e, int t, int T) {
  // Nothing is needed when no tile is whole, and the case of all tiles whole is settled by the
  // caller. The touched bitmap goes in as a negated handle, where harvest_removed passes 0 for the
  // current tile.
  if (!(t > 0 && t < T) || e.harvest < 0) return 0;
  return S_LSL_GetAllKeysInTile(e.channel, index_of(e), e.harvest, -e.touched);
}

// A sorted harvest list becomes the channel's list.
int take_harvest(lsl_channel& c, int& harvest) {
  if (KEYLIST_Sort(harvest) < 0) return -1;
  adopt(c, harvest);
  // The channel owns the list from here on. Without the reset, the drop at the end of commit_entry
  // would destroy the channel's new key list.
  harvest = -1;
  return 0;
}

int intersect_reference(lsl_channel& c, const lsl_channel* ref) {
  if (!ref) return 0;
  // The intersection is a new list, and on failure the channel keeps the one it had. The reference
  // copy is only read.
  int both = KEYLIST_Intersect(c.keylist, ref->keylist);
  if (both < 0) return both;
  adopt(c, both);
  return 0;
}

int set_merge(lsl_channel& c, int merged) {
  if (merged < 0) return merged;
  adopt(c, merged);
  return 0;
}

void select_all(lsl_channel& c) {
  KEYLIST_Universe(c.keylist);
  c.count = -1;
}

void select_none(lsl_channel& c) {
  KEYLIST_Empty(c.keylist);
  c.count = 0;
}

int commit_entry(lsl_entry& e) {
  lsl_scan_t& s = lsl_scan();
  lsl_channel& c = *lsl_record(e.channel);
  const lsl_channel* ref = c.reference >= 0 ? lsl_record(c.reference) : nullptr;
  int T = s.tile_count, t = e.touched > 0 ? BITCNT(e.touched, T) : 0;
  int& H = e.harvest;
  int r = 0;
  // Modes 1, 2 and 4 merge the harvest into the channel by union, intersection and difference; 5
  // replaces the selection, 3 inverts it, 6 selects everything and 7 nothing. Each case ends with
  // break, on failure too, so the harvest list is dropped below.
  switch (s.mode) {
    case 1:
      if (t == T) {
        select_all(c);
        break;
      }
      if (t > 0 && H < 0) H = KEYLIST_Create();
      if ((r = add_touched(e, t, T)) < 0) break;
      // An empty channel takes the harvest as it is, and a full one gains nothing from it.
      // Otherwise {3,8} joined with {5,8} gives {3,5,8}, which a reference copy of {3,5} then cuts
      // to {3,5}, count 2.
      if (c.count == 0) {
        if (H >= 0 && (r = take_harvest(c, H)) < 0) break;
      } else if (c.count == -1) {
        drop(H);
      } else if (H >= 0 && (r = set_merge(c, KEYLIST_Union(c.keylist, H))) < 0) {
        break;
      }
      if ((r = intersect_reference(c, ref)) < 0) break;
      c.count = KEYLIST_Count(c.keylist);
      break;
    case 5:
      if (t == T) {
        select_all(c);
        break;
      }
      if ((r = add_touched(e, t, T)) < 0) break;
      if (H < 0)
        select_none(c);
      else if ((r = take_harvest(c, H)) < 0)
        break;
      if ((r = intersect_reference(c, ref)) < 0) break;
      c.count = KEYLIST_Count(c.keylist);
      break;
    case 2:
      if (c.count == 0) break;
      if ((r = add_touched(e, t, T)) < 0) break;
      // Everything was selected and every tile stayed whole, so the channel is already right.
      if (c.count == -1 && t == T) break;
      if (H < 0) {
        // Narrowing "everything" leaves just the harvest, so it becomes the list. For a real list
        // the two are intersected: {2,4,9} with {4,9,11} leaves {4,9}.
        select_none(c);
      } else if (c.count == -1) {
        if ((r = take_harvest(c, H)) < 0) break;
        c.count = KEYLIST_Count(c.keylist);
      } else {
        if ((r = set_merge(c, KEYLIST_Intersect(c.keylist, H))) < 0) break;
        c.count = KEYLIST_Count(c.keylist);
      }
      break;
    case 3:
      // The inverse also holds keys outside the reference copy, so the intersection has to follow
      // it.
      KEYLIST_Inverse(c.keylist);
      if ((r = intersect_reference(c, ref)) < 0) break;
      c.count = KEYLIST_Count(c.keylist);
      break;
    case 4:
      if (c.count == 0 || H < 0) break;
      if ((r = set_merge(c, KEYLIST_Diff(c.keylist, H))) < 0) break;
      c.count = KEYLIST_Count(c.keylist);
      break;
    case 6:
      if (!ref) {
        select_all(c);
      } else {
        // Cloned because the channel destroys its list when it is replaced; sharing the handle
        // would destroy the reference copy's list with it.
        int copy = KEYLIST_Clone(ref->keylist);
        if ((r = set_merge(c, copy)) < 0) break;
        c.count = ref->count;
      }
      break;
    case 7:
      select_none(c);
      break;
  }
  drop(H);
  return r;
}

}  // namespace

int lsleqsC(const char* expression, int cls, const char* subclass, int mode) {
  lsl_scan_t& s = lsl_scan();
  if (!s.open) return -3;
  // A mode outside 0 to 5 keeps the current one. The mode should be settled before the first next
  // call, since lsl_preselect chooses the tiles by it.
  if (mode >= 0 && mode <= 5) s.mode = mode;
  if (s.mode == 3) return 0;
  std::string x = expression ? expression : "";
  if (x.find_first_not_of(' ') == std::string::npos) {
    // A blank expression picks every feature, so adding becomes "select all" (1 to 6) and removing
    // becomes "select none" (4 to 7). Both are done at commit without visiting a tile.
    if (s.mode == 1) s.mode = 6;
    if (s.mode == 4) s.mode = 7;
  }
  if (library_scan()) return libeqsC(x.c_str(), cls, subclass ? subclass : "");
  return 0;
}

int lslkysC(int cls, const char* subclass, const char* item, int keytable, const char* keyitem, int keybitmap,
            int mode) {
  lsl_scan_t& s = lsl_scan();
  if (!s.open) return -4;
  if (mode >= 0 && mode <= 5) s.mode = mode;
  if (library_scan()) return libkysC(cls, subclass, item, keytable, keyitem, keybitmap);
  return 0;
}

void lslbxsC(const double* box, int mode) {
  lsl_scan_t& s = lsl_scan();
  if (mode >= 0 && mode <= 5) s.mode = mode;
  // The four values are copied, so the caller's array need not outlive the call. Unlike lsleqsC
  // and lslkysC, this does not ask for an open scan.
  for (int k = 0; k < 4; ++k) s.box[k] = box[k];
  s.box_pending = true;
}

void lslmodeC(int value) {
  // Modes 6 and 7 can be set directly here. Of the negative values only -1, -2 and -4 are taken,
  // stored as 1, 2 and 4; others, such as -3 or 8, leave the mode alone.
  if ((value >= 0 && value <= 7) || value == -1 || value == -2 || value == -4) lsl_scan().mode = std::abs(value);
}

int lslqslC() { return library_scan() ? qlibslC() : 1; }

bool lsl_preselect() {
  lsl_scan_t& s = lsl_scan();
  if (!s.carrying) return false;
  switch (s.mode) {
    // New features may turn up in tiles where the channel has no keys yet, so only reference
    // copies can narrow these modes. Modes 0, 2 and 4 work within the present selection and can be
    // narrowed by its keys.
    case 1:
    case 5:
      if (s.tile_bitmap > 0) BITCLS(s.tile_bitmap);
      s.tile_bitmap = all_tiles();
      s.tile_count = option(13);
      for (lsl_entry& e : s.entries) renew(e.touched);
      return preselect_by_reference();
    case 2:
      s.tile_count = option(13);
      // Marked as harvested in advance so that the commit runs even if no tile is visited; the
      // channel then ends empty instead of keeping its old selection.
      for (lsl_entry& e : s.entries) renew(e.touched), e.harvested = 1;
      [[fallthrough]];
    case 0:
    case 4:
      if (s.tile_bitmap > 0) BITCLS(s.tile_bitmap);
      return preselect_by_keys();
    default:
      // Modes 3, 6 and 7 work on key lists alone: no tile is visited, and the flag makes
      // lsl_commit do the work.
      for (lsl_entry& e : s.entries) e.harvested = 1;
      return true;
  }
}

int lsl_publish(int countflag) {
  lsl_scan_t& s = lsl_scan();
  for (lsl_entry& e : s.entries)
    if (!publish_entry(e, s.tile_name, subclass_of(e), countflag)) return 1;
  return 0;
}

int lsl_harvest() {
  lsl_scan_t& s = lsl_scan();
  if (!s.carrying || s.tile_name.empty()) return 0;
  int result = 0;
  bool any = false;
  const char* tile = s.tile_name.c_str();
  for (lsl_entry& e : s.entries) {
    lsl_channel* c = lsl_record(e.channel);
    if (!c) continue;
    const char* sub = subclass_of(e);
    int mode = s.mode, before = e.harvested, r = 0;
    // False only when the tile has features but none were published, for example 0 of 20. Modes 2
    // and 4 can take nothing away from such a tile and pass over it.
    bool published = e.tile_total == 0 || e.tile_selected != 0;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 5) {
      int nsel = 0, ntot = 0, classic = 0;
      selmemC(tile, c->cls, sub, &nsel, &ntot);
      selbitC(&classic);
      if (mode == 2 && published) e.harvested = 1;
      if ((mode == 1 || mode == 5 || (mode == 2 && published)) || (mode == 4 && published)) {
        if (e.harvest < 0) e.harvest = KEYLIST_Create();
        if (e.harvest < 0)
          r = e.harvest;
        else if (mode == 4)
          r = harvest_removed(e, nsel, ntot, classic);
        else
          r = harvest_kept(e, nsel, ntot, classic);
      }
    }
    // Must come after the harvest, which reads the classic set that this clears.
    if (s.tile_set) selcl1C(tile, c->cls, sub);
    if (e.tile_bitmap > 0) BITCLS(e.tile_bitmap);
    e.tile_bitmap = e.tile_selected = e.tile_total = 0;
    // The first failure is kept while the loop goes on, so the remaining entries still have their
    // tile state cleaned up.
    if (r < 0 && result >= 0) result = r;
    if (e.harvested && !before) any = true;
  }
  if (result < 0) return result;
  return any ? 1 : 0;
}

int lsl_commit() {
  lsl_scan_t& s = lsl_scan();
  if (!s.carrying || s.mode == 0) return 0;
  for (lsl_entry& e : s.entries) {
    if (!e.harvested || !lsl_record(e.channel)) continue;
    // A scan broken off before its last tile has an incomplete harvest, so it is thrown away and
    // the channel keeps its selection.
    if (!s.ended) {
      drop(e.harvest);
      continue;
    }
    int r = commit_entry(e);
    if (r < 0) {
      // After a failure all remaining harvests are dropped and the entries let go of their
      // channels. Channels committed earlier in the loop keep their new selection.
      for (lsl_entry& x : s.entries) {
        drop(x.harvest);
        x.channel = -1;
      }
      return r;
    }
  }
  return 0;
}

int lsl_single_table(char* name) {
  lsl_scan_t& s = lsl_scan();
  renew(s.tile_bitmap);
  BITSET(s.tile_bitmap, 1, 1);
  s.tile_count = 1;
  lsl_entry& e = s.entries[0];
  lsl_channel& c = *lsl_record(e.channel);
  std::string key = c.key;
  auto end_scan = [&]() {
    if (name) std::snprintf(name, 257, "%s", key.c_str());
    // Ending without a visit must still set this flag, because lsl_commit discards the harvest of
    // a scan that has not ended.
    s.ended = true;
    return 1;
  };
  switch (s.mode) {
    case 1:
    case 5:
      renew(e.touched);
      // An empty reference copy allows no selection at all, so the table need not be visited.
      if (c.reference >= 0 && lsl_record(c.reference)->count == 0) return end_scan();
      break;
    case 2:
      renew(e.touched);
      e.harvested = 1;
      [[fallthrough]];
    case 0:
    case 4:
      if (c.count == 0) return end_scan();
      break;
    default:
      e.harvested = 1;
      return end_scan();
  }
  // A non-empty tile name is what tells lsl_harvest that a tile is open and has to be collected.
  s.tile_name = key;
  if (name) std::snprintf(name, 257, "%s", key.c_str());
  return publish_entry(e, key, "", 0) ? 0 : 1;
}
