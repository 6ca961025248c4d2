// The shade symbol table: defaults, lookup, ordered insertion of layers,
// deletion and compaction, copies, colour ramps, setters and VALCSH.
#include "symbols/shade.h"

#include <algorithm>
#include <cstring>

#include "drawing/colour.h"
#include "symbols/symbol_windows.h"
#include "symbols/tile_bitmaps.h"
#include "vkbase/messages.h"

namespace {

// The one table every routine here works on. Records sit in slots 1..count, each symbol's layers
// are adjacent and in ascending layer order, and index[sym] names the first of them. The run walks
// rely on that: they start at the index and stop at the first slot with another owner.
cshcmn_t table;

constexpr int SHADE_KIND = 3;

void notify(int sym) { SYMCHG(SHADE_KIND, sym); }

bool valid_sym(int sym) { return sym >= 1 && sym <= CSH_MAXSYM; }
// The range test comes first so that an out-of-range number never reaches the index array.
bool defined(int sym) { return valid_sym(sym) && table.index[sym] != 0; }

// The default one-layer record: type 1, hardware colour 1 on background 0, no tile.
cshlayer default_layer(int pattern) {
  cshlayer r;
  r.type = 1;
  r.pattern = pattern;
  int st = 0;
  HDWCLR(1, r.colour, st);
  HDWCLR(0, r.background, st);
  std::memcpy(r.tile, "NONE            ", 16);
  return r;
}

// Append one record at count + 1 for `owner`; the caller checked the room.
int append(int owner, int layer, const cshlayer& rec) {
  // The increment comes before the store, so slot 0 is never filled and an index of 0 can mean
  // undefined.
  int at = ++table.count;
  table.slot[at].owner = owner;
  table.slot[at].layer = layer;
  table.slot[at].rec = rec;
  return at;
}

// Records of the current symbol that match the current layer (all when 0).
template <class F>
void for_current(F&& f) {
  // The callback gets the stored record itself, so setters edit the table in place. With no
  // defined current symbol it is not called at all.
  int sym = table.cursym;
  if (!defined(sym)) return;
  for (int p = table.index[sym]; p <= table.count && table.slot[p].owner == sym; ++p)
    if (table.curlay == 0 || table.slot[p].layer == table.curlay) f(table.slot[p].rec);
}

// First matching record of the current symbol, or nullptr.
const cshlayer* first_current() {
  const cshlayer* found = nullptr;
  for_current([&](cshlayer& r) {
    if (!found) found = &r;
  });
  return found;
}

int layer_count(int sym) {
  int n = 0;
  for (int p = table.index[sym]; p <= table.count && table.slot[p].owner == sym; ++p) ++n;
  return n;
}

float hardware_number(const int32_t* clr) {
  // A colour for which CLRHDW reports a nonzero status comes back as -1.
  int n = 0, st = 0;
  CLRHDW(clr, n, st);
  return st == 0 ? static_cast<float>(n) : -1.0f;
}

}  // namespace

cshcmn_t& cshcmn() { return table; }

// A raw word copy: floats cross as bit patterns, not as converted numbers. The static_asserts in
// shade.h hold the layout this depends on.
void csh_to_words(const cshlayer& rec, int32_t* words) { std::memcpy(words, &rec, sizeof rec); }

cshlayer csh_from_words(const int32_t* words) {
  cshlayer rec;
  std::memcpy(static_cast<void*>(&rec), words, sizeof rec);
  return rec;
}

void CSHINI() {
  std::fill(std::begin(table.index), std::end(table.index), 0);
  std::fill(std::begin(table.slot), std::end(table.slot), cshslot{});
  table.count = 0;
  // Symbol n lands in slot n with pattern n - 1, so symbol 16 gets pattern 15.
  for (int n = 1; n <= 16; ++n) table.index[n] = append(n, 1, default_layer(n - 1));
  table.index[1001] = append(1001, 1, default_layer(0));
  table.index[1000] = append(1000, 1, table.slot[table.index[1]].rec);
  table.cursym = 1000;
  table.curlay = 0;
  table.angle = 0.0f;
  table.scale = 1.0f;
  table.drape = 0;
  table.latch = 1;
  csh_tile_reset();
  notify(-1);
}

// Leaves only symbols 1001 and 1000, and no current symbol. Unlike CSHINI it keeps the current
// layer, scale, drape switch and latch.
void CSHNEW() {
  std::fill(std::begin(table.index), std::end(table.index), 0);
  std::fill(std::begin(table.slot), std::end(table.slot), cshslot{});
  table.count = 0;
  table.index[1001] = append(1001, 1, default_layer(0));
  table.cursym = 0;
  table.angle = 0.0f;
  int st = 0;
  CSHCPY(1001, 1000, st);
  notify(-1);
}

