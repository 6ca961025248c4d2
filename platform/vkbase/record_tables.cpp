// Record hash tables over the scratch-file hash tables: a count table maps
// a key to its number of records, a record table maps key + sequence
// number to the record. A full table is copied into one twice its size.
#include "vkbase/record_tables.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vkbase/hash.h"

namespace {

// Numbers the records of a key 0, 1, 2 and so on, so that each is reached by one lookup under key
// and number. htopen files a RecordTable in a map under a new handle, and htsearch and htclose go
// through that handle. A find leaves its key and position in the table for later operation 4
// calls, so a table carries one scan at a time. The distinct keys stay in memory because grow
// copies key by key.
struct RecordTable {
  std::string name;
  int counts = 0, records = 0;
  int keylen = 0, reclen = 0;
  long capacity = 0;
  long used = 0;                                // records held
  std::vector<std::vector<unsigned char>> keys;  // distinct keys, for growing
  std::vector<unsigned char> current_key;  // the key of the last find
  int32_t next = 0;                        // sequence of the next record
};

std::map<int, RecordTable>& open_tables() {
  static std::map<int, RecordTable> t;
  return t;
}
int next_handle = 1;
long limit_bytes = 0;

// The four bytes of seq go in as they lie in memory: key AB with seq 1 gives A, B, 1, 0, 0, 0 on a
// little-endian machine.
std::vector<unsigned char> seq_key(const unsigned char* key, int keylen, int32_t seq) {
  std::vector<unsigned char> k(key, key + keylen);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(&seq);
  k.insert(k.end(), s, s + 4);
  return k;
}

bool open_pair(RecordTable& t, const std::string& name, long capacity) {
  int status = 0;
  const std::string counts = name + ".cnt";
  // The count table gets the same capacity as the record table, because in the worst case every
  // record has a key of its own.
  HSHOPN(counts.c_str(), static_cast<int>(counts.size()), 0, t.keylen, t.keylen + 4, static_cast<int>(capacity),
         t.counts, status);
  if (status != 0) return false;
  const std::string recs = name + ".rec";
  HSHOPN(recs.c_str(), static_cast<int>(recs.size()), 0, t.keylen + 4, t.keylen + 4 + t.reclen,
         static_cast<int>(capacity), t.records, status);
  if (status != 0) {
    HSHCLS(t.counts);
    return false;
  }
  t.capacity = capacity;
  return true;
}

// A full table moves into one of twice the size.
bool grow(RecordTable& t) {
  // The copy goes into a second pair first, so a failure on the way leaves t as it was.
  RecordTable bigger;
  bigger.keylen = t.keylen;
  bigger.reclen = t.reclen;
  // A capacity of 2024 becomes 4048. The added g keeps the new file names apart from those still
  // open.
  if (t.capacity * 2 > 20000000 || !open_pair(bigger, t.name + "g", t.capacity * 2)) return false;
  std::vector<unsigned char> rec(static_cast<size_t>(t.keylen + t.reclen));
  for (const auto& key : t.keys) {
    int32_t count = 0;
    int status = 0;
    HSHFUN(t.counts, key.data(), 2, &count, status);
    for (int32_t i = 0; status == 0 && i < count; ++i) {
      HSHFUN(t.records, seq_key(key.data(), t.keylen, i).data(), 2, rec.data(), status);
      if (status == 0) HSHFUN(bigger.records, seq_key(key.data(), t.keylen, i).data(), 0, rec.data(), status);
    }
    if (status == 0) HSHFUN(bigger.counts, key.data(), 0, &count, status);
    if (status != 0) {
      HSHCLS(bigger.counts);
      HSHCLS(bigger.records);
      return false;
    }
  }
  HSHCLS(t.counts);
  HSHCLS(t.records);
  t.counts = bigger.counts;
  t.records = bigger.records;
  t.capacity = bigger.capacity;
  t.name += "g";
  return true;
}

}  // namespace

int htopen(const char* name, int, int keylen, int reclen, long records) {
  if (!name || keylen < 1 || reclen < keylen || records < 0) return 0;
  // Several records may share a key: the table grows when it is full.
  const long capacity = records + 1024;
  if (capacity > 20000000) return 0;
  RecordTable t;
  t.name = name;
  t.keylen = keylen;
  t.reclen = reclen;
  if (!open_pair(t, t.name, capacity)) return 0;
  const int handle = next_handle++;
  open_tables()[handle] = std::move(t);
  return handle;
}

int htsearch(int table, int operation, void* record) {
  auto it = open_tables().find(table);
  if (it == open_tables().end() || !record) return -1;
  RecordTable& t = it->second;
  auto* rec = static_cast<unsigned char*>(record);
  int status = 0;
  int32_t count = 0;
  if (operation == 4) {
    if (t.current_key.empty()) return -2;
    // The count is read afresh on each call, so records added to the key since the find are
    // reached too.
    HSHFUN(t.counts, t.current_key.data(), 2, &count, status);
    if (status != 0 || t.next >= count) return -2;
    HSHFUN(t.records, seq_key(t.current_key.data(), t.keylen, t.next).data(), 2, rec, status);
    if (status != 0) return -3;
    ++t.next;
    return 0;
  }
  HSHFUN(t.counts, rec, 2, &count, status);
  if (status < 0) return -1;
  // A positive status is taken as an absent key, which has zero records.
  if (status != 0) count = 0;
  switch (operation) {
    case 0: {
      if (t.used + 1 > t.capacity && !grow(t)) return -1;
      // With two records present the new one is stored as number 2, and only then is the count
      // raised to 3, so a failed store leaves the old count.
      HSHFUN(t.records, seq_key(rec, t.keylen, count).data(), 0, rec, status);
      if (status != 0) return -1;
      if (count == 0) t.keys.emplace_back(rec, rec + t.keylen);
      ++count;
      ++t.used;
      HSHFUN(t.counts, rec, 0, &count, status);
      return status == 0 ? 0 : -1;
    }
    case 1: return count > 0 ? 1 : 0;
    case 2:
      // The key is copied before the lookup below overwrites rec, and is kept even when no record
      // is found.
      t.current_key.assign(rec, rec + t.keylen);
      t.next = 0;
      if (count == 0) return 0;
      HSHFUN(t.records, seq_key(rec, t.keylen, 0).data(), 2, rec, status);
      if (status != 0) return -1;
      t.next = 1;
      return 1;
    default: return -1;
  }
}

void htclose(int table) {
  auto it = open_tables().find(table);
  if (it == open_tables().end()) return;
  HSHCLS(it->second.counts);
  HSHCLS(it->second.records);
  open_tables().erase(it);
}

void htlimit(int blocks, long size) { limit_bytes = static_cast<long>(blocks) * size; }
long htlimit_bytes() { return limit_bytes; }

long prime(long n) {
  if (n < 2) return 2;
  for (long p = n;; ++p) {
    bool is_prime = p % 2 != 0 || p == 2;
    // Odd divisors up to the root of p are enough: from 9, which 3 divides, the search passes 10
    // and returns 11.
    for (long d = 3; is_prime && d * d <= p; d += 2) is_prime = p % d != 0;
    if (is_prime) return p;
  }
}
