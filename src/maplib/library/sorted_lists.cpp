// Sorted draw lists: directory lookup, key cursor, next record to visit,
// dropping a list, and the test of a list against its table's age.
#include "maplib/library/sorted_lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/selection.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/stores.h"
#include "vkbase/text.h"
#include "vkfeat/selection_services.h"
#include "vkfeat/tables.h"

namespace {

// Keeps lists of feature keys in a chosen drawing order, held in two memory stores: a directory
// with one entry per list, and one run of keys shared by the lists. brssek finds a list and makes
// it current, then brsget or BRSNXT steps through its keys. A list older than its table's data
// file is dropped during the lookup. All of this works on the single record brs, so there is one
// cursor at a time.
brsrt_t brs;

// The names in brs are blank-padded to 128 characters without a terminator, so the length must be
// given.
std::string fixed(const char* p) { return std::string(p, 128); }

struct ListName {
  std::string name, subclass;
  std::string table, dir, owner;  // the table whose age decides
};

ListName list_name(const char* name, int nlen, int cls, const char* subclass, int slen) {
  ListName l;
  l.name = sel_set_name(name, nlen, cls);
  l.subclass = sel_subclass(subclass, slen);
  char dir[128], owner[8], table[32];
  // For a coverage class the age is that of its attribute table; otherwise the name is itself a
  // table path.
  if (cls > 0) {
    char prefix[32];
    TAVARC(l.name.data(), 128, dir, 128, owner, 8, prefix, 32);
    TAVCOV(prefix, 32, cls, l.subclass.data(), 128, table, 32);
  } else {
    TAVPTH(name, nlen, dir, 128, owner, 8, table, 32);
  }
  l.table = f772c(table, 32);
  l.dir = f772c(dir, 128);
  l.owner = f772c(owner, 8);
  return l;
}

void clear_current() {
  std::memset(brs.name, ' ', 128);
  std::memset(brs.subclass, ' ', 128);
  brs.cls = -1;
  // With first and count both 0, brsget reports the end at once.
  brs.first = brs.count = brs.read = brs.entry = brs.time = 0;
}

bool entry_matches(const int32_t* e, const ListName& l, int cls) {
  // An entry holds the name in words 0 to 31, the class in 32 and the subclass from 33; further
  // on, 75 is the first key position, 76 the number of keys and 77 the time of the sort.
  return std::memcmp(e, l.name.data(), 128) == 0 && e[32] == cls && std::memcmp(e + 33, l.subclass.data(), 128) == 0;
}

}  // namespace

brsrt_t::brsrt_t() {
  std::memset(name, ' ', sizeof name);
  std::memset(subclass, ' ', sizeof subclass);
}

brsrt_t& brsrt() { return brs; }

void BRSINI() {
  if (brs.dir) MEMDEL(brs.dir);
  if (brs.keys) MEMDEL(brs.keys);
  brs = brsrt_t();
}

void brsend() {
  if (brs.entries > 0) {
    MEMDEL(brs.dir);
    MEMDEL(brs.keys);
  }
  BRSINI();
}

void brssek(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& keys, int& found,
            int& status) {
  keys = found = status = 0;
  if (brs.entries <= 0) return;
  ListName l = list_name(name, nlen, cls, subclass, slen);
  if (fixed(brs.name) == l.name && brs.cls == cls && fixed(brs.subclass) == l.subclass) {
    // Finding the current list again also rewinds it to its first key.
    brs.read = brs.first;
    keys = brs.count;
  } else {
    int32_t e[BRS_ENTRY_WORDS];
    int hit = 0;
    for (int i = 1; i <= brs.entries; ++i) {
      MEMGET(brs.dir, i, e, status);
      if (status != 0) return;
      if (entry_matches(e, l, cls)) {
        hit = i;
        break;
      }
    }
    if (!hit) return;
    std::memcpy(brs.name, l.name.data(), 128);
    std::memcpy(brs.subclass, l.subclass.data(), 128);
    brs.cls = cls;
    brs.first = e[75];
    brs.count = e[76];
    brs.read = brs.first;
    brs.entry = hit;
    brs.time = e[77];
    keys = brs.count;
  }
  int obsolete = 0, st = 0;
  // The age is tested on every lookup, even of the current list, since the table may have changed
  // meanwhile. A failure to open the table is not reported and leaves the list in use.
  BRSOLD(l.table.data(), static_cast<int>(l.table.size()), l.dir.data(), static_cast<int>(l.dir.size()),
         l.owner.data(), static_cast<int>(l.owner.size()), brs.time, obsolete, st);
  if (obsolete) {
    BRSCLR(name, nlen, cls, subclass, slen, status);
    keys = 0;
    return;
  }
  found = 1;
  status = 0;
}

