// The page, map, canvas, transformation and graph records, their accessors,
// their start values and the current slots.
#include "mapslots/records.h"

#include <algorithm>

#include "host/say.h"
#include "mapslots/kernel_device.h"

namespace {
// Holds the one instance of each drawing record and answers coded questions about the current
// slot. The VAL routines turn a code into a field or a small calculation, mixing in the kernel's
// device where the answer depends on it. The slot setters ignore numbers outside 1 to 20, and the
// start routines put whole records back to their defaults. Each record has its own current slot,
// so switching one does not switch the others.
PgeCmn page_record;
MapCmn map_record;
CanCmn canvas_record;
TrnCmn trn_record;
GraCmn graph_record;
KernelDevice device_record;

// A map slot back to its start values; the given anchors, the windows and
// the image flag keep theirs.
void reset_map(MapSlot& m) {
  MapSlot fresh;
  for (int k = 0; k < 2; ++k) {
    fresh.given_anchor[k] = m.given_anchor[k];
    fresh.given_page_anchor[k] = m.given_page_anchor[k];
  }
  for (int k = 0; k < 4; ++k) {
    fresh.window[k] = m.window[k];
    fresh.working[k] = m.working[k];
  }
  fresh.image = m.image;
  m = fresh;
}
}  // namespace

PgeCmn& pgecmn() { return page_record; }
MapCmn& mapcmn() { return map_record; }
CanCmn& cancmn() { return canvas_record; }
TrnCmn& trncmn() { return trn_record; }
GraCmn& gracmn() { return graph_record; }
const KernelDevice& kernel_device() { return device_record; }
// Both values are replaced together. VALPGE(5) uses the point size and VALCAN(4) the code.
void set_kernel_device(int code, float point) { device_record = {code, point}; }

float VALPGE(const int& kinfo) {
  const PageSlot& p = page_record.cur();
  switch (kinfo) {
    case 1: return p.scale;
    case 2: return p.size[0];
    case 3: return p.size[1];
    case 4: return p.units_factor;
    // The device's point size divided by the page scale: a point of 0.02 at scale 2 gives 0.01. It
    // is infinite until a device size has been set.
    case 5: return device_record.point / p.scale;
    case 6: return static_cast<float>(p.units_code);
    case 7: return p.surface[0];
    case 8: return p.surface[1];
    case 9: case 10: case 11: case 12: return p.extent[kinfo - 9];
    case 13: case 14: return p.offset[kinfo - 13];
    case 15: case 21: return static_cast<float>(p.size_state);
    case 16: return static_cast<float>(p.limits_state);
    case 17: case 18: case 19: return 0.0f;
    case 20: return static_cast<float>(p.extent_state);
    // No value is returned after the switch, so this must not come back; the same holds for the
    // other accessors.
    default: say_fatal("BAD KINFO (VALPGE)");
  }
}

double VALMAP(const int& kinfo) {
  const MapSlot& m = map_record.cur();
  switch (kinfo) {
    case 1: return m.page_per_map;
    case 2: case 3: return m.origin[kinfo - 2];
    case 4: return m.units_factor;
    case 5: return m.units;
    case 6: return m.angle;
    case 7: case 8: return m.page_anchor[kinfo - 7];
    case 9: case 10: case 11: case 12:
      // With clipping on, the stored map extent is the answer; codes 37 to 40 give that extent
      // whatever the clip flag says.
      if (m.clip != 0) return m.extent[kinfo - 9];
      // With clipping off, the page limits are turned back into map units. The remainder picks x
      // for codes 9 and 11 and y for 10 and 12: limit 12, origin 2 and 0.5 page units per map unit
      // give 20.
      return (m.limits[kinfo - 9] - m.origin[(kinfo - 9) % 2]) / m.page_per_map;
    case 13: return m.scale;
    case 14: case 15: return m.anchor[kinfo - 14];
    case 16: return m.clip != 0 ? 1.0 : 0.0;
    case 17: case 18: case 19: case 20: return m.limits[kinfo - 17];
    case 21: return m.units_code;
    case 22: return m.image != 0 ? 1.0 : 0.0;
    case 23: case 24: case 25: case 26: return m.window[kinfo - 23];
    case 27: case 28: case 29: case 32: return 0.0;
    case 30: return m.map_flag;
    case 31: return m.page_flag;
    // The first index of shift is the type less one, so these codes read type 2 and codes 41 and
    // 42 type 1.
    case 33: case 34: return m.shift[1][kinfo - 33];
    case 35: return m.scale_state;
    case 36: return m.limits_state;
    case 37: case 38: case 39: case 40: return m.extent[kinfo - 37];
    case 41: case 42: return m.shift[0][kinfo - 41];
    default: say_fatal("BAD KINFO (VALMAP)");
  }
}

