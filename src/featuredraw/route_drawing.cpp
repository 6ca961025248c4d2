// Route and section drawing: the switch between the map drawing system and
// route graphs, and the map drawing system itself (route pieces on the map
// with symbols and offsets from attribute items).
#include "featuredraw/route_drawing.h"

#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/item_channels.h"
#include "maplib/library/routes.h"
#include "featuredraw/feature_drawing.h"
#include "featuredraw/item_value_channels.h"
#include "mapcomp/transform.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "featuredraw/route_graphs.h"
#include "host/say.h"
#include "maplib/library/selection.h"
#include "projection/project_shapes.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "vkbase/bitsets.h"
#include "vkbase/text.h"
#include "vkbase/user_break.h"
#include "vkfeat/coverage.h"
#include "vkfeat/drawing_services.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

// Draws the routes or sections of a route system, either on the map or as route graphs. The mode
// in sgcmn() chooses between the two, and the SW routines pass calls on to the matching SG or SD
// routines. The expected order is SWRSET, SWSYS for the coverages involved, SWINIT, then CDWRLN or
// CDWSLN, and finally SWEND; the mode must not change in between. The map side keeps its
// tolerance, epsilon and saved settings in the one object returned here, filled by the set-up
// calls and read while drawing. The drawing routines turn records into point lists or measure
// ranges, which SEGDLN or SEGGLN then puts out.
sdcmn_t& sdcmn() {
  static sdcmn_t s;
  return s;
}

void SMSTAT(int& mode) { mode = sgcmn().mode; }

void SWRSET(int& status) {
  if (sgcmn().mode) SGRSET(status);
  else SDRSET(status);
}

// Both checks come before the scan and report a missing coverage or route system with status -1.
// CFCEXI is asked about class 7, and an answer of 1 or less counts as absent.
void SWSYS(const char* cover, int clen, const char* system, int slen, int& status) {
  int exists = 0;
  CEXIST(cover, clen, exists);
  if (!exists) {
    MESCHR(cover, clen, 0);
    say(NONFTL, "Coverage %1% does not exist");
    status = -1;
    return;
  }
  int cls = 0;
  CFCEXI(cover, clen, 7, system, slen, cls);
  if (cls <= 1) {
    MESCHR(system, slen, 0);
    MESCHR(cover, clen, 0);
    say(NONFTL, "Route-system %1% does not exist in coverage %2%");
    status = -1;
    return;
  }
  if (sgcmn().mode) SGSCAN(cover, clen, system, slen, status);
  else SDSCAN(cover, clen, status);
}

void SWINIT(int& status) {
  if (sgcmn().mode) SGINIT(status);
  else SDINIT(status);
}

void SWEND() {
  if (sgcmn().mode) SGEND();
  else SDEND();
}

void SDRSET(int& status) {
  // A huge starting value lets the first tolerance scanned replace it, as SDSCAN only ever lowers
  // it.
  sdcmn().tolerance = 1e35;
  sdcmn().initialised = 0;
  status = 0;
}

void SDSCAN(const char* cover, int clen, int& status) {
  double tol = 0;
  TOLGET(cover, clen, 1, tol, status);
  // Keeps the smallest tolerance of the coverages scanned: 0.5, 0.2 and 0.8 leave 0.2. A coverage
  // whose tolerance cannot be read leaves the value as it was.
  if (status == 0 && tol < sdcmn().tolerance) sdcmn().tolerance = tol;
}

void SDTOL(double& tolerance) { tolerance = sdcmn().tolerance; }

void SDINIT(int& status) {
  sdcmn_t& s = sdcmn();
  s.initialised = 1;
  // Must precede the CUNITS call, which changes the units that SDEND later restores.
  s.saved.save();
  CUNITS(2, status);
  if (VALCLN(12) == 0.0f) {
    route_weeding() = RouteWeeding{};
  } else {
    // While this routine set weeds its own lines, CLNWED(0) is in force; the flag set here tells
    // SDEND to call CLNWED(1) again.
    route_weeding().weeding = 1;
    CLNWED(0);
    double t = TRNDIS(VALCLN(11));
    // A negative distance means that no tolerance was given, and the pen size takes its place.
    if (t < 0) {
      float pen = 0;
      PENGET(pen);
      t = TRNDIS(pen);
    }
    double box[4] = {VALMAP(9), VALMAP(10), VALMAP(11), VALMAP(12)};
    float ratio = 1.0f;
    PRJEXT(box, ratio);
    // Divides the distance by the ratio PRJEXT gives for the map extent: 0.02 with a ratio of 4
    // becomes 0.005. A ratio of 0 leaves the distance undivided and avoids a division by zero.
    route_weeding().tolerance = ratio != 0.0f ? t / ratio : t;
  }
  s.epsilon = 9e-18;
  status = 0;
}

