// Key lists over base-library memory channels (one 4-byte key a record,
// slots numbered from 1). Deleted keys are tombstones until the next sort or
// purge; universe and empty are derived from the count and inverse flag.
#include "maplib/core/key_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "maplib/core/external_sort.h"
#include "vkbase/byteorder.h"
#include "vkbase/mem_channels.h"
#include "vkbase/messages.h"

namespace {

constexpr int kGrowBy = 100;
constexpr int kSortWords = 8192;  // 32 KB sort buffer
constexpr int kSortRecord = 4;

// Growing the vector moves its records, so a keylist_channel reference or pointer must be fetched
// again after a KEYLIST_Create; channel numbers stay good.
std::vector<keylist_channel>& table() {
  static std::vector<keylist_channel> t;
  return t;
}

// State of the running key-list sort.
struct RunningSort {
  // The sort callbacks take no context argument, so what they share stands here, and only one
  // key-list sort can run at a time.
  int code = 0;
  // While set, KEYLIST_Open does not sort; otherwise it would call back into the sort that is just
  // opening the list.
  bool sorting = false;
  int32_t written = 0;
  int channel = -1;
  int32_t largest = KEYLIST_NONE;
  // The latest key received but not yet written; S_KEYLIST_SortWrite compares the next one with it
  // to drop duplicates.
  int32_t held = KEYLIST_NONE;
} sorting;

void message(const char* routine, const char* text) {
  mesrtnC(routine);
  nonftlC(text, 0);
}

keylist_channel& check(int channel, const char* routine) {
  auto& t = table();
  if (channel < 0 || channel >= static_cast<int>(t.size()) || !t[static_cast<size_t>(channel)].in_use) {
    mesrtnC(routine);
    mesintC(channel);
    fatalC("Bad channel number %1%.", 0);
  }
  return t[static_cast<size_t>(channel)];
}

// A count of -1 stands for all keys, and KEYLIST_Inverse only flips the flag, so both states have
// two forms: everything is count -1 plain or count 0 inverse, nothing is count 0 plain or count -1
// inverse.
bool is_universe(const keylist_channel& k) { return (k.count == -1 && !k.inverse) || (k.count == 0 && k.inverse); }
bool is_empty(const keylist_channel& k) { return (k.count == -1 && k.inverse) || (k.count == 0 && !k.inverse); }

// INT32_MIN stays as it is, because its negation does not fit in 32 bits.
int32_t absval(int32_t key) { return key < 0 && key != INT32_MIN ? -key : key; }

bool get_slot(const keylist_channel& k, int slot, int32_t& v) { return MEM_Get(k.memory, slot, &v) == 0; }
bool put_slot(const keylist_channel& k, int slot, int32_t v) { return MEM_Put(k.memory, slot, &v) == 0; }

int open_memory(int channel) {
  char name[32];
  std::snprintf(name, sizeof name, "keylist%d", channel);
  return MEM_OpenChannel(name, 0, 4);
}

void reset(keylist_channel& k, int32_t count) {
  k.inverse = false;
  k.count = count;
  k.slots = 0;
  k.sorted = true;
  k.holes = false;
  k.largest = KEYLIST_NONE;
  k.cursor = -1;
}

// Shrink the memory channel to the slot count when it is longer.
void shrink(const keylist_channel& k) {
  if (MEM_Records(k.memory) > k.slots) MEM_ReSizeChannel(k.memory, k.slots);
}

// Append a key as a plain add does.
int append(keylist_channel& k, int32_t v, int failure) {
  if (!put_slot(k, k.slots + 1, v)) return failure;
  ++k.count;
  ++k.slots;
  // A key equal to the largest also clears sorted, so that the next sort removes the duplicate;
  // until then count includes it. Adding 5, 9, 9 to an empty list gives count 3, and 2 after the
  // sort.
  if (v > k.largest) k.largest = v;
  else k.sorted = false;
  return 0;
}

// The source is sorted in place first, which also removes its tombstones, so the slots can be
// copied one for one.
int clone(int channel, bool swapped) {
  check(channel, "KEYLIST_Clone");
  if (KEYLIST_Sort(channel) < 0) return -1;
  int c = KEYLIST_Create();
  if (c < 0) return c;
  // Fetched only now, since KEYLIST_Create may have moved the table.
  keylist_channel& s = table()[static_cast<size_t>(channel)];
  keylist_channel& d = table()[static_cast<size_t>(c)];
  for (int i = 1; i <= s.slots; ++i) {
    int32_t v = 0;
    if (!get_slot(s, i, v)) {
      message("KEYLIST_Clone", "Error reading from key list.");
      KEYLIST_Destroy(c);
      return -3;
    }
    // A swapped copy holds its keys in big-endian order while its record still describes the
    // original keys, so it is fit for saving, not for searching.
    if (swapped) SWI4NB(&v, 1);
    if (!put_slot(d, i, v)) {
      message("KEYLIST_Clone", "Error writing to key list.");
      KEYLIST_Destroy(c);
      return -4;
    }
  }
  d.inverse = s.inverse;
  d.count = s.count;
  d.slots = s.slots;
  d.largest = s.largest;
  d.sorted = true;
  d.holes = false;
  d.cursor = -1;
  return c;
}

// Finish a merge result written with `n` keys, the largest `largest`.
void finish(int result, int32_t n, int32_t largest) {
  keylist_channel& r = table()[static_cast<size_t>(result)];
  // Set without a check: the merges must put strictly ascending keys.
  r.sorted = true;
  r.holes = false;
  r.slots = r.count = n;
  r.largest = largest;
}

// Reader of an open list for the merges: the current key as an absolute value.
struct Reader {
  // Reads through the channel's own cursor, so the list must be open and two readers cannot share
  // one channel. KEYLIST_Next does not come to an end on a universe, which is why S_KEYLIST_Merge
  // settles universes before a Reader is made.
  int channel;
  int32_t key = 0;
  bool more = false;
  explicit Reader(int c) : channel(c) { next(); }
  void next() {
    int32_t k = 0;
    more = KEYLIST_Next(channel, k) == 0;
    key = absval(k);
  }
};

struct Writer {
  int result;
  int32_t n = 0;
  int32_t largest = KEYLIST_NONE;
  bool put(int32_t v) {
    if (!put_slot(table()[static_cast<size_t>(result)], n + 1, v)) return false;
    ++n;
    largest = v;
    return true;
  }
  int done(const char* routine) {
    finish(result, n, largest);
    (void)routine;
    return result;
  }
  int failed(const char* routine) {
    message(routine, "Error writing to key list.");
    return -3;
  }
};

}  // namespace

