// Membership queries on the current set (with the pre-selection of a set to
// the map window being drawn), and the operations on whole sets of the
// temporary selection file: copy, combine, delete and swap.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "maplib/library/bin_index.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/library/sorted_lists.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/record_files.h"
#include "vkbase/text.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

// Keeps one current set in the shared selcmn record, cuts it to the drawing window on request, and
// edits whole sets in the temporary file. SELMEM makes a set current; SELNXT then walks its
// features and QSELCT tests single ones. Routines that handle several sets switch s.state for a
// while, because the state word is part of a set's identity, and restore it before returning. The
// current bit set is owned by the record, so handles are copied before anything may replace it.
std::string field(const char* f) { return std::string(f, SEL_NAMELEN); }
void put(const std::string& s, char* f) { c2f77(s, f, SEL_NAMELEN); }
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Replace the current bit set by `bits` (which the set then owns).
void take_bits(int bits) {
  selcmn_t& s = selcmn();
  // The old handle is closed here, so the argument must be a different one. A call such as
  // take_bits(BITAND(s.bits, x)) works because the new set is made before this line runs.
  if (s.bits) BITCLS(s.bits);
  s.bits = bits;
}

// A new set of every feature (all) or of none.
int whole_set(bool all) {
  int b = 0, st = 0;
  BITCRE(b, st);
  // Flipping an empty set turns on bits with no upper limit, so users of such a set must bound
  // feature numbers by the total.
  if (all) BITNOT(b);
  return b;
}

// Only positive state words are passed on; SELCLR calls mrc_release directly with -1.
void release(int state) {
  if (state > 0) mrc_release(state);
}

// The current set becomes empty and nameless.
void reset_current() {
  // Blanking the name makes the next SELMEM look its set up again. The bits, s.defined and s.index
  // are left as they are, for the caller to deal with.
  selcmn_t& s = selcmn();
  put(" ", s.name);
  s.cls = 0;
  s.selected = s.total = 0;
  s.curstate = 0;
}

void window_box(double* box) {
  // The order is the two low coordinates, then the two high ones, as the area computation in
  // preselect_tested relies on.
  for (int i = 0; i < 4; ++i) box[i] = VALMAP(23 + i);
}

// Compares exactly with the box SELMEM stored at the last cut; any change of the window counts as
// a new one.
bool same_window() {
  double w[4];
  window_box(w);
  const selcmn_t& s = selcmn();
  return w[0] == s.box[0] && w[1] == s.box[1] && w[2] == s.box[2] && w[3] == s.box[3];
}

void fatal_class(const char* routine, int cls) {
  MESINT(cls);
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  FATAL("%1% is not a recognized feature class code", 42, -1);
}

// Pre-selection of nodes, sections and routes: their features are tested
// one by one against the window (they have no bin index of their own).
// Returns false when SELMEM is to give 0 and 0 at once.
bool preselect_tested(const char* name, int nlen, int cls, const char* subclass, int slen, const double* window,
                      bool in_file) {
  selcmn_t& s = selcmn();
  // The features are tested only where the arcs have a bin index: the
  // index's own file name is asked for, as the bin search opens it.
  char index[256];
  FNAME(name, nlen, " ", 1, index, 256, 47);
  std::error_code error;
  if (!std::filesystem::exists(f772c(index, 256), error)) return true;
  int st = 0;
  double extent[4];
  BOXGET(name, nlen, extent, st);
  // Here, as for a missing index or relation 0, true with nothing changed means that SELMEM
  // carries on with the uncut set.
  if (st != 0) return true;
  int relation = 0;
  BOXCMP(window, extent, relation);
  if (relation == 0) return true;
  if (relation == 2) {
    if (s.defined == 0) {
      int table = 0;
      TAVOAT(table, name, nlen, cls, subclass, slen, 1, st);
      if (st != 0) return false;
      s.total = TAVINF(table, 6);
      TAVCLS(table);
    }
    s.selected = 0;
    s.window = 1;  // the set in memory no longer stands for the stored one
    return true;
  }
  double warea = (window[2] - window[0]) * (window[3] - window[1]);
  double earea = (extent[2] - extent[0]) * (extent[3] - extent[1]);
  // A window covering most of the extent is not worth a search: 8 by 8 in 10 by 10 gives 0.64 and
  // is searched, 9 by 8 gives 0.72 and is not. An extent without area is caught first, so there is
  // no division by zero.
  if (earea <= 0 || warea / earea > 0.65) return true;
  const bool all = s.selected == s.total;
  if (!all && s.selected == 0) {
    s.window = 1;
    return true;
  }
  // SELBX2 makes the set current on its own: keep this one aside.
  const int keep_bits = BITCPY(s.bits), keep_selected = s.selected, keep_total = s.total,
            keep_defined = s.defined, keep_index = s.index;
  int result = whole_set(false), count = 0, total = 0;
  SELBX2(name, nlen, cls, subclass, slen, 2, window, result, count, total, st);
  // A set that was not stored before the search is removed from the file again. This must precede
  // the restoring below, because SELCL1 may reset the current set's counts and index.
  if (!in_file) {
    int dst = 0;
    SELCL1(name, nlen, cls, subclass, slen, dst);
  }
  take_bits(keep_bits);
  s.selected = keep_selected;
  s.total = keep_total;
  s.defined = keep_defined;
  s.index = keep_index;
  // If every feature lies in the window, the set is right as it stands.
  if (st == 0 && count != total) {
    // With everything selected the search result is itself the answer. It is copied, since result
    // is closed further down.
    if (all) {
      take_bits(BITCPY(result));
      s.selected = count;
      s.total = total;
      s.defined = 1;
    } else {
      take_bits(BITAND(s.bits, result));
      // An upper bound rather than a count: 10 selected and 4 in the window gives 4, even if just
      // 3 are in both.
      s.selected = std::min(s.selected, count);
    }
  }
  BITCLS(result);
  s.window = 1;
  return true;
}

