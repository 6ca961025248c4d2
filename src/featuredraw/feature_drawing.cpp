// Coverage feature drawing: arcs, polygon boundaries, nodes, label points
// and regions, drawn with the current symbols through the symbol routines.
#include "featuredraw/feature_drawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/igl.h"
#include "maplib/library/item_channels.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "host/say.h"
#include "vkbase/text.h"
#include "maplib/library/hidden_items.h"
#include "maplib/library/selection.h"
#include "projection/prjcmn.h"
#include "symbols/line_symbols.h"
#include "symbols/marker_symbols.h"
#include "symbols/pen.h"
#include "symbols/symbol_windows.h"
#include "symbols/text_symbols.h"
#include "vkbase/bitsets.h"
#include "vkbase/user_break.h"
#include "vkfeat/coverage.h"
#include "vkfeat/drawing_services.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/polygons.h"

namespace {

constexpr int kPlotDevice = 1039;
constexpr int kDrawSymbol = 1000;
constexpr int kNoNext = 999999999;

// Selection state of a class limited to the map.
struct Selection {
  // A total of 0 means the class has no selection and its features are all drawn. With 3 of 10
  // selected, any() and partial() are both true; with 10 of 10 only any() is, so nothing needs
  // filtering.
  int selected = 0, total = 0;
  bool any() const { return total > 0; }
  bool partial() const { return total > 0 && total != selected; }
};
Selection selection(const char* cover, int length, int cls) {
  Selection s;
  SELGET(cover, length, -cls, s.selected, s.total);
  return s;
}
Selection selection(const char* cover, int length, int cls, const char* sub, int slen) {
  Selection s;
  SELMEM(cover, length, -cls, sub, slen, s.selected, s.total);
  return s;
}

// Coverage files and bit sets closed on every way out.
struct ArcFile {
  // 0 means nothing is open, and the destructor then closes nothing.
  int file = 0;
  ~ArcFile() {
    if (file) ARCCLS(file);
  }
  bool open(const char* cover, int length) {
    int st = 0;
    ARCOPN(file, cover, length, 1, 1, st);
    // Clears whatever number a failed open left behind, so that the destructor does not pass it to
    // ARCCLS.
    if (st != 0) file = 0;
    return st == 0;
  }
};
struct PalFile {
  int file = 0;
  ~PalFile() { close(); }
  bool open(const char* cover, int length, int kind) {
    int st = 0;
    PALOPN(file, cover, length, 1, kind, st);
    if (st != 0) file = 0;
    return st == 0;
  }
  // May be called before the scope ends: the number goes back to 0, so the destructor does not
  // close the file twice and the same object can be opened again.
  void close() {
    if (file) PALCLS(file);
    file = 0;
  }
};
struct LabFile {
  int file = 0;
  ~LabFile() {
    if (file) LABCLS(file);
  }
};
struct BitSet {
  int set = 0;
  BitSet() {
    int st = 0;
    BITCRE(set, st);
  }
  ~BitSet() { BITCLS(set); }
};

// HIDINF(2) is the symbol draw_arc switches to for hidden arcs. With HIDINF(1) at 1 and no such
// symbol, hidden arcs are left out altogether, their identifiers included.
bool hidden_skipped() { return HIDINF(1) == 1 && HIDINF(2) == 0; }

// One arc with the drawing symbol, or the hidden symbol when its identifier
// is hidden; then its identifier at the middle. reverse draws it from its
// last point to its first.
void draw_arc(const arcrec& arc, int mode, bool reverse) {
  const bool hidden = HIDTST(arc.userid) != 0;
  if (hidden && hidden_skipped()) return;
  int st = 0;
  // Mode 0 draws the line alone, 1 the line and the identifier, 2 the identifier alone.
  if (mode != 2) {
    if (hidden) CLNSYM(HIDINF(2));
    // The sign of the count carries the direction: a negative count asks CLINE for the points from
    // last to first.
    CLINE(reverse ? -arc.npts : arc.npts, arc.xy.data(), st);
    // Puts the drawing symbol back, so that a hidden arc's symbol does not carry over to the next
    // arc.
    CLNSYM(kDrawSymbol);
  }
  // The status is dropped: an arc of fewer than two points simply gets no number.
  if (mode != 0) ADWAID(arc.npts, arc.xy.data(), arc.userid, 0, st);
}

// Judged by the bounding box of the whole arc, so an arc is either drawn entire or skipped entire.
bool arc_visible(const arcrec& arc) {
  double box[4];
  BOXFD2(arc.xy.data(), arc.npts, box);
  int vis = 0;
  CVIS(box, vis);
  return vis != 0;
}

// Calls fn(arc number, adjacent polygon) for each entry of the arc list of
// the polygon last read into buf, reading long lists on block by block.
// False when a further block cannot be read.
template <class Fn>
bool each_entry(int file, palrec& buf, Fn fn) {
  // Kept apart from buf, because PALRDM reads further blocks into the same record during the loop.
  const int n = buf.narcs;
  for (int k = 1; k <= n; ++k) {
    // The first block is already in buf. If a block held 100 entries, entry 101 would be the first
    // to trigger a read, and it would then sit at index 0 of the new block.
    if (k > PAL_BLOCK && (k - 1) % PAL_BLOCK == 0) {
      int st = 0;
      PALRDM(file, k, buf, st);
      if (st != 0) return false;
    }
    const int32_t* e = buf.arcs + 3 * ((k - 1) % PAL_BLOCK);
    // A false from fn stops the walk but still returns true here, since false is kept for a failed
    // block read. A callback that fails must record that itself, as FDWARP does with its own flag.
    if (!fn(e[0], e[2])) return true;
  }
  return true;
}

// Set a bit for every arc of the visible polygons given by next(); 3060
// when an arc list cannot be read on.
template <class Next>
int mark_arcs(int file, int bits, Next next) {
  auto buf = std::make_unique<palrec>();
  for (int p = next(); p > 0 && !QBREAK(); p = next()) {
    int st = 0;
    PALRDR(file, p, *buf, st);
    // A polygon that cannot be read ends the marking quietly, and the arcs marked so far are still
    // drawn. Only a list that breaks off midway gives 3060.
    if (st != 0) break;
    int vis = 0;
    CVIS(buf->box, vis);
    if (!vis) continue;
    if (!each_entry(file, *buf, [&](int arc, int) {
          // Entries are signed by direction, so the bit is set by absolute number. An arc between
          // two polygons, listed by both, is marked once and so drawn once. Entries of 0 name no
          // arc.
          if (arc != 0) BITSET(bits, std::abs(arc), 1);
          return true;
        }))
      return 3060;
  }
  return 0;
}

// Draw the visible arcs whose bits are set, in ascending order.
void draw_marked(const ArcFile& arcs, int bits) {
  arcrec arc;
  // Searching again from a + 1 steps past the arc just drawn; a result of 0 ends the loop.
  for (int a = BITNXT(bits, 1); a > 0 && !QBREAK(); a = BITNXT(bits, a + 1)) {
    int st = 0;
    ARCRDR(arcs.file, a, arc, st);
    if (st != 0) break;
    // Tested again for each arc, because a visible polygon can have arcs that lie outside the
    // view.
    if (arc_visible(arc)) draw_arc(arc, 0, false);
  }
}

// Every visible arc in file order.
void draw_all_arcs(const ArcFile& arcs) {
  arcrec arc;
  // Nothing here advances rec: ARCRD moves on to the next arc itself, and its first nonzero status
  // ends the loop.
  for (int rec = 0, st = 0; !QBREAK();) {
    ARCRD(arcs.file, rec, arc, st);
    if (st != 0) break;
    if (arc_visible(arc)) draw_arc(arc, 0, false);
  }
}

// Identifier text beside a feature's point, in the display projection when
// the map draws in projected map units.
void draw_identifier(double x, double y, int id, bool blank) {
  int st = 0;
  const bool projected = VALMAP(5) == 2 && VALPRJ(1, 1) != -1;
  if (projected) {
    // A copy is projected, because TRNPRJ changes the coordinates in place.
    double p[2] = {x, y};
    int parts = 0;
    TRNPRJ(p, 1, 2, 1, parts, nullptr, st);
    CUNITS(3, st);
    CMOVE(p[0], p[1]);
  } else {
    CMOVE(x, y);
  }
  // The blank keeps the number clear of a marker drawn at the same point. ADWNOD asks for it in
  // mode 1, where it draws both.
  if (blank) CTEXT(1, " ", 1);
  CNUMBR(id);
  // Comes after CNUMBR so that the move and the number are both drawn under units 3.
  if (projected) CUNITS(2, st);
}

}  // namespace

