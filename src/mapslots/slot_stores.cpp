// Alias channels, the drawing memory channels and the quick-map flags.
#include "mapslots/slot_stores.h"
#include "host/say.h"
#include "vkbase/stores.h"

namespace {
// Keeps the state of the alias channels, the drawing memory channels and the quick-map flags. One
// alias channel is current at a time, with its entries store and count in the shared record;
// akamgr saves that pair in the pool and loads another when the channel changes.
AkaCmn alias_record;
RglCmn rgl_record;
RglLin rgl_lines;
VeskDefines vesk_record;

// The pool holds two-word elements (entries store, count) under each
// channel number; it is made on first use.
void store_pair(int channel) {
  AkaCmn& a = alias_record;
  int status = 0;
  if (a.pool == 0) MEMCRE(a.pool, 2, status);
  const int32_t pair[2] = {a.entries, a.count};
  MEMPUT(a.pool, channel, pair, status);
}

[[noreturn]] void channel_not_valid(int channel) {
  MESINT(channel);
  say_fatal("AKA channel %1% not valid");
}
}  // namespace

AkaCmn& akacmn() { return alias_record; }
RglCmn& rglcmn() { return rgl_record; }
RglLin& rgllin() { return rgl_lines; }
VeskDefines& vesk_defines() { return vesk_record; }

// Op 1 starts an empty channel, 2 and -2 switch to an existing one, and 3 stores the present pair
// under the given number. In each case the channel becomes the current one.
void akamgr(const int& channel, const int& op) {
  AkaCmn& a = alias_record;
  if (op == 1) {
    if (a.current > 0 && a.current != channel) store_pair(a.current);
    a.entries = 0, a.count = 0;
    if (channel > 0) store_pair(channel);
  } else if (op == 2 || op == -2) {
    if (channel != a.current) {
      // Saved before the load below overwrites the pair, or changes to the old channel would be
      // lost.
      if (a.current > 0) store_pair(a.current);
      if (channel > 0) {
        int32_t pair[2] = {0, 0};
        // Starts as a failure, so a channel asked for before the pool exists is reported as not
        // valid.
        int status = -1;
        if (a.pool != 0) MEMGET(a.pool, channel, pair, status);
        if (status != 0) channel_not_valid(channel);
        a.entries = pair[0], a.count = pair[1];
      }
    }
    // Op 2 insists on an entries store; -2 accepts a channel that has none yet.
    if (op == 2 && a.entries == 0) channel_not_valid(channel);
  } else if (op == 3) {
    if (channel > 0) store_pair(channel);
  }
  a.current = channel;
}

void AKAGET(const int& channel, const int& i, int& value) {
  // Makes the channel current as a side effect, and is fatal if it has no entries. An index
  // outside 1 to count just gives 0.
  akamgr(channel, 2);
  value = 0;
  const AkaCmn& a = alias_record;
  if (i < 1 || i > a.count) return;
  int32_t element = 0;
  int status = 0;
  MEMGET(a.entries, i, &element, status);
  if (status != 0) say_fatal("Read error (AKAGET)");
  if (element != 0) value = element;
}

void RGLEND() {
  RglCmn& r = rgl_record;
  // The four stores are released only when the count says they are in use. This must precede
  // rglini, which wipes the channel numbers without releasing anything.
  if (r.count > 0) {
    MEMDEL(r.channel[0]);
    MEMDEL(r.channel[1]);
    MEMDEL(r.channel[3]);
    MEMDEL(r.channel[2]);
  }
  rglini();
}

void rglini() {
  rgl_record = RglCmn{};
  rgl_lines = RglLin{};
}

int VESK() { return vesk_record.capture; }
void VESKCF(const int& flag) { vesk_record.capture = flag; }
int VESKPF() { return vesk_record.page_copy; }
void VESKSP(const int& flag) { vesk_record.page_copy = flag; }
int VESKGT() { return vesk_record.spare; }
void VESKST(const int& flag) { vesk_record.spare = flag; }