const keylist_channel* keylist_record(int channel) {
  auto& t = table();
  if (channel < 0 || channel >= static_cast<int>(t.size()) || !t[static_cast<size_t>(channel)].in_use) return nullptr;
  return &t[static_cast<size_t>(channel)];
}

int KEYLIST_Create() {
  // The lowest free channel is reused before the table grows. The memory channel is opened before
  // the record is claimed, so a failure leaves the channel free.
  auto& t = table();
  size_t c = 0;
  while (c < t.size() && t[c].in_use) ++c;
  if (c == t.size()) {
    try {
      t.resize(t.size() + kGrowBy);
    } catch (const std::bad_alloc&) {
      message("KEYLIST_Create", "Unable to allocate memory for keylist channels.");
      return -1;
    }
  }
  int mem = open_memory(static_cast<int>(c));
  if (mem == 0) {
    message("KEYLIST_Create", "Unable to allocate memory for keylist.");
    return -2;
  }
  t[c] = keylist_channel{};
  t[c].in_use = true;
  t[c].memory = mem;
  return static_cast<int>(c);
}

int KEYLIST_Destroy(int channel) {
  keylist_channel& k = check(channel, "KEYLIST_Destroy");
  // The memory is 0 after renew failed to open a new channel; then there is only the record to
  // clear.
  int r = k.memory ? MEM_CloseChannel(k.memory, 3) : 0;
  k = keylist_channel{};
  return r;
}