BreakScope::BreakScope() { BRKSET(); }
BreakScope::~BreakScope() { BRKCLR(); }

bool next_feature(bool by_selection, int& rec) {
  // Without a selection the result is true for any rec from 0 up, so the caller has to notice the
  // end, for instance by a failed read.
  if (!by_selection) return ++rec > 0;
  SELNXT(rec);
  return rec > 0;
}

// The angle is stored first and the current marker symbol then set again through SYMCHG, so that
// the symbol takes it up. It stays for later markers, which is why ADWLAB and FDWNOD set it back
// to 0.
void CMKROT(const float& angle) {
  cmkcmn().angle = angle;
  SYMCHG(2, cmkcmn().cursym);
}

// Finds the point halfway along the line by length, looking at no more than the first 500 points.
// For (0,0), (4,0), (4,2) the running lengths are 0, 4, 6 and half is 3, so segment 1 is chosen
// with f = 0.75 and the result is (3,0). With no points, all results are 0.
void AMIDPT(const int& n, const double* xy, int& segment, double& x, double& y) {
  const int m = std::min(n, 500);
  segment = 0;
  x = y = 0.0;
  if (m < 1) return;
  std::vector<double> d(static_cast<size_t>(m), 0.0);
  for (int i = 1; i < m; ++i)
    d[i] = d[i - 1] + std::hypot(xy[2 * i] - xy[2 * i - 2], xy[2 * i + 1] - xy[2 * i - 1]);
  const double half = d[m - 1] / 2;
  for (int i = 1; i < m; ++i)
    if (d[i] > half) {
      // The divisor is above 0: this is the first length greater than half, so the one before it
      // is at most half.
      const double f = (half - d[i - 1]) / (d[i] - d[i - 1]);
      segment = i;
      x = xy[2 * i - 2] + f * (xy[2 * i] - xy[2 * i - 2]);
      y = xy[2 * i - 1] + f * (xy[2 * i + 1] - xy[2 * i - 1]);
      return;
    }
  // Reached when the length is 0, as for a single point or points that all coincide; segment stays
  // 0.
  x = xy[2 * m - 2];
  y = xy[2 * m - 1];
}

