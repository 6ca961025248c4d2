// Key lists: adds and deletes with universe and inverse lists, the sort, the
// tombstone search, set algebra, and the stored form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "maplib/core/key_lists.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/record_files.h"

namespace {

using testsupport::TempDir;

// A list described as "U" (universe), "~1 2" (inverse of 1, 2) or "1 2 3".
int make(const std::string& spec) {
  int c = KEYLIST_Create();
  if (spec == "U") {
    KEYLIST_Universe(c);
    return c;
  }
  std::string s = spec;
  bool inverse = !s.empty() && s[0] == '~';
  if (inverse) s.erase(0, 1);
  char* p = s.data();
  for (;;) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no number. That ends the loop after the last key, and
    // at once for an empty spec, which gives an empty list.
    if (end == p) break;
    KEYLIST_AddKey(c, static_cast<int32_t>(v));
    p = end;
  }
  // Inverted only after the keys are in, because adding a key to an inverse list takes away an
  // exclusion instead of storing one.
  if (inverse) KEYLIST_Inverse(c);
  return c;
}

// The list as the same notation, read through KEYLIST_Next.
std::string describe(int c) {
  // Must come before the walk: on a universe KEYLIST_Next returns 0 with key 0, not the end status
  // the loop waits for.
  if (KEYLIST_IsUniverse(c)) return "U";
  std::string r = KEYLIST_IsInverse(c) ? "~" : "";
  // Opening sorts the list and drops duplicates, so describing a list can change its stored order
  // and count.
  EXPECT_EQ(KEYLIST_Open(c), 0);
  int32_t k = 0;
  bool first = true;
  while (KEYLIST_Next(c, k) == 0) {
    r += (first ? "" : " ") + std::to_string(k < 0 ? -k : k);
    first = false;
  }
  KEYLIST_Close(c);
  return r;
}

class KeyLists : public ::testing::Test {
 protected:
  void TearDown() override { KEYLIST_Term(); }
};

TEST_F(KeyLists, AddsAreSortedAndSqueezedOnOpen) {
  int c = make("5 3 5");
  EXPECT_EQ(KEYLIST_Count(c), 3);
  EXPECT_EQ(KEYLIST_IsSorted(c), 0);
  ASSERT_EQ(KEYLIST_Open(c), 0);
  EXPECT_EQ(KEYLIST_Count(c), 2);
  int32_t k = -1;
  EXPECT_EQ(KEYLIST_Next(c, k), 0);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(KEYLIST_Next(c, k), 0);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(KEYLIST_Next(c, k), 1);
  EXPECT_EQ(k, 0);
  // Negative keys are stored as their absolute values.
  int d = make("-7 7 2");
  EXPECT_EQ(describe(d), "2 7");
}

TEST_F(KeyLists, UniverseAndInverseCounts) {
  int u = make("U");
  EXPECT_EQ(KEYLIST_Count(u), -1);
  int32_t k = -1;
  ASSERT_EQ(KEYLIST_Open(u), 0);
  EXPECT_EQ(KEYLIST_Next(u, k), 0);  // a universe cannot be walked
  EXPECT_EQ(k, 0);
  EXPECT_EQ(KEYLIST_DeleteKey(u, 7), 0);
  EXPECT_EQ(describe(u), "~7");
  // An inverse list with n excluded keys counts as -(n + 1): one exclusion gives -2, and the
  // universe with none gives -1.
  EXPECT_EQ(KEYLIST_Count(u), -2);
  EXPECT_EQ(KEYLIST_AddKey(u, 7), 0);  // back to every key
  EXPECT_EQ(KEYLIST_IsUniverse(u), 1);
  EXPECT_EQ(KEYLIST_Count(u), -1);

  int e = make("U");
  KEYLIST_Inverse(e);  // an inverted universe is empty
  EXPECT_EQ(KEYLIST_IsEmpty(e), 1);
  EXPECT_EQ(KEYLIST_DeleteKey(e, 3), -1);
  EXPECT_EQ(KEYLIST_IsEmpty(e), 1);
  // Adding to it gives the plain list of that key (the key is not lost).
  EXPECT_EQ(KEYLIST_AddKey(e, 4), 0);
  EXPECT_EQ(describe(e), "4");
  EXPECT_EQ(KEYLIST_Count(e), 1);

  // A deletion from an inverse list adds an exclusion key.
  int i = make("~2");
  EXPECT_EQ(KEYLIST_DeleteKey(i, 9), 0);
  // Deleting 9 again still reports success, and the list shows it once.
  EXPECT_EQ(KEYLIST_DeleteKey(i, 9), 0);
  EXPECT_EQ(describe(i), "~2 9");
}