int KEYLIST_Clone(int channel) { return clone(channel, false); }
int KEYLIST_CloneSwapped(int channel) { return clone(channel, true); }

int KEYLIST_ReadR(int file, int record) {
  int c = KEYLIST_Create();
  if (c < 0) return c;
  int rec = MEM_OpenRecord(file, record, 2, 4);
  if (rec == 0) {
    message("KEYLIST_ReadR", "Error reading key list from file.");
    KEYLIST_Destroy(c);
    return -5;
  }
  keylist_channel& k = table()[static_cast<size_t>(c)];
  const int n = MEM_Records(rec);
  // Start value for the order test below. A key equal to the one before counts as out of order
  // too, so the next sort drops the repeat.
  int32_t previous = KEYLIST_NONE;
  for (int i = 1; i <= n; ++i) {
    int32_t v = 0;
    if (MEM_Get(rec, i, &v) != 0) {
      MEM_CloseChannel(rec, 3);
      message("KEYLIST_ReadR", "Error reading from key list.");
      KEYLIST_Destroy(c);
      return -3;
    }
    // The stored form is big-endian whatever the file's own order.
    SWI4BN(&v, 1);
    if (v < KEYLIST_NONE) v = KEYLIST_NONE;
    if (!put_slot(k, i, v)) {
      MEM_CloseChannel(rec, 3);
      message("KEYLIST_ReadR", "Error writing to key list.");
      KEYLIST_Destroy(c);
      return -4;
    }
    // A damaged record out of order is sorted again before it is searched.
    if (i > 1 && v <= previous) k.sorted = false;
    k.largest = std::max(k.largest, v);
    previous = v;
  }
  MEM_CloseChannel(rec, 3);
  k.inverse = false;
  k.holes = false;
  k.count = k.slots = n;
  k.cursor = -1;
  return c;
}

int KEYLIST_WriteR(int file, int record, int channel) {
  check(channel, "KEYLIST_WriteR");
  if (KEYLIST_Sort(channel) < 0) return -1;
  shrink(table()[static_cast<size_t>(channel)]);
  // The swap to big-endian is done on a copy, so the list itself stays searchable in memory.
  int copy = KEYLIST_CloneSwapped(channel);
  if (copy < 0) return copy;
  int r = MEM_SaveRecord(table()[static_cast<size_t>(copy)].memory, file, record);
  KEYLIST_Destroy(copy);
  if (r < 0) {
    message("KEYLIST_WriteR", "Error writing key list to file.");
    return -2;
  }
  return r;
}

int KEYLIST_Open(int channel) {
  keylist_channel& k = check(channel, "KEYLIST_Open");
  k.cursor = -1;
  // Sorting here is what lets readers expect ascending keys without gaps; during the sort itself
  // the slots are read as they stand.
  if (!sorting.sorting && (!k.sorted || k.holes)) {
    if (S_KEYLIST_Sort(channel) < 0) return -1;
  }
  table()[static_cast<size_t>(channel)].cursor = 0;
  return 0;
}

int KEYLIST_Next(int channel, int32_t& key) {
  keylist_channel& k = check(channel, "KEYLIST_Next");
  key = 0;
  // A cursor of -1 means a closed list. The result 1 serves for closed, ended and unreadable lists
  // alike.
  if (k.cursor < 0 || k.cursor > k.slots) return 1;
  // A universe has no keys to enumerate: while open it returns 0 with key 0 on each call, so a
  // caller must test for it before looping.
  if (is_universe(k)) return 0;
  while (k.cursor < k.slots) {
    ++k.cursor;
    int32_t v = 0;
    if (!get_slot(k, k.cursor, v)) return 1;
    if (v == KEYLIST_NONE) continue;
    // Keys of an inverse list come out negated, as a sign that they are the ones left out: a
    // stored 12 is returned as -12.
    key = k.inverse ? -v : v;
    return 0;
  }
  return 1;
}