// Pre-selection through the coverage's bin index for the window.
void preselect_binned(const char* name, int nlen, int cls, const char* subclass, int slen, const double* window) {
  selcmn_t& s = selcmn();
  int kind = cls == 11 ? 5 : cls == 6 ? 4 : cls;
  if (s.selected == s.total) {
    int cand = 0, c = 0, t = 0;
    BINSL2(name, nlen, subclass, slen, kind, window, cand, c, t);
    // The set now owns cand, so this branch does not close it, unlike the one below.
    take_bits(cand);
    if (c == t) {
      // When all candidates pass, the set is marked undefined, and QSELCT then answers 1 without
      // consulting the bits.
      s.defined = 0;
    } else {
      s.selected = c;
      s.total = t;
      s.defined = 1;
    }
  } else if (s.selected != 0) {
    int cand = 0, c = 0, t = 0;
    BINSL2(name, nlen, subclass, slen, kind, window, cand, c, t);
    if (c != t) {
      // The intersection is a new set, so cand is still ours and is closed after it.
      take_bits(BITAND(s.bits, cand));
      s.selected = std::min(s.selected, c);
    }
    BITCLS(cand);
  }
  // Marks the set in memory as cut, which makes SELMEM read it afresh for an uncut request or
  // another window.
  s.window = 1;
}

// The set's three records go; the release hears of its state word.
void delete_set(int index, int state) {
  selcmn_t& s = selcmn();
  int st = 0;
  // Set 2, for example, occupies records 4, 5 and 6. The count stays, so the other sets keep their
  // numbers.
  for (int r = 3 * index - 2; r <= 3 * index; ++r) VDELR(s.file, r, st);
  release(state);
}

// Delete every set whose header `matches`; a failed read is fatal.
template <class Match>
void delete_matching(Match matches) {
  selcmn_t& s = selcmn();
  for (int i = 1; i <= s.count; ++i) {
    int32_t h[SEL_HEADER_WORDS];
    int n = 0, st = 0;
    VREADR(s.file, 3 * i - 2, h, SEL_HEADER_WORDS, n, st);
    // Slots emptied by an earlier delete are passed over.
    if (st == -2) continue;
    if (st != 0 || n < SEL_HEADER_WORDS) {
      MESCHR("(SELCLC)", 8, 0);
      FATAL("Error in reading selection file. %1%", 36, -1);
    }
    if (matches(h)) delete_set(i, h[39]);
  }
}

}  // namespace