void SDEND() {
  sdcmn_t& s = sdcmn();
  // If SDINIT was not reached since SDRSET, nothing has been saved for this drawing, and restoring
  // would bring in unrelated settings.
  if (!s.initialised) return;
  if (route_weeding().weeding) CLNWED(1);
  s.saved.restore_symbols();
  s.saved.restore_units();
}

void SEGDLN(const int& n, const double* xy, const double& length, const int& symbol, const double& offset,
            int& status) {
  // Status stays -1 until the end, so each early return reports failure. A length of exactly 0
  // marks an event, which must come as three points; other lines need between 1 and SEC_MAXPTS
  // points.
  status = -1;
  const bool event = length == 0.0;
  if (event && n != 3) return;
  if (n < 1 || n > SEC_MAXPTS) return;
  std::vector<double> line(xy, xy + 2 * n);
  int count = n;
  if (offset != 0.0) {
    const double d = TRNDIS2(offset, xy[0], xy[1]);
    // Weeding is left out for an event because its three points must all survive, both for the
    // check on m below and for the drawing, which counts on their positions.
    if (!event) WEDPTS(line.data(), count);
    // Room for 2 * count + 2 points of two coordinates each: a line of 3 points gets 16 doubles.
    // OFFLIN is given no size, so its result must fit in this.
    std::vector<double> out(4 * static_cast<size_t>(count) + 4);
    int m = 0, st = 0;
    OFFLIN(line.data(), count, d, sdcmn().epsilon, sdcmn().tolerance, out.data(), m, st);
    if (st != 0) return;
    if (event && m != 3) return;
    out.resize(2 * static_cast<size_t>(m));
    line = std::move(out);
    count = m;
  }
  // Symbol 1000 stands for "no symbol item": the line symbol already in force is left as it is.
  if (symbol != 1000) CLNSYM(symbol);
  int st = 0;
  // Skips the first of the three points, two doubles, and draws the line from the second to the
  // third.
  if (event) CLINE(2, line.data() + 2, st);
  else CLINE(count, line.data(), st);
  status = 0;
}

