// Map composition's routines called from below it, filled at program start.
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/overposting.h"
#include "mapcomp/transform.h"
#include "mapslots/slot_calls.h"

namespace {
SlotCalls slot_table() {
  SlotCalls t;
  t.CUNITS = CUNITS;
  t.CWHERE = CWHERE;
  t.CMAP = CMAP;
  t.CMPPGE = CMPPGE;
  t.TRNRST = TRNRST;
  t.PGELMT = PGELMT;
  t.CVIS = CVIS;
  t.MAPANG = MAPANG;
  t.MAPCLP = MAPCLP;
  t.CANKUR = CANKUR;
  t.CANDRW = CANDRW;
  t.CANCIN = CANCIN;
  t.CANWIN = CANWIN;
  t.CANUNI = CANUNI;
  t.OVPRST = OVPRST;
  t.OVPBLK = OVPBLK;
  t.OVPTXT = OVPTXT;
  t.QOVPST = QOVPST;
  t.OVPMRK = OVPMRK;
  return t;
}

// Filled before main runs: this unit is linked into every program.
const bool filled = (slot_calls() = slot_table(), true);
}  // namespace
