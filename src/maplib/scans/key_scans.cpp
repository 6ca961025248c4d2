// Key scans: walking, adding, deleting and testing the keys of one selected
// set, either the classic current set of a coverage (channel 1) or the key
// list of a library layer's selection channel (channel n >= 2, held open
// by the scan until it is closed).
#include "maplib/scans/key_scans.h"

#include <cstring>
#include <string>

#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"

namespace {

// Make a coverage's set current under the state: the key scan's channel 1.
int classic_set(const char* name, int cls, const char* subclass, int state) {
  selstaC(state);
  int selected = 0, total = 0;
  selmemC(name, cls, subclass, &selected, &total);
  return 1;
}

// The channel of a key under a state, created when missing; -1 on failure.
int channel_under(const std::string& key, int cls, const char* subclass, int state) {
  int ch = S_LSL_Find(key.c_str(), cls, subclass, state);
  if (ch >= 0) return ch;
  if (ch < -1) return -1;
  ch = S_LSL_Create(key.c_str(), cls, subclass, state, -1);
  return ch < 0 ? -1 : ch;
}

// The selection channel of a key-scan channel number n >= 2 whose key list
// a key scan holds; null otherwise. Numbers of 0 or less are fatal.
lsl_channel* held(int channel, const char* routine) {
  if (channel <= 0) {
    MESRTN(routine, static_cast<int>(std::strlen(routine)));
    mesintC(channel);
    static const char text[] = "Invalid scan channel number: %1%.";
    FATAL(text, sizeof text - 1, 0);
  }
  lsl_channel* c = lsl_record(channel - 2);
  return c && c->key_scan_open ? c : nullptr;
}

int current_bits() {
  int bits = 0;
  selbitC(&bits);
  return bits;
}

int next_classic(int* key) {
  int feature = 0;
  selnxtC(&feature);
  *key = feature;
  return feature > 0 ? 0 : 1;
}

// The next key of a held list; a list of every key that was not made
// explicit gives no key (0), which ends the walk.
int next_key(const lsl_channel& c, int* key) {
  int32_t k = 0;
  if (KEYLIST_Next(c.keylist, k) != 0 || k == 0) return 1;
  *key = k;
  return 0;
}

int change_classic(int key, int value) {
  int bits = current_bits();
  if (key <= 0 || bits <= 0) return -1;
  BITSET(bits, key, value);
  return 0;
}

}  // namespace

int lslkeyopenC(const char* name, int cls, const char* subclass, int state) {
  const char* n = name ? name : "";
  const char* sub = subclass ? subclass : "";
  int ch = -1;
  if (cls > 0) {
    int slot = 0;
    char db[33], lib[33], layer[33];
    int r = libprsC(n, &slot, db, lib, layer, 0);
    if (r < 0) return -1;
    if (r == 1) return classic_set(n, cls, sub, state);
    if (r == 2 || !db[0]) return -2;
    ch = channel_under(lsl_lower(std::string(db) + "." + lib + "." + layer), cls, sub, state);
    if (ch < 0) return -3;
    if (!lsl_record(ch)->cross_tile) return -4;
  } else {
    std::string key = lsl_table_key(n);
    int lock = 0, index = key.empty() ? -1 : lslmtopenC(key.c_str(), 1, &lock);
    if (index <= 0) return classic_set(n, cls, sub, state);
    lslmtcloseC(index, lock);
    ch = channel_under(key, 0, sub, state);
    if (ch < 0) return -3;
  }
  lsl_channel& c = *lsl_record(ch);
  if (!c.key_scan_open) {
    if (KEYLIST_Open(c.keylist) != 0) return -3;
    c.key_scan_open = 1;
  }
  return ch + 2;
}

int lslkeyfirstC(int channel, int* key) {
  *key = 0;
  if (channel == 1) return next_classic(key);
  lsl_channel* c = held(channel, "lslkeyfirstC");
  if (!c) return 1;
  return next_key(*c, key);
}

int lslkeynxtC(int channel, int* key) {
  *key = 0;
  if (channel == 1) return next_classic(key);
  lsl_channel* c = held(channel, "lslkeynxtC");
  if (!c) return 1;
  // A set of all keys, or of all but some, is made explicit first.
  if (c->count <= -1) {
    int r = c->count == -1 ? S_LSL_GetUniverseSet(channel - 2, 0) : S_LSL_GetInverseSet(channel - 2, 0);
    if (r < 0) return 1;
    c->count = KEYLIST_Count(c->keylist);
    if (KEYLIST_Open(c->keylist) != 0) return 1;
  }
  return next_key(*c, key);
}

int lslkeyaddC(int channel, int key) {
  if (channel == 1) return change_classic(key, 1);
  lsl_channel* c = held(channel, "lslkeyaddC");
  if (!c || KEYLIST_AddKey(c->keylist, key) < 0) return -1;
  c->count = KEYLIST_Count(c->keylist);
  return 0;
}

int lslkeydelC(int channel, int key) {
  if (channel == 1) return change_classic(key, 0);
  lsl_channel* c = held(channel, "lslkeydelC");
  if (!c || KEYLIST_DeleteKey(c->keylist, key) < 0) return -1;
  c->count = KEYLIST_Count(c->keylist);
  return 0;
}

int lslkeyexiC(int channel, int key) {
  if (channel == 1) {
    int bits = current_bits();
    return key > 0 && bits > 0 ? BITGET(bits, key) : 0;
  }
  lsl_channel* c = held(channel, "lslkeyexiC");
  if (!c || key <= 0) return 0;
  // The list of a set of all but some keys holds the keys left out.
  if (c->count == -1) return 1;
  int r = KEYLIST_ContainsKey(c->keylist, key);
  if (r < 0) return 0;
  return c->count < -1 ? !r : r;
}

int lslkeyclsC(int channel) {
  if (channel == 1) return 0;
  lsl_channel* c = held(channel, "lslkeyclsC");
  if (!c) return 0;
  KEYLIST_Close(c->keylist);
  c->key_scan_open = 0;
  if (!KEYLIST_IsSorted(c->keylist) && KEYLIST_Sort(c->keylist) < 0) return -2;
  c->count = KEYLIST_Count(c->keylist);
  return 0;
}