void ADWAID(const int& n, const double* xy, const int& id, const int& where, int& status) {
  if (n < 2) {
    // ERRMSG holds the text for this code.
    status = 1001;
    return;
  }
  double x = 0, y = 0;
  int seg = 0;
  // 1 puts the number at the last point, within the same limit of 500 points; any other value puts
  // it at the middle.
  if (where == 1) {
    const int m = std::min(n, 500);
    x = xy[2 * m - 2], y = xy[2 * m - 1];
  } else {
    AMIDPT(n, xy, seg, x, y);
  }
  CMOVE(x, y);
  CNUMBR(id);
  status = 0;
}

void ADWNOD(const double& x, const double& y, const int& id, const int& mode, int& status) {
  // Mode 0 draws the marker alone, 1 the marker and the identifier, 2 the identifier alone.
  if (mode != 2) CMARK(x, y, 0);
  if (mode != 0) draw_identifier(x, y, id, mode == 1);
  status = 0;
}

void ADWLAB(const int& id, const double* point, const double* box, const int& mode, int& status) {
  const double x = point[0], y = point[1];
  const bool boxed = box[0] != x || box[1] != y || box[2] != x || box[3] != y;
  if (mode != 2) {
    // When the box differs from the point, box[1] is used as the marker's angle; a box collapsed
    // onto the point gives angle 0.
    CMKROT(boxed ? static_cast<float>(box[1]) : 0.0f);
    CMARK(x, y, 0);
    CMKROT(0.0f);
  }
  if (mode != 0) draw_identifier(x, y, id, false);
  status = 0;
}

