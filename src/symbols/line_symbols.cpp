// Line and marker symbol tables: selection, queries, scales, colours, copy,
// delete and compaction.
#include "symbols/line_symbols.h"

#include <algorithm>

#include "drawing/colour.h"
#include "symbols/symbol_windows.h"
#include "vkbase/messages.h"

namespace {

constexpr int LINE_KIND = 1;  // symbol window kind of line symbols

// Record and symbol numbers start at 1 in both tables, so an index of 0 means that the symbol has
// no records.
clncmn_t lines;
cmkcmn_t markers;
int32_t weed_method = 0;

bool valid(int n) { return n >= 1 && n <= SYM_MAXSYM; }

// Line symbol changed: redraw its windows and forget its cached pen.
void line_changed(int n) {
  SYMCHG(LINE_KIND, n);
  if (lines.pensym == n) lines.pensym = 0;
}

// Records of line symbol n owned consecutively from its index.
int line_run(int n) {
  // Counts up to the first record of another owner or the end of the table; CLNCPY uses it to see
  // whether a copy fits.
  int k = 0;
  for (int p = lines.index[n]; p >= 1 && p <= lines.count && lines.rec[p].owner == n; ++p) ++k;
  return k;
}

// The record of the current line symbol: stepping from its index to the
// first record it owns.
const clnrec* current_line() {
  const int s = lines.cursym;
  if (!valid(s) || lines.index[s] <= 0) return nullptr;
  for (int p = lines.index[s]; p <= lines.count; ++p)
    if (lines.rec[p].owner == s) return &lines.rec[p];
  return nullptr;
}

// Records of the current line symbol that colour operations touch.
template <class F>
void each_selected(F f) {
  // The walk ends at the first record of another owner, so a symbol's layers must stay adjacent to
  // be reached. Selector 0 passes each layer of the run.
  const int s = lines.cursym;
  if (!valid(s) || lines.index[s] <= 0) return;
  for (int p = lines.index[s]; p <= lines.count && lines.rec[p].owner == s; ++p)
    if (lines.selector == 0 || lines.rec[p].layer == lines.selector) f(lines.rec[p]);
}

}  // namespace

clncmn_t& clncmn() { return lines; }
cmkcmn_t& cmkcmn() { return markers; }
int32_t gencmn_weed_method() { return weed_method; }
void gencmn_set_weed_method(int32_t method) { weed_method = method; }

float colour_pen_number(const int32_t* clr) {
  int n = 0, st = 0;
  CLRHDW(clr, n, st);
  return st == 0 ? static_cast<float>(n) : -1.0f;
}

// An out-of-range number such as 1061 becomes 0, which means no current symbol. Whether the symbol
// has records is not tested here; CLNEXI tells that.
void CLNSYM(const int& n) { lines.cursym = n >= 0 && n <= SYM_MAXSYM ? n : 0; }
void CMKSYM(const int& n) { markers.cursym = n >= 0 && n <= SYM_MAXSYM ? n : 0; }
void CLNEXI(const int& n, int& exists) { exists = valid(n) && lines.index[n] > 0 ? 1 : 0; }
void CMKEXI(const int& n, int& exists) { exists = valid(n) && markers.index[n] > 0 ? 1 : 0; }

