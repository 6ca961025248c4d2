// Route graphs: routes ranked by identifier, one row each, drawn as the
// horizontal lines of their measure intervals on a graph frame.
#include "featuredraw/route_graphs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "maplib/library/routes.h"
#include "featuredraw/feature_drawing.h"
#include "mapcomp/graphs.h"
#include "mapcomp/transform.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "host/say.h"
#include "maplib/library/selection.h"
#include "symbols/line_symbols.h"
#include "symbols/text_symbols.h"
#include "vkbase/hash.h"
#include "vkbase/scratch.h"
#include "vkbase/sort.h"
#include "vkbase/stores.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {
// Collects route identifiers and their measure range, ranks them and draws measure intervals as
// graph rows, with all state in the one sgcmn instance. SGRSET opens an empty hash and store, and
// each SGSCAN adds the routes of one system to them through SECEXT. SGINIT then sorts the
// identifiers into ranks, saves the current drawing state and sets up the frame. After that SEGIDX
// turns an identifier into a row and SEGGLN draws on it. SGEND closes the tables and puts the
// saved state back.
constexpr float kBig = 1e35f;
constexpr int kWorkWords = 32000;
}  // namespace

// Reads the same settings that restore_symbols and restore_units put back, so a setting added here
// needs its counterpart there.
void RouteSymbolState::save() {
  units = static_cast<int32_t>(VALMAP(5));
  line_symbol = static_cast<int32_t>(VALCLN(3));
  text_angle = VALCTX(2);
  text_symbol = static_cast<int32_t>(VALCTX(5));
  text_position = static_cast<int32_t>(VALCTX(7));
  marker_symbol = static_cast<int32_t>(VALCMK(6));
  marker_angle = VALCMK(7);
  CTXGCL(text_colour);
}

void RouteSymbolState::restore_symbols() const {
  CLNSYM(line_symbol);
  CTXSYM(text_symbol);
  CTXANG(text_angle);
  CTXPOS(text_position);
  CMKSYM(marker_symbol);
  CMKROT(marker_angle);
  CTXTRU(text_colour);
}

void RouteSymbolState::restore_units() const {
  int st = 0;
  CUNITS(units, st);
}

sgcmn_t& sgcmn() {
  static sgcmn_t s;
  return s;
}

void sgcmn_set_mode(int mode) { sgcmn().mode = mode; }
void sgcmn_set_limits(float x1, float y1, float x2, float y2) {
  float* l = sgcmn().limits;
  l[0] = x1, l[1] = y1, l[2] = x2, l[3] = y2;
}
// An end that is not fixed keeps its old value here; SGRSET resets it and SGSCAN widens it.
void sgcmn_fix_measures(int min_fixed, double mmin, int max_fixed, double mmax) {
  sgcmn_t& s = sgcmn();
  s.min_fixed = min_fixed, s.max_fixed = max_fixed;
  if (min_fixed) s.mmin = mmin;
  if (max_fixed) s.mmax = mmax;
}

void SGRSET(int& status) {
  sgcmn_t& s = sgcmn();
  s.initialised = 0;
  // Handles left from an earlier drawing are closed first, since the opens below overwrite them.
  if (s.hash) HSHCLS(s.hash);
  if (s.store) MEMDEL(s.store);
  s.hash = s.store = 0;
  char name[128];
  SCRNAM(name, 128);
  HSHOPN(name, 128, 17, 4, 8, 250000, s.hash, status);
  if (status != 0) {
    s.hash = 0;
    return;
  }
  MEMCRE(s.store, 1, status);
  if (status != 0) {
    s.store = 0;
    HSHCLS(s.hash);
    s.hash = 0;
    return;
  }
  s.y1 = 0.0;
  s.next_row = 1.0;
  // The range starts inverted, so the first real measures replace both ends through min and max.
  if (!s.min_fixed) s.mmin = kBig;
  if (!s.max_fixed) s.mmax = -kBig;
}