TEST_F(KeyLists, ContainsLooksAtStoredKeysOnly) {
  int c = make("~4 8");
  // Key 4 is excluded by this list yet answers 1, since the stored keys are searched without
  // regard to the inverse flag.
  EXPECT_EQ(KEYLIST_ContainsKey(c, 4), 1);
  EXPECT_EQ(KEYLIST_ContainsKey(c, 5), 0);
  EXPECT_EQ(KEYLIST_ContainsKey(make("U"), 1), 0);
  int d = make("3");
  EXPECT_EQ(KEYLIST_DeleteKey(d, 3), 0);
  EXPECT_EQ(KEYLIST_ContainsKey(d, 3), 0);  // count below 1
  EXPECT_EQ(KEYLIST_DeleteKey(d, 3), -1);
  EXPECT_EQ(KEYLIST_DeleteKey(make("1 2"), 5), -1);  // above the largest
}

TEST_F(KeyLists, FindWorksAroundTombstones) {
  int c = make("1 2 3 4 5 6 7 8 9");
  ASSERT_EQ(KEYLIST_IsSorted(c), 1);
  ASSERT_EQ(KEYLIST_DeleteKey(c, 5), 0);
  ASSERT_EQ(KEYLIST_DeleteKey(c, 6), 0);
  struct Case {
    // Slots count from 1, and 0 means not found. The deleted 5 and 6 keep their slots, so 7 stays
    // in slot 7 until the purge closes the gap and moves it to slot 5.
    int32_t key;
    int slot;
  } cases[] = {{1, 1}, {4, 4}, {5, 0}, {6, 0}, {7, 7}, {9, 9}, {10, 0}, {0, 0}};
  for (const auto& t : cases) EXPECT_EQ(S_KEYLIST_Find(c, t.key), t.slot) << "key " << t.key;
  EXPECT_EQ(KEYLIST_Purge(c), 0);
  EXPECT_EQ(describe(c), "1 2 3 4 7 8 9");
  EXPECT_EQ(S_KEYLIST_Find(c, 7), 5);
}

TEST_F(KeyLists, SetAlgebra) {
  // The kinds are 1 union, 2 intersection, 3 a without b, and 4 keys in exactly one of the two.
  // Inverse operands follow the same rules: all but 1 and 2, without all but 2 and 3, leaves just
  // 3, because 3 is the only key of a that b lacks.
  struct Case {
    const char* a;
    int kind;
    const char* b;
    const char* result;
  } cases[] = {
      {"U", 1, "1 2", "U"},          {"U", 3, "1 2", "~1 2"},      {"3", 2, "U", "3"},
      {"1 2 3", 4, "2 4", "1 3 4"},  {"1 3", 1, "2 3", "1 2 3"},   {"1 2 3", 2, "2 3 4", "2 3"},
      {"1 2 3", 3, "2", "1 3"},      {"1 2", 3, "", "1 2"},         {"~1 2", 1, "2 3", "~1"},
      {"~1", 2, "~2", "~1 2"},       {"~1 2", 3, "~2 3", "3"},      {"1 2 3", 3, "~2", "2"},
      {"~1", 4, "1 2", "~2"},        {"2 4", 2, "~4", "2"},         {"1", 3, "~1 2", "1"},
      {"U", 4, "U", ""},             {"1 2", 3, "U", ""},          {"5", 4, "U", "~5"},
  };
  for (const auto& t : cases) {
    int a = make(t.a), b = make(t.b);
    int r = S_KEYLIST_Merge(a, b, t.kind);
    ASSERT_GE(r, 0) << t.a << " " << t.kind << " " << t.b;
    EXPECT_EQ(describe(r), t.result) << t.a << " " << t.kind << " " << t.b;
    // The result has its own channel, so neither operand is reused for it.
    EXPECT_NE(r, a);
    EXPECT_NE(r, b);
  }
}

