// Display lists: the quadtree, the AVL index and the display windows'
// cached queries, with their invariants checked after random inserts and
// deletes.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "display/lists/display_list.h"
#include "support/capture.h"

using namespace display;

namespace {

std::unique_ptr<gri_feature_entry> feature(std::int32_t recno, QBox box) {
  auto f = std::make_unique<gri_feature_entry>();
  f->recno = recno;
  f->box = box;
  f->commands = {4, 0};
  return f;
}

// The list receives the unique_ptr by reference and can take the entry over. If it leaves the
// entry in f, the entry is freed on return, so tests look features up by number and keep no
// pointer.
int insert(DisplayList* l, std::int32_t recno, QBox box) {
  auto f = feature(recno, box);
  return InsertFeature(l, f);
}

// Reads the result cached for a display window without starting a query, so it also shows whether
// inserts and deletes kept that result current. Windows count from 1 and the vector from 0: window
// 1 is window[0].
std::set<std::int32_t> listed(DisplayList* l, int window) {
  std::set<std::int32_t> s;
  for (const auto& [k, f] : l->window[static_cast<size_t>(window - 1)].tree) s.insert(k);
  return s;
}

// Boxes are given as ymin, xmin, ymax, xmax, with both ends included. A refused area comes back as
// null.
std::unique_ptr<DisplayList> area(QBox box, int windows = 2) { return CreateDisplayList(&box, windows); }

// The quadtree's rules below a node; counts the owner nodes of each number.
void check_quad(const Quad& q, std::map<std::int32_t, int>& owners) {
  // A feature may sit in several nodes, but one of its entries is marked as the owner. Counting
  // owners lets the caller check that a feature inside the area has exactly one.
  auto count = [&](const std::vector<FeatureNode>& list) {
    for (const FeatureNode& n : list) {
      EXPECT_TRUE(boxes_overlap(n.feature->box, q.box)) << n.feature->recno;
      if (n.owner) ++owners[n.feature->recno];
    }
  };
  count(q.straddle);
  if (q.isLeaf) {
    count(q.leaf);
    EXPECT_EQ(q.children, nullptr);
    // A leaf that can still be divided may hold only features that overlap one another; a disjoint
    // pair would have made it branch. Leaves one row high or one column wide cannot be halved
    // further and are exempt.
    if (q.box.ymin != q.box.ymax && q.box.xmin != q.box.xmax) {
      for (const FeatureNode& a : q.leaf)
        for (const FeatureNode& b : q.leaf)
          EXPECT_TRUE(boxes_overlap(a.feature->box, b.feature->box)) << a.feature->recno << " " << b.feature->recno;
    }
    return;
  }
  // A branched node keeps features in its straddle list and its children, so its leaf list must be
  // empty.
  EXPECT_TRUE(q.leaf.empty());
  for (const Quad& c : *q.children) check_quad(c, owners);
}

TEST(DisplayList, CreationIsRefusedForNoWindowsAndBadAreas) {
  Capture c;
  EXPECT_EQ(area(QBox{0, 0, 99, 99}, 0), nullptr);
  EXPECT_TRUE(c.has("CreateDisplayList: maxDisplayWindows is less than 1"));
  EXPECT_EQ(area(QBox{-5, 0, 99, 99}), nullptr);
  // Here xmin is 50 and xmax 49, so the box is inverted in x alone. Equal ends are allowed: the
  // box of four zeros below is one cell and is accepted.
  EXPECT_EQ(area(QBox{0, 50, 99, 49}), nullptr);
  EXPECT_TRUE(c.has("CreateDisplayList: area box is negative or inverted"));
  EXPECT_EQ(CreateDisplayList(nullptr, 2), nullptr);
  EXPECT_NE(area(QBox{0, 0, 0, 0}), nullptr);
}

TEST(DisplayList, FeaturesOutsideTheAreaAndSecondNumbers) {
  Capture c;
  auto l = area(QBox{0, 0, 99, 99});
  QBox all{0, 0, 99, 99};
  // Querying while the list is empty gives window 1 a cached box. Later inserts have to add
  // themselves to its result, which is checked without a second query.
  EXPECT_EQ(WindowQuery(l.get(), 1, &all), 1);
  // A feature outside the area is still accepted and can be found and selected by number, but the
  // quadtree does not hold it. Even the far box, which encloses it, does not list it.
  EXPECT_EQ(insert(l.get(), 7, QBox{200, 200, 210, 210}), 1);
  EXPECT_NE(AVLfind(l->index.get(), 7), nullptr);
  EXPECT_EQ(SetAllSelections(l.get(), 0), 1);
  EXPECT_EQ(SelectFeature(l.get(), 7), 1);
  EXPECT_EQ(AVLfind(l->index.get(), 7)->selected, 1);
  QBox far{0, 0, 1000, 1000};
  EXPECT_EQ(WindowQuery(l.get(), 2, &far), 1);
  EXPECT_TRUE(listed(l.get(), 1).empty());
  EXPECT_TRUE(listed(l.get(), 2).empty()) << "never listed: it is not in the quadtree";
  EXPECT_EQ(insert(l.get(), 3, QBox{1, 1, 2, 2}), 1);
  EXPECT_EQ(insert(l.get(), 3, QBox{50, 50, 60, 60}), 0);
  EXPECT_TRUE(c.has("AVLinsert: Already in tree"));
  EXPECT_EQ(AVLfind(l->index.get(), 3)->box.ymin, 1) << "the first one is untouched";
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{3}));
  EXPECT_EQ(DeleteFeature(l.get(), 7), 1);
  EXPECT_EQ(AVLfind(l->index.get(), 7), nullptr);
  EXPECT_EQ(DeleteFeature(l.get(), -1), 0);
  // Deleting a number not in use returns 1 and just reports it, while a negative number gives 0.
  // The return value alone does not prove that something was removed.
  EXPECT_EQ(DeleteFeature(l.get(), 99), 1);
  EXPECT_TRUE(c.has("AVLdelete: Not in tree"));
  EXPECT_EQ(WindowQuery(l.get(), 3, &all), 0);
  EXPECT_TRUE(c.has("WindowQuery: displayWindow out of bounds"));
  EXPECT_EQ(FreeDisplayList(l), 1);
}

