// Selection by box: the features of one class of a coverage are added to,
// kept in or removed from the current set by whether they meet a box. Each
// class finds a feature's place its own way (label points, arc vertices,
// polygon boundaries, a node's arc end, annotation outlines, section
// portions of arcs, routes through their sections); the coverage's bin
// index narrows the features tested where it has one.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "maplib/library/text_calls.h"
#include "maplib/library/item_channels.h"
#include "maplib/library/routes.h"
#include "mapslots/records.h"
#include "maplib/library/bin_index.h"
#include "maplib/library/hidden_items.h"
#include "maplib/library/selection.h"
#include "plot/shared/plot_file.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "drawing/kernel_entries.h"

namespace {

// Both the buffer size in SELBOX and the length handed to kernel_save and kernel_restore; the
// three must agree.
constexpr int KERNEL_SAVE_WORDS = 400;

// The codes left out (5, 9, 10) have no case in Features::open(). A class added here also needs
// its case there and in meets(), and an entry in the 12-entry table of candidates(), which is
// indexed by the code.
bool known_class(int cls) {
  return cls == 1 || cls == 2 || cls == 3 || cls == 4 || cls == 6 || cls == 7 || cls == 8 || cls == 11;
}

[[noreturn]] void fatal_selbox(const char* text) {
  MESRTN("SELBOX", 6);
  FATAL(text, static_cast<int>(std::strlen(text)), -1);
}

void check_class(int cls) {
  if (known_class(cls)) return;
  MESINT(cls);
  fatal_selbox("%1% is not a recognized feature class code");
}

// The box is xmin, ymin, xmax, ymax, and points on its edges count as inside.
bool inside_point(double x, double y, const double* box) {
  return box[0] <= x && x <= box[2] && box[1] <= y && y <= box[3];
}

// A line of n points against the box, given the line's extent.
bool line_meets(const double* xy, int n, const double* extent, const double* box, bool inside) {
  // Relation 0 is taken as the extent lying within the box, which settles both rules at once; 2 is
  // taken as the two being apart. Any other value leaves the line partly outside, so the
  // completely-inside rule fails without a look at the segments.
  int relation = 0;
  BOXCMP(box, extent, relation);
  if (relation == 0) return true;
  if (relation == 2 || inside) return false;
  // A line of one point has no segment, so it can pass only by its extent above.
  for (int k = 0; k + 1 < n; ++k) {
    int meets = 0;
    SEGBOX(&xy[2 * k], &xy[2 * k + 2], box, meets);
    if (meets) return true;
  }
  return false;
}

bool line_meets(const double* xy, int n, const double* box, bool inside) {
  double extent[4];
  BOXFD2(xy, n, extent);
  return line_meets(xy, n, extent, box, inside);
}

// Odd crossings of the rings' segments left of the box corner (xmin, ymin):
// the corner lies inside the rings. A vertex on the line y = ymin is first
// moved just above it, so that no segment touches the line at an end.
bool corner_inside(std::vector<std::vector<double>>& rings, const double* box) {
  // Worked case: for the ring (0,0) (4,0) (4,4) (0,4) (0,0) and the corner (2,1), only the two
  // upright sides span y = 1. They cross it at x = 4 and x = 0; only 0 is at or left of 2, so the
  // count is 1 and the corner is inside.
  const double xmin = box[0], ymin = box[1];
  // The smallest possible step up keeps the shape practically unchanged, yet puts the vertex on
  // one definite side. Two segments rising through a shared vertex at ymin then count once, not
  // twice. The rings are changed in place, so callers must pass vertices they no longer need.
  const double above = std::nextafter(ymin, std::numeric_limits<double>::infinity());
  int count = 0;
  for (auto& xy : rings) {
    for (size_t i = 1; i < xy.size(); i += 2)
      if (xy[i] == ymin) xy[i] = above;
    for (size_t i = 0; i + 3 < xy.size(); i += 2) {
      double x1 = xy[i], y1 = xy[i + 1], x2 = xy[i + 2], y2 = xy[i + 3];
      if (std::min(y1, y2) > ymin || std::max(y1, y2) < ymin) continue;
      if (y2 - y1 != 0) {
        double x = (x2 - x1) * (ymin - y1) / (y2 - y1) + x1;
        if (xmin >= x) ++count;
      } else {
        count += (x1 <= xmin) + (x2 <= xmin);
      }
    }
  }
  return count % 2 == 1;
}

// The open files of one class of a coverage and its feature test.
struct Features {
  std::string cover;  // full path
  int cls = 0;
  std::string sub;  // 128 characters
  double box[4] = {};
  bool inside = false;  // completely-inside rule
  // The sign of SELBOX's mode is split off into `inside`; walk() acts on 1 (add), 2 (keep) and 4
  // (remove).
  int mode = 0;         // absolute box mode
  int arcs = 0, labs = 0, pals = 0, anns = 0, table = 0, sections = 0, ids = 0;
  int count = 0;
  // Filled by candidates(): cand is the candidate bit set. walk() reads t == 0 as no narrowing by
  // the index, and c > 0 as there being candidates to test.
  int cand = 0, c = 0, t = 0;
  std::unique_ptr<palrec> pal;
  std::unique_ptr<annrec> ann;
  // One scratch record for all arc reads; each read_arc() overwrites it, so use its vertices
  // before the next read.
  arcrec arc;
  std::vector<char> row;
  // Definition of the node table's first item, which node_meets() decodes as an arc number.
  tavitm first_item;

