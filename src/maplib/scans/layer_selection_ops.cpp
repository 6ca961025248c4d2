// Whole-set operations on any layer: a coverage or table gets the classic
// operation, a map-library layer with database works on its selection
// channels, any other library layer gets the classic operation on every
// tile coverage. Also reference copies, key lists and tiles of a selection.
#include <cstring>
#include <string>

#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"

namespace {

// Classic is one coverage or table, Channel works on key lists, Tiles repeats the classic call on
// each tile coverage, and Error is a name that failed to parse.
enum class How { Classic, Channel, Tiles, Error };

struct Target {
  How how = How::Classic;
  std::string key;  // channel key
  // Kept for callers that return the negative parse code itself or treat some Tiles results
  // differently.
  int parse = 1;    // library path parse result
};

// What a name is for the operations: `table_test` asks that a MIRREN
// single table's object id table opens before it is taken as a channel.
Target target_of(const char* name, int cls, bool table_test) {
  Target t;
  if (cls > 0) {
    char db[33], lib[33], layer[33];
    int slot = 0;
    t.parse = libprsC(name, &slot, db, lib, layer, 0);
    if (t.parse < 0) {
      t.how = How::Error;
    } else if (t.parse == 0 && db[0]) {
      // A library path with a database. Its key is lower-cased here as in the file reader and
      // writer, so both find the same channel.
      t.how = How::Channel;
      t.key = lsl_lower(std::string(db) + "." + lib + "." + layer);
    } else if (t.parse != 1) {
      // Reached by parse 0 without a database and by results above 1; parse 1 keeps the default,
      // Classic.
      t.how = How::Tiles;
    }
    return t;
  }
  std::string key = lsl_table_key(name);
  if (key.empty()) return t;
  if (table_test) {
    int lock = 0, index = lslmtopenC(key.c_str(), 1, &lock);
    // A table that does not open is handled by the classic calls.
    if (index <= 0) return t;
    lslmtcloseC(index, lock);
  }
  t.how = How::Channel;
  t.key = key;
  return t;
}

bool scan_open() { return lsl_scan().open; }

// Joins, counts and reference operations end an open scan before they look at the sets, while
// lslcpyC, lslmemC and lslsetkeysC refuse with -12 instead.
void end_scan() {
  if (scan_open()) lslendC();
}

int current_state() { return valselC(4); }

// Run `f` on every tile coverage of a library layer; false when the
// library scan does not start.
template <class F>
bool each_tile(const char* name, bool all_flags, F f) {
  if (libstaC(name) != 0) return false;
  // The buffer is reused for each tile, so `f` must be done with the name when it returns.
  char tile[257];
  while ((all_flags ? libnxtC(1, 0, tile) : libnxt0C(tile)) == 0) f(tile);
  libendC();
  return true;
}

// Destroy a channel, clearing the reference field that points at it.
void drop_channel(int ch) {
  // Channels name their reference copy by slot number. Clearing that number before the destroy
  // leaves no channel pointing at an empty slot or at another channel.
  for (int i = 0; i < lsl_channel_slots(); ++i) {
    lsl_channel* c = lsl_record(i);
    if (c && c->reference == ch) c->reference = -1;
  }
  S_LSL_Destroy(ch);
}

template <class Match>
void drop_channels(Match match) {
  for (int i = 0; i < lsl_channel_slots(); ++i) {
    // The record is fetched anew for each slot, so dropping one channel does not disturb the walk.
    const lsl_channel* c = lsl_record(i);
    if (c && match(*c)) drop_channel(i);
  }
}

int find_or_create(const std::string& key, int cls, const char* subclass, int state) {
  int ch = S_LSL_Find(key.c_str(), cls, subclass, state);
  if (ch >= 0) return ch;
  // The new channel starts without a key list (-1), so code that uses or destroys the list has to
  // test for that.
  ch = S_LSL_Create(key.c_str(), cls, subclass, state, -1);
  return ch < 0 ? -11 : ch;
}

// Selected features of a channel, as true numbers or as a count pair.
int empty_start_total() { return lsl_new_channels_empty() ? -1 : 0; }

using KeyOp = int (*)(int, int);

// Combines the set of the current state (a) with that of state b and stores the result under state
// c. `op` does it for channels and `opcode` tells seljoinC the same operation, so the two must
// match.
int join(const char* name, int cls, const char* subclass, int b, int c, int opcode, KeyOp op) {
  end_scan();
  const char* sub = subclass ? subclass : "";
  Target t = target_of(name, cls, true);
  if (t.how == How::Error) return t.parse;
  int a = current_state();
  if (t.how == How::Channel) {
    // Each step passes a negative result on to the next, so the one test of `chb` catches a
    // failure in any of the three.
    int chc = find_or_create(t.key, cls, sub, c);
    int cha = chc < 0 ? chc : find_or_create(t.key, cls, sub, a);
    int chb = cha < 0 ? cha : find_or_create(t.key, cls, sub, b);
    if (chb < 0) return chb;
    // The merge comes before the output's old list is destroyed because c may be the same state as
    // a or b, as it is when a file's set is combined with a channel.
    int merged = op(lsl_record(cha)->keylist, lsl_record(chb)->keylist);
    if (merged < 0) return -12;
    lsl_channel& out = *lsl_record(chc);
    if (out.keylist >= 0) KEYLIST_Destroy(out.keylist);
    out.keylist = merged;
    // KEYLIST_Count gives the signed count code, which is negative for an inverted list.
    out.count = KEYLIST_Count(merged);
    return 0;
  }
  // Messages are silenced for the classic joins, and the caller's setting is put back afterwards.
  bool messages = valselC(5) != 0;
  selgagC(1);
  if (t.how == How::Tiles)
    each_tile(name, true, [&](const char* tile) { seljoinC(tile, cls, sub, opcode, a, b, c); });
  else
    seljoinC(name, cls, sub, opcode, a, b, c);
  selgagC(messages ? 0 : 1);
  return 0;
}

// Sum of the classic counts of every tile; false when the scan fails.
bool tile_counts(const char* name, int cls, const char* sub, int& count, int& total) {
  count = total = 0;
  return each_tile(name, false, [&](const char* tile) {
    // Set to zero for each tile, so a tile whose counts are not filled in adds nothing.
    int s = 0, n = 0;
    seldscC(tile, cls, sub, &s, &n);
    count += s, total += n;
  });
}

// The common shape of the counts: a channel answers through `on_channel`
// (the result, with count and total), a tile-by-tile layer sums the
// classic counts of its tiles (then adjusted by `on_tiles`), a coverage
// gets SELDSC once. A parse error or a failed tile scan gives count 0
// with `initial` as total and -1.
template <class OnChannel, class OnTiles>
int count_layer(const char* name, int cls, const char* subclass, int* count, int* total, int initial,
                OnChannel on_channel, OnTiles on_tiles) {
  end_scan();
  const char* sub = subclass ? subclass : "";
  int n = 0, all = initial, result = 1;
  Target t = target_of(name, cls, true);
  switch (t.how) {
    case How::Error: result = -1; break;
    case How::Channel: {
      int ch = S_LSL_Find(t.key.c_str(), cls, sub, current_state());
      // With no channel under the current state the result is 0, the count is 0 and the total is
      // `initial`.
      result = ch < 0 ? 0 : on_channel(*lsl_record(ch), ch, n, all);
      break;
    }
    case How::Tiles:
      if (tile_counts(name, cls, sub, n, all))
        on_tiles(all);
      else
        result = -1, n = 0, all = initial;
      break;
    case How::Classic: result = seldscC(name, cls, sub, &n, &all) ? 1 : 0; break;
  }
  // Either pointer may be null when the caller does not want that number.
  if (count) *count = n;
  if (total) *total = all;
  return result;
}

// Reference-copy operations: the channel of a library layer with database
// under the current state, or -2 / -1.
int referenced_channel(const char* name, int cls, const char* subclass) {
  // -2 says that the layer cannot have a reference copy, -1 that it has no set under the current
  // state.
  if (cls == 0) return -2;
  Target t = target_of(name, cls, false);
  if (t.how != How::Channel) return -2;
  int ch = S_LSL_Find(t.key.c_str(), cls, subclass ? subclass : "", current_state());
  return ch < 0 ? -1 : ch;
}

}  // namespace