// Walks from polygon to adjacent polygon, so that an arc between two of them is drawn from the
// side reached first and passed over from the other. cls says whether a partial selection filters
// polygons (3) or arcs (2).
void FDWARP(const int& cls, const char* cover, int length, const int& mode, int& status) {
  status = 0;
  const Selection sel = selection(cover, length, cls);
  if (sel.partial() && sel.selected == 0) return;
  const bool polymode = sel.partial() && cls == 3;
  const bool arcmode = sel.partial() && cls == 2;
  ArcFile arcs;
  if (!arcs.open(cover, length)) {
    status = 3010;
    return;
  }
  PalFile pals;
  if (!pals.open(cover, length, 1)) {
    status = 3060;
    return;
  }
  BitSet visited;
  int n = 0;
  PALREC(pals.file, n);
  BITSET(visited.set, n + 1, 1);
  auto buf = std::make_unique<palrec>();
  arcrec arc;
  BreakScope brk;
  for (int p = 1; p >= 1 && p <= n && !QBREAK();) {
    // Holds the lowest neighbour found so far. If polygon 1 borders 4 and 3, the walk goes on to
    // 3; there 1 is already visited, so 4 comes next. With no neighbour left, BITLOW supplies the
    // next unvisited polygon.
    int next = kNoNext;
    // An unselected polygon draws nothing and is only marked as visited below.
    if (!(polymode && !QSELCT(p))) {
      int st = 0;
      PALRDR(pals.file, p, *buf, st);
      if (st != 0) break;
      int vis = 0;
      CVIS(buf->box, vis);
      bool failed = false;
      if (vis && !each_entry(pals.file, *buf, [&](int a, int q) {
            if (a == 0) return true;
            // A visited neighbour has already drawn the arc they share. An unselected one was
            // marked without drawing, so the arc must still be drawn from this side.
            if (BITGET(visited.set, q) && !(polymode && !QSELCT(q))) return true;
            if (!(arcmode && !QSELCT(std::abs(a)))) {
              ARCRDR(arcs.file, std::abs(a), arc, st);
              if (st != 0) {
                failed = true;
                return false;
              }
              draw_arc(arc, mode, a < 0);
            }
            // Adjacent polygons below 1 (outside the coverage) are not
            // visited: they would end the walk early.
            if (q >= 1 && q < next && q != p) next = q;
            return true;
          }))
        return;  // a long arc list that cannot be read on ends the walk
      if (failed) {
        // Any nonzero status sends FDWARC and FDWPOL on to their own loops.
        status = -1;
        return;
      }
    }
    // Set only after the arc list is done: an arc with p on both sides would otherwise be taken as
    // already drawn.
    BITSET(visited.set, p, 1);
    // Once polygons 1 to n are all set, BITLOW has nothing left in that range and the loop
    // condition ends the walk.
    p = next != kNoNext ? next : BITLOW(visited.set);
  }
}

void FDWARC(const char* cover, int length, const int& mode, int& status) {
  if (VALOF(1) == kPlotDevice) {
    // The walk needs the polygon file. When it fails, the plain loop below still draws the arcs,
    // and the status is cleared first so that the walk's code is not reported.
    FDWARP(2, cover, length, mode, status);
    if (status == 0) return;
  }
  status = 0;
  const Selection sel = selection(cover, length, 2);
  if (sel.any() && sel.selected == 0) return;
  ArcFile arcs;
  if (!arcs.open(cover, length)) {
    status = 3010;
    return;
  }
  arcrec arc;
  BreakScope brk;
  for (int rec = 0, st = 0; !QBREAK();) {
    // With a selection, SELNXT supplies the record numbers and ARCRDR reads each directly;
    // otherwise ARCRD reads straight through the file.
    if (sel.any()) {
      SELNXT(rec);
      if (rec <= 0) break;
      ARCRDR(arcs.file, rec, arc, st);
    } else {
      ARCRD(arcs.file, rec, arc, st);
    }
    if (st != 0) break;
    if (arc_visible(arc)) draw_arc(arc, mode, false);
  }
}

void FDWPOL(const char* cover, int length, int& status) {
  if (VALOF(1) == kPlotDevice) {
    FDWARP(3, cover, length, 0, status);
    if (status == 0) return;
  }
  status = 0;
  const Selection sel = selection(cover, length, 3);
  if (sel.any() && sel.selected == 0) return;
  BreakScope brk;
  ArcFile arcs;
  // With no polygon left out, the arcs are drawn straight from the arc file, and the polygon file
  // is only checked to exist.
  if (!sel.partial()) {
    int exists = 0;
    PALEXI(cover, length, exists);
    if (!exists) status = 3060;
    else if (!arcs.open(cover, length)) status = 3010;
    else draw_all_arcs(arcs);
    return;
  }
  PalFile pals;
  if (pals.open(cover, length, 1)) {
    BitSet bits;
    status = mark_arcs(pals.file, bits.set, [] {
      // Starts at 0 on every call, so the place in the selection is kept by SELNXT and not by f.
      int f = 0;
      SELNXT(f);
      return f;
    });
    pals.close();
    if (status != 0) return;
    if (!arcs.open(cover, length)) {
      status = 3010;
      return;
    }
    draw_marked(arcs, bits.set);
  } else if (pals.open(cover, length, 2)) {
    // Opening kind 2 only shows that it exists. The polygon numbers carried by each arc then
    // decide what is drawn.
    pals.close();
    if (!arcs.open(cover, length)) {
      status = 3010;
      return;
    }
    arcrec arc;
    for (int rec = 0, st = 0; !QBREAK();) {
      ARCRD(arcs.file, rec, arc, st);
      if (st != 0) break;
      // An arc with polygon 0 on either side is drawn whatever the selection, and the order of the
      // tests keeps 0 from reaching QSELCT.
      if (arc.lpoly == 0 || arc.rpoly == 0 || QSELCT(arc.lpoly) || QSELCT(arc.rpoly))
        CLINE(arc.npts, arc.xy.data(), st);
    }
  } else {
    status = 3060;
  }
}

