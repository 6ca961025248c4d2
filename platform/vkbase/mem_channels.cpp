// Named memory channels: one byte vector per channel in a handle table.
#include "vkbase/mem_channels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vkbase/record_files.h"

namespace {

// recsize is at least 1 in every channel in the table, because MEM_OpenChannel refuses less, so
// records() cannot divide by zero. The length of bytes is kept a whole multiple of recsize by
// every function that changes it.
struct Channel {
  std::string name;
  size_t recsize = 0;
  std::vector<unsigned char> bytes;
  size_t records() const { return bytes.size() / recsize; }
};

std::vector<std::unique_ptr<Channel>>& table() {
  static std::vector<std::unique_ptr<Channel>> t(1);  // handle 0 is never used
  return t;
}

// Gives null for a handle out of range and also for a closed one, whose slot is empty. Callers
// test this one result for both cases.
Channel* get(int h) {
  auto& t = table();
  if (h < 1 || h >= static_cast<int>(t.size())) return nullptr;
  return t[static_cast<size_t>(h)].get();
}

int take(std::unique_ptr<Channel> c) {
  auto& t = table();
  // The lowest empty slot is used again before the table grows, so the number of a closed channel
  // can later name a different one. Callers must drop a handle once they close it.
  for (size_t i = 1; i < t.size(); ++i)
    if (!t[i]) {
      t[i] = std::move(c);
      return static_cast<int>(i);
    }
  t.push_back(std::move(c));
  return static_cast<int>(t.size() - 1);
}

}  // namespace

int MEM_OpenChannel(const char* name, int initial, int recsize) {
  if (recsize < 1 || initial < 0) return 0;
  try {
    auto c = std::make_unique<Channel>();
    c->name = name ? name : "";
    c->recsize = static_cast<size_t>(recsize);
    c->bytes.assign(static_cast<size_t>(initial) * c->recsize, 0);
    return take(std::move(c));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int MEM_Get(int channel, int rec, void* out) {
  Channel* c = get(channel);
  if (!c || rec < 1 || static_cast<size_t>(rec) > c->records()) return -1;
  std::memcpy(out, c->bytes.data() + (static_cast<size_t>(rec) - 1) * c->recsize, c->recsize);
  return 0;
}

int MEM_Put(int channel, int rec, const void* in) {
  Channel* c = get(channel);
  if (!c || rec < 1) return -1;
  // With recsize 8, record 3 starts at byte 16 and needs 24 bytes. A channel holding one record (8
  // bytes) grows to 24, and record 2 reads as zeros.
  size_t at = (static_cast<size_t>(rec) - 1) * c->recsize;
  try {
    if (at + c->recsize > c->bytes.size()) {
      // Grow geometrically so that appending record by record stays linear.
      if (c->bytes.capacity() < at + c->recsize) c->bytes.reserve(std::max(at + c->recsize, 2 * c->bytes.capacity()));
      c->bytes.resize(at + c->recsize, 0);
    }
  } catch (const std::bad_alloc&) {
    // The failed growth leaves the vector as it was, so the existing records remain.
    return -1;
  }
  std::memcpy(c->bytes.data() + at, in, c->recsize);
  return 0;
}

int MEM_ReSizeChannel(int channel, int records) {
  Channel* c = get(channel);
  if (!c || records < 0) return -1;
  try {
    // Shrinking drops records from the end and growing adds zeroed ones. The spare memory is kept
    // for later growth unless the new count is 0.
    c->bytes.resize(static_cast<size_t>(records) * c->recsize, 0);
    if (records == 0) c->bytes.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int MEM_Records(int channel) {
  Channel* c = get(channel);
  return c ? static_cast<int>(c->records()) : -1;
}

int MEM_CloseChannel(int channel, int) {
  if (!get(channel)) return -1;
  // The slot itself stays in the table as null, so other handles keep their positions and take can
  // fill it again.
  table()[static_cast<size_t>(channel)].reset();
  return 0;
}

int MEM_SaveRecord(int channel, int file, int rec) {
  Channel* c = get(channel);
  if (!c) return -1;
  // The byte count is rounded up to whole words: 10 bytes give (10 + 3) / 4 = 3 words, the last
  // two bytes being zero.
  std::vector<int32_t> words((c->bytes.size() + 3) / 4, 0);
  if (!c->bytes.empty()) std::memcpy(words.data(), c->bytes.data(), c->bytes.size());
  int status = 0;
  VWRITR(file, rec, words.data(), static_cast<int>(words.size()), status);
  return status == 0 ? static_cast<int>(words.size()) : -1;
}

int MEM_OpenRecord(int file, int rec, int, int recsize) {
  if (recsize < 1) return 0;
  int nwords = 0, status = 0;
  // This first call passes no buffer and is used for the length alone, which sizes the vector for
  // the second call. The second must report the same length, or the record is refused.
  VREADR(file, rec, nullptr, 0, nwords, status);
  if (status != 0 || nwords < 0) return 0;
  std::vector<int32_t> words(static_cast<size_t>(nwords));
  if (nwords > 0) {
    int got = 0;
    VREADR(file, rec, words.data(), nwords, got, status);
    if (status != 0 || got != nwords) return 0;
  }
  size_t nbytes = words.size() * 4;
  // Keeps the whole-record rule of Channel: 8 bytes open as two records with recsize 4, but are
  // refused with recsize 6.
  if (nbytes % static_cast<size_t>(recsize) != 0) return 0;
  int h = MEM_OpenChannel("record", 0, recsize);
  if (h == 0) return 0;
  // The pointer is looked up by handle because MEM_OpenChannel moved the channel into the table,
  // which now owns it.
  Channel* c = get(h);
  c->bytes.resize(nbytes);
  if (nbytes) std::memcpy(c->bytes.data(), words.data(), nbytes);
  return h;
}