// Makes the named set current and returns its counts. A negative k asks for class -k cut to the
// map window; otherwise the whole set is given. The steps are: reuse or read the set, cut it if
// asked, then look for a sorted list that governs the order SELNXT follows.
void SELMEM(const char* name, int nlen, const int& k, const char* subclass, int slen, int& selected, int& total) {
  selcmn_t& s = selcmn();
  if (k > 99) {
    sel_invalid_class("SELMEM");
    return;
  }
  const int cls = std::abs(k);
  const std::string setname = sel_set_name(name, nlen, cls);
  const std::string sub = sel_subclass(subclass, slen);
  bool found_now = false;
  // The set in memory is reused only if name, class and state word agree, and the subclass too for
  // classes that have one.
  bool reuse = setname == field(s.name) && cls == s.cls && s.curstate == s.state &&
               (!sel_has_subclass(s.cls) || sub == field(s.subclass));
  // Even a matching set is read again if it was cut and the caller now wants it whole, or the
  // window has moved.
  bool read = !reuse || (s.window == 1 && (k >= 0 || !same_window()));
  if (read) {
    int sel_count = 0, tot = 0, found = 0;
    sel_seek(setname, cls, sub, sel_count, tot, found);
    s.selected = sel_count;
    s.total = tot;
    if (found) {
      found_now = true;
      s.defined = 1;
      // The old handle must be closed before BITRDR stores the new one over it.
      if (s.bits) BITCLS(s.bits);
      int st = 0;
      BITRDR(s.file, 3 * s.index - 1, s.bits, st);
      if (st != 0) FATAL("CANNOT READ BITMAP FILE (SELMEM)", 32, -1);
      selected = sel_count;
    } else {
      s.defined = 0;
      if (s.bits == 0) s.bits = whole_set(false);
      // No stored set means that every feature is selected, so the bits are cleared and then
      // flipped to all ones.
      BITCLR(s.bits);
      BITNOT(s.bits);
    }
  }
  // A reused set already cut to this same window is not cut twice.
  const bool whole_to_cut = k < 0 && (read || s.window == 0);
  if (whole_to_cut) {
    double units = VALMAP(5);
    if (units == 0 || units == 2) {
      window_box(s.box);
      // TRNPRJ gets a copy, because s.box must keep the values from VALMAP for same_window to
      // compare.
      double w[4] = {s.box[0], s.box[1], s.box[2], s.box[3]};
      int n = 0, st = 0;
      TRNPRJ(w, 2, 3, 2, n, nullptr, st);
      std::string path = trimmed(setname);
      bool in_file = read ? found_now : s.defined != 0;
      if (cls == 4 || cls == 7 || cls == 8) {
        if (!preselect_tested(path.c_str(), static_cast<int>(path.size()), cls, sub.data(), SEL_NAMELEN, w,
                              in_file)) {
          selected = total = 0;
          return;
        }
      } else {
        preselect_binned(path.c_str(), static_cast<int>(path.size()), cls, sub.data(), SEL_NAMELEN, w);
      }
    }
  }
  int keys = 0, sorted = 0, st = 0;
  brssek(setname.data(), SEL_NAMELEN, cls, sub.data(), SEL_NAMELEN, keys, sorted, st);
  s.sorted = sorted;
  // With a sorted list and everything selected, the counts become those of the list, with selected
  // one above total as a mark: 12 keys give total 12 and selected 13.
  if (sorted && s.selected == s.total) {
    s.total = keys;
    s.selected = keys + 1;
  }
  // Without a stored set, a cut or a sorted list, the caller gets 0 and 0.
  if (!sorted && !found_now && s.defined == 0) s.selected = s.total = 0;
  selected = s.selected;
  total = s.total;
  // The identity is written last, since the pre-selection can change or reset it through SELBX2
  // and SELCL1.
  put(setname, s.name);
  s.cls = cls;
  put(sub, s.subclass);
  s.curstate = s.state;
  s.next = 1;
}

void SELGET(const char* name, int nlen, const int& cls, int& selected, int& total) {
  SELMEM(name, nlen, cls, " ", 1, selected, total);
}

// Gives the next selected feature, or 0 at the end. SELMEM must have been called first, as it sets
// the cursor and decides between list order and number order.
void SELNXT(int& feature) {
  selcmn_t& s = selcmn();
  if (s.sorted) {
    for (;;) {
      int key = 0, end = 0;
      brsget(key, end);
      if (end || key <= 0) {
        feature = 0;
        return;
      }
      // The sorted list holds keys regardless of the selection, so unselected ones are skipped
      // here.
      if (BITGET(s.bits, key)) {
        feature = key;
        break;
      }
    }
  } else {
    feature = BITNXT(s.bits, s.next);
    // Flipped sets have bits beyond the last feature, so a number above the total ends the walk.
    // An undefined set has no such limit here.
    if (s.defined == 1 && feature > s.total) feature = 0;
  }
  // After the end, feature is 0 and the cursor returns to 1.
  s.next = feature + 1;
}

