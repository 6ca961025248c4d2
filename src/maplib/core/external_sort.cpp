// External merge sort: quicksort of the first batch, replacement selection
// over a tree of losers for the rest, merges of up to seven runs.
#include "maplib/core/external_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vkbase/messages.h"
#include "vkbase/run_files.h"
#include "vkbase/text.h"

namespace {

constexpr int kNameLen = 128;
constexpr int kMaxRuns = 9999;
constexpr int kMergeOrder = 7;

// Run-file naming state of the running sort.
struct SortFiles {
  // One such record serves the whole process, so a get, compare or put callback must not start
  // another sort while run files are in use.
  char workarea[kNameLen] = {};
  char base[kNameLen] = {};
  int baselen = 0;
  int last = 0;  // last run number given out
  bool active = false;
} state;

std::string run_name(int number) {
  char name[kNameLen];
  RUNNAM(state.base, state.baselen, number, name, kNameLen);
  return f772c(name, kNameLen);
}

// Remove every run file and the work area before a fatal end, so that a
// failed sort leaves nothing behind.
void discard_files() {
  if (!state.active) return;
  int st = 0;
  // Runs already merged and removed are tried again here; the status is ignored because the fatal
  // end follows in any case.
  for (int r = 1; r <= state.last; ++r) {
    std::string n = run_name(r);
    RUNDEL(n.c_str(), static_cast<int>(n.size()), st);
  }
  RUNDEL(state.workarea, kNameLen, st);
  state.active = false;
}

[[noreturn]] void fail(const char* routine, const char* text) {
  discard_files();
  mesrtnC(routine);
  fatalC(text, 0);
}

void FL2INI() {
  int st = 0;
  SCRRSV(state.workarea, kNameLen, st);
  if (st != 0) {
    mesrtnC("FL2INI");
    fatalC("Can not create working area (FL2INI)", 0);
  }
  std::memcpy(state.base, state.workarea, kNameLen);
  state.baselen = LENCHR(state.base, kNameLen);
  state.last = 0;
  state.active = true;
}

// Create the next run file for writing; its unit.
int VUNDE_FL2GET() {
  if (state.last >= kMaxRuns) fail("VUNDE_FL2GET", "TOO MANY FILES (VUNDE_FL2GET)");
  // Counted before the create, so that discard_files also covers a file whose creation failed.
  ++state.last;
  std::string n = run_name(state.last);
  int unit = 0, st = 0;
  RUNCRE(unit, n.c_str(), static_cast<int>(n.size()), st);
  if (st != 0) fail("VUNDE_FL2GET", "UNABLE TO CREATE RUN FILE (VUNDE_FL2GET)");
  return unit;
}

void close_run(int unit, const char* routine, const char* text) {
  int st = 0;
  RUNCLS(unit, st);
  if (st != 0) fail(routine, text);
}

// Close and delete run file `number`.
void FL2RMV(int unit, int number) {
  int st = 0;
  RUNCLS(unit, st);
  std::string n = run_name(number);
  RUNDEL(n.c_str(), static_cast<int>(n.size()), st);
  if (st != 0) fail("FL2RMV", "UNABLE TO DELETE RUN FILE (FL2RMV)");
}

// Open run files first..last for reading.
std::vector<int> FL2OPN(int first, int last) {
  std::vector<int> units;
  for (int r = first; r <= last; ++r) {
    std::string n = run_name(r);
    int unit = 0, st = 0;
    RUNOPN(unit, n.c_str(), static_cast<int>(n.size()), st);
    if (st != 0) {
      for (int u : units) RUNCLS(u, st);
      fail("FL2OPN", "UNABLE TO OPEN RUN FILE (FL2OPN)");
    }
    units.push_back(unit);
  }
  return units;
}

void FL2END() {
  int st = 0;
  RUNDEL(state.workarea, kNameLen, st);
  state.active = false;
  if (st != 0) {
    mesrtnC("FL2END");
    fatalC("Can not delete working area (FL2END)", 0);
  }
}

// Holds one sort. run() sorts the first nwork records in memory and, unless the input has ended,
// writes them as run 1; replacement_selection turns the rest into further runs, and FL2CPY or
// MERGF2 hands the result to put. The phases reuse the same work slots, so each must have written
// out its records before the next one starts.
struct Sorter {
  int lrec;
  int nwork;
  int32_t* iptr;
  int32_t* work;
  int32_t* buf;
  SortGet get;
  SortCompare compare;
  SortPut put;
  int nread = 0;
  int nmerge = 0;