float VALCLN(const int& item) {
  // These items belong to the table as a whole and are answered before a current symbol is looked
  // up, so they work with none selected. The later switch reads the first layer of the current
  // symbol.
  switch (item) {
    case 3: return static_cast<float>(lines.cursym);
    case 11: return lines.tolerance;
    case 12: return lines.weed ? 1.0f : 0.0f;
    case 13: return lines.scale;
    case 14: return static_cast<float>(lines.selector);
    // Size of the table as 8 plus 20 for each record, so 3 records give 68. CLNDEL sets the type
    // to 0, so deleted records still count until CLNFIX drops them.
    case 15: {
      int k = 0;
      for (int p = 1; p <= lines.count; ++p)
        if (lines.rec[p].type >= 0) ++k;
      return static_cast<float>(8 + 20 * k);
    }
    case 30: return static_cast<float>(weed_method);
    default: break;
  }
  if (item < 1 || item > 30) FATAL("BAD ITYPE (VALCLN)", 18, -1);
  const clnrec* r = current_line();
  // A missing symbol yields 0 rather than an error, so a caller that must tell it from a real 0
  // needs CLNEXI first.
  if (!r) return 0.0f;
  switch (item) {
    case 1: return colour_pen_number(r->colour);
    case 2: return static_cast<float>(r->param);
    case 4: case 26: return r->pen;
    case 5: return r->width;
    case 6: return r->inner;
    case 7: return r->interval;
    case 8: return static_cast<float>(r->layer);
    case 9: return r->offset;
    case 10: return static_cast<float>(r->type);
    case 22: return r->second[0];
    case 23: return r->second[1];
    case 24: return static_cast<float>(r->cap);
    case 25: return static_cast<float>(r->join);
    case 27: return r->angle;
    case 28: return r->offparam;
    case 29: return r->adjust;
    default: return 0.0f;  // 16..21
  }
}

float VALCMK(const int& item) {
  // Counts 14 for each record whose font is not negative, plus 9: two such records give 37.
  if (item == 12) {
    int k = 0;
    for (int p = 1; p <= markers.count; ++p)
      if (markers.rec[p].font >= 0) ++k;
    return static_cast<float>(9 + 14 * k);
  }
  if (item < 1 || item > 26) {
    MESRTN("VALCMK", 6);
    FATAL("BAD ITYPE ", 10, -1);
  }
  switch (item) {
    case 6: return static_cast<float>(markers.cursym);
    case 7: return markers.angle;
    case 8: return markers.xscale;
    case 9: return markers.xdisp;
    case 10: return markers.ydisp;
    case 11: return static_cast<float>(markers.spare);
    case 23: return markers.yscale;
    default: break;
  }
  const int s = markers.cursym;
  if (!valid(s) || markers.index[s] <= 0) return 0.0f;
  const int p = markers.index[s];
  // Keeps the read below inside the record array, whatever the index holds.
  if (p > SYM_MAXREC) return 0.0f;
  const cmkrec& r = markers.rec[p];
  // The two size items also need the record to be in use and owned by this symbol, and are 0
  // otherwise; the other items are read from the indexed record without that test.
  const bool own = p <= markers.count && r.owner == s;
  switch (item) {
    case 1: return colour_pen_number(r.colour);
    case 2: return static_cast<float>(r.character);
    case 3: return static_cast<float>(r.font);
    case 4: return own ? r.size[0] : 0.0f;
    case 22: return own ? r.size[1] : 0.0f;
    case 5: return r.angle;
    case 19: return r.pen;
    case 20: return static_cast<float>(r.cap);
    case 21: return static_cast<float>(r.join);
    case 24: return static_cast<float>(r.mask);
    case 25: return r.margin;
    case 26: return colour_pen_number(r.maskcolour);
    default: return 0.0f;  // 13..18
  }
}

void VALCLNS(const int& item, float& value) { value = VALCLN(item); }
void VALCMKS(const int& item, float& value) { value = VALCMK(item); }

void CLNGSZ(const int& n, float* range, int& status) {
  // The range starts inverted, so the first layer replaces both limits; with no layer it stays
  // inverted and status stays -1. Offset 0 with width 0.4 and offset 0.5 with width 0.2 give -0.2
  // to 0.6. The line scale is not applied.
  range[0] = 9.99e27f;
  range[1] = -9.99e27f;
  status = -1;
  if (!valid(n) || lines.index[n] <= 0) return;
  for (int p = lines.index[n]; p <= lines.count && lines.rec[p].owner == n; ++p) {
    const clnrec& r = lines.rec[p];
    range[0] = std::min(range[0], r.offset - r.width / 2);
    range[1] = std::max(range[1], r.offset + r.width / 2);
    status = 0;
  }
}