// Nodes have no file of their own here: they are found as the two ends of each arc, and the first
// arc to reach a node gives its position.
void FDWNOD(const char* cover, int length, const int& mode, const char* item, int ilen, int& status) {
  status = 0;
  const Selection sel = selection(cover, length, 4);
  if (sel.partial() && sel.selected == 0) return;
  struct Channels {
    int angle = 0, id = 0, chosen = 0;
    // Runs on every return, closing only what was opened and turning the marker angle back to 0.
    ~Channels() {
      if (angle) GETCLS(angle);
      if (id) GETCLS(id);
      if (chosen) BITCLS(chosen);
      CMKROT(0.0f);
    }
  } ch;
  if (sel.partial()) {
    int bits = 0;
    SELBIT(bits);
    // A copy, because ch closes its set at the end and the one from SELBIT must stay open.
    ch.chosen = BITCPY(bits);
  }
  ArcFile arcs;
  if (!arcs.open(cover, length)) {
    status = 3010;
    return;
  }
  BitSet done;
  const bool with_item = !f772c(item, ilen).empty();
  int exists = 0;
  if (mode >= 0 || with_item) TAVEAT(cover, length, 4, exists);
  const char blank[1] = {' '};
  int st = 0;
  if (with_item) {
    GETOPN(ch.angle, cover, length, 4, item, ilen, blank, 1, blank, 1, st);
    if (st != 0) {
      ch.angle = 0;
      say(NONFTL, "Unable to open NAT file.");
      return;
    }
  }
  // With a table and a mode from 0 up, identifiers are read from the table; otherwise the node
  // number itself serves as identifier.
  if (exists && mode >= 0) {
    char id_item[32];
    FATITM(cover, length, 4, 2, id_item, 32);
    GETOPN(ch.id, cover, length, 4, id_item, 32, blank, 1, blank, 1, st);
    if (st != 0) {
      ch.id = 0;
      say(NONFTL, "Unable to open NAT file.");
      return;
    }
  }
  arcrec arc;
  BreakScope brk;
  for (int rec = 0; !QBREAK();) {
    ARCRD(arcs.file, rec, arc, st);
    if (st != 0) break;
    if (arc.npts < 1) continue;
    // Keeps the index of the last point at 499 or below, the same limit as in AMIDPT and ADWAID.
    const int last = std::min(arc.npts, 500) - 1;
    const struct {
      int node;
      double x, y;
    } ends[2] = {{arc.fnode, arc.xy[0], arc.xy[1]}, {arc.tnode, arc.xy[2 * last], arc.xy[2 * last + 1]}};
    for (const auto& e : ends) {
      // A number below 1 has no table record and no bit in done. Without channels such an end is
      // drawn each time it occurs; with a channel open the drawing stops with -2.
      if (e.node < 1) {
        if (ch.angle || ch.id) {
          say(NONFTL, "Bad ARC-NODE relationship encountered.");
          status = -2;
          return;
        }
        CMKROT(0.0f);
        if (!HIDTST(e.node)) ADWNOD(e.x, e.y, e.node, mode, st);
        continue;
      }
      if (BITGET(done.set, e.node)) continue;
      if (!ch.chosen || BITGET(ch.chosen, e.node)) {
        double v = 0;
        int id = e.node;
        float angle = 0.0f;
        if (ch.id) {
          GETVAL(ch.id, e.node, v, st);
          // Converting a value that is not finite or does not fit an int is undefined in C++, so
          // the node number is kept instead.
          if (st == 0 && std::isfinite(v) && std::fabs(v) < 2147483647.0) id = static_cast<int>(v);
        }
        if (ch.angle) {
          GETVAL(ch.angle, e.node, v, st);
          if (st == 0) angle = static_cast<float>(v);
        }
        CMKROT(angle);
        if (!HIDTST(id)) ADWNOD(e.x, e.y, id, mode, st);
      }
      // Set for unselected nodes too, so that each node is dealt with once however many arcs meet
      // there.
      BITSET(done.set, e.node, 1);
    }
  }
}