  const char* path() const { return cover.c_str(); }
  int plen() const { return static_cast<int>(cover.size()); }

  // Returns the status it is given, so that open() can report, close and leave in one statement.
  // Handles whose opening failed must be zeroed first, or close() would try to close them.
  int fail(const char* text, int status) {
    NONFTL(text, static_cast<int>(std::strlen(text)), -1);
    close();
    return status;
  }

  bool open_arcs() {
    int st = 0;
    ARCOPN(arcs, path(), plen(), 1, 0, st);
    if (st != 0) arcs = 0;
    return st == 0;
  }

  // Also sets the feature count, from the table's record count; nodes and routes are counted this
  // way.
  bool open_table(int table_cls) {
    int st = 0;
    TAVOAT(table, path(), plen(), table_cls, sub.data(), SEL_NAMELEN, 1, st);
    if (st != 0) {
      table = 0;
      return false;
    }
    count = TAVINF(table, 6);
    return true;
  }

  // Open the class's files and count its features: 0, or the failure status
  // (with its message; every file is closed again).
  int open() {
    int st = 0;
    switch (cls) {
      case 1:
        LABOPN(labs, path(), plen(), 1, 0, st);
        if (st != 0) return labs = 0, fail("Cannot open LAB file", -1);
        LABREC(labs, count);
        return 0;
      case 2:
        if (!open_arcs()) return fail("Cannot open ARC file.", -1);
        ARCREC(arcs, count);
        return 0;
      case 3:
      // Both polygon classes share the reading code and need the arc file for their boundaries.
      // Class 11 takes its polygon file's name from the subclass, and a failure to open that file
      // is fatal instead of a returned status.
      case 11: {
        if (cls == 3) {
          PALOPN(pals, path(), plen(), 1, 0, st);
          if (st != 0) return pals = 0, fail("Cannot open PAL file.", -2);
        } else {
          char file[256];
          FNAME(path(), plen(), sub.data(), SEL_NAMELEN, file, 256, 90);
          PALOPN(pals, file, LENCHR(file, 256), 1, 3, st);
          if (st != 0) {
            pals = 0;
            // fatal_selbox() does not return, so the files have to be closed before it.
            close();
            fatal_selbox("Could not open RPL file");
          }
        }
        PALREC(pals, count);
        if (!open_arcs()) return fail("Cannot open ARC file.", -1);
        pal = std::make_unique<palrec>();
        return 0;
      }
      case 4: {
        if (!open_arcs() || !open_table(4)) return fail("Cannot open Node file", -1);
        char name[TAV_ITEMLEN];
        IRDITM(table, 1, name, TAV_ITEMLEN, first_item, st);
        if (st != 0) return fail("Cannot open Node file", -1);
        row.assign(TAV_MAXREC, ' ');
        return 0;
      }
      case 6:
        ANNOPN(anns, path(), plen(), sub.data(), SEL_NAMELEN, 1, 0, st);
        if (st != 0) return anns = 0, fail("Cannot open Annotation file", -1);
        ANNREC(anns, count);
        ann = std::make_unique<annrec>();
        return 0;
      case 7:
      case 8:
        if (!open_arcs()) return fail(cls == 7 ? "Cannot open Section file" : "Cannot open Route file", -1);
        SECOPN(sections, path(), plen(), sub.data(), SEL_NAMELEN, 1, st);
        if (st != 0) {
          sections = 0;
          return fail(cls == 7 ? "Cannot open Section file" : "Cannot open Route file", -1);
        }
        // A section is a feature by itself, so the section file gives the count; a route is made
        // of several sections, so its count comes from the route table.
        if (cls == 7) {
          SECREC(sections, count);
        } else if (!open_table(8)) {
          return fail("Cannot open Route file", -1);
        }
        return 0;
    }
    return 0;
  }