void CSHEXI(const int& sym, bool& exists) { exists = defined(sym); }

void CSHDEL(const int& sym) {
  if (!defined(sym)) return;
  // The slots are only marked with type 0. They still count towards CSH_MAXREC until CSHFIX
  // squeezes them out.
  for (int p = table.index[sym]; p <= table.count && table.slot[p].owner == sym; ++p) table.slot[p].rec.type = 0;
  table.index[sym] = 0;
  notify(sym);
}

// An out-of-range number selects no symbol, and the setters then do nothing. The current layer is
// kept across the change.
void CSHSYM(const int& sym) { table.cursym = (sym >= 0 && sym <= CSH_MAXSYM) ? sym : 0; }

// Selecting a layer that the current symbol lacks creates it through CSHPUT. Layer 0 matches any
// record, so it selects all layers and creates none.
void CSHLAY(const int& layer) {
  int sym = table.cursym;
  if (!defined(sym)) return;
  bool match = false;
  for (int p = table.index[sym]; p <= table.count && table.slot[p].owner == sym; ++p)
    if (layer == 0 || table.slot[p].layer == layer) match = true;
  if (!match) {
    int32_t blank[CSH_WORDS] = {};
    // Index 2 is the first word of the colour record. The type stays 0, which CSHDRW draws as
    // nothing.
    blank[2] = 1;
    int st = 0;
    CSHPUT(sym, layer, blank, st);
  }
  table.curlay = layer;
}

void CSHPUT(const int& sym, const int& layer, const int32_t* record, int& status) {
  // A full table is compacted first; it refuses only a record that needs a
  // new slot, so an existing layer can still be overwritten.
  if (table.count >= CSH_MAXREC) CSHFIX();
  if (!valid_sym(sym)) {
    status = -2;
    return;
  }
  if (layer < 1 || layer > CSH_MAXLAYER) {
    status = -3;
    return;
  }
  cshlayer rec = csh_from_words(record);
  if (table.index[sym] == 0) {
    if (table.count + 1 > CSH_MAXREC) {
      status = -1;
      return;
    }
    table.index[sym] = append(sym, layer, rec);
    notify(sym);
    status = 0;
    return;
  }
  // The walk ends on the first record whose layer is not below the requested one, or just past the
  // symbol's run. This keeps the layers ascending.
  int p = table.index[sym];
  while (p <= table.count && table.slot[p].owner == sym && table.slot[p].layer < layer) ++p;
  bool inside = p <= table.count && table.slot[p].owner == sym;
  if (inside && table.slot[p].layer == layer) {
    table.slot[p].rec = rec;
    notify(sym);
    status = 0;
    return;
  }
  if (table.count + 1 > CSH_MAXREC) {
    status = -1;
    return;
  }
  // Runs from the top down so that each slot is copied before it is overwritten. The room check
  // above keeps slot[count + 1] within the array.
  for (int q = table.count; q >= p; --q) table.slot[q + 1] = table.slot[q];
  // Inserting before one of the symbol's own records keeps its first record
  // where it is; inserting after its last moves every later symbol up.
  int above = inside ? p : p - 1;
  // Say a symbol holds layers 1 and 3 in slots 3 and 4, and the next symbol starts at 5. Layer 2
  // goes in at p = 4 and layer 4 at p = 5; both give above = 4, so index 3 stays and index 5
  // becomes 6. Without the p - 1 in the second case, the next symbol's index would point at the
  // new record.
  for (int s = 1; s <= CSH_MAXSYM; ++s)
    if (table.index[s] > above) ++table.index[s];
  ++table.count;
  table.slot[p].owner = sym;
  table.slot[p].layer = layer;
  table.slot[p].rec = rec;
  notify(sym);
  status = 0;
}

void CSHGET(const int& sym, const int& layer, int32_t* record, int& status) {
  if (!valid_sym(sym)) {
    status = -3;
    return;
  }
  if (layer < 1 || layer > CSH_MAXLAYER) {
    status = -4;
    return;
  }
  if (table.index[sym] == 0) {
    status = -1;
    return;
  }
  int p = table.index[sym];
  for (; p <= table.count && table.slot[p].owner == sym; ++p) {
    if (table.slot[p].layer == layer) {
      csh_to_words(table.slot[p].rec, record);
      status = 0;
      return;
    }
  }
  int last = p - 1;  // the symbol's last record
  // Tells a gap from the end of the run. With layers 1 and 3 stored, asking for 2 gives -2 and
  // asking for 5 gives 1, so a caller counting upwards can see when to stop.
  status = (last >= 1 && table.slot[last].layer < layer) ? 1 : -2;
}