namespace {

// What one drawing of routes or sections opened, closed on every way out.
struct RouteDrawing {
  // Zero means "not open". The destructor relies on it, so a failed open must reset its member to
  // 0, as open_common does, or something never opened would be closed.
  int arcs = 0, sections = 0, routes = 0, symbol = 0, offset = 0, bits = 0, route_bits = 0;
  ~RouteDrawing() {
    if (bits) BITCLS(bits);
    if (route_bits) BITCLS(route_bits);
    if (arcs) ARCCLS(arcs);
    if (sections) SECCLS(sections);
    if (routes) TAVCLS(routes);
    if (symbol) CLACLS(symbol);
    if (offset) GETCLS(offset);
  }
};

int fail(const char* text, const char* name = nullptr, int nlen = 0) {
  // The name is queued before the message that shows it as %1%. Returning -1 lets a caller report
  // and set its status in one statement.
  if (name) MESCHR(name, nlen, 0);
  say(NONFTL, text);
  return -1;
}

bool blank(const char* text, int len) { return f772c(text, len).empty(); }

// Opens the files and item channels both drawings need: the ARC file, the
// section table and the symbol and offset channels of class cls. Non-zero
// (reported) on failure.
int open_common(RouteDrawing& d, const char* cover, int clen, const char* system, int slen, int cls,
                const char* symitem, int silen, const char* symtable, int stlen, const char* offitem, int oilen,
                const char* offtable, int otlen, bool route_table) {
  int st = 0;
  ARCOPN(d.arcs, cover, clen, 1, 1, st);
  if (st != 0) {
    d.arcs = 0;
    return fail("Unable to open ARC file for cover %1%", cover, clen);
  }
  SECOPN(d.sections, cover, clen, system, slen, 1, st);
  if (st != 0) {
    d.sections = 0;
    return fail("Unable to open section table for route system %1%", system, slen);
  }
  // Route drawing needs the route table in both modes. Section drawing needs it only for graphs
  // and opens it itself.
  if (route_table) {
    TAVOAT(d.routes, cover, clen, 8, system, slen, 1, st);
    if (st != 0) {
      d.routes = 0;
      return fail("Unable to open route table for route system %1%", system, slen);
    }
  }
  if (!blank(symitem, silen)) {
    CLAOPN(d.symbol, cover, clen, cls, system, slen, symitem, silen, symtable, stlen, "SYMBOL", 6, st);
    if (st != 0) {
      d.symbol = 0;
      return fail("Unable to access symbol item %1%", symitem, silen);
    }
  }
  if (!blank(offitem, oilen)) {
    GETOPE(d.offset, cover, clen, cls, system, slen, offitem, oilen, offtable, otlen, "OFFSET", 6, st);
    if (st != 0) {
      d.offset = 0;
      return fail("Unable to access offset item %1%", offitem, oilen);
    }
  }
  return 0;
}

// Symbol and offset of one record (route or section number).
void item_values(const RouteDrawing& d, int rec, int recolour, const int32_t* colour, int& symbol, double& offset) {
  // Without a symbol channel the symbol stays 1000, and without an offset channel, or when the
  // value cannot be read, the offset is 0.
  int st = 0;
  symbol = 1000;
  offset = 0.0;
  if (d.symbol) {
    CLAIGT(d.symbol, rec, symbol, st);
    if (recolour) {
      // The colour is applied to a copy held as symbol 1002, so the original symbol keeps its own
      // colour. With symbol 5, say, 5 is copied to 1002, 1002 is made current and coloured, and
      // 1002 is returned.
      CLNCPY(symbol, 1002, st);
      CLNSYM(1002);
      CLNTRU(colour);
      symbol = 1002;
    }
  }
  if (d.offset) {
    GETVAL(d.offset, rec, offset, st);
    if (st != 0) offset = 0.0;
  }
}

int32_t word(const std::vector<char>& row, int k) {
  int32_t w = 0;
  // Copies the bytes because a character buffer promises no alignment for an int32_t. The index
  // counts words of four bytes, so k = 1 reads bytes 4 to 7.
  std::memcpy(&w, row.data() + 4 * k, 4);
  return w;
}

// Selection of a class as a bit set copy: -1 when a partial selection has
// nothing selected, 0 otherwise (bits 0 when every feature is used).
int selection_copy(const char* cover, int clen, int cls, const char* system, int slen, int& bits) {
  int selected = 0, total = 0;
  SELMEM(cover, clen, cls, system, slen, selected, total);
  // With 10 features in total, 10 selected gives 0 and no bit set, 4 selected gives a copy of the
  // set, and none selected gives -1. A total of 0 also counts as unrestricted.
  const bool partial = total > 0 && total != selected;
  if (partial && selected == 0) return -1;
  if (partial) {
    int b = 0;
    SELBIT(b);
    // The copy belongs to the caller's RouteDrawing, which closes it. It has to outlast the
    // caller's next SELMEM call for the class being drawn.
    bits = BITCPY(b);
  }
  return 0;
}

}  // namespace

void CDWRLN(const char* cover, int clen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            const int& recolour, const int32_t* colour, int& status) {
  // Walks the route records and breaks each route into pieces: measure ranges for a graph, point
  // lists for the map. The section selection limits which pieces come out, and the route selection
  // limits which records are visited.
  RouteDrawing d;
  status = open_common(d, cover, clen, system, slen, 8, symitem, silen, symtable, stlen, offitem, oilen, offtable,
                       otlen, true);
  if (status != 0) return;
  const bool graph = sgcmn().mode != 0;
  double tol = 0;
  if (graph) {
    float t = 0;
    SEGTOL(t);
    tol = t;
  } else {
    SDTOL(tol);
  }
  // Nothing selected among the sections is not an error; the routine returns with the status 0
  // that open_common left.
  if (selection_copy(cover, clen, 7, system, slen, d.bits) != 0) return;
  int selected = 0, total = 0;
  SELMEM(cover, clen, -8, system, slen, selected, total);
  const bool by_selection = total > 0;
  if (by_selection && selected == 0) return;
  std::vector<char> row(TAV_MAXREC);
  std::vector<double> pts(2 * SEC_MAXPTS);
  BreakScope brk;
  for (int rec = 0; !QBREAK() && next_feature(by_selection, rec);) {
    int st = 0;
    TAVGET(d.routes, rec, row.data(), st);
    if (st != 0) break;
    int symbol = 1000;
    double offset = 0;
    item_values(d, rec, recolour, colour, symbol, offset);
    const int route = word(row, 0);
    if (graph) {
      int rowno = 0;
      SEGIDX(word(row, 1), rowno, st);
      // A route for which SEGIDX finds no row in the graph is passed over and the next one is
      // tried.
      if (st != 0) continue;
      // Restarts the walk over the pieces for this route; without it EVTINT would carry on from
      // where the previous route stopped. EPTRST does the same for RTEPTS.
      EINRST();
      for (;;) {
        float a = 0, b = 0;
        EVTINT(d.sections, route, -1e35f, 1e35f, static_cast<float>(tol), d.bits, a, b, st);
        // An answer of -1 or above 0 ends this route normally; only values below -1 are errors
        // that stop the drawing.
        if (st == -1 || st > 0) break;
        if (st < 0) {
          status = fail("Error getting route measures");
          return;
        }
        SEGGLN(a, b, rowno, symbol, offset, st);
        if (st != 0) {
          status = fail("Error drawing route graph");
          return;
        }
      }
    } else {
      EPTRST();
      for (;;) {
        float a = 0, b = 0;
        int n = 0;
        double len = 0;
        RTEPTS(d.sections, d.arcs, route, 1, tol, d.bits, a, b, pts.data(), n, len, st);
        if (st == -1 || st > 0) break;
        if (st < 0) {
          status = fail("Error getting route points");
          return;
        }
        SEGDLN(n, pts.data(), len, symbol, offset, st);
        if (st != 0) {
          status = fail("Error drawing route points");
          return;
        }
      }
    }
  }
  status = 0;
}

