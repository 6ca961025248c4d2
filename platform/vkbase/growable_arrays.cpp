// Growable arrays by handle: one table of arrays per element type.
#include "vkbase/growable_arrays.h"

#include <cstddef>
#include <new>
#include <optional>
#include <vector>

namespace {
// Largest element number an array grows to (a put past it fails instead of
// exhausting memory).
constexpr int kMaxElements = 1 << 24;

// Holds the arrays of one element type and does the work for the routines below. Handle n is slot
// n - 1, and an empty optional marks a closed slot. Closing empties a slot without removing it,
// because erasing it would shift the handles of later arrays.
template <class T>
struct ArrayTable {
  std::vector<std::optional<std::vector<T>>> slots;

  // The pointer is good only until the next create, which may move the slots.
  std::vector<T>* find(int handle) {
    if (handle < 1 || static_cast<size_t>(handle) > slots.size()) return nullptr;
    auto& s = slots[static_cast<size_t>(handle) - 1];
    return s ? &*s : nullptr;
  }
  void create(int size, int& handle, int& status) {
    handle = 0, status = -1;
    try {
      size_t i = 0;
      while (i < slots.size() && slots[i]) ++i;
      // The first empty slot is reused before the table grows: with handles 1 to 3 open, closing 2
      // makes the next create return 2.
      if (i == slots.size()) slots.emplace_back();
      slots[i].emplace();
      // Only room is reserved; the array still has no elements, so a get of element 1 fails until
      // something is put. A size outside the range just skips the reservation.
      if (size > 0 && size <= kMaxElements) slots[i]->reserve(static_cast<size_t>(size));
      handle = static_cast<int>(i) + 1, status = 0;
    } catch (const std::bad_alloc&) {
    }
  }
  void put(int handle, int index, T value, int& status) {
    status = -1;
    std::vector<T>* a = find(handle);
    if (!a || index < 1 || index > kMaxElements) return;
    try {
      // Putting element 5 into an array of 2 resizes it to 5, with elements 3 and 4 zero. An index
      // within the current size never shrinks it.
      if (static_cast<size_t>(index) > a->size()) a->resize(static_cast<size_t>(index));
    } catch (const std::bad_alloc&) {
      return;
    }
    (*a)[static_cast<size_t>(index) - 1] = value;
    status = 0;
  }
  // On failure the caller's value is left untouched, so status must be checked first.
  void get(int handle, int index, T& value, int& status) {
    status = -1;
    std::vector<T>* a = find(handle);
    if (!a || index < 1 || static_cast<size_t>(index) > a->size()) return;
    value = (*a)[static_cast<size_t>(index) - 1];
    status = 0;
  }
  void close(int handle) {
    if (find(handle)) slots[static_cast<size_t>(handle) - 1].reset();
  }
};

// Integers and doubles have separate tables, so the same handle number can be open in both and
// must go back to routines of its own type.
ArrayTable<int>& ints() {
  static ArrayTable<int> t;
  return t;
}
ArrayTable<double>& dbles() {
  static ArrayTable<double> t;
  return t;
}
}  // namespace

void ARRAYCREINT(const int& size, const int&, int& handle, int& status) { ints().create(size, handle, status); }
void ARRAYCREDBLE(const int& size, const int&, int& handle, int& status) { dbles().create(size, handle, status); }
void ARRAYPUTINT(const int& handle, const int& index, const int& value, int& status) {
  ints().put(handle, index, value, status);
}
void ARRAYPUTDBLE(const int& handle, const int& index, const double& value, int& status) {
  dbles().put(handle, index, value, status);
}
void ARRAYGETINT(const int& handle, const int& index, int& value, int& status) {
  ints().get(handle, index, value, status);
}
void ARRAYGETDBLE(const int& handle, const int& index, double& value, int& status) {
  dbles().get(handle, index, value, status);
}
void ARRAYCLOSEINT(const int& handle) { ints().close(handle); }
void ARRAYCLOSEDBLE(const int& handle) { dbles().close(handle); }