void selmemC(const char* name, int cls, const char* subclass, int* selected, int* total) {
  int s = 0, t = 0;
  const char* sub = subclass ? subclass : " ";
  // A null name or subclass is taken as blank, and a null count pointer is simply not filled.
  if (!name) name = " ";
  SELMEM(name, static_cast<int>(std::strlen(name)), cls, sub, static_cast<int>(std::strlen(sub)), s, t);
  if (selected) *selected = s;
  if (total) *total = t;
}

void selnxtC(int* feature) {
  int f = feature ? *feature : 0;
  SELNXT(f);
  if (feature) *feature = f;
}

int QSELCT(const int& feature) {
  const selcmn_t& s = selcmn();
  // With no defined set every feature counts as selected, whatever the bits hold.
  return s.defined == 1 ? BITGET(s.bits, feature) : 1;
}

void SELCPY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& from,
            const int& to) {
  selcmn_t& s = selcmn();
  const int keep = s.state;
  s.state = from;
  int S = 0, T = 0, found = 0, st = 0;
  sel_seek(sel_set_name(name, nlen, cls), cls, sel_subclass(subclass, slen), S, T, found);
  // A missing source stands for everything selected, and the copy is expressed the same way: the
  // target set is deleted.
  if (!found) {
    s.state = to;
    SELCL1(name, nlen, cls, subclass, slen, st);
    s.state = keep;
    return;
  }
  SELRD2(name, nlen, cls, subclass, slen, -1, st);
  S = s.selected;
  T = s.total;
  // The copy is taken before the second SELRD2 replaces the current set. An empty source needs
  // none, as the target is just cleared.
  int copy = S > 0 ? BITCPY(s.bits) : 0;
  s.state = to;
  SELRD2(name, nlen, cls, subclass, slen, -1, st);
  if (S > 0) {
    take_bits(copy);
  } else {
    // The target is already empty with the same total, so nothing has to be written.
    if (s.selected == 0 && s.total == T) {
      s.state = keep;
      return;
    }
    BITCLR(s.bits);
  }
  s.selected = S;
  s.total = T;
  SELWRT();
  s.state = keep;
}

void SELJOIN(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& opcode,
             const int& a, const int& b, const int& c, int& status) {
  selcmn_t& s = selcmn();
  // This leaves classes 0 to 4, 6 to 8 and 11.
  if (cls < 0 || cls == 5 || cls == 9 || cls == 10 || cls > 11) fatal_class("SELJOIN", cls);
  if (opcode < 1 || opcode > 4) {
    MESINT(opcode);
    MESRTN("SELJOIN", 7);
    FATAL("%1% is not a recognized opcode", 30, -1);
  }
  const int keep = s.state;
  int sets[2] = {0, 0};  // copies of A and B; 0 when absent
  int N = 0;
  const int states[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    s.state = states[i];
    int selected = 0, total = 0;
    SELMEM(name, nlen, cls, subclass, slen, selected, total);
    // A total of 0 means no stored set, which stays as handle 0 and is read below as every
    // feature. The third pass, for the target, serves only to find N.
    if (i < 2 && total != 0) sets[i] = BITCPY(s.bits);
    N = std::max(N, total);
  }
  auto finish = [&](int st) {
    for (int& h : sets) BITCLS(h);
    s.state = keep;
    status = st;
  };
  int st = 0;
  // None of the three sets gave a size, so the number of features is asked for.
  if (N == 0) {
    CFCNREC(name, nlen, cls, subclass, slen, N, st);
    if (st != 0) return finish(st);
  }
  s.state = c;
  SELRD2(name, nlen, cls, subclass, slen, N, st);
  if (st != 0) return finish(st);
  const int A = sets[0], B = sets[1];
  int result = 0;
  // For opcode 1 an absent operand leaves the other unchanged, and for opcode 2 it makes the
  // result every feature.
  switch (opcode) {
    case 1:
      result = A && B ? BITAND(A, B) : A ? BITCPY(A) : B ? BITCPY(B) : whole_set(true);
      break;
    case 2:
      result = A && B ? BITOR(A, B) : whole_set(true);
      break;
    case 3:
      result = A && B ? BITXOR(A, B) : A ? BITCPY(A) : B ? BITCPY(B) : whole_set(false);
      break;
    default:
      // Opcode 4 takes B away from A: {1,2,3} and {2} give {1,3}. If A is absent the result is
      // everything outside B; if B is absent nothing remains.
      if (A && B) {
        int notb = BITCPY(B);
        BITNOT(notb);
        result = BITAND(A, notb);
        BITCLS(notb);
      } else if (B) {
        result = BITCPY(B);
        BITNOT(result);
      } else {
        result = whole_set(false);
      }
  }
  take_bits(result);
  // Counting stops at the total, because flipped sets have bits beyond it.
  s.selected = BITCNT(s.bits, s.total);
  SELWRT();
  finish(0);
}

