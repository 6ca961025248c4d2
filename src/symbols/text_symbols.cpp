// The text symbol table: selecting, defining by copy, changing, deleting and
// compacting text symbols, and the accessor of the table's items.
#include "symbols/text_symbols.h"

#include <cstring>
#include <string_view>

#include "fonts/font_interface.h"
#include "drawing/colour.h"
#include "symbols/line_symbols.h"
#include "symbols/symbol_windows.h"
#include "vkbase/messages.h"

// Keeps one process-wide record in which a symbol number leads through `index` to a definition
// slot. CTXSYM selects a symbol, and the setters then change that symbol's slot, or do nothing
// when it has none. Here a symbol gets a slot only through CTXCPY. CTXDEL merely marks a slot
// free; CTXFIX closes the gaps, and CTXCPY calls it when the slots run out. CTXFIX moves slots, so
// a slot pointer must not be kept across it.
CtxCmn& ctxcmn() {
  static CtxCmn r;
  return r;
}

namespace {

// Number 0 stays out: it stands for "no symbol", and 0 in `index` likewise means "no slot".
bool valid(int n) { return n >= 1 && n <= CTX_MAXSYM; }

// The slot of symbol n, or null when n has none.
ctxslot* slot_of(int n) {
  CtxCmn& t = ctxcmn();
  if (!valid(n)) return nullptr;
  const int p = t.index[n];
  // The test against `count` keeps an index beyond the slots handed out from being followed.
  return p >= 1 && p <= t.count ? &t.slot[p] : nullptr;
}

ctxslot* current_slot() { return slot_of(ctxcmn().cursym); }

void changed(int n) {
  SYMCHG(4, n);
  ctxcmn().changed = 1;
}

// Apply a change to the current slot and give the change notice.
template <class F>
void change_current(F&& f) {
  ctxslot* s = current_slot();
  if (!s) return;
  f(*s);
  changed(ctxcmn().cursym);
}

// Marked noreturn, so FATAL must not come back; CTXALN and VALCTX rely on this to go no further
// with a bad argument.
[[noreturn]] void fatal(std::string_view routine, std::string_view text) {
  MESRTN(routine.data(), static_cast<int>(routine.size()));
  FATAL(text.data(), static_cast<int>(text.size()), -1);
}

}  // namespace

// A number out of range selects 0, which has no slot, so later setters do nothing. An undefined
// number within range is still selected.
void CTXSYM(const int& n) { ctxcmn().cursym = n >= 0 && n <= CTX_MAXSYM ? n : 0; }

void CTXEXI(const int& n, int& exists) { exists = slot_of(n) ? 1 : 0; }

void CTXSIZ(const float* size) {
  change_current([&](ctxslot& s) { s.size[0] = size[0], s.size[1] = size[1]; });
}

// Does not go through change_current, because a font may be refused after the slot is found; a
// refusal must leave the old font and give no change notice.
void CTXFNT(const int& font) {
  ctxslot* s = current_slot();
  if (!s) return;
  int stroke = 0;
  font_is_stroke(font, stroke);
  if (stroke != 0 && font > 40) {
    char path[128];
    int st = 0;
    font_file_of(font, path, sizeof path, st);
    if (st != 0) {
      static const char text[] = "Font %1% does not exist.";
      MESINT(font);
      NONFTL(text, sizeof text - 1, -1);
      return;
    }
    font_open_file(font, path, sizeof path, st);
  }
  s->font = font;
  changed(ctxcmn().cursym);
}

void CTXCLR(const int& pen) {
  int32_t clr[3] = {};
  int st = 0;
  HDWCLR(pen, clr, st);
  CTXTRU(clr);
}

void CTXTRU(const int32_t* clr) {
  change_current([&](ctxslot& s) { std::memcpy(s.colour, clr, sizeof s.colour); });
}

// Without a current symbol the caller's three words stay as they were.
void CTXGCL(int32_t* clr) {
  if (const ctxslot* s = current_slot()) std::memcpy(clr, s->colour, sizeof s->colour);
}

void CTXANG(const float& angle) {
  change_current([&](ctxslot& s) { s.angle = angle; });
}

void CTXGAP(const float& g1, const float& g2) {
  change_current([&](ctxslot& s) { s.gap[0] = g1, s.gap[1] = g2; });
}

// The range test sits inside the change, so a mode outside 0..3 keeps the old spacing while the
// change notice still goes out.
void CTXSPA(const int& mode) {
  change_current([&](ctxslot& s) {
    if (mode >= 0 && mode <= 3) s.spacing = mode;
  });
}

// Position, alignment and scale belong to the whole record, not to a slot: they need no current
// symbol and give no change notice.
void CTXPOS(const int& code) { ctxcmn().position = code; }

