// Memory stores: one vector of words per store.
#include "vkbase/stores.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct Store {
  int words = 1;
  int count = 0;  // elements put (the highest number)
  std::vector<int32_t> data;
};
// Slot 0 stays null so that a handle can serve directly as an index and 0 never names a store.
std::vector<std::unique_ptr<Store>> stores(1);
// Gives null for a handle out of range and for a slot whose store was deleted; the callers test
// for that one result.
Store* get(int h) {
  if (h < 1 || h >= static_cast<int>(stores.size())) return nullptr;
  return stores[static_cast<size_t>(h)].get();
}
}  // namespace

void MEMCRE(int& store, const int& words, int& status) {
  store = 0;
  status = -1;
  if (words < 1) return;
  auto s = std::make_unique<Store>();
  s->words = words;
  // Freed slots are used again before the list grows: with stores 1, 2 and 3, deleting 2 makes the
  // next new store 2.
  for (size_t i = 1; i < stores.size(); ++i)
    if (!stores[i]) {
      stores[i] = std::move(s);
      store = static_cast<int>(i);
      status = 0;
      return;
    }
  stores.push_back(std::move(s));
  store = static_cast<int>(stores.size() - 1);
  status = 0;
}

void MEMPUT(const int& store, const int& n, const int32_t* element, int& status) {
  Store* s = get(store);
  status = -1;
  if (!s || n < 1) return;
  // Elements lie end to end from number 1: with 4-word elements, element 3 starts at word 8 and
  // needs 12 words in all. Elements skipped over by the growth are filled with zeros.
  size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(s->words);
  if (s->data.size() < at + size_t(s->words)) s->data.resize(at + size_t(s->words), 0);
  std::copy(element, element + s->words, s->data.begin() + static_cast<long>(at));
  s->count = std::max(s->count, n);
  status = 0;
}

void MEMGET(const int& store, const int& n, int32_t* element, int& status) {
  Store* s = get(store);
  status = -1;
  if (!s || n < 1 || n > s->count) return;
  size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(s->words);
  std::copy(s->data.begin() + static_cast<long>(at), s->data.begin() + static_cast<long>(at) + s->words, element);
  status = 0;
}

int MEMWDS(const int& store) {
  const Store* s = get(store);
  return s ? s->words : 0;
}

void MEMDEL(int& store) {
  // The slot is emptied, not erased, so the handles of later stores stay valid.
  if (get(store)) stores[static_cast<size_t>(store)].reset();
  store = 0;
}
