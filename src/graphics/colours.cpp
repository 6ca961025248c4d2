// Colours, pens and drawing modes, the panel attributes, the null colours
// and the dot primitive.
#include <algorithm>
#include <cstring>

#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "drawing/colour.h"
#include "graphics/symbol_entries.h"

namespace {
// A colour setter: nothing in erase mode or for the stored colour;
// otherwise recorded, stored and (the line colour) sent.
void set_colour(int op, const int32_t* clr, int32_t* field, bool send = false) {
  // In erase mode the request is dropped without being stored, so a colour asked for after REMOVE
  // is not waiting when APPEAR returns to normal drawing. The comparison covers all three
  // components.
  if (iglcmn().erase_mode || std::equal(clr, clr + 3, field)) return;
  PSCAP(op, 3, clr, 0, nullptr);
  std::copy(clr, clr + 3, field);
  // DDGRPH hands its operands on through a non-const pointer, so the device gets a copy rather
  // than the caller's const colour.
  int32_t rec[3] = {clr[0], clr[1], clr[2]};
  if (send) DDGRPH(7, 3, rec);
  igl_done(op);
}

// Every colour of the kernel to one hardware pen, sent as the line colour.
void every_colour(int op, int pen) {
  IglCmn& g = iglcmn();
  if (g.erase_mode == 0) {
    PSCAP(op, 0, nullptr, 0, nullptr);
    int32_t rec[3] = {};
    int status = 0;
    HDWCLR(pen, rec, status);
    DDGRPH(7, 3, rec);
    // The stored colours change together with the device, so set_colour goes on comparing against
    // what is in force: LINCLR with the pen's own colour right after CLRNUL sends nothing.
    for (int32_t* c : {g.line_colour, g.text_colour, g.shade_colour, g.tile_bg_colour, g.marker_colour,
                       g.null_colour, g.marker_mask_colour, g.text_mask_colour})
      std::copy(rec, rec + 3, c);
    g.text_dirty = 1;
  }
  igl_done(op);
}

// PENCAP and PENLJN: a style 0..2, sent unless unchanged (always while a
// picture is in use).
void pen_style(int op, int style, float& field, int device_op) {
  if (style < 0 || style > 2) return igl_fail(1, op, 1);
  int named = 0, used = 0;
  PIESTA(named, used);
  if (static_cast<float>(style) == field && !used) return;
  PSCAP(op, 1, &style, 0, nullptr);
  field = static_cast<float>(style);
  float value = field;
  DDGRPH(device_op, 1, &value);
  igl_done(op);
}

void mode(int op, int erase) {
  PSCAP(op, 0, nullptr, 0, nullptr);
  // Stored before operation 3 goes out, so a driver that reads the mode during that operation
  // finds the new one. The colour setters test this flag.
  iglcmn().erase_mode = erase;
  float zero = 0.0f;
  DDGRPH(3, 0, &zero);
  igl_done(op);
}

// A setter of an integer and a flag recorded as a real.
void flagged(int op, int value, int flag) {
  // The record holds the flag reduced to 0 or 1, so a flag of 5 is recorded as 1.0, while FILPAN
  // and TILPAN keep the 5 itself. Storing the values and calling igl_done are left to the caller.
  const float f = flag ? 1.0f : 0.0f;
  PSCAP(op, 1, &value, 1, &f);
}
}  // namespace

void LINCLR(const int32_t* clr) { set_colour(120, clr, iglcmn().line_colour, true); }

void MRKCLR(const int32_t* clr) { set_colour(124, clr, iglcmn().marker_colour); }
void SHDCLR(const int32_t* clr) { set_colour(915, clr, iglcmn().shade_colour); }
void TILBCL(const int32_t* clr) { set_colour(916, clr, iglcmn().tile_bg_colour); }

// No stored colour is compared here, so the same index given twice is recorded and sent twice.
void BKGCLR(const int& iclr) {
  PSCAP(121, 1, &iclr, 0, nullptr);
  int32_t none[3] = {};
  DDCNTL(8, iclr, none);
  igl_done(121);
}

void CLRMAP(const int& index, const int32_t* clr) {
  const int32_t rec[4] = {index, clr[0], clr[1], clr[2]};
  PSCAP(152, 4, rec, 0, nullptr);
  int32_t words[3] = {clr[0], clr[1], clr[2]};
  DDCNTL(7, index, words);
  igl_done(152);
}