void SECEXT(const char* cover, int clen, const char* system, int slen, int& next_row, float& mmin, float& mmax,
            int& status) {
  sgcmn_t& s = sgcmn();
  // Closes the tables on each return path and skips a handle of 0, which is why a failed open sets
  // its handle back to 0.
  struct Tables {
    int sections = 0, routes = 0;
    ~Tables() {
      if (sections) SECCLS(sections);
      if (routes) TAVCLS(routes);
    }
  } t;
  int st = 0;
  SECOPN(t.sections, cover, clen, system, slen, 1, st);
  if (st != 0) {
    t.sections = 0;
    MESCHR(system, slen, 0);
    say(NONFTL, "Unable to open section table for route system %1%");
    status = -1;
    return;
  }
  TAVOAT(t.routes, cover, clen, 8, system, slen, 1, st);
  if (st != 0) {
    t.routes = 0;
    MESCHR(system, slen, 0);
    say(NONFTL, "Unable to open route table for route system %1%");
    status = -1;
    return;
  }
  status = 0;
  int selected = 0, total = 0;
  SELMEM(cover, clen, 8, system, slen, selected, total);
  // A selection that holds no route is a success that leaves the rows and the measure range as
  // they were.
  if (total > 0 && selected == 0) return;
  std::vector<char> row(TAV_MAXREC);
  for (int rec = 0; next_feature(selected > 0, rec);) {
    TAVGET(t.routes, rec, row.data(), st);
    // A record that cannot be read ends the walk with status still 0, and the routes read so far
    // count.
    if (st != 0) break;
    int32_t number = 0, id = 0;
    std::memcpy(&number, row.data(), 4);
    std::memcpy(&id, row.data() + 4, 4);
    float lo = 0, hi = 0;
    SECEX2(t.sections, number, lo, hi, st);
    if (st != 0) {
      MESCHR(system, slen, 0);
      say(NONFTL, "Unable to read section table for route system %1%");
      status = -1;
      return;
    }
    int32_t entry = 0;
    HSHFUN(s.hash, &id, 2, &entry, st);
    // Only an identifier not yet in the hash takes a new row. A repeated one, from this or an
    // earlier scan, keeps its row and just widens the measure range.
    if (st == 1) {
      int32_t rowno = next_row;
      HSHFUN(s.hash, &id, 0, &rowno, st);
      if (st != 0) {
        status = -1;
        return;
      }
      MEMPUT(s.store, next_row, &id, st);
      ++next_row;
    }
    mmin = std::min(mmin, lo);
    mmax = std::max(mmax, hi);
  }
}

void SGSCAN(const char* cover, int clen, const char* system, int slen, int& status) {
  sgcmn_t& s = sgcmn();
  int next = static_cast<int>(s.next_row);
  // The local range also starts inverted, so a scan that adds nothing leaves the shared range
  // unchanged in the min and max below.
  float lo = kBig, hi = -kBig;
  SECEXT(cover, clen, system, slen, next, lo, hi, status);
  if (status != 0) {
    say(NONFTL, "Error getting stripmap extent");
    return;
  }
  s.next_row = next;
  if (!s.min_fixed) s.mmin = std::min(static_cast<float>(s.mmin), lo);
  if (!s.max_fixed) s.mmax = std::max(static_cast<float>(s.mmax), hi);
}

namespace {

// Feeds the sort from store positions 1 to next_row - 1; end is 1 when no record was delivered.
void SGIGET(int&, int32_t* record, int& end) {
  sgcmn_t& s = sgcmn();
  end = 1;
  if (s.sort_next >= static_cast<int>(s.next_row)) return;
  int st = 0;
  MEMGET(s.store, s.sort_next, record, st);
  ++s.sort_next;
  end = st != 0 ? 1 : 0;
}
// Compares instead of subtracting, which could overflow for identifiers of opposite sign.
int SGICMP(const int32_t* a, const int32_t* b) { return *a < *b ? -1 : *a > *b ? 1 : 0; }
// Receives the identifiers in ascending order and writes the rank over the arrival row.
// Identifiers arriving as 30, 10, 20 had rows 1, 2, 3 and end with 3, 1, 2.
void SGIPUT(int&, int32_t* record) {
  sgcmn_t& s = sgcmn();
  int st = 0;
  int32_t rank = s.sort_rank++;
  HSHFUN(s.hash, record, 0, &rank, st);
}

}  // namespace