int VALCAN(const int& kinfo) {
  const CanCmn& c = canvas_record;
  switch (kinfo) {
    case 1: return kSlots;
    case 2: return c.current;
    case 3: return c.draw_through;
    // A device code below 2 takes one off the count, so the start state, with open at 1 and no
    // device, gives 0.
    case 4: return device_record.code < 2 ? c.open - 1 : c.open;
    case 5: return c.current >= 1 && c.current <= kSlots ? c.window[c.current] : 0;
    case 6: return c.current >= 1 && c.current <= kSlots ? c.cls[c.current] : 0;
    case 7: {
      if (c.current < 1 || c.current > kSlots) return 0;
      // Goes from canvas to class and from class to kind, checking each index before use. In the
      // start state canvas 1 has class 1, whose kind is 2.
      const int cls = c.cls[c.current];
      return cls >= 1 && cls <= kClasses ? c.kind[cls] : 0;
    }
    default: say_fatal("BAD KINFO (VALCAN)");
  }
}

// Resets the transformations and the map slots; page and graph slots keep their contents.
void MAPINI() {
  trnini();
  map_record.current = 1;
  for (int i = 1; i <= kSlots; ++i) reset_map(map_record.slot[i]);
}

// Clears the map, page and graph of one slot but not its transformation matrices, and leaves the
// current slot numbers alone.
void TRNCLR(const int& n) {
  if (n < 1 || n > kSlots) return;
  reset_map(map_record.slot[n]);
  page_record.slot[n] = PageSlot{};
  graph_record.slot[n] = GraphSlot{};
}

void pgekur(const int& n) {
  if (n >= 1 && n <= kSlots) page_record.current = n;
}

void MAPKUR(const int& n) {
  if (n >= 1 && n <= kSlots) map_record.current = n;
}

void trnini() {
  TrnCmn& t = trncmn();
  t.current = 1;
  for (int i = 1; i <= kSlots; ++i)
    for (int k = 0; k < 6; ++k) t.forward[i][k] = t.inverse[i][k] = 0.0;
  // Only slot 1, made current here, gets a usable transformation; slots 2 to 20 stay all zero
  // until something sets them.
  const double identity[6] = {1, 0, 0, 0, 1, 0};
  std::copy(identity, identity + 6, t.forward[1]);
  std::copy(identity, identity + 6, t.inverse[1]);
}

void graini() {
  GraCmn& g = gracmn();
  for (int i = 1; i <= kSlots; ++i) g.slot[i] = GraphSlot{};
  g.current = 1;
}

void grakur(const int& n) {
  if (n >= 1 && n <= kSlots) gracmn().current = n;
}

double VALGRA(const int& kinfo) {
  const GraphSlot& g = gracmn().cur();
  switch (kinfo) {
    case 1: return g.xscale;
    case 2: return g.yscale;
    case 3: case 4: case 5: case 6: return g.extent[kinfo - 3];
    case 7: case 8: case 9: case 10: return g.limits[kinfo - 7];
    case 11: return g.clip != 0 ? 1.0 : 0.0;
    default: say_fatal("BAD KINFO (VALGRA)");
  }
}