// Slides the kept records down in order and rebuilds the index from nothing. Slot numbers change,
// so a position read before this call must be looked up again; symbol numbers, such as the current
// one, stay valid.
void CSHFIX() {
  std::fill(std::begin(table.index), std::end(table.index), 0);
  int kept = 0;
  int previous = -1;
  for (int p = 1; p <= table.count; ++p) {
    if (table.slot[p].rec.type <= 0) continue;
    ++kept;
    if (kept != p) table.slot[kept] = table.slot[p];
    int owner = table.slot[kept].owner;
    // Only the first record of a run sets the index; later layers have the same owner as the
    // record before them.
    if (owner != previous && valid_sym(owner)) table.index[owner] = kept;
    previous = owner;
  }
  table.count = kept;
}

// An invalid symbol number also returns status 0, so callers that need the symbol must test that
// it exists.
void CSHCRE(const int& sym, int& status) {
  status = 0;
  if (!valid_sym(sym)) return;
  // Deleting first lets the compaction below reclaim the old layers when the table is full.
  if (table.index[sym] != 0) CSHDEL(sym);
  if (table.count >= CSH_MAXREC) CSHFIX();
  if (table.count >= CSH_MAXREC) {
    status = -1;
    return;
  }
  table.index[sym] = append(sym, 1, default_layer(0));
  notify(sym);
}

void CSHCPY(const int& from, const int& to, int& status) {
  status = 0;
  // These cases change no records but still return 0 and notify.
  if (!valid_sym(from) || !valid_sym(to) || from == to) {
    notify(to);
    return;
  }
  if (table.index[from] == 0) {
    status = -1;
    return;
  }
  if (table.index[to] != 0) CSHDEL(to);
  int n = layer_count(from);
  if (n + table.count > CSH_MAXREC - 1) CSHFIX();
  // Read only now, because CSHFIX may have moved the source run.
  int src = table.index[from];
  table.index[to] = table.count + 1;
  for (int i = 0; i < n; ++i) {
    if (table.count > CSH_MAXREC - 1) {
      // Removes the partial copy, so the target ends up undefined rather than short of layers.
      CSHDEL(to);
      status = -2;
      return;
    }
    cshslot copy = table.slot[src + i];
    append(to, copy.layer, copy.rec);
  }
  notify(to);
}

void CSHRMP(const int& first, const int& count, const int32_t* from, const int32_t* to) {
  // Also keeps the divisor count - 1 in step from being zero.
  if (count < 2) return;
  int remembered = table.cursym;
  clrvalues a = clr_unpack(from), b = clr_unpack(to);
  bool pct_mode = a.pct > 0 || b.pct > 0;
  // Integer interpolation that hits both ends exactly: 0 to 100 over four symbols gives 0, 33, 66,
  // 100.
  auto step = [&](int lo, int hi, int q) { return (hi - lo) * (q - 1) / (count - 1) + lo; };
  for (int q = 1; q <= count; ++q) {
    int s = first + q - 1;
    if (!defined(s)) {
      int st = 0;
      CSHCRE(s, st);
      // The second test catches numbers outside 1..CSH_MAXSYM, for which CSHCRE reports 0. Such
      // steps are skipped, but the others keep their place in the ramp.
      if (st != 0 || !defined(s)) continue;
      CSHSYM(s);
      CSHTYP(8);
    }
    CSHSYM(s);
    clrvalues v;
    v.pen = a.pen;
    if (pct_mode) {
      v.c = a.c, v.m = a.m, v.y = a.y, v.k = a.k;
      v.pct = static_cast<int16_t>(step(a.pct, b.pct, q));
    } else {
      v.c = static_cast<int16_t>(step(a.c, b.c, q));
      v.m = static_cast<int16_t>(step(a.m, b.m, q));
      v.y = static_cast<int16_t>(step(a.y, b.y, q));
      v.k = static_cast<int16_t>(step(a.k, b.k, q));
      v.pct = a.pct;
    }
    // CSHDRW fills type 1 with hardware colour 0 and ignores the record's colour, so the ramp
    // would not show without the switch to type 8.
    if (VALCSH(3) == 1.0f) CSHTYP(8);
    int32_t clr[3];
    clr_pack(v, clr);
    CSHTRU(clr);
  }
  CSHSYM(remembered);
}

void CSHTRU(const int32_t* colour) {
  if (!defined(table.cursym)) return;
  for_current([&](cshlayer& r) { std::memcpy(r.colour, colour, sizeof r.colour); });
  notify(table.cursym);
}

// Each match overwrites the last, so with several layers selected the highest one's colour is
// returned. With no match the caller's words are left alone.
void CSHGCL(int32_t* colour) {
  for_current([&](cshlayer& r) { std::memcpy(colour, r.colour, sizeof r.colour); });
}

