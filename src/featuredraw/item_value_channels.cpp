// Item-value channels and attribute listings of map-library layers.
#include "featuredraw/item_value_channels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "maplib/library/item_channels.h"
#include "host/say.h"
#include "vkbase/lines.h"
#include "vkbase/text.h"
#include "vkbase/user_break.h"
#include "vkfeat/drawing_services.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

// One shared set of class bounds, created at first use; CLAGET reads it on every call.
clacmn_t& clacmn() {
  static clacmn_t c;
  return c;
}

namespace {

int clamp_int(double v) {
  // Written as a negated test so that NaN also lands here and gives 0. 3e9 gives 2147483647, and
  // 2.9 is cut to 2.
  if (!(v <= 2147483647.0)) return v != v ? 0 : 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}

FidScan& scan_slot() {
  static FidScan s;
  return s;
}

// The scan of a coverage's table (or, for class 0, of a table path): one
// tile, the layer itself, holding records 1 to the record count.
struct CoverageScan {
  std::string layer;
  // next is 0 until the tile has been announced, then the record to hand out next.
  int records = 0, next = 0;
};
CoverageScan& coverage_scan() {
  static CoverageScan s;
  return s;
}

// Record count of the layer's table, or -1 when it is no coverage (class
// above 0) or table (class 0) of its own.
int own_records(const char* layer, int llen, int cls, const char* subclass, int slen) {
  int table = 0, nrec = 0, st = 0;
  if (cls == 0) {
    char dir[128], owner[8], name[32];
    tavinf defs;
    TAVPTH(layer, llen, dir, 128, owner, 8, name, 32);
    TAVOPN(name, 32, dir, 128, owner, 8, 1, table, nrec, defs, st);
  } else {
    int exists = 0;
    CEXIST(layer, llen, exists);
    if (!exists) return -1;
    TAVOAT(table, layer, llen, cls, subclass, slen, 1, st);
    // An existing coverage counts as the layer's own even when its table does not open, so -1 is
    // left for layers that need the registered scan.
    if (st == 0) nrec = TAVINF(table, 6);
    else nrec = 0;  // a coverage without the table: reported when the tile opens
  }
  // Opened only to get the count; ILISTI opens the table again when the scan announces the tile.
  if (st == 0) TAVCLS(table);
  else if (cls == 0) return -1;
  return nrec;
}

// Follows the protocol ILISTI expects: code 1 with newtile for the tile, code 0 with a record
// number, code 100 at the end. Two records give the tile, 1, 2 and then 100.
void coverage_next(int& fid, int& newtile, char* tile, int tlen, int& code) {
  CoverageScan& s = coverage_scan();
  newtile = 0;
  if (s.next == 0) {
    c2f77(s.layer, tile, tlen);
    newtile = 1;
    code = 1;
    s.next = 1;
    return;
  }
  if (s.next > s.records) {
    code = 100;
    return;
  }
  fid = s.next++;
  code = 0;
}
void coverage_end() { coverage_scan() = CoverageScan{}; }

}  // namespace

void CLAOPN(int& channel, const char* cover, int clen, const int& cls, const char* subclass, int sublen,
            const char* item, int ilen, const char* table, int tlen, const char* role, int rlen, int& status) {
  GETOPE(channel, cover, clen, cls, subclass, sublen, item, ilen, table, tlen, role, rlen, status);
  if (status != 0) return;
  // The type is asked for under 3 when no table is named and under 8 when one is.
  const int type = GETINF(channel, f772c(table, tlen).empty() ? 3 : 8);
  if (type == 2) {
    say(NONFTL, "Item must be numeric");
    GETCLS(channel);
    // The channel is already closed, so the caller gets 0 and not a stale number.
    channel = 0;
    status = -2;
  }
}

// Without classes the value is cut to an int. With bounds 10, 20, 30, the value 5 gives class 1,
// 10 gives 2 because a value equal to a bound moves up, and 25 and 99 both give 3: the last bound
// is never tested.
void CLAGET(const double& value, int& result) {
  const clacmn_t& c = clacmn();
  if (c.count <= 0) {
    result = clamp_int(value);
    return;
  }
  const int n = std::min(c.count, 999);
  for (int i = 1; i < n; ++i)
    if (c.bounds[i - 1] > value) {
      result = i;
      return;
    }
  result = n;
}