  // Slots count from 1, and at() takes a word position that also counts from 1: with lrec 4,
  // slot(3) and at(9) are both work + 8.
  int32_t* slot(int i) { return work + static_cast<size_t>(i - 1) * static_cast<size_t>(lrec); }
  int32_t* at(int32_t word) { return work + (word - 1); }
  // A record that cannot be written counts as a run file that could not be made.
  void write(int unit, const int32_t* rec) {
    int st = 0;
    RUNWT(unit, rec, lrec, st);
    if (st != 0) fail("VUNDE_FL2GET", "UNABLE TO CREATE RUN FILE (VUNDE_FL2GET)");
  }
  // Read a record of a run file; false at its end.
  bool read(int unit, int32_t* rec, const char* routine, const char* text) {
    int end = 0, st = 0;
    // Only the first lrec bytes of a record come back from the file, so compare and put must not
    // rely on the rest of the slot.
    RUNRD(unit, rec, lrec, end, st);
    if (st != 0) fail(routine, text);
    return end == 0;
  }
  void emit(int32_t* rec) {
    int l = lrec;
    put(l, rec);
  }

  // Quicksort of iptr[0..n-1] by the records they point at.
  void quicksort(int n) {
    // The larger part is put off and the smaller one, at most half the range, is split at once.
    // The depth therefore stays below 32 for an int count, and 64 entries are enough.
    std::array<std::pair<int, int>, 64> stack;
    int top = 0;
    int lo = 0, hi = n - 1;
    for (;;) {
      while (lo < hi) {
        // The pivot stays valid through the swaps because only iptr entries move, not the records.
        int32_t* pivot = at(iptr[(lo + hi) / 2]);
        int i = lo, j = hi;
        while (i <= j) {
          while (compare(at(iptr[i]), pivot) < 0) ++i;
          while (compare(pivot, at(iptr[j])) < 0) --j;
          if (i <= j) std::swap(iptr[i++], iptr[j--]);
        }
        // Push the larger part, go on with the smaller one.
        if (j - lo > hi - i) {
          if (j > lo) stack[static_cast<size_t>(top++)] = {lo, j};
          lo = i;
        } else {
          if (hi > i) stack[static_cast<size_t>(top++)] = {i, hi};
          hi = j;
        }
      }
      if (top == 0) return;
      std::tie(lo, hi) = stack[static_cast<size_t>(--top)];
    }
  }

  // Replacement selection over a tree of losers of P nodes; node j's record
  // lives in slot j + 2, slot 1 keeps the last record output.
  void replacement_selection() {
    const int p = (nwork - 1) / 2;
    std::vector<int> loser(static_cast<size_t>(p));
    // Run 0 marks a node that is not filled yet. It ranks below every real run, so the first
    // passes bring up the unfilled nodes and load them before anything is written.
    std::vector<int> rn(static_cast<size_t>(p), 0);
    for (int j = 0; j < p; ++j) loser[static_cast<size_t>(j)] = j;
    int q = 0, rq = 0, rc = 0, rmax = 0;
    bool output_any = false, exhausted = false, written = false;
    int unit = 0;
    auto rec = [&](int node) { return slot(node + 2); };
    for (;;) {
      // A winner from another run means that the current run is complete. These numbers are
      // internal: 1 here is the second run file, as the quicksorted batch is already the first.
      if (rq != rc) {
        if (unit && written) close_run(unit, "VUNDE_FL2GET", "UNABLE TO CREATE RUN FILE (VUNDE_FL2GET)");
        unit = 0;
        if (rq > rmax) return;
        unit = VUNDE_FL2GET();
        written = false;
        rc = rq;
      }
      if (rq != 0) {
        write(unit, rec(q));
        written = true;
        // The last record written is kept because its node is refilled next, and the new record
        // has to be compared with it.
        std::memcpy(slot(1), rec(q), static_cast<size_t>(lrec) * 4);
        output_any = true;
      }
      // The flag starts at 0: `get` sets it only when no record is left.
      int end = 0;
      if (!exhausted) {
        int l = lrec;
        get(l, rec(q), end);
        if (end) exhausted = true;
      }
      if (exhausted) {
        // After the end of input a refilled node gets a number above every real run, so it loses
        // to all records still waiting. When such a node wins, everything has been written.
        rq = rmax + 1;
      } else {
        ++nread;
        // A record smaller than the last one written can no longer join the current run. After 40
        // has been written, 35 waits for the next run, while 40 or 52 still joins this one.
        if (!output_any || compare(rec(q), slot(1)) < 0) {
          ++rq;
          rmax = std::max(rmax, rq);
        }
      }
      // Replay the matches from the parent of leaf q up to node 1. Each node keeps the loser; the
      // lower run number, then the smaller record, goes on as q. With p = 4 and q = 3 the path is
      // nodes 3 and 1.
      for (int t = (q + p) / 2; t >= 1; t /= 2) {
        size_t ti = static_cast<size_t>(t);
        if (rn[ti] < rq || (rn[ti] == rq && compare(rec(loser[ti]), rec(q)) < 0)) {
          std::swap(loser[ti], q);
          std::swap(rn[ti], rq);
        }
      }
    }
  }

