// Record hash tables over the scratch-file hash tables: a count table maps
// a key to its number of records, a record table maps key + sequence
// number to the record.
#include "vkbase/record_tables.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vkbase/hash.h"

namespace {

struct RecordTable {
  int counts = 0, records = 0;
  int keylen = 0, reclen = 0;
  std::vector<unsigned char> current_key;  // the key of the last find
  int32_t next = 0;                        // sequence of the next record
};

std::map<int, RecordTable>& open_tables() {
  static std::map<int, RecordTable> t;
  return t;
}
int next_handle = 1;
long limit_bytes = 0;

std::vector<unsigned char> seq_key(const unsigned char* key, int keylen, int32_t seq) {
  std::vector<unsigned char> k(key, key + keylen);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(&seq);
  k.insert(k.end(), s, s + 4);
  return k;
}

}  // namespace

int htopen(const char* name, int, int keylen, int reclen, long records) {
  if (!name || keylen < 1 || reclen < keylen || records < 0) return 0;
  // Several records may share a key: room beyond the expected count.
  const long capacity = records * 2 + 1024;
  if (capacity > 20000000) return 0;
  RecordTable t;
  t.keylen = keylen;
  t.reclen = reclen;
  int status = 0;
  const std::string counts = std::string(name) + ".cnt";
  HSHOPN(counts.c_str(), static_cast<int>(counts.size()), 0, keylen, keylen + 4, static_cast<int>(capacity),
         t.counts, status);
  if (status != 0) return 0;
  const std::string recs = std::string(name) + ".rec";
  HSHOPN(recs.c_str(), static_cast<int>(recs.size()), 0, keylen + 4, keylen + 4 + reclen,
         static_cast<int>(capacity), t.records, status);
  if (status != 0) {
    HSHCLS(t.counts);
    return 0;
  }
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
    HSHFUN(t.counts, t.current_key.data(), 2, &count, status);
    if (status != 0 || t.next >= count) return -2;
    HSHFUN(t.records, seq_key(t.current_key.data(), t.keylen, t.next).data(), 2, rec, status);
    if (status != 0) return -3;
    ++t.next;
    return 0;
  }
  HSHFUN(t.counts, rec, 2, &count, status);
  if (status < 0) return -1;
  if (status != 0) count = 0;
  switch (operation) {
    case 0: {
      HSHFUN(t.records, seq_key(rec, t.keylen, count).data(), 0, rec, status);
      if (status != 0) return -1;
      ++count;
      HSHFUN(t.counts, rec, 0, &count, status);
      return status == 0 ? 0 : -1;
    }
    case 1: return count > 0 ? 1 : 0;
    case 2:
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
    for (long d = 3; is_prime && d * d <= p; d += 2) is_prime = p % d != 0;
    if (is_prime) return p;
  }
}