  // A zero handle means not open, which lets open() fail at any stage and still clean up through
  // here.
  void close() {
    if (labs) LABCLS(labs);
    if (arcs) ARCCLS(arcs);
    if (pals) PALCLS(pals);
    if (anns) ANNCLS(anns);
    if (table) TAVCLS(table);
    if (sections) SECCLS(sections);
    if (ids) GETCLS(ids);
    if (cand) BITCLS(cand);
    labs = arcs = pals = anns = table = sections = ids = 0;
  }

  // Candidates of the bin index (arcs for nodes, sections and routes).
  void candidates() {
    // Indexed by class code. Nodes, sections and routes (4, 7, 8) get the same kind as arcs, 2, so
    // for them the bits of cand are arc numbers, not feature numbers.
    static const int kinds[12] = {0, 1, 2, 3, 2, 0, 4, 2, 2, 0, 0, 5};
    const int kind = kinds[cls];
    // Annotations and class 11 polygons exist per subclass, so their index is looked up with the
    // subclass name too.
    if (cls == 6 || cls == 11)
      BINSL2(path(), plen(), sub.data(), SEL_NAMELEN, kind, box, cand, c, t);
    else
      BINSEL(path(), plen(), kind, box, cand, c, t);
  }

  // The identifier channel of the hidden rule (arcs and nodes).
  void open_ids() {
    if (cls != 2 && cls != 4) return;
    int st = 0;
    CFCEXI(path(), plen(), cls, " ", 1, st);
    if (st != 2) return;
    char dir[128], owner[8], prefix[32];
    TAVARC(path(), plen(), dir, 128, owner, 8, prefix, 32);
    std::string item = f772c(prefix, 32) + "-ID";
    GETOPN(ids, path(), plen(), cls, item.data(), static_cast<int>(item.size()), " ", 1, " ", 1, st);
    // With no channel open, hidden() falls back on the feature number itself as the identifier.
    if (st != 0) ids = 0;
  }

  bool hidden(int f) {
    int id = f;
    if (ids) {
      double value = 0;
      int st = 0;
      GETVAL(ids, f, value, st);
      if (st == 0) id = static_cast<int>(std::trunc(value));
    }
    if (!HIDTST(id)) return false;
    // A node on the hidden list is hidden outright; an arc only while HIDINF(2) is 0.
    return cls == 4 || HIDINF(2) == 0;
  }

  // Success also means that the vertex array really holds npts points, so callers may index up to
  // 2 * npts - 1. An arc of no points still succeeds; callers that need a vertex must check npts.
  bool read_arc(int n) {
    int st = 0;
    ARCRDR(arcs, n, arc, st);
    return st == 0 && arc.npts >= 0 && arc.xy.size() >= 2 * static_cast<size_t>(arc.npts);
  }

  // Nodes and sections are walked over the whole current set, so this is where the index saves
  // them the reading of arcs.
  bool candidate_arc(int n) const { return n > 0 && BITGET(cand, n) == 1; }