int KEYLIST_Close(int channel) {
  check(channel, "KEYLIST_Close").cursor = -1;
  return 0;
}

int KEYLIST_AddKey(int channel, int32_t key) {
  keylist_channel& k = check(channel, "KEYLIST_AddKey");
  const int32_t v = absval(key);
  if (is_universe(k)) return 0;
  if (k.inverse && is_empty(k)) {
    // An inverted universe holds nothing: the key makes it a plain list.
    if (MEM_ReSizeChannel(k.memory, 0) != 0) return -1;
    reset(k, 0);
  }
  if (k.inverse) {
    // An inverse list stores the keys left out, so adding a key means removing it from the slots.
    // largest is an upper bound that deletions do not lower, so a greater key cannot be stored.
    if (v > k.largest) return 0;
    int slot = S_KEYLIST_Find(channel, v);
    if (slot < 1) return 0;
    if (!put_slot(k, slot, KEYLIST_NONE)) return -3;
    // sorted is left alone: the tombstone does not disturb the order of the other keys, and
    // S_KEYLIST_Find steps over it.
    k.holes = true;
    --k.count;
    return 0;
  }
  return append(k, v, -1);
}

int KEYLIST_DeleteKey(int channel, int32_t key) {
  keylist_channel& k = check(channel, "KEYLIST_DeleteKey");
  const int32_t v = absval(key);
  if (is_universe(k)) {
    // Everything but one key is kept as an inverse list with just that key stored. Deleting 7 from
    // a universe leaves 7 in slot 1 and a KEYLIST_Count of -2.
    if (MEM_ReSizeChannel(k.memory, 0) != 0 || !put_slot(k, 1, v)) return -3;
    k.inverse = true;
    k.slots = k.count = 1;
    k.largest = v;
    k.sorted = true;
    k.holes = false;
    return 0;
  }
  if (is_empty(k)) return -1;  // nothing is held, not even by an inverse list
  if (!k.inverse) {
    if (k.count <= 0 || v > k.largest || key == KEYLIST_NONE) return -1;
    int slot = S_KEYLIST_Find(channel, v);
    if (slot == 0) return -1;
    if (slot < 0) return slot;
    if (!put_slot(k, slot, KEYLIST_NONE)) return -3;
    k.holes = true;
    --k.count;
    return 0;
  }
  // For an inverse list a deletion adds to the stored keys; the search comes first so that a key
  // is not stored twice.
  int slot = S_KEYLIST_Find(channel, v);
  if (slot > 0) return 0;
  if (slot < 0) return slot;
  return append(k, v, -3);
}

int KEYLIST_Purge(int channel) {
  keylist_channel& k = check(channel, "KEYLIST_Purge");
  if (is_universe(k)) return 1;
  if (!k.holes || k.slots == 0) return 0;
  if (k.count <= 0) {
    k.slots = 0;
    k.holes = false;
    shrink(k);
    return 0;
  }
  // kept never passes i, so a key is written only to a slot that has been read. Slots 4,
  // tombstone, 9 become 4, 9.
  int32_t kept = 0;
  for (int i = 1; i <= k.slots; ++i) {
    int32_t v = 0;
    if (!get_slot(k, i, v)) return 1;
    if (v == KEYLIST_NONE) continue;
    if (!put_slot(k, ++kept, v)) return -3;
  }
  k.slots = kept;
  k.holes = false;
  k.cursor = -1;
  shrink(k);
  return kept != k.count ? 1 : 0;
}

int KEYLIST_ContainsKey(int channel, int32_t key) {
  keylist_channel& k = check(channel, "KEYLIST_ContainsKey");
  if (k.count < 1) return 0;
  return S_KEYLIST_Find(channel, absval(key)) > 0 ? 1 : 0;
}

