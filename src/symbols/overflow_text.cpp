/*
 * Places an overflow label as the mode says: not at all, as text at the feature, or as a number
 * there with a matching entry in a list on the page. OVFTXT works with a scratch copy of the
 * current text symbol, then deletes it and selects the caller's symbol again. The list position
 * lives in the shared settings and advances with each entry, so entries follow the order of the
 * calls.
 */
#include "symbols/overflow_text.h"

#include "graphics/text.h"
#include "mapslots/records.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "mapcomp/transform.h"

OvfCmn& ovfcmn() {
  static OvfCmn r;
  return r;
}

namespace {
[[noreturn]] void fatal(const char* text, int length) { FATAL(text, length, -1); }
}  // namespace

void OVFTXT(const int& feature, const double& x, const double& y, const int& count, const char* text, int length) {
  OvfCmn& o = ovfcmn();
  if (o.mode == 1) return;
  const int kept = static_cast<int>(VALCTX(5));
  const int position = static_cast<int>(VALCTX(7));
  int scratch = 0, st = 0;
  CTXSCR(scratch, st);
  if (st != 0) {
    static const char m[] = "NO FREE SCRATCH TEXT SYMBOLS";
    fatal(m, sizeof m - 1);
  }
  CTXCPY(kept, scratch, st);
  if (st != 0) {
    static const char m[] = "CANNOT COPY TEXT SYMBOL";
    fatal(m, sizeof m - 1);
  }
  CTXSYM(scratch);
  if (o.mode != 0 || !(o.column_width > 0) || !(o.list_height > 0)) {
    CMOVE(x, y);
    CTXPOS(1);
    CTEXT(count, text, length);
  } else {
    CMOVE(x, y);
    TXICUR(5);
    CNUMBR(feature);
    const bool listed_before = o.listed != 0 && BITGET(o.listed, feature) != 0;
    // Without a bit set nothing remembers earlier entries, so each call adds one.
    if (!listed_before) {
      if (o.listed != 0) BITSET(o.listed, feature, 1);
      TXICUR(1);
      const int units = static_cast<int>(VALMAP(5));
      CUNITS(1, st);
      CMOVE(0, 0);
      double box[4];
      CTXENT(count, text, length, box);
      // An entry that would reach the list's bottom starts a new column. With top 10, height 4, y
      // at 6.5 and a text 0.5 high, 6.0 <= 6 moves it on.
      if (o.y - (box[3] - box[1]) <= o.list_top - o.list_height) {
        o.x += o.column_width;
        o.y = o.list_top;
      }
      CTXANG(0.0f);
      o.y -= static_cast<float>(box[3]);
      CMOVE(o.x, o.y);
      CNUMBR(feature);
      CMOVE(o.x + o.number_gap, o.y);
      CTEXT(count, text, length);
      // From y = 10, a box from -0.1 to 0.4 puts the baseline at 9.6, and with a gap of 0.05 the
      // next entry begins at 9.45.
      o.y += static_cast<float>(box[1]) - o.entry_gap;
      CUNITS(units, st);
    }
  }
  CTXDEL(scratch);
  CTXSYM(kept);
  CTXPOS(position);
}

float VALOVF(const int& item) {
  const OvfCmn& o = ovfcmn();
  switch (item) {
    case 1: return o.column_width;
    case 2: return o.list_height;
    case 3: return o.third;
    case 4: return o.list_top;
    case 5: return o.number_gap;
    case 6: return o.entry_gap;
    case 7: return static_cast<float>(o.mode);
    default: {
      static const char m[] = "BAD KINFO (VALOVF)";
      fatal(m, sizeof m - 1);
    }
  }
}