void brsget(int& key, int& end) {
  // A list with first 5 and count 3 is read at 5, 6 and 7; position 8 is the end.
  if (brs.read > brs.first + brs.count - 1 || brs.keys == 0) {
    key = -1;
    end = 1;
    return;
  }
  int32_t k = 0;
  int st = 0;
  MEMGET(brs.keys, brs.read, &k, st);
  if (st != 0) {
    key = -1;
    end = 1;
    return;
  }
  ++brs.read;
  key = k;
  end = 0;
}

void BRSLST(const int& flag) { brs.mode = flag; }

// With the list mode on, first and last are positions within the current list and the cursor is
// brs.read; otherwise they are feature numbers and current itself is the cursor. Either way 0
// means no more.
void BRSNXT(const int& first, const int& last, int& current, const int& bitmap) {
  if (brs.mode) {
    // Positions count from 1: first 3 in a list starting at 10 is key position 12. The cursor
    // never moves back.
    brs.read = std::max(brs.read, brs.first + first - 1);
    int answer = 0;
    if (brs.first + last - 1 >= brs.read) {
      for (;;) {
        int key = 0, end = 0;
        brsget(key, end);
        if (end || key <= 0) break;
        if (bitmap == 0 || BITGET(bitmap, key)) {
          answer = key;
          break;
        }
      }
    }
    current = answer;
    return;
  }
  int from = std::max(current + 1, first);
  // Without a bitmap every number from here on is taken.
  int next = bitmap != 0 ? BITNXT(bitmap, from) : from;
  current = (next == 0 || next > last) ? 0 : next;
}

void BRSCLR(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status) {
  status = 0;
  if (brs.entries <= 0) return;
  ListName l = list_name(name, nlen, cls, subclass, slen);
  // The whole directory is read before anything is moved, so a failed read here leaves the lists
  // untouched.
  std::vector<std::vector<int32_t>> entries(static_cast<size_t>(brs.entries), std::vector<int32_t>(BRS_ENTRY_WORDS));
  int hit = 0;
  for (int i = 1; i <= brs.entries; ++i) {
    MEMGET(brs.dir, i, entries[size_t(i - 1)].data(), status);
    if (status != 0) return;
    if (!hit && entry_matches(entries[size_t(i - 1)].data(), l, cls)) hit = i;
  }
  if (!hit) return;
  const std::vector<int32_t>& gone = entries[size_t(hit - 1)];
  int from = gone[75], n = gone[76];
  // Move the keys after the dropped list down over it.
  for (int p = from + n; p < brs.next_free; ++p) {
    int32_t k = 0;
    // Going upwards matters, as the ranges can overlap. Dropping 3 keys at 4 with next_free 12
    // moves 7 to 11 down to 4 to 8, and next_free becomes 9.
    MEMGET(brs.keys, p, &k, status);
    if (status != 0) return;
    MEMPUT(brs.keys, p - n, &k, status);
  }
  brs.next_free -= n;
  int pos = from;
  for (int i = hit + 1; i <= brs.entries; ++i) {
    std::vector<int32_t> e = entries[size_t(i - 1)];
    // Later entries get new start positions by adding up counts, which relies on the directory
    // being in the same order as the keys.
    e[75] = pos;
    pos += e[76];
    MEMPUT(brs.dir, i - 1, e.data(), status);
  }
  --brs.entries;
  // The current list's positions may have shifted, so the next brssek must search the directory
  // again.
  clear_current();
  if (brs.entries == 0) {
    MEMDEL(brs.dir);
    MEMDEL(brs.keys);
  }
}

void BRSOLD(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, const int& time,
            int& obsolete, int& status) {
  obsolete = 0;
  status = 0;
  int t = 0, nrec = 0, st = 0;
  tavinf inf;
  TAVOPN(table, tlen, dir, dlen, owner, olen, 1, t, nrec, inf, st);
  if (st != 0) {
    status = st;
    return;
  }
  char file[256];
  TAVDFN(t, file, 256);
  struct stat sb;
  std::string path = f772c(file, 256);
  // The file must be more than a second newer: for a sort at 100, a file time of 101 is still
  // accepted and 102 makes the list obsolete.
  if (!path.empty() && ::stat(path.c_str(), &sb) == 0 && time < static_cast<long long>(sb.st_mtime) - 1) {
    obsolete = 1;
    std::string name = f772c(table, tlen);
    MESCHR(name.data(), static_cast<int>(name.size()), 0);
    WARN("Sort on %1% is obsolete", 23, 0);
  }
  TAVCLS(t);
}