int KEYLIST_Count(int channel) {
  keylist_channel& k = check(channel, "KEYLIST_Count");
  // A negative result -n means all keys but n - 1. Three keys left out give -4, a universe gives
  // -1 in either form, and the empty form with count -1 and the inverse flag gives 0.
  return k.inverse ? -(k.count + 1) : k.count;
}

namespace {
int renew(int channel, const char* routine, int32_t count) {
  // Replacing the memory channel drops all slots, and reset clears the inverse flag; count 0 then
  // makes an empty list and -1 a universe.
  keylist_channel& k = check(channel, routine);
  if (k.memory && MEM_CloseChannel(k.memory, 3) != 0) {
    message(routine, "Unable to release keylist resources.");
    return -1;
  }
  k.memory = open_memory(channel);
  if (k.memory == 0) {
    message(routine, "Unable to allocate memory for keylist.");
    return -2;
  }
  reset(k, count);
  return 0;
}
}  // namespace

int KEYLIST_Empty(int channel) { return renew(channel, "KEYLIST_Empty", 0); }
int KEYLIST_Universe(int channel) { return renew(channel, "KEYLIST_Universe", -1); }

int KEYLIST_Inverse(int channel) {
  keylist_channel& k = check(channel, "KEYLIST_Inverse");
  k.inverse = !k.inverse;
  return 0;
}

int KEYLIST_IsInverse(int channel) { return check(channel, "KEYLIST_IsInverse").inverse ? 1 : 0; }
int KEYLIST_IsSorted(int channel) { return check(channel, "KEYLIST_IsSorted").sorted ? 1 : 0; }
int KEYLIST_IsUniverse(int channel) { return is_universe(check(channel, "KEYLIST_IsUniverse")) ? 1 : 0; }
int KEYLIST_IsEmpty(int channel) { return is_empty(check(channel, "KEYLIST_IsEmpty")) ? 1 : 0; }

int KEYLIST_Union(int a, int b) { return S_KEYLIST_Merge(a, b, 1); }
int KEYLIST_Intersect(int a, int b) { return S_KEYLIST_Merge(a, b, 2); }
int KEYLIST_Diff(int a, int b) { return S_KEYLIST_Merge(a, b, 3); }
int KEYLIST_SymDiff(int a, int b) { return S_KEYLIST_Merge(a, b, 4); }

int KEYLIST_Sort(int channel) {
  int r = S_KEYLIST_Sort(channel);
  return r < 0 ? r : 0;
}

int KEYLIST_Term() {
  auto& t = table();
  for (size_t c = 0; c < t.size(); ++c)
    if (t[c].in_use) KEYLIST_Destroy(static_cast<int>(c));
  t.clear();
  t.shrink_to_fit();
  return 0;
}

void S_KEYLIST_SortRead(int&, int32_t* slot, int& end) {
  int32_t key = 0;
  // Reading through KEYLIST_Next skips tombstones, so a sort also closes the gaps; absval undoes
  // the sign given to the keys of an inverse list.
  if (KEYLIST_Next(sorting.channel, key) == 0) {
    slot[0] = absval(key);
    end = 0;
  } else {
    slot[0] = KEYLIST_NONE;
    end = 1;
  }
}

// Returns exactly 1 for greater, because the merge phase of SRTFL2 tests for that value.
int S_KEYLIST_SortCompare(const int32_t* a, const int32_t* b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; }

void S_KEYLIST_SortWrite(int&, int32_t* slot) {
  const int32_t v = slot[0];
  // The held key is written when a different one arrives. Keys 5, 5, 7 and the closing
  // KEYLIST_NONE put 5 into slot 1 and 7 into slot 2. The list's own slots can be overwritten
  // because SRTFL2 puts nothing out before it has read all input.
  if (sorting.held != KEYLIST_NONE && sorting.held != v) {
    keylist_channel& k = table()[static_cast<size_t>(sorting.channel)];
    if (!put_slot(k, sorting.written + 1, sorting.held)) {
      if (sorting.code == 0) message("S_KEYLIST_Sort", "Error writing to key list.");
      sorting.code = -3;
    } else {
      ++sorting.written;
      sorting.largest = sorting.held;
    }
  }
  sorting.held = v;
}