void SGINIT(int& status) {
  sgcmn_t& s = sgcmn();
  s.initialised = 1;
  s.sort_next = s.sort_rank = 1;
  static std::vector<int32_t> worksp(kWorkWords);
  // Two areas of 15999 words and two single words, at 31998 and 31999, fill the 32000 words
  // exactly.
  const int m = (kWorkWords - 2) / 2;
  int32_t work[2] = {0, 0};
  SRTFIL(1, m, worksp.data(), worksp.data() + m, worksp.data() + 2 * m, worksp.data() + 2 * m + 1, SGIGET,
         SGICMP, SGIPUT, work);
  // Only the sort reads the store; from here on the hash alone gives the rows.
  if (s.store) MEMDEL(s.store);
  s.store = 0;
  // The state must be saved before the calls below replace the extent, limits, clipping and units.
  s.saved.save();
  for (int k = 0; k < 4; ++k) s.extent[k] = VALGRA(3 + k), s.glimits[k] = static_cast<float>(VALGRA(7 + k));
  s.clip = VALGRA(11) == 1.0 ? 1 : 0;
  // Three routes give next_row 4, so rows 1 to 3 lie inside a y range of 0 to 4, one row clear of
  // both edges.
  graxtn(s.mmin, 0.0, s.mmax, s.next_row);
  graclp(1);
  GRALMT(s.limits[0], s.limits[1], s.limits[2], s.limits[3]);
  GRASET(status);
  if (status != 0) {
    say(NONFTL, "Error initializing graph system");
    return;
  }
  CUNITS(1, status);
}

void SEGIDX(const int& id, int& row, int& status) {
  int32_t key = id, value = 0;
  // Starting at 1 makes a closed hash count as not found, which gives row 0 and status 1.
  int st = 1;
  if (sgcmn().hash) HSHFUN(sgcmn().hash, &key, 2, &value, st);
  row = st == 0 ? value : 0;
  status = st == 0 ? 0 : 1;
}

// A thousandth of the measure range: 0 to 5000 gives 5.
void SEGTOL(float& tolerance) {
  tolerance = static_cast<float>((sgcmn().mmax - sgcmn().mmin) / 1000.0);
}

// An interval outside the range comes back with hi below lo: 120 to 150 in a range of 0 to 100
// gives 120 and 100. SEGGLN relies on this to skip it.
void SEGCLP(const float& m1, const float& m2, float& lo, float& hi) {
  lo = std::max(static_cast<float>(sgcmn().mmin), m1);
  hi = std::min(static_cast<float>(sgcmn().mmax), m2);
}

void SEGGLN(const float& m1, const float& m2, const int& row, const int& symbol, const double& offset,
            int& status) {
  status = 0;
  float lo = 0, hi = 0;
  SEGCLP(m1, m2, lo, hi);
  if (hi < lo) return;
  // Rows count down from the top: with three routes, row 1 is drawn at y 3 and row 3 at y 1.
  double y = sgcmn().next_row - row;
  if (offset != 0.0) {
    double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    // The offset is converted as the difference of two transformed points, so the origin of the
    // transformation drops out.
    TRNGPH(0.0, 0.0, gx0, gy0, 1);
    TRNGPH(0.0, offset, gx1, gy1, 1);
    y += gy1 - gy0;
  }
  // Symbol 1000 keeps the current line symbol.
  if (symbol != 1000) CLNSYM(symbol);
  const double graph[4] = {lo, y, hi, y};
  double page[4];
  TRNPGS(2, graph, page, 4);
  CLINE(2, page, status);
}

void SGEND() {
  sgcmn_t& s = sgcmn();
  if (s.hash) HSHCLS(s.hash);
  s.hash = 0;
  if (s.store) MEMDEL(s.store);
  s.store = 0;
  // Without SGINIT nothing was saved, so there is nothing to put back.
  if (!s.initialised) return;
  int st = 0;
  s.saved.restore_units();
  s.saved.restore_symbols();
  const double* e = s.extent;
  // An inverted extent at the undefined limits means no graph was set up before. GRASET may then
  // fail, so its messages are held back and cleared, and the message level is put back afterwards.
  const bool undefined = e[0] >= kNotDefined && e[1] >= kNotDefined && e[2] <= -kNotDefined && e[3] <= -kNotDefined;
  const int level = VALMES(4);
  if (undefined) MESOFF(2);
  graxtn(e[0], e[1], e[2], e[3]);
  graclp(s.clip);
  GRALMT(s.glimits[0], s.glimits[1], s.glimits[2], s.glimits[3]);
  GRASET(st);
  if (st != 0 && !undefined) say(NONFTL, "Error restoring graph environment");
  if (undefined) {
    MESCLR();
    MESOFF(level);
  }
}