TEST(DisplayList, BranchingLeavesAndStraddlingFeatures) {
  auto l = area(QBox{0, 0, 99, 99});
  // Features overlapping one another stay in one leaf however many there are.
  for (int i = 1; i <= 10; ++i) insert(l.get(), i, QBox{40 - i, 40 - i, 45 + i, 45 + i});
  EXPECT_EQ(l->root.isLeaf, 1);
  EXPECT_EQ(l->root.leaf.size(), 10u);
  for (int i = 1; i <= 10; ++i) DeleteFeature(l.get(), i);
  // Two disjoint ones branch it.
  insert(l.get(), 1, QBox{0, 0, 10, 10});
  insert(l.get(), 2, QBox{80, 80, 90, 90});
  ASSERT_EQ(l->root.isLeaf, 0);
  // Child 0 has the low y and low x, child 1 the high x and child 2 the high y. The area 0 to 99
  // is cut into 0 to 49 and 50 to 99. The reference holds as long as the root stays branched.
  const std::array<Quad, 4>& c = *l->root.children;
  EXPECT_EQ(c[1].box.xmin, 50);
  EXPECT_EQ(c[2].box.ymin, 50);
  // A feature crossing the midlines: the owner in child 0, duplicates beside.
  insert(l.get(), 3, QBox{40, 40, 60, 60});
  EXPECT_EQ(c[0].straddle.back().owner, 1);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(c[static_cast<size_t>(i)].straddle.back().owner, 0);
  QBox all{0, 0, 99, 99};
  WindowQuery(l.get(), 1, &all);
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{1, 2, 3}));
  DeleteFeature(l.get(), 3);
  // A spread feature held by child 0 goes to its child 1 when child 0 branches.
  insert(l.get(), 4, QBox{5, 30, 20, 60});
  insert(l.get(), 5, QBox{40, 0, 45, 5});
  ASSERT_EQ(c[0].isLeaf, 0);
  const Quad& c01 = (*c[0].children)[1];
  ASSERT_FALSE(c01.straddle.empty());
  EXPECT_EQ(c01.straddle.back().feature->recno, 4);
  // Overlaps feature 4 in y 5 to 10 and x 30 to 45, but misses feature 1, whose x ends at 10.
  QBox touch{0, 26, 10, 45};
  WindowQuery(l.get(), 2, &touch);
  EXPECT_EQ(listed(l.get(), 2), (std::set<std::int32_t>{4}));
  // Deleting brings the branched child back to a leaf.
  DeleteFeature(l.get(), 5);
  // Features 1 and 4 are disjoint, yet child 0 may be a leaf: feature 4 spreads over two children
  // and does not count among the leaf's own. The merge drops the grandchildren, so c01 must not be
  // used from here on.
  EXPECT_EQ(c[0].isLeaf, 1);
  std::map<std::int32_t, int> owners;
  check_quad(l->root, owners);
  // A leaf one row high never branches.
  auto row = area(QBox{0, 0, 0, 99});
  insert(row.get(), 1, QBox{0, 0, 0, 5});
  insert(row.get(), 2, QBox{0, 50, 0, 60});
  EXPECT_EQ(row->root.isLeaf, 1);
}