int S_KEYLIST_Sort(int channel) {
  keylist_channel& k = check(channel, "S_KEYLIST_Sort");
  if (k.sorted && !k.holes) return 0;
  if (is_universe(k)) {
    // A universe is never enumerated: its stored slots mean nothing.
    k.slots = 0;
    k.sorted = true;
    k.holes = false;
    shrink(k);
    return channel;
  }
  sorting = RunningSort{};
  sorting.sorting = true;
  sorting.channel = channel;
  if (KEYLIST_Open(channel) != 0) {
    sorting.sorting = false;
    return -1;
  }
  std::vector<int32_t> buffer;
  try {
    buffer.assign(kSortWords, 0);
  } catch (const std::bad_alloc&) {
    KEYLIST_Close(channel);
    sorting.sorting = false;
    message("S_KEYLIST_Sort", "Unable to allocate sort buffer.");
    return -4;
  }
  // Two record areas, then the pointers, then the records.
  const int nwork = (kSortWords - 2 * kSortRecord) / (kSortRecord + 1);
  // nwork is (8192 - 8) / 5 = 1636, as each record takes one pointer word and four record words; 8
  // + 1636 * 5 = 8188 words fit the buffer. Lists of 1636 keys or more go through run files.
  int32_t* buf = buffer.data();
  int32_t* spare = buf + kSortRecord;
  int32_t* iptr = spare + kSortRecord;
  int32_t* work = iptr + nwork;
  int nread = 0, nmerge = 0;
  srtfl2C(kSortRecord, nwork, iptr, work, buf, spare, S_KEYLIST_SortRead, S_KEYLIST_SortCompare,
          S_KEYLIST_SortWrite, nread, nmerge);
  if (sorting.code == 0) {
    // KEYLIST_NONE differs from the last key held, so this extra record pushes that key out.
    int32_t flush[kSortRecord] = {KEYLIST_NONE, 0, 0, 0};
    int l = kSortRecord;
    S_KEYLIST_SortWrite(l, flush);
  }
  KEYLIST_Close(channel);
  sorting.sorting = false;
  if (sorting.code != 0) return sorting.code;
  keylist_channel& s = table()[static_cast<size_t>(channel)];
  s.sorted = true;
  s.holes = false;
  s.slots = s.count = sorting.written;
  s.largest = sorting.largest;
  shrink(s);
  return channel;
}

int S_KEYLIST_Find(int channel, int32_t key) {
  // Returns the slot, counted from 1, 0 when the key is not stored, or a negative value when a
  // slot cannot be read. The search looks at stored keys only, so in an inverse list a hit is a
  // key left out.
  keylist_channel& k = check(channel, "S_KEYLIST_Find");
  int32_t v = 0;
  if (!k.sorted) {
    for (int i = 1; i <= k.slots; ++i) {
      if (!get_slot(k, i, v)) return -1;
      if (v == key) return i;
    }
    return 0;
  }
  // The slot last read by KEYLIST_Next is tried first, which spares the search when a caller
  // deletes the key it has just read.
  if (k.cursor > 0 && k.cursor <= k.slots && get_slot(k, k.cursor, v) && v == key) return k.cursor;
  int low = 1, high = k.slots;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (!get_slot(k, middle, v)) return -1;
    if (v == KEYLIST_NONE) {
      // A tombstone gives no direction, so the next live key to its right decides. With 2,
      // tombstone, tombstone, 9 the middle is slot 2: a search for 9 returns slot 4, and one for 2
      // meets 9 > 2 and goes on with slot 1.
      int s = middle + 1;
      int32_t w = KEYLIST_NONE;
      for (; s <= high; ++s) {
        if (!get_slot(k, s, w)) return -2;
        if (w != KEYLIST_NONE) break;
      }
      if (s > high || w > key) high = middle - 1;
      else if (w < key) low = s;
      else return s;
    } else if (v > key) {
      high = middle - 1;
    } else if (v < key) {
      low = middle + 1;
    } else {
      return middle;
    }
  }
  return 0;
}

