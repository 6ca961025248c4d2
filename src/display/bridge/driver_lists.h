// Object lists of the display driver: every kind of driver object
// (canvases, canvas windows, widgets ...) lives in a doubly linked list found
// by a small integer id. Items carry a validity mark; a list whose last item
// is removed is deleted, and its owner creates it again before inserting.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace display {

// Driver status: 1 success, 0 failure; see the codes below.
using DriverStatus = std::int16_t;
constexpr DriverStatus kEndOfList = 2;    // stepping forward past the tail
constexpr DriverStatus kStartOfList = 3;  // stepping back past the head
constexpr DriverStatus kBadMark = 99;     // an object's validity mark is wrong
constexpr DriverStatus kNoMemory = 999;   // no memory for a new list or item

constexpr std::int16_t kItemMark = 999;

struct ListItem {
  void* object;
  ListItem* next;      // towards the tail
  ListItem* previous;  // towards the head
  std::int16_t mark;
};

struct ListHeader {
  std::int16_t id;
  ListItem* head;
  ListItem* tail;
  ListItem* current;
  ListHeader* next;  // headers form their own chain, newest first
  ListHeader* previous;
};

DriverStatus list_create(int id);
ListHeader* list_find(int id);
DriverStatus list_first(int id);
DriverStatus list_last(int id);
DriverStatus list_step(int id, int direction);  // 0 forward, 1 back
void* list_current(int id);
DriverStatus list_insert(int id, int position, void* object);  // 0 head, 1 tail
DriverStatus list_remove_current(int id);
// Removes the item holding the object; 0 when the list has none.
DriverStatus list_remove_object(int id, const void* object);
ListItem* list_head(int id);
ListItem* list_tail(int id);
void list_set_head(int id, ListItem* item);
void list_set_tail(int id, ListItem* item);
void list_set_current(int id, ListItem* item);
DriverStatus list_delete(int id);

// The objects of a list from head to tail (none when the list is absent).
template <class T>
std::vector<T*> list_objects(int id) {
  std::vector<T*> out;
  if (!list_find(id)) return out;
  for (ListItem* i = list_head(id); i; i = i->next) out.push_back(static_cast<T*>(i->object));
  return out;
}

// Appends the object at the tail, creating the list when it is absent; the
// list owns the object once this answers 1.
template <class T>
DriverStatus list_append_owned(int id, std::unique_ptr<T> object) {
  if (!list_find(id)) {
    DriverStatus s = list_create(id);
    if (s != 1) return s;
  }
  DriverStatus s = list_insert(id, 1, object.get());
  if (s == 1) object.release();
  return s;
}

// The first object of a list that matches; `mark` when an object before it
// (or it) carries another mark, 0 when none matches.
template <class T, class Match>
DriverStatus find_list_object(int id, std::int16_t T::*field, std::int16_t mark, Match match,
                              T** out) {
  for (T* o : list_objects<T>(id)) {
    if (!o || o->*field != mark) return mark;
    if (match(*o)) {
      *out = o;
      return 1;
    }
  }
  return 0;
}

}  // namespace display