TEST(DisplayList, CachedQueriesRecordNumbersAndSelections) {
  Capture c;
  auto l = area(QBox{0, 0, 99, 99});
  // Feature i covers i * 10 to i * 10 + 5 in both directions. A query to 32 therefore reaches
  // feature 3, which starts at 30, and one to 22 stops at feature 2.
  for (int i = 1; i <= 5; ++i) insert(l.get(), i, QBox{i * 10, i * 10, i * 10 + 5, i * 10 + 5});
  QBox q{0, 0, 32, 32};
  WindowQuery(l.get(), 1, &q);
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{1, 2, 3}));
  // Emptying the result by hand makes a search visible: a real one would fill it again.
  l->window[0].tree.clear();
  WindowQuery(l.get(), 1, &q);
  EXPECT_TRUE(listed(l.get(), 1).empty()) << "the same box again does no search";
  QBox q2{0, 0, 22, 22};
  WindowQuery(l.get(), 1, &q2);
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{1, 2}));
  // A new number is used by every index.
  EXPECT_EQ(ChangeRecno(l.get(), 2, 20), 1);
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{1, 20}));
  EXPECT_NE(AVLfind(l->index.get(), 20), nullptr);
  EXPECT_EQ(QFind(&l->root, 20)->recno, 20);
  EXPECT_EQ(AVLfind(l->index.get(), 2), nullptr);
  // A number in use is refused and nothing changes.
  EXPECT_EQ(ChangeRecno(l.get(), 20, 1), 0);
  EXPECT_NE(AVLfind(l->index.get(), 20), nullptr);
  EXPECT_EQ(AVLfind(l->index.get(), 1)->box.ymin, 10);
  EXPECT_EQ(listed(l.get(), 1), (std::set<std::int32_t>{1, 20}));
  // Renumbering a number not in use behaves like deleting one: it returns 1 and reports.
  EXPECT_EQ(ChangeRecno(l.get(), 77, 78), 1);
  EXPECT_TRUE(c.has("AVLdelete: Not in tree"));
  EXPECT_EQ(AVLcheck(l->index.get()), 1);
  SetAllSelections(l.get(), 0);
  SelectFeature(l.get(), 3);
  for (int n : {1, 20, 3, 4, 5}) EXPECT_EQ(AVLfind(l->index.get(), n)->selected, n == 3 ? 1 : 0) << n;
  auto single = CreateSingleFeatureTree(l.get(), 4);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->size(), 1u);
  // Number 2 became 20 above, so no feature answers to it and the result is null.
  EXPECT_EQ(CreateSingleFeatureTree(l.get(), 2), nullptr);
}