void CDWSLN(const char* cover, int clen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            const int& recolour, const int32_t* colour, int& status) {
  // The mirror image of route drawing: the records are sections, and the selection of routes is
  // the additional filter. A section yields at most one piece, so there is no inner loop.
  RouteDrawing d;
  status = open_common(d, cover, clen, system, slen, 7, symitem, silen, symtable, stlen, offitem, oilen, offtable,
                       otlen, false);
  if (status != 0) return;
  const bool graph = sgcmn().mode != 0;
  if (graph) {
    int st = 0;
    TAVOAT(d.routes, cover, clen, 8, system, slen, 1, st);
    if (st != 0) {
      d.routes = 0;
      fail("Unable to open RAT for route system %1%", system, slen);
      status = fail("RAT must exist for stripmapping.");
      return;
    }
  }
  if (selection_copy(cover, clen, 8, system, slen, d.route_bits) != 0) return;
  int selected = 0, total = 0;
  SELMEM(cover, clen, -7, system, slen, selected, total);
  const bool by_selection = total > 0;
  if (by_selection && selected == 0) return;
  std::vector<char> row(TAV_MAXREC);
  std::vector<double> pts(2 * SEC_MAXPTS);
  int last_route = 0, rowno = 0;
  BreakScope brk;
  for (int rec = 0; !QBREAK() && next_feature(by_selection, rec);) {
    secrec sec;
    int st = 0;
    SECRDR(d.sections, rec, sec, st);
    if (st != 0) break;
    // The route filter applies only if routes are partly selected, and a section with route number
    // 0 passes it.
    if (sec.route != 0 && d.route_bits && !BITGET(d.route_bits, sec.route)) continue;
    int symbol = 1000;
    double offset = 0;
    item_values(d, rec, recolour, colour, symbol, offset);
    if (graph) {
      // The row is looked up only when the route changes: sections of routes 7, 7 and 9 in a row
      // cost two lookups. Since rowno is set to 0 first, a route record that cannot be read leaves
      // it 0, and the sections of that route are skipped below.
      if (sec.route != last_route) {
        last_route = sec.route;
        rowno = 0;
        TAVGET(d.routes, sec.route, row.data(), st);
        if (st == 0) SEGIDX(word(row, 1), rowno, st);
      }
      if (rowno == 0) continue;
      SEGGLN(sec.fmeas, sec.tmeas, rowno, symbol, offset, st);
      if (st != 0) {
        status = fail("Error drawing section graph");
        return;
      }
    } else {
      int n = 0;
      double len = 0;
      SECPTS(d.arcs, sec.arc, sec.fpos, sec.tpos, pts.data(), n, len, st);
      // An answer of 1 passes over this section without an error; other non-zero values stop the
      // drawing.
      if (st == 1) continue;
      if (st != 0) {
        status = fail("Error getting section points");
        return;
      }
      SEGDLN(n, pts.data(), len, symbol, offset, st);
      if (st != 0) {
        status = fail("Error drawing section points");
        return;
      }
    }
  }
  status = 0;
}
