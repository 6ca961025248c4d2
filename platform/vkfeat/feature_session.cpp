// Feature-library start and end, and its session-state parts.
#include "vkfeat/feature_session.h"

#include "vkbase/calltable.h"
#include "vkbase/wordfile.h"

namespace {
bool started = false;
constexpr int kMaxRelateWords = 1 << 20;
}  // namespace

// The function-local static is built on first call, and callers get a reference to the one shared
// record, so RELRCV and MIXINT change what RELSND later sends.
FeatureRelates& feature_relates() {
  static FeatureRelates r;
  return r;
}

int& feature_precision() {
  static int p = 1;
  return p;
}

void MIXINT() {
  feature_relates() = FeatureRelates{};
  feature_precision() = 1;
}

// Feature access starts and ends the program's database layer through
// feature slots 5 and 7 (when registered).
void FEATINIT(int& status) {
  // An empty slot gives null and is skipped, and status is 0 either way.
  if (auto init = call_slot<void (*)()>(CallTable::Feature, 5)) init();
  started = true;
  status = 0;
}

void FEATEND(int& status) {
  // The slot's int result is dropped and does not reach status.
  if (auto shutdown = call_slot<int (*)()>(CallTable::Feature, 7)) shutdown();
  started = false;
  status = 0;
}

bool feature_access_started() { return started; }

void RELSND(int& status) {
  const FeatureRelates& r = feature_relates();
  std::vector<int32_t> w{r.count};
  w.insert(w.end(), r.words.begin(), r.words.end());
  word_part_send(w, status);
}

void RELRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, 1, kMaxRelateWords, status);
  if (status != 0) return;
  // A negative count is refused before feature_relates() is touched, so the earlier relates
  // survive a failed receive. Reading w[0] relies on the minimum of one word asked for above.
  if (w[0] < 0) {
    status = -1;
    return;
  }
  feature_relates().count = w[0];
  feature_relates().words.assign(w.begin() + 1, w.end());
}

void CSND(int& status) {
  std::vector<int32_t> w{feature_precision(), 0};
  word_part_send(w, status);
}

void CRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, 2, 2, status);
  // A value other than 1 or 2 leaves the precision as it was, yet status stays 0.
  if (status == 0 && (w[0] == 1 || w[0] == 2)) feature_precision() = w[0];
}

void ISPSND(int& status) {
  std::vector<int32_t> w{0};
  word_part_send(w, status);
}

void ISPRCV(int& status) {
  // The received word is read to get past the part and is then discarded.
  std::vector<int32_t> w;
  word_part_receive(w, 1, 1, status);
}

namespace {
bool g_library_scan = false;
}

void FEATRQ(const int& request) {
  if (request == 1 || request == 2) g_library_scan = request == 1;
}

bool feature_library_scan() { return g_library_scan; }
