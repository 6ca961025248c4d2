// The driver's object lists and state words.
#include <gtest/gtest.h>

#include <vector>

#include "display/bridge/driver_lists.h"
#include "display/canvas/driver_state.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// Makes a distinct pointer value out of a small number. The tests only compare these pointers and
// never read through them.
void* obj(int n) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(n)); }

// Objects of a list from head to tail by the owners' iteration.
std::vector<int> walk(int id) {
  std::vector<int> seen;
  // A missing list gives an empty vector, the same as a list without items.
  if (list_first(id) != 1) return seen;
  DriverStatus step = 1;
  while (void* o = list_current(id)) {
    seen.push_back(static_cast<int>(reinterpret_cast<std::uintptr_t>(o)));
    step = list_step(id, 0);
    // A step forward from the last item stays on it, so without this exit the loop would add that
    // item forever.
    if (step == kEndOfList) break;
  }
  return seen;
}

// Removes every item so that the next test starts without the list.
void drain(int id) {
  while (list_first(id) == 1 && list_current(id)) list_remove_current(id);
  // Removing the last item already deletes the list, so this call matters for a list that was
  // created but holds no items.
  list_delete(id);
}

TEST(DriverLists, InsertAtBothEndsAndStepToTheEnds) {
  ASSERT_EQ(list_create(40), 1);
  EXPECT_EQ(list_create(40), 0) << "a second create of an existing id changes nothing";
  // Position 1 appends at the tail and 0 puts the item at the head, so inserting 2, 3 and then 1
  // reads 1, 2, 3.
  ASSERT_EQ(list_insert(40, 1, obj(2)), 1);
  ASSERT_EQ(list_insert(40, 1, obj(3)), 1);
  ASSERT_EQ(list_insert(40, 0, obj(1)), 1);
  EXPECT_EQ(walk(40), (std::vector<int>{1, 2, 3}));

  // Forward on the last item gives 2 and stays; back on the first gives 3.
  ASSERT_EQ(list_last(40), 1);
  EXPECT_EQ(list_step(40, 0), kEndOfList);
  EXPECT_EQ(list_current(40), obj(3));
  ASSERT_EQ(list_first(40), 1);
  EXPECT_EQ(list_step(40, 1), kStartOfList);
  EXPECT_EQ(list_current(40), obj(1));
  // The refused step must leave item 1 current, because the removal further down starts from there
  // and steps once to reach item 2.
  EXPECT_EQ(list_step(40, 7), 0) << "a direction other than 0 and 1";
  EXPECT_EQ(list_step(41, 0), 0) << "no such list";

  // Removing the middle item makes its successor current.
  ASSERT_EQ(list_step(40, 0), 1);
  ASSERT_EQ(list_remove_current(40), 1);
  EXPECT_EQ(list_current(40), obj(3));
  EXPECT_EQ(walk(40), (std::vector<int>{1, 3}));
  drain(40);
}

// An empty list does not outlive its last item: afterwards the id is unknown to find, first and
// remove, and an owner has to call list_create again before the next insert.
TEST(DriverLists, RemovingTheOnlyItemDeletesTheList) {
  ASSERT_EQ(list_create(11), 1);
  ASSERT_EQ(list_insert(11, 1, obj(7)), 1);
  ASSERT_EQ(list_first(11), 1);
  ASSERT_EQ(list_remove_current(11), 1);
  EXPECT_EQ(list_find(11), nullptr);
  EXPECT_EQ(list_first(11), 0);
  EXPECT_EQ(list_remove_current(11), 0);
  // The owner creates it again for its next object.
  ASSERT_EQ(list_create(11), 1);
  ASSERT_EQ(list_insert(11, 0, obj(8)), 1);
  EXPECT_EQ(walk(11), (std::vector<int>{8}));
  drain(11);
}