void CLRNUL() { every_colour(941, 0); }
void CLRNUL2() { every_colour(931, 1); }

void PENSIZ(const float& w, const float& h) {
  const float rec[2] = {w, h};
  PSCAP(925, 0, nullptr, 2, rec);
  IglCmn& g = iglcmn();
  // The kernel keeps the size in the caller's units; the device receives the values converted by
  // DS2GDU.
  g.pen_size[0] = w, g.pen_size[1] = h;
  float gdu[2] = {0, 0};
  DS2GDU(w, gdu[0]);
  DS2GDU(h, gdu[1]);
  DDGRPH(44, 2, gdu);
  igl_done(925);
}

void PENCAP(const int& icap) { pen_style(949, icap, iglcmn().pen_cap, 52); }
void PENLJN(const int& ijoin) { pen_style(946, ijoin, iglcmn().pen_join, 53); }

void PENTYP(const int& itype, const float& weight) {
  PSCAP(147, 1, &itype, 1, &weight);
  // Written as a negated range so that a weight that is not a number fails too. The weight is
  // tested first: type 3 with weight 0 reports code 2, not 1.
  if (!(weight >= 1.0f && weight <= 100.0f)) {
    igl_fail(1, 147, 2);
  } else if (itype < 1 || itype > 2) {
    igl_fail(1, 147, 1);
  } else {
    iglcmn().pen_type = itype;
    iglcmn().pen_type2 = weight;
  }
  igl_done(147);
}

void APPEAR() { mode(119, 0); }
void REMOVE() { mode(118, 1); }

void GRANUL() {
  PSCAP(943, 0, nullptr, 0, nullptr);
  CLRNUL();
  symbol_entries().CSHTCL();
  int32_t none[3] = {};
  DDCNTL(36, 0, none);
  igl_done(943);
}

void DRWDOT(const float& x, const float& y, const float& size, const int32_t* clr) {
  const float reals[3] = {x, y, size};
  PSCAP(914, 3, clr, 3, reals);
  IglCmn& g = iglcmn();
  // The device draws the dot itself when it has both capabilities; otherwise GENDOT builds it from
  // the shade and fill state set below.
  if (g.dev_dots && g.dev_clips) {
    float data[6] = {0, 0, 0, float(clr[0]), float(clr[1]), float(clr[2])};
    TRAN2(x, y, data[0], data[1]);
    DS2GDU(size, data[2]);
    DDGRPH(45, 6, data);
  } else {
    int pen = 0, status = 0;
    CLRHDW(clr, pen, status);
    TILPAN(0, 0);
    if (status == 0) {
      int32_t pen0[3] = {};
      int st = 0;
      HDWCLR(0, pen0, st);
      SHDCLR(pen0);
      FILPAN(pen, 0);
      LINCLR(clr);
    } else {
      SHDCLR(clr);
      FILPAN(0, 0);
    }
    float diameter = size;
    symbol_entries().GENDOT(x, y, diameter, 1);
  }
  igl_done(914);
}

void FILPAN(const int& ipat, const int& iflag) {
  flagged(173, ipat, iflag);
  iglcmn().fill_mode = ipat;
  iglcmn().fill_flag = iflag;
  igl_done(173);
}

void PNQUAL(const int& q) {
  PSCAP(361, 1, &q, 0, nullptr);
  IglCmn& g = iglcmn();
  if (q == 1 && g.dev_panels == 0) {
    igl_fail(1, 361, 1);
  } else {
    g.pen_quality = q;
    // This replaces a fill mode chosen earlier with FILPAN, so a program that wants its own
    // pattern must call FILPAN after PNQUAL.
    g.fill_mode = q ? g.dev_fill_mode : 0;
  }
  igl_done(361);
}

void TILPAN(const int& itile, const int& iflag) {
  flagged(917, itile, iflag);
  iglcmn().tile_number = itile;
  iglcmn().tile_on = iflag;
  igl_done(917);
}

void TILSIZ(const float& w, const float& h) {
  const float rec[2] = {w, h};
  PSCAP(918, 0, nullptr, 2, rec);
  // Unlike the pen size, the tile size is kept already converted, while the record holds the
  // caller's values.
  DS2GDU(w, iglcmn().tile_size[0]);
  DS2GDU(h, iglcmn().tile_size[1]);
  igl_done(918);
}
