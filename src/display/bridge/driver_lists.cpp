// The object list manager: a chain of list headers (newest first) with a
// one-entry cache of the header found last, and the items of each list.
// Headers and items come from local memory; a failed allocation answers
// kNoMemory and changes nothing.
#include "display/bridge/driver_lists.h"

#include "display/bridge/xlib.h"

namespace display {
namespace {

// Keeps every list reachable by id through one chain of headers. The operations look their header
// up with list_find and then work on its head, tail and current item. The current item is a
// cursor: list_first, list_last and list_step move it, and list_current and list_remove_current
// act on it. Removing the last item frees the header too, so a header pointer must not be kept
// across a removal.
ListHeader* first_header = nullptr;
ListHeader* cached = nullptr;

template <class T>
T* allocate() {
  void* p = nullptr;
  // Only an answer of 1 means success. The memory comes back unset, so callers assign the whole
  // structure at once.
  if (local_alloc(&p, sizeof(T)) != 1) return nullptr;
  return static_cast<T*>(p);
}

// Takes the header out of the chain, the chain's start and the cache before freeing it; a pointer
// left in any of them would lead to freed memory. Items are not freed here.
void unlink_header(ListHeader* h) {
  if (h->previous) h->previous->next = h->next;
  if (h->next) h->next->previous = h->previous;
  if (first_header == h) first_header = h->next;
  if (cached == h) cached = nullptr;
  local_free(h);
}

// Deletes the list when its head is null.
void delete_if_empty(ListHeader* h) {
  if (h && !h->head) unlink_header(h);
}

}  // namespace

ListHeader* list_find(int id) {
  if (cached && cached->id == id) return cached;
  ListHeader* h = first_header;
  while (h && h->id != id) h = h->next;
  // A miss stores null, so the next search walks the chain again.
  cached = h;
  return h;
}

DriverStatus list_create(int id) {
  // An id already in use answers 0 and leaves the existing list as it is.
  if (list_find(id)) return 0;
  ListHeader* h = allocate<ListHeader>();
  if (!h) return kNoMemory;
  *h = ListHeader{static_cast<std::int16_t>(id), nullptr, nullptr, nullptr, first_header, nullptr};
  if (first_header) first_header->previous = h;
  first_header = h;
  return 1;
}

DriverStatus list_first(int id) {
  ListHeader* h = list_find(id);
  if (!h) return 0;
  // On a list without items the cursor becomes null and the answer is still 1.
  h->current = h->head;
  return 1;
}

DriverStatus list_last(int id) {
  ListHeader* h = list_find(id);
  if (!h) return 0;
  h->current = h->tail;
  return 1;
}

DriverStatus list_step(int id, int direction) {
  ListHeader* h = list_find(id);
  if (!h || (direction != 0 && direction != 1)) return 0;
  ListItem* c = h->current;
  // With no current item nothing moves, yet the answer is 1; list_current then gives null.
  if (!c) return 1;
  if (c->mark != kItemMark) return 0;
  ListItem* to = direction == 0 ? c->next : c->previous;
  // At either end the cursor stays on its item: stepping forward from the tail answers 2 and
  // leaves the tail current.
  if (!to) return direction == 0 ? kEndOfList : kStartOfList;
  h->current = to;
  return 1;
}

void* list_current(int id) {
  ListHeader* h = list_find(id);
  if (!h || !h->current || h->current->mark != kItemMark) return nullptr;
  return h->current->object;
}

// Any position other than 0 appends. The cursor is not moved, so after the first insert it is
// still null until list_first or list_last sets it. The first item becomes both head and tail.
DriverStatus list_insert(int id, int position, void* object) {
  ListHeader* h = list_find(id);
  if (!h) return 0;
  ListItem* item = allocate<ListItem>();
  if (!item) return kNoMemory;
  *item = ListItem{object, nullptr, nullptr, kItemMark};
  if (position == 0) {
    item->next = h->head;
    if (h->head) h->head->previous = item;
    h->head = item;
    if (!h->tail) h->tail = item;
  } else {
    item->previous = h->tail;
    if (h->tail) h->tail->next = item;
    h->tail = item;
    if (!h->head) h->head = item;
  }
  return 1;
}

DriverStatus list_remove_current(int id) {
  ListHeader* h = list_find(id);
  if (!h || !h->current) return 0;
  ListItem* item = h->current;
  // Read before the item is freed, because it becomes the new current item. With A, B, C and B
  // current, A and C are joined and C becomes current; removing C next leaves the cursor null.
  ListItem* successor = item->next;
  if (item->previous) item->previous->next = item->next;
  if (item->next) item->next->previous = item->previous;
  // Turns false once the header has been freed; after that h must not be touched.
  bool exists = true;
  if (h->head == item) {
    h->head = item->next;
    if (!h->head) {
      unlink_header(h);
      exists = false;
    }
  }
  if (exists && h->tail == item) {
    h->tail = item->previous;
    if (!h->tail) {
      unlink_header(h);
      exists = false;
    }
  }
  local_free(item);
  if (exists) {
    h->current = successor;
    if (!successor) delete_if_empty(h);
  }
  return 1;
}

ListItem* list_head(int id) {
  ListHeader* h = list_find(id);
  return h ? h->head : nullptr;
}

ListItem* list_tail(int id) {
  ListHeader* h = list_find(id);
  return h ? h->tail : nullptr;
}

void list_set_head(int id, ListItem* item) {
  if (ListHeader* h = list_find(id)) {
    h->head = item;
    if (!item) delete_if_empty(h);
  }
}

void list_set_tail(int id, ListItem* item) {
  if (ListHeader* h = list_find(id)) {
    // The header goes only when its head is null as well.
    h->tail = item;
    if (!item) delete_if_empty(h);
  }
}

void list_set_current(int id, ListItem* item) {
  if (ListHeader* h = list_find(id)) {
    h->current = item;
    if (!item) delete_if_empty(h);
  }
}

DriverStatus list_delete(int id) {
  ListHeader* h = list_find(id);
  // Refuses a list that still has items, since only the header would be freed.
  if (!h || h->head) return 0;
  unlink_header(h);
  return 1;
}

DriverStatus list_remove_object(int id, const void* object) {
  // list_first also moves the cursor, so a search without a match leaves it at the head. After a
  // match the loop must end at once, because the item i points to has been freed.
  for (ListItem* i = list_first(id) == 1 ? list_head(id) : nullptr; i; i = i->next)
    if (i->object == object) {
      list_set_current(id, i);
      return list_remove_current(id);
    }
  return 0;
}

}  // namespace display