TEST_F(KeyLists, LongListsSortThroughRunFilesAndLeaveNoneBehind) {
  TempDir tmp("keylist-sort");
  // Points temporary files at a directory of this test alone, so the check for emptiness at the
  // end sees only what the sort left.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  std::mt19937 rng(7);
  std::set<int32_t> expect;
  int c = KEYLIST_Create();
  for (int i = 0; i < 30000; ++i) {
    // Drawing 30000 keys from 1 to 20000 guarantees at least 10000 repeats, which the set drops
    // just as the sort must. The + 1 keeps key 0 out, and the fixed seed repeats the same keys on
    // each run.
    int32_t k = static_cast<int32_t>(rng() % 20000) + 1;
    expect.insert(k);
    ASSERT_EQ(KEYLIST_AddKey(c, k), 0);
  }
  ASSERT_EQ(KEYLIST_Sort(c), 0);
  unsetenv("TMPDIR");
  EXPECT_EQ(KEYLIST_Count(c), static_cast<int>(expect.size()));
  ASSERT_EQ(KEYLIST_Open(c), 0);
  int32_t k = 0;
  for (int32_t want : expect) {
    ASSERT_EQ(KEYLIST_Next(c, k), 0);
    ASSERT_EQ(k, want);
  }
  EXPECT_EQ(KEYLIST_Next(c, k), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(KeyLists, StoredRecordsAreBigEndianAndReadBack) {
  TempDir dir("keylist-store");
  std::string name = (dir / "sel").string();
  int file = 0, st = 0;
  VCREAT(file, name.c_str(), int(name.size()), -1, 0, 0, 0, 0, st);
  ASSERT_EQ(st, 0);
  // Unsorted, with a duplicate and a key deleted next, so the 2 returned by the write shows that
  // only 1 and 258 are stored. The largest key read back is then 258, not 70000.
  int c = make("258 1 1 70000");
  ASSERT_EQ(KEYLIST_DeleteKey(c, 70000), 0);
  EXPECT_EQ(KEYLIST_WriteR(file, 4, c), 2);
  int32_t words[4] = {};
  int n = 0;
  VREADR(file, 4, words, 4, n, st);
  ASSERT_EQ(n, 2);
  // Compared as bytes so that the result does not depend on the host's byte order: 258 is 1 * 256
  // + 2, stored as 0 0 1 2.
  const auto* b = reinterpret_cast<const unsigned char*>(words);
  EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 2}));
  int r = KEYLIST_ReadR(file, 4);
  ASSERT_GE(r, 0);
  EXPECT_EQ(describe(r), "1 258");
  EXPECT_EQ(keylist_record(r)->largest, 258);
  Capture cap;
  EXPECT_EQ(KEYLIST_ReadR(file, 9), -5);
  EXPECT_TRUE(cap.has("Error reading key list from file."));
  VCLOSE(file);
}

TEST_F(KeyLists, BadChannelEndsTheRun) {
  // EXPECT_EXIT runs the call in a child process, so the exit with code 3 does not stop the test
  // program.
  EXPECT_EXIT(KEYLIST_Count(42), testing::ExitedWithCode(3), "Bad channel number 42\\.");
  EXPECT_EXIT(KEYLIST_AddKey(-1, 1), testing::ExitedWithCode(3), "Bad channel number -1\\.");
}

}  // namespace