void CTXALN(const int& option) {
  if (option < 0 || option > 4) fatal("CTXALN", "Bad alignment option.");
  ctxcmn().alignment = option == 0 ? 1 : option;
}

void CTXSCL(const float& scale) { ctxcmn().scale = scale; }

void CTXDEL(const int& n) {
  ctxslot* s = slot_of(n);
  if (!s) return;
  // The slot stays counted in `count`, so its place is not reused until CTXFIX runs.
  s->font = -1;
  ctxcmn().index[n] = 0;
  changed(n);
}

void CTXCPY(const int& from, const int& to, int& status) {
  CtxCmn& t = ctxcmn();
  if (valid(from) && valid(to) && from != to) {
    if (!slot_of(from)) {
      status = -1;
      return;
    }
    // Freeing the old slot first lets CTXFIX reclaim it, and keeps two live slots from naming the
    // same owner.
    if (slot_of(to)) CTXDEL(to);
    if (t.count >= CTX_MAXSYM) {
      CTXFIX();
      if (t.count >= CTX_MAXSYM) {
        status = -2;
        return;
      }
    }
    // Looked up again, since CTXFIX may have moved the slot of `from`.
    const ctxslot source = *slot_of(from);
    ctxslot& s = t.slot[++t.count];
    s = source;
    // The copied owner is still that of `from`; left so, the next CTXFIX would point `from` at
    // this slot and lose `to`.
    s.owner = to;
    t.index[to] = t.count;
  }
  changed(to);
  status = 0;
}

// Only finds a number, without reserving it: a second call gives the same one until a symbol is
// defined there. On failure n is untouched.
void CTXSCR(int& n, int& status) {
  for (int k = CTX_SCRATCH_FIRST; k <= CTX_SCRATCH_LAST; ++k) {
    if (!slot_of(k)) {
      n = k;
      status = 0;
      return;
    }
  }
  status = -1;
}

void CTXFIX() {
  CtxCmn& t = ctxcmn();
  // The index is rebuilt from the owners alone. With slots 1..3 owned by 5, 7 and 9 and slot 2
  // free, slot 3 moves to 2, index[9] becomes 2 and `count` becomes 2.
  for (int n = 1; n <= CTX_MAXSYM; ++n) t.index[n] = 0;
  int kept = 0;
  for (int p = 1; p <= t.count; ++p) {
    if (t.slot[p].font < 0) continue;
    // `kept` never runs ahead of p, so a copy never overwrites a slot still to be read.
    if (++kept != p) t.slot[kept] = t.slot[p];
    const int owner = t.slot[kept].owner;
    if (valid(owner)) t.index[owner] = kept;
  }
  t.count = kept;
}

void CTXGSZ(const int& n, float* yrange, int& status) {
  const ctxslot* s = slot_of(n);
  if (!s) {
    status = -1;
    return;
  }
  // The height counts first, then one derived from the width, then 0.2. With width 0.15, no height
  // and yoff 1, h is about 0.2 and the range runs from about 0.933 to 1.2.
  const float h = s->size[1] > 0 ? s->size[1] : s->size[0] > 0 ? 1.3333f * s->size[0] : 0.2f;
  const float y0 = ctxcmn().yoff;
  yrange[1] = y0 + h;
  yrange[0] = y0 - 0.3333f * (yrange[1] - y0);
  status = 0;
}

float VALCTX(const int& itype) {
  if (itype < 1 || itype > 30) fatal("VALCTX", "BAD ITYPE ");
  const CtxCmn& t = ctxcmn();
  // These values come from the record itself and are answered before a current symbol is asked
  // for; the slot values below give 0 without one.
  switch (itype) {
    case 5: return static_cast<float>(t.cursym);
    case 7: return static_cast<float>(t.position);
    case 13: return t.xoff;
    case 14: return t.yoff;
    case 15: return static_cast<float>(t.decimals);
    case 16: return t.scale;
    case 30: return static_cast<float>(t.alignment);
    default: break;
  }
  const ctxslot* s = current_slot();
  if (!s) return 0.0f;
  switch (itype) {
    case 1: return static_cast<float>(s->kind);
    case 2: return s->angle;
    case 3: return colour_pen_number(s->colour);
    case 4: return s->size[1];
    case 6: return s->size[0];
    case 8: return static_cast<float>(s->font);
    case 9: return static_cast<float>(s->spacing);
    case 10: return s->slant;
    case 11: return s->gap[0];
    case 12: return s->gap[1];
    case 23: return s->pen;
    case 24: return static_cast<float>(s->cap);
    case 25: return static_cast<float>(s->join);
    case 26: return static_cast<float>(s->mask);
    case 27: return s->mask_margin;
    case 28: return colour_pen_number(s->mask_colour);
    case 29: return static_cast<float>(s->direction);
    default: return 0.0f;
  }
}

void VALCTXS(const int& itype, float& value) { value = VALCTX(itype); }