int lslcpyC(const char* name, int cls, const char* subclass, int state) {
  if (scan_open()) return -12;
  int current = current_state();
  // More than a shortcut: with equal states, `old` below would be the source itself and would be
  // dropped before the clone.
  if (state == current) return 0;
  const char* sub = subclass ? subclass : "";
  Target t = target_of(name, cls, true);
  switch (t.how) {
    case How::Error: return t.parse;
    case How::Channel: {
      int from = find_or_create(t.key, cls, sub, current);
      if (from < 0) return -11;
      int old = S_LSL_Find(t.key.c_str(), cls, sub, state);
      // The target's previous set goes first, so that the state does not end up with two channels
      // for one layer.
      if (old >= 0) drop_channel(old);
      return S_LSL_Clone(from, state) < 0 ? -11 : 0;
    }
    case How::Tiles: {
      int to = t.parse == 2 && state == 0 ? current : state;
      each_tile(name, true, [&](const char* tile) { selcpyC(tile, cls, sub, current, to); });
      return 0;
    }
    case How::Classic: selcpyC(name, cls, sub, current, state); return 0;
  }
  return 0;
}

int lslmemC(const char* name, int cls, const char* subclass, int state) {
  if (scan_open()) return -12;
  const char* sub = subclass ? subclass : "";
  Target t = target_of(name, cls, true);
  // For a channel it is enough that one exists under the state; a set already there is left alone.
  if (t.how == How::Channel) return find_or_create(t.key, cls, sub, state) < 0 ? -11 : 0;
  if (t.how == How::Error || (t.how == How::Tiles && t.parse != 0)) return 0;
  int old = current_state(), selected = 0, total = 0;
  // selmemC is given no state, so the wanted one is made current around the calls; the counts it
  // returns are not used.
  selstaC(state);
  if (t.how == How::Tiles)
    each_tile(name, true, [&](const char* tile) { selmemC(tile, cls, sub, &selected, &total); });
  else
    selmemC(name, cls, sub, &selected, &total);
  selstaC(old);
  return 0;
}