int S_KEYLIST_MergeUnion(int a, int b, int result) {
  Reader x(a), y(b);
  Writer w{result};
  while (x.more || y.more) {
    // The smaller current key is taken, and each reader standing on it moves on, so 1, 3 and 3, 4
    // give 1, 3, 4.
    int32_t v = !y.more || (x.more && x.key <= y.key) ? x.key : y.key;
    if (!w.put(v)) return w.failed("S_KEYLIST_MergeUnion");
    if (x.more && x.key == v) x.next();
    if (y.more && y.key == v) y.next();
  }
  return w.done("S_KEYLIST_MergeUnion");
}

int S_KEYLIST_MergeIntersect(int a, int b, int result) {
  Reader x(a), y(b);
  Writer w{result};
  while (x.more && y.more) {
    if (x.key == y.key) {
      if (!w.put(x.key)) return w.failed("S_KEYLIST_MergeIntersect");
      x.next();
      y.next();
    } else if (x.key < y.key) {
      x.next();
    } else {
      y.next();
    }
  }
  return w.done("S_KEYLIST_MergeIntersect");
}

int S_KEYLIST_MergeDiff(int a, int b, int result) {
  Reader x(a), y(b);
  // With nothing to subtract, the prepared result is given up for a copy of a. The caller must
  // therefore use the returned channel, not the one it passed in, and set the inverse flag itself,
  // as the copy carries the flag of a.
  if (!y.more && x.more) {
    KEYLIST_Destroy(result);
    return KEYLIST_Clone(a);
  }
  Writer w{result};
  while (x.more) {
    if (!y.more || x.key < y.key) {
      if (!w.put(x.key)) return w.failed("S_KEYLIST_MergeDiff");
      x.next();
    } else if (y.key < x.key) {
      y.next();
    } else {
      x.next();
      y.next();
    }
  }
  return w.done("S_KEYLIST_MergeDiff");
}

int S_KEYLIST_MergeSymDiff(int a, int b, int result) {
  Reader x(a), y(b);
  Writer w{result};
  while (x.more || y.more) {
    if (x.more && (!y.more || x.key < y.key)) {
      if (!w.put(x.key)) return w.failed("S_KEYLIST_MergeSymDiff");
      x.next();
    } else if (y.more && (!x.more || y.key < x.key)) {
      if (!w.put(y.key)) return w.failed("S_KEYLIST_MergeSymDiff");
      y.next();
    } else {
      x.next();
      y.next();
    }
  }
  return w.done("S_KEYLIST_MergeSymDiff");
}