  void FL2CPY() {
    // The input was exactly nwork records, so the quicksorted batch is the only run and is copied
    // without comparing.
    std::string n = run_name(1);
    int unit = 0, st = 0;
    RUNOPN(unit, n.c_str(), static_cast<int>(n.size()), st);
    if (st != 0) fail("FL2CPY", "UNABLE TO OPEN RUN FILE (FL2CPY)");
    while (read(unit, buf, "FL2CPY", "UNABLE TO OPEN RUN FILE (FL2CPY)")) emit(buf);
    RUNCLS(unit, st);
    RUNDEL(n.c_str(), static_cast<int>(n.size()), st);
    if (st != 0) fail("FL2CPY", "UNABLE TO DELETE RUN FILE (FL2CPY)");
  }

  void MERGF2() {
    const int order = std::min(kMergeOrder, nwork);
    int first = 1;
    for (;;) {
      // Runs are taken in number order and a merged run gets the next free number, so it queues
      // behind the others. With 10 runs, 1 to 7 become run 11, then 8 to 11 are merged straight
      // into put, and nmerge ends at 2.
      int last = std::min(first + order - 1, state.last);
      // Decided before the output run is created, because creating it raises state.last.
      bool final = last == state.last;
      int out = 0;
      if (!final) out = VUNDE_FL2GET();
      std::vector<int> units = FL2OPN(first, last);
      const int k = static_cast<int>(units.size());
      std::vector<bool> active(static_cast<size_t>(k), false);
      int nactive = 0;
      for (int i = 0; i < k; ++i) {
        if (read(units[static_cast<size_t>(i)], slot(i + 1), "FL2OPN", "UNABLE TO OPEN RUN FILE (FL2OPN)")) {
          active[static_cast<size_t>(i)] = true;
          ++nactive;
        } else {
          FL2RMV(units[static_cast<size_t>(i)], first + i);
        }
      }
      ++nmerge;
      auto output = [&](int32_t* r) {
        if (final) emit(r);
        else write(out, r);
      };
      while (nactive > 1) {
        int best = -1;
        for (int i = 0; i < k; ++i) {
          if (!active[static_cast<size_t>(i)]) continue;
          // This test needs exactly 1 for greater; among equal records the earliest run stays
          // best.
          if (best < 0 || compare(slot(best + 1), slot(i + 1)) == 1) best = i;
        }
        if (best < 0) fail("MERGF2", "PROBLEM IN MERGF2");
        output(slot(best + 1));
        size_t b = static_cast<size_t>(best);
        if (!read(units[b], slot(best + 1), "MERGF2", "PROBLEM IN MERGF2")) {
          FL2RMV(units[b], first + best);
          active[b] = false;
          --nactive;
        }
      }
      if (nactive == 1) {
        int i = static_cast<int>(std::find(active.begin(), active.end(), true) - active.begin());
        size_t ii = static_cast<size_t>(i);
        do output(slot(i + 1));
        while (read(units[ii], slot(i + 1), "MERGF2", "PROBLEM IN MERGF2"));
        FL2RMV(units[ii], first + i);
      }
      if (final) return;
      close_run(out, "MERGF2", "PROBLEM IN MERGF2");
      first = last + 1;
    }
  }

  void run() {
    int n = 0;
    bool ended = false;
    while (n < nwork) {
      int end = 0, l = lrec;
      get(l, slot(n + 1), end);
      if (end) {
        ended = true;
        break;
      }
      iptr[n] = n * lrec + 1;
      ++n;
    }
    nread = n;
    if (n == 0) return;
    quicksort(n);
    // Fewer than nwork records were read, so no file is needed. With exactly nwork the end has not
    // been seen yet, and the run-file path is taken.
    if (ended) {
      for (int i = 0; i < n; ++i) emit(at(iptr[i]));
      return;
    }
    FL2INI();
    int unit = VUNDE_FL2GET();
    for (int i = 0; i < n; ++i) write(unit, at(iptr[i]));
    close_run(unit, "VUNDE_FL2GET", "UNABLE TO CREATE RUN FILE (VUNDE_FL2GET)");
    replacement_selection();
    if (state.last == 1) FL2CPY();
    else MERGF2();
    FL2END();
  }
};

}  // namespace

void SRTFL2(const int& lrec, const int& nwork, int32_t* iptr, int32_t* work, int32_t* buf, int32_t*,
            SortGet get, SortCompare compare, SortPut put, int& nread, int& nmerge) {
  nread = 0;
  nmerge = 0;
  // Five slots give the tree of losers two nodes, in slots 2 and 3, and let the merge take five
  // runs at a time.
  if (nwork < 5) {
    mesrtnC("SRTFL2");
    fatalC("INSUFFICIENT WORK SPACE [<5] (SRTFL2)", 0);
  }
  Sorter s{lrec, nwork, iptr, work, buf, get, compare, put};
  s.run();
  nread = s.nread;
  nmerge = s.nmerge;
}

void srtfl2C(int lrec, int nwork, int32_t* iptr, int32_t* work, int32_t* buf, int32_t* spare, SortGet get,
             SortCompare compare, SortPut put, int& nread, int& nmerge) {
  SRTFL2(lrec, nwork, iptr, work, buf, spare, get, compare, put, nread, nmerge);
}