  bool polygon_meets(int f) {
    int st = 0;
    PALRDR(pals, f, *pal, st);
    if (st != 0) return false;
    int relation = 0;
    BOXCMP(box, pal->box, relation);
    if (relation == 0) return true;
    if (relation == 2 || inside) return false;
    std::vector<std::vector<double>> rings;
    for (int j = 1; j <= pal->narcs; ++j) {
      // The polygon record holds PAL_BLOCK arc entries at a time. j counts from 1 over the entire
      // list and place from 0 within the block, so j = PAL_BLOCK + 1 gives place 0 and triggers
      // the reading of the next block.
      const int place = (j - 1) % PAL_BLOCK;
      if (j > PAL_BLOCK && place == 0) {
        PALRDM(pals, j, *pal, st);
        if (st != 0) return false;
      }
      const int32_t* e = &pal->arcs[3 * place];
      // An entry is three words: a signed arc number, then two more, of which the third is
      // compared with the polygon's own number. Zero entries carry no arc. In class 3 an arc with
      // this same polygon in the third word does not bound it, so it must neither meet the box nor
      // count as a crossing.
      if (e[0] == 0 || (cls == 3 && e[2] == f)) continue;
      // The sign is dropped because neither the segment test nor the crossing count depends on the
      // arc's direction.
      if (!read_arc(std::abs(e[0]))) return false;
      for (int k = 0; k + 1 < arc.npts; ++k) {
        int meets = 0;
        SEGBOX(&arc.xy[2 * k], &arc.xy[2 * k + 2], box, meets);
        if (meets) return true;
      }
      rings.push_back(std::move(arc.xy));
      arc.xy.clear();
    }
    // No boundary segment meets the box here, so the box lies wholly inside or wholly outside the
    // rings and one corner decides. Polygon 1 of class 3 is the area outside its rings, so its
    // answer is turned round: a box within the rings meets polygon 5 but not polygon 1.
    return corner_inside(rings, box) != (cls == 3 && f == 1);
  }

  bool node_meets(int f) {
    int st = 0;
    TAVGET(table, f, row.data(), st);
    if (st != 0) return false;
    double value = 0;
    char text[8];
    TAVDEC(row.data(), static_cast<int>(row.size()), first_item, value, text, 8, st);
    if (st != 0) return false;
    int a = static_cast<int>(std::trunc(value));
    if (!candidate_arc(a) || !read_arc(a) || arc.npts < 1) return false;
    // The node sits at the arc's first vertex if it is the from-node, otherwise at the last: with
    // 3 points, that is index 4 for x and 5 for y.
    const double* p = f == arc.fnode ? &arc.xy[0] : &arc.xy[2 * arc.npts - 2];
    return inside_point(p[0], p[1], box);
  }

  bool annotation_meets(int f) {
    int st = 0;
    ANNRDR(anns, f, *ann, st);
    if (st != 0) return false;
    std::vector<double> outline;
    double extent[4];
    int n = 0;
    // The two PLTSUS calls are a pair around ANNCPL; do not put a return between them.
    PLTSUS(1);
    map_text_calls().ANNCPL(*ann, 0.0, 0, n, outline, extent);
    PLTSUS(0);
    return line_meets(outline.data(), n, extent, box, inside);
  }

  bool section_meets(int f) {
    secrec s;
    int st = 0;
    SECRDR(sections, f, s, st);
    if (st != 0 || !candidate_arc(s.arc) || !read_arc(s.arc)) return false;
    // Positions are percentages along the arc, so a difference of 100 in either direction is the
    // whole arc and no portion has to be cut.
    if (std::fabs(s.fpos - s.tpos) == 100.0f) return line_meets(arc.xy.data(), arc.npts, box, inside);
    // Room for every vertex plus the two cut ends; the same limit of npts + 2 points is passed to
    // APORTN.
    std::vector<double> part(2 * (static_cast<size_t>(arc.npts) + 2));
    int nout = 0;
    double length = 0, work[4];
    APORTN(arc.xy.data(), arc.npts, s.fpos, s.tpos, arc.npts + 2, part.data(), nout, length, work, st);
    if (st != 0) return false;
    return line_meets(part.data(), nout, box, inside);
  }

  bool route_meets(int f) {
    int visible = 0, st = 0;
    // The arc candidates go straight into the route test, which takes them in place of
    // candidate_arc().
    RTEVIS2(sections, arcs, cand, f, inside ? 1 : 0, box, visible, st);
    return st == 0 && visible == 1;
  }