int lslclrC(int op, const char* name, int cls, const char* subclass, int state) {
  const char* sub = subclass ? subclass : "";
  int current = current_state();
  if (op == 1 || op == 2) {
    // Op 1 clears under the current state and op 2 under the given one, which is made current
    // meanwhile because selcl1C takes no state.
    int work = op == 1 ? current : state;
    if (work != current) selstaC(work);
    Target t = target_of(name, cls, false);
    if (t.how == How::Channel) {
      int ch = S_LSL_Find(t.key.c_str(), cls, sub, work);
      if (ch >= 0) drop_channel(ch);
      // A table can have a classic set beside its channel, so both are cleared.
      if (cls == 0) selcl1C(name, cls, sub);
    } else if (t.how == How::Tiles) {
      each_tile(name, false, [&](const char* tile) { selcl1C(tile, cls, sub); });
    } else if (t.how == How::Classic) {
      selcl1C(name, cls, sub);
    }
    if (work != current) selstaC(current);
    return 0;
  }
  if (op == 3) {
    Target t = target_of(name, cls, false);
    if (t.how == How::Channel && cls > 0) {
      // Matching on the key alone removes the layer's sets of every class, subclass and state,
      // reference copies included.
      drop_channels([&](const lsl_channel& c) { return c.key == t.key; });
    } else if (t.how == How::Tiles) {
      each_tile(name, false, [&](const char* tile) { selclcC(tile); });
    } else {
      if (t.how == How::Channel) {
        int ch = S_LSL_Find(t.key.c_str(), cls, sub, current);
        if (ch >= 0) drop_channel(ch);
      }
      selclcC(name);
    }
    return 0;
  }
  if (op == 4) {
    drop_channels([&](const lsl_channel& c) { return c.state == state; });
    // Channels and classic sets are kept apart, so clearing a state takes both calls.
    selclsC(state);
    return 0;
  }
  // Everything goes, the scan with it (its entries released, nothing
  // committed).
  lsl_scan_t& s = lsl_scan();
  if (s.open) {
    s.mode = 0;
    s.ended = false;
    lslendC();
  }
  // The scan is ended before this, while the channels are still there.
  lsl_clear_channels();
  s.tile_name.clear();
  selclrC();
  return 0;
}