void FDWPNT(const char* cover, int length, const int& mode, int& status) {
  status = 0;
  const Selection sel = selection(cover, length, 1);
  if (sel.any() && sel.selected == 0) return;
  LabFile labs;
  int st = 0;
  LABOPN(labs.file, cover, length, 1, 1, st);
  if (st != 0) {
    labs.file = 0;
    status = 3030;
    return;
  }
  labrec lab;
  BreakScope brk;
  for (int rec = 0; !QBREAK();) {
    if (sel.any()) {
      SELNXT(rec);
      if (rec <= 0) break;
      LABRDR(labs.file, rec, lab, st);
    } else {
      LABRD(labs.file, rec, lab, st);
    }
    if (st != 0) break;
    // Visibility is tested on the point alone; the label's own box goes to ADWLAB, which takes the
    // marker angle from it.
    double box[4] = {lab.x, lab.y, lab.x, lab.y};
    int vis = 0;
    CVIS(box, vis);
    const double point[2] = {lab.x, lab.y};
    if (vis) ADWLAB(lab.userid, point, lab.box, mode, st);
  }
}

void FDWREG(const char* cover, int length, const char* subclass, int sublen, int& status) {
  status = 0;
  const Selection sel = selection(cover, length, 11, subclass, sublen);
  if (sel.partial() && sel.selected == 0) return;
  int topology = 0;
  RXPPRL(cover, length, subclass, sublen, topology);
  if (topology != 2) {
    status = -6;
    return;
  }
  char name[256];
  FNAME(cover, length, subclass, sublen, name, 256, 90);
  PalFile pals;
  if (!pals.open(name, 256, 3)) {
    status = 3060;
    return;
  }
  BitSet bits;
  BreakScope brk;
  // p lives outside the callback so that it keeps counting between calls: 1 to n, then 0 to end
  // the marking.
  int n = 0, p = 0;
  PALREC(pals.file, n);
  status = mark_arcs(pals.file, bits.set, [&] {
    if (sel.any()) {
      int f = 0;
      SELNXT(f);
      return f;
    }
    return ++p <= n ? p : 0;
  });
  pals.close();
  // Drawing starts only after all marking is done, so a failure here leaves nothing half drawn.
  if (status != 0) return;
  ArcFile arcs;
  if (!arcs.open(cover, length)) {
    status = 3010;
    return;
  }
  draw_marked(arcs, bits.set);
}

// Codes not listed, among them 0 and the negative statuses set in the drawing calls, print
// nothing.
void ERRMSG(const int& code) {
  const char* text = nullptr;
  switch (code) {
    case 3090: text = "No topology found for coverage"; break;
    case 3011: text = "No arcs within ARC file"; break;
    case 2002: text = "Error accessing label file"; break;
    case 3110: text = "Bad TIC file"; break;
    case 3100: text = "Poorly formed coverage file (internal errors)"; break;
    case 3080: text = "Cannot open codetable file"; break;
    case 3070: text = "Cannot open centroid file"; break;
    case 3060: text = "Cannot open PAL file"; break;
    case 3050: text = "Cannot open ALT file"; break;
    case 3040: text = "Cannot open NCT file"; break;
    case 3030: text = "Cannot open label file"; break;
    case 3020: text = "Cannot open tic file"; break;
    case 3010: text = "Cannot open ARC file"; break;
    case 3000: text = "Cannot find coverage"; break;
    case 2101: text = "Arcs Cannot Be Plotted/&Invalid Symbol Number"; break;
    case 2020: text = "Centroid from wrong polygon"; break;
    case 2010: text = "ARC not part of desired polygon"; break;
    case 2001: text = "Error accessing ARC file"; break;
    case 1001: text = "Invalid number of points in ARC"; break;
    case 1000: text = "IGL Error"; break;
    default: return;
  }
  say(NONFTL, text);
}
