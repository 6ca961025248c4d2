// External merge sort: the in-memory batch, the single-run copy, stable
// merges of equal records, multi-pass merges, and no files left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "maplib/core/external_sort.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Records of two words (key, tag) in slots of eight words: eight bytes go
// to the run files.
constexpr int kLrec = 8;

struct Feed {
  std::vector<std::pair<int32_t, int32_t>> in, out;
  size_t next = 0;
  std::vector<const int32_t*> slots;  // where each output record was handed over
  fs::path tmp;
  std::set<std::string> files_at_first_put;
} feed;

void get(int&, int32_t* slot, int& end) {
  end = feed.next >= feed.in.size();
  if (!end) {
    slot[0] = feed.in[feed.next].first;
    slot[1] = feed.in[feed.next].second;
    ++feed.next;
  }
}
// A reader that touches the end flag only when no record is left.
void get_flag_at_end_only(int&, int32_t* slot, int& end) {
  if (feed.next >= feed.in.size()) {
    end = 1;
    return;
  }
  slot[0] = feed.in[feed.next].first;
  slot[1] = feed.in[feed.next].second;
  ++feed.next;
}
int compare(const int32_t* a, const int32_t* b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; }
void put(int&, int32_t* slot) {
  if (feed.out.empty() && !feed.tmp.empty())
    for (const auto& e : fs::directory_iterator(feed.tmp)) feed.files_at_first_put.insert(e.path().extension());
  feed.out.emplace_back(slot[0], slot[1]);
  feed.slots.push_back(slot);
}

struct Result {
  int nread = -1, nmerge = -1;
  std::vector<int32_t> buf = std::vector<int32_t>(kLrec);
};

Result sort(const std::vector<int32_t>& keys, int nwork, const fs::path& tmp, SortGet reader = get) {
  feed = Feed{};
  for (size_t i = 0; i < keys.size(); ++i) feed.in.emplace_back(keys[i], static_cast<int32_t>(i));
  feed.tmp = tmp;
  setenv("TMPDIR", tmp.c_str(), 1);
  std::vector<int32_t> iptr(static_cast<size_t>(nwork)), work(static_cast<size_t>(nwork * kLrec));
  std::vector<int32_t> spare(kLrec);
  Result r;
  SRTFL2(kLrec, nwork, iptr.data(), work.data(), r.buf.data(), spare.data(), reader, compare, put, r.nread, r.nmerge);
  unsetenv("TMPDIR");
  return r;
}

bool sorted_by_key(const std::vector<std::pair<int32_t, int32_t>>& v) {
  return std::is_sorted(v.begin(), v.end(), [](auto& a, auto& b) { return a.first < b.first; });
}

TEST(ExternalSort, EmptyInputPutsNothingAndMakesNoFile) {
  TempDir tmp("sort-empty");
  Result r = sort({}, 7, tmp.path());
  EXPECT_EQ(r.nread, 0);
  EXPECT_EQ(r.nmerge, 0);
  EXPECT_TRUE(feed.out.empty());
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ExternalSort, ShortInputIsSortedInMemory) {
  TempDir tmp("sort-short");
  Result r = sort({5, -2, 9, 0, 3}, 7, tmp.path());
  EXPECT_EQ(r.nread, 5);
  EXPECT_EQ(r.nmerge, 0);
  ASSERT_EQ(feed.out.size(), 5u);
  EXPECT_TRUE(sorted_by_key(feed.out));
  EXPECT_EQ(feed.out.front().first, -2);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ExternalSort, ExactlyOneBatchGoesThroughRunOneAndTheBuffer) {
  TempDir tmp("sort-batch");
  Result r = sort({4, 1, 7, 3, 9, 2, 8}, 7, tmp.path());
  EXPECT_EQ(r.nread, 7);
  EXPECT_EQ(r.nmerge, 0);
  ASSERT_EQ(feed.out.size(), 7u);
  EXPECT_TRUE(sorted_by_key(feed.out));
  for (const int32_t* s : feed.slots) EXPECT_EQ(s, r.buf.data());
  EXPECT_EQ(feed.files_at_first_put, (std::set<std::string>{"", ".1"}));
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ExternalSort, NineRunsMergeInTwoPasses) {
  // Descending keys: the first batch of 7 is run 1, then every run of the
  // replacement selection holds the three records of its tree.
  TempDir tmp("sort-nine");
  std::vector<int32_t> keys;
  for (int k = 31; k >= 1; --k) keys.push_back(k);
  Result r = sort(keys, 7, tmp.path());
  EXPECT_EQ(r.nread, 31);
  EXPECT_EQ(r.nmerge, 2);
  ASSERT_EQ(feed.out.size(), 31u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(feed.out[static_cast<size_t>(i)].first, i + 1);
  // Runs 1 to 7 went into run 10; the final group is runs 8, 9 and 10 (and
  // the reserved work area is still there).
  EXPECT_EQ(feed.files_at_first_put, (std::set<std::string>{"", ".8", ".9", ".10"}));
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ExternalSort, EqualRecordsKeepTheOrderOfTheirRuns) {
  // Each key comes three times, each time in another run; one merge pass takes
  // equal records from the earlier run first.
  TempDir tmp("sort-stable");
  std::vector<int32_t> keys;
  for (int round = 0; round < 3; ++round)
    for (int k = 7; k >= 1; --k) keys.push_back(k);
  Result r = sort(keys, 7, tmp.path());
  EXPECT_EQ(r.nmerge, 1);
  ASSERT_EQ(feed.out.size(), keys.size());
  ASSERT_TRUE(sorted_by_key(feed.out));
  for (size_t i = 1; i < feed.out.size(); ++i) {
    if (feed.out[i].first == feed.out[i - 1].first) {
      EXPECT_LT(feed.out[i - 1].second, feed.out[i].second) << i;
    }
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ExternalSort, ReaderSettingTheFlagOnlyAtTheEndLosesNoRecord) {
  // Random inputs through both kinds of reader against a stable sort.
  std::srand(117);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    TempDir tmp("sort-flag");
    const int n = std::rand() % 3000, nwork = 5 + std::rand() % 40;
    std::vector<int32_t> keys;
    for (int i = 0; i < n; ++i) keys.push_back(std::rand() % 500 - 250);
    std::vector<std::pair<int32_t, int32_t>> want;
    for (int i = 0; i < n; ++i) want.emplace_back(keys[static_cast<size_t>(i)], i);
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (SortGet reader : {get, get_flag_at_end_only}) {
      Result r = sort(keys, nwork, tmp.path(), reader);
      EXPECT_EQ(r.nread, n);
      ASSERT_EQ(feed.out.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(feed.out[i].first, want[i].first) << i;
      EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
  }
}

TEST(ExternalSort, TooLittleWorkSpaceEndsTheRun) {
  TempDir tmp("sort-small");
  EXPECT_EXIT(sort({1, 2}, 4, tmp.path()), testing::ExitedWithCode(3), "INSUFFICIENT WORK SPACE \\[<5\\] \\(SRTFL2\\)");
}

}  // namespace