void CLAIGT(const int& channel, const int& record, int& value, int& status) {
  double v = 0;
  GETVAL(channel, record, v, status);
  // A failed read, or a channel that reports -1000, bypasses the classes and passes the number
  // through.
  if (status != 0 || GETINF(channel, 9) == -1000) value = clamp_int(v);
  else CLAGET(v, value);
}

void CLACLS(const int& channel) { GETCLS(channel); }

// Until this is called, ILISTI can list only coverages and tables of their own.
void ilisti_register(const FidScan& scan) { scan_slot() = scan; }

void ILISTI(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items,
            int ilen, const int& width, const int& numbered, const int& first, const int& last, const int& kind,
            int& listing, int& status) {
  // Stands for the early returns below; it is cleared once the scan is ready.
  status = -2;
  int st = 0;
  const int own = own_records(layer, llen, cls, subclass, slen);
  FidScan own_scan;
  if (own >= 0) {
    coverage_scan() = CoverageScan{f772c(layer, llen), own, 0};
    own_scan.next = coverage_next;
    own_scan.end = coverage_end;
  } else {
    const FidScan& slot = scan_slot();
    if (!slot.start || !slot.next || !slot.end) {
      say(NONFTL, "Feature-id scans of map-library layers are not available");
      return;
    }
    slot.start(layer, llen, cls, subclass, slen, kind, 2, st);
    if (st != 0) return;
  }
  const FidScan& scan = own >= 0 ? own_scan : scan_slot();
  struct Open {
    const FidScan& scan;
    int table = 0;
    // Ends the scan on every return. The object is made only after start has succeeded, so a scan
    // that never began is not ended.
    ~Open() {
      if (table) TAVCLS(table);
      scan.end();
    }
    void close() {
      if (table) TAVCLS(table);
      table = 0;
    }
  } open{scan};
  status = 0;
  int count = 0;
  char tile[128];
  for (;;) {
    if (QBREAK()) {
      status = -3;
      return;
    }
    int fid = 0, newtile = 0, code = 0;
    scan.next(fid, newtile, tile, 128, code);
    if (code == 100) return;
    if (code < 0) {
      status = -4;
      return;
    }
    // A code 1 without a new tile carries no feature to list.
    if (code == 1 && !newtile) continue;
    if (newtile) {
      open.close();
      if (cls == 0) {
        char dir[128], owner[8], name[32];
        int nrec = 0;
        tavinf defs;
        TAVPTH(tile, 128, dir, 128, owner, 8, name, 32);
        TAVOPN(name, 32, dir, 128, owner, 8, 1, open.table, nrec, defs, st);
      } else {
        TAVOAT(open.table, tile, 128, cls, subclass, slen, 1, st);
      }
      if (st != 0) {
        open.table = 0;
        // Supplies the tile name for the %1% in the message that follows.
        MESCHR(tile, 128, 0);
        say(NONFTL, "Unable to open %1%");
        status = -2;
        return;
      }
      TAVHDR(open.table, items, ilen, width, numbered, st);
      if (st != 0) {
        status = -2;
        return;
      }
      // A new tile may be announced alone, with code 1, or together with its first feature, which
      // is then listed below.
      if (code == 1) continue;
    }
    ++count;
    // Counted across all tiles: first 3 and last 5 list the third to fifth features of the whole
    // layer. A 0 sets no limit.
    if (first != 0 && count < first) continue;
    if (last != 0 && count > last) return;
    // The flag belongs to the caller, so P23INI runs once even over several calls, and not at all
    // when no feature is reached.
    if (!listing) {
      P23INI();
      listing = 1;
    }
    if (TAVDSP(open.table, fid, items, ilen, width, numbered) == 1) {
      // A listing stopped from within TAVDSP is reported like a user break.
      status = -3;
      return;
    }
  }
}

void ILIST(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items,
           int ilen, const int& width, const int& numbered, const int& first, const int& last, int& listing,
           int& status) {
  // Kind 0 matters only to the start of a registered scan; a layer with its own table ignores it.
  ILISTI(layer, llen, cls, subclass, slen, items, ilen, width, numbered, first, last, 0, listing, status);
}