int S_KEYLIST_Merge(int a, int b, int kind) {
  check(a, "S_KEYLIST_Merge");
  check(b, "S_KEYLIST_Merge");
  if (KEYLIST_Sort(a) < 0 || KEYLIST_Sort(b) < 0) return -1;
  const bool ua = KEYLIST_IsUniverse(a) != 0, ub = KEYLIST_IsUniverse(b) != 0;
  auto toggled = [](int c) {
    if (c >= 0) KEYLIST_Inverse(c);
    return c;
  };
  auto fresh = [](int32_t count) {
    int c = KEYLIST_Create();
    if (c >= 0 && count != 0) KEYLIST_Universe(c);
    return c;
  };
  // A universe cannot be read key by key, so these results are formed directly. A union is
  // everything and an intersection a copy of the other list; a universe minus b is the inverse of
  // b, and a minus a universe is empty. A symmetric difference is the inverse of the other list,
  // or empty for two universes.
  if (ua || ub) {
    int r = -2;
    switch (kind) {
      case 1: r = fresh(-1); break;
      case 2: r = KEYLIST_Clone(ua ? b : a); break;
      case 3: r = !ub ? toggled(KEYLIST_Clone(b)) : fresh(0); break;
      case 4: r = !ub ? toggled(KEYLIST_Clone(b)) : !ua ? toggled(KEYLIST_Clone(a)) : fresh(0); break;
      default: r = fresh(0); break;
    }
    if (r >= 0 && kind == 1) {
      keylist_channel& u = table()[static_cast<size_t>(r)];
      u.largest = 0;
    }
    return r < 0 ? -2 : r;
  }
  int r = KEYLIST_Create();
  if (r < 0) return -2;
  if (KEYLIST_Open(a) != 0 || KEYLIST_Open(b) != 0) {
    KEYLIST_Destroy(r);
    return -1;
  }
  const bool ia = KEYLIST_IsInverse(a) != 0, ib = KEYLIST_IsInverse(b) != 0;
  // An inverse list means all keys but the stored ones, so each case comes down to merging stored
  // keys and setting a flag. The union of plain {1, 2} with all but {2, 3} is all but {3}:
  // MergeDiff(b, a) with the result inverted.
  const int cell = (ia ? 2 : 0) + (ib ? 1 : 0);  // 0 plain/plain, 1 plain/inverse, 2 inverse/plain, 3 both
  int out = r;
  bool inverse = false;
  switch (kind) {
    case 1:
      if (cell == 0) out = S_KEYLIST_MergeUnion(a, b, r);
      else if (cell == 1) out = S_KEYLIST_MergeDiff(b, a, r), inverse = true;
      else if (cell == 2) out = S_KEYLIST_MergeDiff(a, b, r), inverse = true;
      else out = S_KEYLIST_MergeIntersect(a, b, r), inverse = true;
      break;
    case 2:
      if (cell == 0) out = S_KEYLIST_MergeIntersect(a, b, r);
      else if (cell == 1) out = S_KEYLIST_MergeDiff(a, b, r);
      else if (cell == 2) out = S_KEYLIST_MergeDiff(b, a, r);
      else out = S_KEYLIST_MergeUnion(a, b, r), inverse = true;
      break;
    case 3:
      if (cell == 0) out = S_KEYLIST_MergeDiff(a, b, r);
      else if (cell == 1) out = S_KEYLIST_MergeIntersect(b, a, r);
      else if (cell == 2) out = S_KEYLIST_MergeUnion(b, a, r), inverse = true;
      else {
        // All but A, less all but B, is B without A, formed here as the union of the stored keys
        // without A. With A = {1, 2} and B = {2, 5}, {1, 2, 5} less A gives {5}. The union has
        // read a to its end, so a is opened again.
        int m = KEYLIST_Create();
        if (m < 0) {
          KEYLIST_Destroy(r);
          out = -2;
          break;
        }
        int u = S_KEYLIST_MergeUnion(a, b, m);
        if (u < 0) {
          KEYLIST_Destroy(m);
          KEYLIST_Destroy(r);
          out = u;
          break;
        }
        if (KEYLIST_Open(m) != 0 || KEYLIST_Open(a) != 0) {
          KEYLIST_Destroy(m);
          KEYLIST_Destroy(r);
          out = -1;
          break;
        }
        out = S_KEYLIST_MergeDiff(m, a, r);
        KEYLIST_Destroy(m);
      }
      break;
    case 4:
      out = S_KEYLIST_MergeSymDiff(a, b, r);
      // Inverting one operand inverts a symmetric difference; inverting both cancels out.
      inverse = cell == 1 || cell == 2;
      break;
    default:
      break;
  }
  KEYLIST_Close(a);
  KEYLIST_Close(b);
  if (out < 0) {
    // r may be gone already: MergeDiff destroys it before cloning, and kind 3 does so on its own
    // failures.
    if (keylist_record(r) && out != r) KEYLIST_Destroy(r);
    return out;
  }
  table()[static_cast<size_t>(out)].inverse = inverse;
  return out;
}