// Opcodes 1 to 4 stand for intersection, union, symmetric difference and difference; each wrapper
// pairs one with its key list function.
int lsljoin_orC(const char* name, int cls, const char* subclass, int b, int c) {
  return join(name, cls, subclass, b, c, 2, KEYLIST_Union);
}
int lsljoin_andC(const char* name, int cls, const char* subclass, int b, int c) {
  return join(name, cls, subclass, b, c, 1, KEYLIST_Intersect);
}
int lsljoin_diffC(const char* name, int cls, const char* subclass, int b, int c) {
  return join(name, cls, subclass, b, c, 4, KEYLIST_Diff);
}
int lsljoin_xorC(const char* name, int cls, const char* subclass, int b, int c) {
  return join(name, cls, subclass, b, c, 3, KEYLIST_SymDiff);
}

int lslcnttotC(const char* name, int cls, const char* subclass, int* count, int* total) {
  return count_layer(name, cls, subclass, count, total, 0, [&](const lsl_channel& c, int ch, int& n, int& all) {
    // A channel without a key list gives zero counts, with result 0 for a table and 1 for a
    // library layer.
    if (c.keylist < 0) return cls == 0 ? 0 : 1;
    n = KEYLIST_Count(c.keylist);
    all = S_LSL_CountUniverseSet(ch, 0);
    // Turns the code of an inverted list into a true number. With 10 keys in the universe and
    // three left out, -4 + 10 + 1 gives 7; with all selected, -1 + 11 gives 10.
    if (n < 0) n += all + 1;
    return 1;
  }, [](int&) {});
}

int lslcntselC(const char* name, int cls, const char* subclass, int* count, int* total) {
  return count_layer(name, cls, subclass, count, total, empty_start_total(),
                     [](const lsl_channel& c, int, int& n, int& all) {
                       // Every key is selected: reported as count 0 with total 0, without counting
                       // the universe.
                       if (c.count == -1) {
                         all = 0;
                         return 1;
                       }
                       // While a key scan is open the number is taken from the list itself and not
                       // from the stored count.
                       n = c.key_scan_open ? KEYLIST_Count(c.keylist) : c.count;
                       // Drops the offset of the code, so -4 becomes -3: three keys left out.
                       if (n < -1) n += 1;
                       all = -1;
                       return 1;
                     },
                     [](int& all) {
                       // Tile totals are hidden behind -1 as for channels, but a total of 0 stays
                       // 0.
                       if (all > 0) all = -1;
                     });
}

int lslcntC(const char* name, int cls, const char* subclass, int* count, int* total) {
  // The result is dropped, so callers of this form cannot tell a missing channel from an empty
  // one.
  lslcntselC(name, cls, subclass, count, total);
  return 0;
}

int lslrefsetC(const char* name, int cls, const char* subclass) {
  end_scan();
  int ch = referenced_channel(name, cls, subclass);
  if (ch < 0) return ch;
  int old = lsl_record(ch)->reference;
  if (old >= 0) {
    // The link is cleared before the old copy is destroyed, so if the clone fails the channel
    // simply has no reference.
    lsl_record(ch)->reference = -1;
    S_LSL_Destroy(old);
  }
  int copy = S_LSL_Clone(ch, LSL_REFERENCE_STATE);
  if (copy < 0) return -3;
  lsl_record(ch)->reference = copy;
  return 0;
}