void CMKGSZ(const int& n, float* range, int& status) {
  range[0] = 9.99e27f;
  range[1] = -9.99e27f;
  status = -1;
  if (!valid(n) || markers.index[n] <= 0) return;
  for (int p = markers.index[n]; p <= markers.count && markers.rec[p].owner == n; ++p) {
    const cmkrec& r = markers.rec[p];
    // The shift is the table-wide ydisp, not the record's own displacement, and the marker scales
    // are not applied.
    range[0] = std::min(range[0], markers.ydisp - r.size[0] / 2);
    range[1] = std::max(range[1], markers.ydisp + r.size[1] / 2);
    status = 0;
  }
}

void CLNSCL(const float& s) { lines.scale = s; }
// Sets both directions at once; VALCMK reads them back separately as items 8 and 23.
void CMKSCL(const float& s) { markers.xscale = markers.yscale = s; }
void CLNWED(const int& flag) { lines.weed = flag; }

void CLNGCL(int32_t* colour) {
  // Each selected layer overwrites the result, so with several the last one's colour remains; with
  // none the caller's array is unchanged.
  each_selected([&](const clnrec& r) { std::copy(r.colour, r.colour + 3, colour); });
}

void CLNTRU(const int32_t* colour) {
  each_selected([&](clnrec& r) { std::copy(colour, colour + 3, r.colour); });
  line_changed(lines.cursym);
}

void CLNDEL(const int& n) {
  if (!valid(n) || lines.index[n] <= 0) return;
  // Deleting only marks the records with type 0 and clears the index. They keep their owner and
  // their slots, and count does not drop until CLNFIX runs.
  const int first = lines.index[n];
  lines.rec[first].type = 0;
  for (int p = first + 1; p <= lines.count && lines.rec[p].owner == n; ++p) lines.rec[p].type = 0;
  lines.index[n] = 0;
  line_changed(n);
}

void CLNFIX() {
  // Cleared first because records move: a symbol left without live records must end with index 0,
  // not an old position.
  std::fill(std::begin(lines.index), std::end(lines.index), 0);
  int kept = 0, prev = -1;
  for (int p = 1; p <= lines.count; ++p) {
    if (lines.rec[p].type <= 0) continue;
    // Packing in place works because kept never passes p, so no unread record is overwritten. Live
    // records 1 and 3 of owners 7 and 9 around a deleted record 2 become 1 and 2, giving index[7]
    // = 1, index[9] = 2 and count 2.
    lines.rec[++kept] = lines.rec[p];
    const int owner = lines.rec[kept].owner;
    // Only the first record of a run sets the index; later layers have the same owner as the one
    // before.
    if (owner != prev && valid(owner)) lines.index[owner] = kept;
    prev = owner;
  }
  lines.count = kept;
}

void CLNCPY(const int& from, const int& to, int& status) {
  // Copying a symbol onto itself, or a number out of range, copies nothing and still reports 0.
  if (!valid(from) || !valid(to) || from == to) {
    status = 0;
    if (valid(to)) line_changed(to);
    return;
  }
  if (lines.index[from] <= 0) {
    status = -1;
    return;
  }
  // The old target goes before room is checked, so CLNFIX can reclaim its records. If space is
  // still short, -1 is returned with the target already gone.
  if (lines.index[to] > 0) CLNDEL(to);
  if (lines.count + line_run(from) >= SYM_MAXREC) {
    // Compaction may move the source, so its index is read again afterwards, both in the second
    // test and in the copy loop.
    CLNFIX();
    if (lines.count + line_run(from) >= SYM_MAXREC) {
      status = -1;
      return;
    }
  }
  lines.index[to] = lines.count + 1;
  // Copying appends behind the source, so its run never moves while read.
  for (int p = lines.index[from]; p <= lines.count && lines.rec[p].owner == from; ++p) {
    if (lines.count >= SYM_MAXREC) {
      CLNDEL(to);
      status = -2;
      return;
    }
    clnrec copy = lines.rec[p];
    // The new owner also ends the loop. It rereads the growing count, so when the source run is
    // last in the table, the first appended record is examined next and must not look like part of
    // the source.
    copy.owner = to;
    lines.rec[++lines.count] = copy;
  }
  status = 0;
  line_changed(to);
}