TEST(DriverLists, ListsOfOtherIdsKeepTheirItemsThroughTheCache) {
  for (int id : {50, 51, 52}) {
    ASSERT_EQ(list_create(id), 1);
    ASSERT_EQ(list_insert(id, 1, obj(id)), 1);
  }
  // Deleting the middle header of the chain (the cached one) keeps the others.
  ASSERT_EQ(list_first(51), 1);
  ASSERT_EQ(list_remove_current(51), 1);
  EXPECT_EQ(walk(50), (std::vector<int>{50}));
  EXPECT_EQ(walk(52), (std::vector<int>{52}));
  // Items have to be taken out with list_remove_current first; the refused delete leaves the list
  // as it was for drain.
  EXPECT_EQ(list_delete(50), 0) << "a list with items is not deleted";
  drain(50);
  drain(52);
}

TEST(DriverLists, ItemWithABadMarkIsTreatedAsAbsent) {
  ASSERT_EQ(list_create(60), 1);
  ASSERT_EQ(list_insert(60, 1, obj(1)), 1);
  ASSERT_EQ(list_insert(60, 1, obj(2)), 1);
  ASSERT_EQ(list_first(60), 1);
  list_head(60)->mark = 5;
  EXPECT_EQ(list_current(60), nullptr);
  EXPECT_EQ(list_step(60, 0), 0);
  // The mark is put back before drain, whose loop ends as soon as list_current gives null and
  // would leave both items in the list.
  list_head(60)->mark = kItemMark;
  drain(60);
}

TEST(DriverLists, AllocationFailuresAnswerNoMemoryAndChangeNothing) {
  // Makes the next LocalAlloc fail with error 8, the Win32 code for too little memory. It works
  // once: the second list_create succeeds without a reset.
  win32_fail_next("LocalAlloc", 8);
  EXPECT_EQ(list_create(70), kNoMemory);
  EXPECT_EQ(list_find(70), nullptr);
  ASSERT_EQ(list_create(70), 1);
  ASSERT_EQ(list_insert(70, 1, obj(1)), 1);
  win32_fail_next("LocalAlloc", 8);
  EXPECT_EQ(list_insert(70, 0, obj(2)), kNoMemory);
  EXPECT_EQ(walk(70), (std::vector<int>{1}));
  drain(70);
}

TEST(DriverState, BrushBufferAndBrushMode) {
  // Starts at 5 to show that attaching the buffer sets the caller's count to 0.
  std::int32_t count = 5;
  double x[2], y[2];
  EXPECT_EQ(add_brush_point(1, 1, 0, 0), 0) << "no buffer attached";
  EXPECT_EQ(brush_has_points(), 0);
  ASSERT_EQ(set_brush_buffer(2, &count, x, y), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(brush_has_points(), 0);
  EXPECT_EQ(add_brush_point(3, 4, 1.5, 2.5), 1);
  EXPECT_EQ(add_brush_point(5, 6, 3.5, 4.5), 1);
  EXPECT_EQ(add_brush_point(7, 8, 9, 9), 0) << "a full buffer stores nothing";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(x[1], 3.5);
  EXPECT_EQ(y[1], 4.5);
  // The refused third point does not become the last point: x is still 5, not 7.
  EXPECT_EQ(get_last_brush_point().x, 5);
  EXPECT_EQ(brush_has_points(), 1);
  // Ending brush mode resets the last point and forgets the buffer.
  ASSERT_EQ(set_brush_mode(0), 1);
  EXPECT_EQ(get_last_brush_point().x, -25);
  EXPECT_EQ(get_last_brush_point().y, -25);
  EXPECT_EQ(brush_has_points(), 0);
  // Points are written straight into the caller's arrays, so the buffer must be detached, as
  // ending brush mode does, before those arrays go out of scope.
  EXPECT_EQ(add_brush_point(1, 1, 0, 0), 0);
}

// Switching a mode on wipes its start point, so a caller has to set the mode first and the start
// point after it. Both modes are switched off at the end because the state outlives the test.
TEST(DriverState, DragAndPanModesClearTheirStartPoints) {
  set_drag_start(3, 4);
  set_drag_mode(1);
  EXPECT_EQ(get_drag_start().x, 0);
  EXPECT_EQ(get_drag_mode(), 1);
  set_pan_start(5, 6);
  set_pan_mode(1);
  EXPECT_EQ(get_pan_start().x, 0);
  set_drag_mode(0);
  set_pan_mode(0);
}

}  // namespace