  // The feature's test against the box.
  bool meets(int f) {
    // The completely-inside rule plays no part for labels and nodes, since a single point is
    // either in the box or not.
    switch (cls) {
      case 1: {
        labrec lab;
        int st = 0;
        LABRDR(labs, f, lab, st);
        return st == 0 && inside_point(lab.x, lab.y, box);
      }
      case 2:
        return read_arc(f) && line_meets(arc.xy.data(), arc.npts, box, inside);
      case 3:
      case 11:
        return polygon_meets(f);
      case 4:
        return node_meets(f);
      case 6:
        return annotation_meets(f);
      case 7:
        return section_meets(f);
      default:
        return route_meets(f);
    }
  }

  // SELBOX's test: the class's own, under the hidden and outside-polygon
  // rules.
  bool passes(int f) {
    // Polygon 1 can never be added by a box and is always dropped when keeping. In removal it goes
    // without a test if the index did not narrow the features; otherwise it is tested like the
    // others.
    if (cls == 3 && f == 1) {
      if (mode == 1 || mode == 2) return false;
      if (mode == 4 && t == 0) return true;
    }
    // Hidden arcs and nodes cannot be added or kept, but can still be removed, so mode 4 skips
    // this test and SELBOX opens no identifier channel for it.
    if (mode != 4 && (cls == 2 || cls == 4) && hidden(f)) return false;
    return meets(f);
  }
};

// Visit the set bits of `bits` among 1..total.
template <class Visit>
void each_bit(int bits, int total, Visit visit) {
  // The search resumes at f + 1, so a visitor may clear the bit it is given. Bits beyond total are
  // ignored.
  for (int f = BITNXT(bits, 1); f > 0 && f <= total; f = BITNXT(bits, f + 1)) visit(f);
}

// Clear from `bits` each feature that does not pass.
template <class Pass>
void keep_passing(int bits, int total, Pass pass) {
  each_bit(bits, total, [&](int f) {
    if (!pass(f)) BITSET(bits, f, 0);
  });
}

// The argument is a new set, built before the call, so the old current set may be one of its
// operands and is closed only afterwards.
void replace_bits(int bits) {
  selcmn_t& s = selcmn();
  BITCLS(s.bits);
  s.bits = bits;
}

// Change the current set by the mode, with or without candidates.
void walk(Features& F) {
  selcmn_t& s = selcmn();
  auto pass = [&](int f) { return F.passes(f); };
  // Without narrowing there are no candidates to combine. For nodes, sections and routes the
  // candidates are arc numbers, which must not be mixed with feature bits.
  const bool whole = F.t == 0 || F.cls == 4 || F.cls == 7 || F.cls == 8;
  const int total = s.total;
  switch (F.mode) {
    case 1:
      if (whole) {
        // Inverting makes the unselected features the ones visited; clearing a bit here selects it
        // after the second inversion. With {1,3} of 4 selected, {2,4} are visited; if 2 passes,
        // {4} is left, and turning back gives {1,2,3}.
        BITNOT(s.bits);
        each_bit(s.bits, total, [&](int f) {
          if (pass(f)) {
            BITSET(s.bits, f, 0);
            ++s.selected;
          }
        });
        BITNOT(s.bits);
      } else if (F.c > 0) {
        keep_passing(F.cand, total, pass);
        replace_bits(BITOR(s.bits, F.cand));
        s.selected = BITCNT(s.bits, total);
      }
      break;
    case 2:
      if (whole) {
        each_bit(s.bits, total, [&](int f) {
          if (!pass(f)) {
            BITSET(s.bits, f, 0);
            --s.selected;
          }
        });
      } else if (F.c > 0) {
        // Intersecting first means that only features both selected and near the box are read and
        // tested.
        replace_bits(BITAND(s.bits, F.cand));
        keep_passing(s.bits, total, pass);
        s.selected = BITCNT(s.bits, total);
      } else {
        // An index without candidates means that nothing meets the box, so nothing is kept.
        BITCLR(s.bits);
        s.selected = 0;
      }
      break;
    case 4:
      if (whole) {
        each_bit(s.bits, total, [&](int f) {
          if (pass(f)) {
            BITSET(s.bits, f, 0);
            --s.selected;
          }
        });
      } else if (F.c > 0) {
        // d ends up as the features to remove. With {1,2,3} selected, candidates {2,3,5} and only
        // 3 passing, d goes from {2,3} to {3}; its inverse intersected with the set leaves {1,2}.
        int d = BITAND(s.bits, F.cand);
        keep_passing(d, total, pass);
        BITNOT(d);
        replace_bits(BITAND(s.bits, d));
        BITCLS(d);
        s.selected = BITCNT(s.bits, total);
      }
      break;
    default:
      break;
  }
}

// Make the worker's set current: 0 or the failure status.
int make_current(Features& F) {
  // Needs the feature count, so it must follow open(). Label points, arcs and nodes are read
  // without a subclass name.
  int st = 0;
  if (F.cls == 1 || F.cls == 2 || F.cls == 4)
    selrd(F.path(), F.plen(), F.cls, F.count, st);
  else
    SELRD2(F.path(), F.plen(), F.cls, F.sub.data(), SEL_NAMELEN, F.count, st);
  return st;
}

std::string full_path(const char* name, int nlen) {
  char full[256];
  anameC(f772c(name, nlen).c_str(), full, 0);
  return full;
}

}  // namespace