void SELCLR() {
  selcmn_t& s = selcmn();
  if (s.file != 0) {
    // The file is closed before it is deleted by name.
    VCLOSE(s.file);
    int st = 0;
    VDELET(s.filename, SEL_NAMELEN, st);
  }
  s.file = 0;
  s.cls = 0;
  s.count = 0;
  put(" ", s.name);
  s.selected = s.total = 0;
  s.window = 0;
  if (s.bits == 0) s.bits = whole_set(false);
  BITCLR(s.bits);
  BITNOT(s.bits);
  mrc_release(-1);
}

void SELCL1(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  selcmn_t& s = selcmn();
  status = 0;
  if (s.file == 0) return;
  if (cls >= 100) {
    sel_invalid_class("SELCL1");
    return;
  }
  const int keep = s.index;
  const std::string setname = sel_set_name(name, nlen, cls);
  const std::string sub = sel_subclass(subclass, slen);
  int selected = 0, total = 0, found = 0;
  sel_seek(setname, cls, sub, selected, total, found);
  if (!found) {
    status = -1;
    s.index = keep;
    return;
  }
  // sel_seek has left s.index on the set to delete.
  delete_set(s.index, s.state);
  bool current = trimmed(setname) == trimmed(field(s.name)) && cls == s.cls &&
                 (!sel_has_subclass(cls) || sub == field(s.subclass));
  if (current) {
    reset_current();
    // With the current set gone, QSELCT treats every feature as selected.
    s.defined = 0;
  } else {
    s.index = keep;
  }
}

void SELCLC(const char* name, int nlen) {
  selcmn_t& s = selcmn();
  reset_current();
  if (s.file == 0 || LENCHR(name, nlen) == 0) return;
  // The class serves only to complete the name; the comparison covers the name alone, so sets of
  // all classes under it are deleted.
  const std::string full = sel_set_name(name, nlen, 1);
  delete_matching([&](const int32_t* h) { return std::memcmp(h, full.data(), SEL_NAMELEN) == 0; });
}

void SELCLS(const int& state) {
  selcmn_t& s = selcmn();
  if (s.file == 0) return;
  reset_current();
  delete_matching([&](const int32_t* h) { return h[39] == state; });
}

void SELSWP(const char* file, int flen, char* oldname, int olen, int& status) {
  selcmn_t& s = selcmn();
  const bool blank = LENCHR(file, flen) == 0;
  int other = 0, nrec = 0;
  if (!blank) {
    int recsize = 0, kind = 0, st = 0;
    // The new file is opened and checked before the old one is touched, so status -1 or -2 leaves
    // the current file in use.
    VOPEN(other, file, flen, 2, recsize, kind, st);
    if (st != 0) {
      status = -1;
      return;
    }
    VNREC(other, nrec);
    // Records come in threes, one group per set, so 12 records make 4 sets and 13 are refused.
    if (recsize != -1 || kind != 0 || nrec % 3 != 0) {
      VCLOSE(other);
      status = -2;
      return;
    }
  }
  // The old name must be handed out before s.filename is overwritten.
  c2f77(s.file != 0 ? trimmed(field(s.filename)) : std::string(" "), oldname, olen);
  VCLOSE(s.file);
  if (blank) {
    // Zeroing the handle first keeps SELCLR from deleting the old file, whose name the caller has
    // just received.
    s.file = 0;
    SELCLR();
  } else {
    s.file = other;
    c2f77(f772c(file, flen), s.filename, SEL_NAMELEN);
    s.count = nrec / 3;
    s.index = 1;
    // A blank name makes the next SELMEM look in the new file instead of reusing the set in
    // memory.
    put(" ", s.name);
  }
  status = 0;
}