int lslrefdropC(const char* name, int cls, const char* subclass) {
  end_scan();
  int ch = referenced_channel(name, cls, subclass);
  if (ch < 0) return ch;
  int ref = lsl_record(ch)->reference;
  if (ref < 0) return -3;
  // Unlinked first, so the channel does not name a destroyed slot.
  lsl_record(ch)->reference = -1;
  S_LSL_Destroy(ref);
  return 0;
}

int lslrefcntC(const char* name, int cls, const char* subclass, int* count, int* total) {
  end_scan();
  int ch = referenced_channel(name, cls, subclass);
  if (ch < 0) return ch;
  if (lsl_record(ch)->reference < 0) return -3;
  int old = current_state();
  // lslcnttotC counts the set of the current state, so the reference state is made current to have
  // it count the copy.
  selstaC(LSL_REFERENCE_STATE);
  int r = lslcnttotC(name, cls, subclass, count, total);
  selstaC(old);
  return r == 1 ? 0 : -4;
}

int lslsetkeysC(const char* name, int cls, const char* subclass, int state, int keylist, int count) {
  if (scan_open()) return -12;
  Target t = target_of(name, cls, false);
  if (t.how == How::Error) return t.parse;
  if (t.how != How::Channel) return -1;
  int ch = find_or_create(t.key, cls, subclass ? subclass : "", state);
  if (ch < 0) return -11;
  // The channel gets its own copy and the caller keeps `keylist`. The old list is destroyed only
  // after the copy succeeds.
  int copy = KEYLIST_Clone(keylist);
  if (copy < 0) return -11;
  lsl_channel& c = *lsl_record(ch);
  if (c.keylist >= 0) KEYLIST_Destroy(c.keylist);
  c.keylist = copy;
  // Stored as given, so the caller must pass the code that fits the list, for instance -4 for a
  // list with three keys left out.
  c.count = count;
  return 0;
}

int lslgettilesC(int op, const char* name, int cls, const char* subclass, int state) {
  if (op < 0 || op > 2) {
    MESRTN("lslgettilesC", 12);
    mesintC(op);
    static const char text[] = "Invalid opeartion code: %1%.";
    FATAL(text, sizeof text - 1, 0);
  }
  // Class 0 is passed as 1 so that the name is parsed as a library path and not looked up as a
  // table.
  Target t = target_of(name, cls > 0 ? cls : 1, false);
  if (t.how != How::Channel) return -1;
  int tiles = 0;
  auto add = [&](int ch) {
    const lsl_channel& c = *lsl_record(ch);
    int part = S_LSL_GetTiles(ch, -1, c.count, c.keylist);
    // A channel that yields no tile set adds nothing to the result.
    if (part <= 0) return;
    if (tiles <= 0) {
      tiles = part;
      return;
    }
    // BITOR gives a third set, so both inputs are closed and only the union is carried on.
    int both = BITOR(tiles, part);
    BITCLS(part);
    BITCLS(tiles);
    tiles = both;
  };
  if (op == 0) {
    // Op 0 joins the tiles of every class and subclass of the layer under the current state; ops 1
    // and 2 look up a single channel.
    int current = current_state();
    for (int i = 0; i < lsl_channel_slots(); ++i) {
      const lsl_channel* c = lsl_record(i);
      if (c && c->key == t.key && c->state == current) add(i);
    }
  } else {
    int ch = S_LSL_Find(t.key.c_str(), cls, subclass ? subclass : "", op == 1 ? current_state() : state);
    if (ch >= 0) add(ch);
  }
  if (tiles > 0 && BITNXT(tiles, 1) == 0) BITCLS(tiles);
  return tiles;
}

int lslselstaC(int state) { return selstaC(state); }