void SELBOX(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            const double* box, int& selected, int& total, int& status) {
  Features F;
  std::memcpy(F.box, box, sizeof F.box);
  // The box is projected in F's copy, which leaves the caller's box alone. PRJDIR(1) afterwards
  // puts the direction back for later projection calls.
  if (VALMAP(5) == 3) {
    double scale = 0;
    int st = 0;
    PRJDIR(2);
    PRJBOX(F.box, scale, st);
    PRJDIR(1);
  }
  F.cover = full_path(name, nlen);
  check_class(cls);
  F.cls = cls;
  F.sub = sel_subclass(subclass, slen);
  F.mode = std::abs(mode);
  F.inside = mode < 0;
  if ((status = F.open()) != 0) return;
  double extent[4];
  bool apart = false;
  // If the box is apart from the extent of the whole coverage, no polygon has to be read: keeping
  // empties the set, while adding and removing leave it as it is.
  if (cls == 3 || cls == 11) {
    int st = 0;
    BOXGET(F.path(), F.plen(), extent, st);
    if (st != 0) {
      status = F.fail("Cannot read BND file.", -1);
      return;
    }
    int relation = 0;
    BOXCMP(F.box, extent, relation);
    apart = relation == 2;
  }
  if ((status = make_current(F)) != 0) {
    F.close();
    return;
  }
  selcmn_t& s = selcmn();
  if (apart) {
    if (F.mode == 2) BITCLR(s.bits);
    s.selected = BITCNT(s.bits, s.total);
  } else {
    F.candidates();
    if (F.mode != 4) F.open_ids();
    // Testing annotations builds their outlines through the text calls, so the kernel's state is
    // saved before the walk and put back after it.
    if (cls == 6) {
      std::array<float, KERNEL_SAVE_WORDS> kernel{};
      kernel_save(KERNEL_SAVE_WORDS, kernel.data());
      walk(F);
      kernel_restore(kernel.data(), KERNEL_SAVE_WORDS);
    } else {
      walk(F);
    }
  }
  F.close();
  SELWRT();
  selected = s.selected;
  total = s.total;
  status = 0;
}

// Sets bits in the caller's result set and leaves the bits of the current set alone. Bits already
// in result stay and are included in count, so pass a cleared set to count this box only. The box
// is used as given, without projection.
void SELBX2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int&,
            const double* box, const int& result, int& count, int& total, int& status) {
  check_class(cls);
  Features F;
  std::memcpy(F.box, box, sizeof F.box);
  F.cover = full_path(name, nlen);
  F.cls = cls;
  F.sub = sel_subclass(subclass, slen);
  F.mode = 2;
  if ((status = F.open()) != 0) return;
  if ((status = make_current(F)) != 0) {
    F.close();
    return;
  }
  selcmn_t& s = selcmn();
  // The walk below covers the whole current set, but the node, section and route tests read cand,
  // so it must be filled first.
  F.candidates();
  each_bit(s.bits, s.total, [&](int f) {
    // meets() is used rather than passes(), so the hidden rule and the special rules for polygon 1
    // do not apply.
    if (F.meets(f)) BITSET(result, f, 1);
  });
  F.close();
  total = s.total;
  count = BITCNT(result, total);
  status = 0;
}
