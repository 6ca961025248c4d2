// External sort (SRTFIL): sorted runs of the workspace's size, spilled to
// one scratch file when there is more than one, then merged.
#include "vkbase/sort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>

#include "vkbase/messages.h"

namespace {

// Lets a unique_ptr own the scratch file, so each early return in SRTFIL closes it; a tmpfile is
// deleted when closed.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Reports the failure and marks it in work[0]; work[1] keeps the 0 it was given at the start of
// SRTFIL.
void fail(int32_t* work, const char* text) {
  mesrtnC("SRTFIL");
  nonftlC(text, 0);
  if (work) work[0] = -1;
}

// One spilled run being merged: its place in the scratch file and a
// buffer of records read ahead.
struct Run {
  long offset = 0;  // next unread record, in records
  long left = 0;    // records not yet read
  std::vector<int32_t> buffer;
  // `pos` is the run's current record within the buffer and `count` the number of records the
  // buffer holds.
  size_t pos = 0, count = 0;
};

constexpr long kReadAhead = 64;

// Loads the run's next records, at most 64: a run of 150 is read as 64, 64 and 22. It seeks each
// time because all runs share one file position, and a short read counts as failure.
bool refill(FILE* f, Run& r, int w) {
  long n = std::min(kReadAhead, r.left);
  r.buffer.resize(static_cast<size_t>(n) * static_cast<size_t>(w));
  if (std::fseek(f, r.offset * w * 4, SEEK_SET) != 0) return false;
  if (std::fread(r.buffer.data(), 4, r.buffer.size(), f) != r.buffer.size()) return false;
  r.offset += n;
  r.left -= n;
  r.pos = 0;
  r.count = static_cast<size_t>(n);
  return true;
}

}  // namespace

void SRTFIL(const int& w, const int& m, int32_t* pointers, int32_t* records, int32_t* buf1, int32_t* buf2,
            SrtInput input, SrtCompare compare, SrtOutput output, int32_t* work) {
  if (work) work[0] = work[1] = 0;
  if (w < 1 || m < 2 || !pointers || !records || !buf1 || !buf2 || !input || !compare || !output) {
    fail(work, "Sort workspace too small or missing");
    return;
  }
  std::unique_ptr<FILE, FileCloser> scratch;
  std::vector<long> run_starts;  // start of each spilled run, in records
  long spilled = 0;
  // The callbacks take the width by non-const reference, so they get this copy; sizes and
  // addresses here keep using `w`.
  int ww = w;
  long total = 0;
  bool end_of_input = false;
  auto record = [&](int32_t i) { return records + static_cast<size_t>(i) * static_cast<size_t>(w); };
  // Sorts record numbers rather than the records, which stay where they are. The stable sort keeps
  // equal records of one run in input order.
  auto order = [&](int n) {
    for (int i = 0; i < n; ++i) pointers[i] = i;
    std::stable_sort(pointers, pointers + n,
                     [&](int32_t a, int32_t b) { return compare(record(a), record(b)) < 0; });
  };
  while (!end_of_input) {
    int n = 0;
    while (n < m) {
      // Cleared before each call, so an input routine need only set it at the end.
      int end = 0;
      input(ww, buf1, end);
      if (end) {
        end_of_input = true;
        break;
      }
      std::memcpy(record(n), buf1, static_cast<size_t>(w) * 4);
      ++n;
    }
    total += n;
    order(n);
    // The end shows only on the call after the last record, so with m = 100, 99 records take this
    // path while exactly 100 are spilled as one run. Empty input also ends here.
    if (end_of_input && run_starts.empty()) {
      // Everything fitted in the workspace: hand it out directly.
      for (int i = 0; i < n; ++i) {
        std::memcpy(buf2, record(pointers[i]), static_cast<size_t>(w) * 4);
        output(ww, buf2);
      }
      if (work) work[1] = static_cast<int32_t>(total);
      return;
    }
    // Input that ended exactly on a full run leaves nothing more to spill; an empty run must not
    // be recorded, since the merge reads a first record from each.
    if (n == 0) break;
    if (!scratch) {
      scratch.reset(std::tmpfile());
      if (!scratch) {
        fail(work, "Unable to create sort scratch file");
        return;
      }
    }
    run_starts.push_back(spilled);
    if (std::fseek(scratch.get(), spilled * w * 4, SEEK_SET) != 0) {
      fail(work, "Unable to write sort scratch file");
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (std::fwrite(record(pointers[i]), 4, static_cast<size_t>(w), scratch.get()) != static_cast<size_t>(w)) {
        fail(work, "Unable to write sort scratch file");
        return;
      }
    }
    spilled += n;
  }
  // At least one run was spilled to get here, so the file exists. Flushing brings out delayed
  // write errors before any record is handed to the output routine.
  if (std::fflush(scratch.get()) != 0) {
    fail(work, "Unable to write sort scratch file");
    return;
  }
  // Merge the runs; ties go to the earlier run, so equal records keep
  // their input order.
  std::vector<Run> runs(run_starts.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    runs[r].offset = run_starts[r];
    // A run ends where the next begins, the last at `spilled`: 250 records with m = 100 start at
    // 0, 100 and 200 and have lengths 100, 100 and 50.
    runs[r].left = (r + 1 < runs.size() ? run_starts[r + 1] : spilled) - run_starts[r];
  }
  auto head = [&](size_t r) { return runs[r].buffer.data() + runs[r].pos * static_cast<size_t>(w); };
  // The queue keeps its greatest item on top, so the comparison is reversed to bring up the
  // smallest record.
  auto later = [&](size_t a, size_t b) {
    int c = compare(head(a), head(b));
    return c != 0 ? c > 0 : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
  for (size_t r = 0; r < runs.size(); ++r) {
    if (!refill(scratch.get(), runs[r], w)) {
      fail(work, "Unable to read sort scratch file");
      return;
    }
    heap.push(r);
  }
  // The run leaves the heap before its position moves, because the heap orders runs by their
  // current records. It goes back only while it has a record left.
  while (!heap.empty()) {
    size_t r = heap.top();
    heap.pop();
    std::memcpy(buf2, head(r), static_cast<size_t>(w) * 4);
    output(ww, buf2);
    Run& run = runs[r];
    if (++run.pos == run.count) {
      if (run.left == 0) continue;
      // Records already handed out cannot be recalled, so a caller learns from work[0] whether the
      // output is complete.
      if (!refill(scratch.get(), run, w)) {
        fail(work, "Unable to read sort scratch file");
        return;
      }
    }
    heap.push(r);
  }
  if (work) work[1] = static_cast<int32_t>(total);
}