void CSHTYP(const int& type) {
  for_current([&](cshlayer& r) {
    // Notifying inside the callback gives one call per changed layer, and none when no layer
    // matches.
    r.type = type;
    notify(table.cursym);
  });
}

void CSHPAT(const int& pattern) {
  for_current([&](cshlayer& r) {
    r.pattern = pattern;
    notify(table.cursym);
  });
}

void CSHSCL(const float& scale) { table.scale = scale; }

void CSHGSZ(const int& sym, float* extent, int& status) {
  // Starts inverted so that the first layer sets both ends; an undefined symbol returns this
  // inverted pair with status -1.
  extent[0] = 9.99e27f;
  extent[1] = -9.99e27f;
  status = -1;
  if (!defined(sym)) return;
  for (int p = table.index[sym]; p <= table.count && table.slot[p].owner == sym; ++p) {
    const cshlayer& r = table.slot[p].rec;
    // Width 2, gap 4 and offset 1 give w = 6 and an extent of -2 to 4. Every layer counts here,
    // whatever the current layer is.
    double w = double(r.width[1]) + r.gap[1];
    extent[0] = std::min(extent[0], static_cast<float>(r.offset[1] - w / 2.0));
    extent[1] = std::max(extent[1], static_cast<float>(r.offset[1] + w / 2.0));
    status = 0;
  }
}

float VALCSH(const int& item) {
  // These items need no current symbol, so they are answered before the record lookup.
  switch (item) {
    case 1: return static_cast<float>(table.cursym);
    case 2: return static_cast<float>(table.curlay);
    case 14: return table.angle;
    case 17: return table.scale;
    case 18: {
      // Deleted records have type 0 and are counted until CSHFIX runs. Right after CSHINI there
      // are 18 records, giving 6 + 29 * 18 = 528.
      int n = 0;
      for (int p = 1; p <= table.count; ++p)
        if (table.slot[p].rec.type >= 0) ++n;
      return static_cast<float>(6 + 29 * n);
    }
    case 28: return table.drape ? 1.0f : 0.0f;
    case 19: case 20: case 21: case 22: case 23: case 24: return 0.0f;
    default: break;
  }
  if (item < 1 || item > 29) FATAL("BAD ITYPE (VALCSH)", 18, -1);
  // With the current layer 0 this is the symbol's first layer, even if the others differ.
  const cshlayer* r = first_current();
  if (!r) return 0.0f;
  switch (item) {
    case 3: return static_cast<float>(r->type);
    case 4: return static_cast<float>(r->pattern);
    case 5: return hardware_number(r->colour);
    case 6: return static_cast<float>(r->dash);
    case 7: return r->width[0];
    case 8: return r->width[1];
    case 9: return r->angle;
    case 10: return r->gap[0];
    case 11: return r->gap[1];
    case 12: return r->offset[0];
    case 13: return r->offset[1];
    case 15: return static_cast<float>(r->markerFont);
    case 16: return r->markerAngle;
    case 25: return static_cast<float>(r->cap);
    case 26: return static_cast<float>(r->join);
    case 27: return r->penWidth;
    case 29: return hardware_number(r->background);
    default: return 0.0f;
  }
}

void CSHVAL(const int& item, float& value) { value = VALCSH(item); }

int cshexiC(int sym) {
  bool e = false;
  CSHEXI(sym, e);
  return e ? 1 : 0;
}
void cshdelC(int sym) { CSHDEL(sym); }
void cshiniC() { CSHINI(); }
void cshnewC() { CSHNEW(); }
void cshlayC(int layer) { CSHLAY(layer); }
void cshsymC(int sym) { CSHSYM(sym); }
void cshrmpC(int first, int count, const int32_t* from, const int32_t* to) { CSHRMP(first, count, from, to); }
void cshtruC(const int32_t* colour) { CSHTRU(colour); }
// Returns 0 when stored, -1 when the table is full, -2 for a bad symbol and -3 for a bad layer.
// CSHGET numbers its failures differently.
int cshputC(int sym, int layer, const int32_t* record) {
  int st = 0;
  CSHPUT(sym, layer, record, st);
  return st;
}
int cshgetC(int sym, int layer, int32_t* record) {
  int st = 0;
  CSHGET(sym, layer, record, st);
  return st;
}
float valcshC(int item) {
  float v = 0;
  CSHVAL(item, v);
  return v;
}
void cshgclC(int32_t* colour) { CSHGCL(colour); }
void cshtypC(int type) { CSHTYP(type); }
// Returns -1 for an undefined source and -2 when the table runs out of room.
int cshcpyC(int from, int to) {
  int st = 0;
  CSHCPY(from, to, st);
  return st;
}
