// Memory channels: a table of growable record stores.
#include "vkbase/memchannel.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {
// A channel exists while its number is a key here. Record n is kept at index n - 1, and an empty
// vector is a record of no words.
std::map<int, std::vector<std::vector<int32_t>>> channels;
int next_channel = 1;
}  // namespace

void MVCREAT(int& channel, int& status) {
  if (next_channel <= 0) {
    status = -1;
    return;
  }
  channel = next_channel++;
  // The bare lookup creates the empty entry; without it MVPUT and MVGET would not find the
  // channel.
  channels[channel];
  status = 0;
}

void MVPUT(const int& channel, const int& record, const int32_t* words, const int& nwords,
           int& status) {
  auto it = channels.find(channel);
  if (it == channels.end() || record < 1 || nwords < 0) {
    status = -1;
    return;
  }
  auto& recs = it->second;
  // Putting record 5 in an empty channel makes five records; 1 to 4 then read with status 0 and
  // length 0.
  if (recs.size() < static_cast<size_t>(record)) recs.resize(static_cast<size_t>(record));
  recs[static_cast<size_t>(record - 1)].assign(words, words + nwords);
  status = 0;
}

void MVGET(const int& channel, const int& record, int32_t* words, const int& maxwords, int& nwords,
           int& status) {
  auto it = channels.find(channel);
  if (it == channels.end() || record < 1 || static_cast<size_t>(record) > it->second.size()) {
    nwords = 0;
    status = -1;
    return;
  }
  const auto& r = it->second[static_cast<size_t>(record - 1)];
  // The full length is reported even when fewer words are copied: a record of 10 with maxwords 4
  // copies 4 and gives 10, so the caller can tell it was cut.
  nwords = static_cast<int>(r.size());
  std::copy_n(r.begin(), std::min(nwords, std::max(maxwords, 0)), words);
  status = 0;
}

void MVDEL(const int& channel) { channels.erase(channel); }