// Makes 1500 random changes to a list and to a plain map side by side, then compares the index,
// the quadtree and two windows' results with the map. The seed is added to failure messages so
// that a failing run can be repeated.
void random_run(unsigned seed) {
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  auto l = area(QBox{0, 0, 511, 767}, 3);
  std::map<std::int32_t, QBox> alive;
  QBox view{100, 100, 300, 400};
  // Window 2 is queried just this once, while the list is empty, so its final content comes wholly
  // from the inserts and deletes.
  WindowQuery(l.get(), 2, &view);
  for (int step = 0; step < 1500; ++step) {
    const std::int32_t recno = static_cast<std::int32_t>(random() % 1500);
    if (random() % 3 == 0) {
      EXPECT_EQ(DeleteFeature(l.get(), recno), 1);
      alive.erase(recno);
    } else if (!alive.count(recno)) {
      // y starts between -10 and 529 and x between -10 and 789, while the area ends at 511 and
      // 767. Some boxes thus lie partly or wholly outside it.
      const int y = static_cast<int>(random() % 540) - 10, x = static_cast<int>(random() % 800) - 10;
      const QBox b{y, x, y + static_cast<int>(random() % 40), x + static_cast<int>(random() % 60)};
      ASSERT_EQ(insert(l.get(), recno, b), 1);
      alive[recno] = b;
    }
  }
  ASSERT_EQ(AVLcheck(l->index.get()), 1);
  std::map<std::int32_t, int> owners;
  check_quad(l->root, owners);
  std::set<std::int32_t> want_view;
  for (const auto& [n, b] : alive) {
    EXPECT_NE(AVLfind(l->index.get(), n), nullptr);
    const bool in_area = boxes_overlap(b, l->root.box);
    // A feature outside the area is in the index but has no quadtree node, so its owner count is
    // 0; operator[] supplies that 0 for a number not counted.
    EXPECT_EQ(owners[n], in_area ? 1 : 0) << n;
    if (in_area && boxes_overlap(b, view)) want_view.insert(n);
  }
  EXPECT_EQ(listed(l.get(), 2), want_view) << "kept up to date by inserts and deletes";
  QBox other{0, 0, 200, 200};
  // Window 1 has no earlier query, so this one searches the finished tree and checks the search
  // apart from the upkeep of window 2.
  WindowQuery(l.get(), 1, &other);
  std::set<std::int32_t> want_other;
  for (const auto& [n, b] : alive)
    if (boxes_overlap(b, l->root.box) && boxes_overlap(b, other)) want_other.insert(n);
  EXPECT_EQ(listed(l.get(), 1), want_other);
  EXPECT_EQ(FreeDisplayList(l), 1);
}

TEST(DisplayList, InvariantsHoldAfterRandomInsertsAndDeletes) {
  Capture quiet;  // deleting numbers not in use reports each
  for (unsigned seed : {12345u, 7u, 2026u, 99u}) random_run(seed);
}

// Queries between inserts, deletes and new numbers give exactly the features
// whose boxes overlap, in ascending number, against a plain search.
TEST(DisplayList, QueriesFollowEveryChange) {
  Capture quiet;
  std::mt19937 rng(31);
  auto l = area(QBox{0, 0, 999, 999}, 1);
  std::map<std::int32_t, QBox> held;
  std::int32_t next = 1;
  for (int step = 0; step < 1500; ++step) {
    const unsigned what = rng() % 10;
    // Of ten draws, six insert, two delete and two renumber. An empty map forces an insert, which
    // also keeps the modulo by held.size() below from dividing by zero.
    if (what < 6 || held.empty()) {
      const int y = static_cast<int>(rng() % 980), x = static_cast<int>(rng() % 980);
      // The largest end is 979 + 19 = 998, so these boxes stay inside the area and the plain
      // search need not test for that.
      const QBox b{y, x, y + static_cast<int>(rng() % 20), x + static_cast<int>(rng() % 20)};
      // Numbers beyond 2^24 as well, so every byte of a number sorts.
      const std::int32_t n = next++ * ((rng() & 1) ? 1 : 40000);
      if (held.count(n)) continue;
      ASSERT_EQ(insert(l.get(), n, b), 1);
      held[n] = b;
    } else {
      auto it = held.begin();
      std::advance(it, static_cast<long>(rng() % held.size()));
      if (what < 8) {
        ASSERT_EQ(DeleteFeature(l.get(), it->first), 1);
        held.erase(it);
      } else {
        const std::int32_t n = next++;
        ASSERT_EQ(ChangeRecno(l.get(), it->first, n), 1);
        // The box is copied before the old entry goes. Inserting into a std::map leaves its
        // iterators valid, so erasing through it afterwards is fine.
        held[n] = it->second;
        held.erase(it);
      }
    }
    const int y = static_cast<int>(rng() % 700), x = static_cast<int>(rng() % 700);
    const QBox q{y, x, y + static_cast<int>(rng() % 300), x + static_cast<int>(rng() % 300)};
    ASSERT_EQ(WindowQuery(l.get(), 1, &q), 1);
    // Vectors, not sets, so the comparison covers the order as well: the map yields ascending
    // numbers and the window's tree must do the same.
    std::vector<std::int32_t> want, got;
    for (const auto& [n, b] : held)
      if (boxes_overlap(b, q)) want.push_back(n);
    for (const auto& [n, f] : l->window[0].tree) {
      got.push_back(n);
      // After a renumbering, the tree's key and the number inside the feature must still agree.
      EXPECT_EQ(f->recno, n);
    }
    ASSERT_EQ(got, want) << "step " << step;
  }
}

}  // namespace
