// CGM interpreter device attribute records: bringing the line, marker,
// fill and edge records up to date from the attribute state (bundles or
// individual values, scaled or absolute widths clamped to the device's
// limits, device units), with a change mask of what differs.
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {

// A bundle number: 1 to 5, anything else bundle 1.
int bundle(int index) { return index >= 1 && index <= 5 ? index : 1; }

// The slot's function rewrites the by-value copy, so the caller's attribute stays as it was. With
// no function in the slot the type comes back unchanged and status is not written, which is why
// callers zero status first.
int mapped_type(CgxContext& cx, int slot, int type, int& status) {
  if (auto fn = cgx_slot<CgxTypeFn>(&cx, slot)) fn(cx.device, &type, status);
  return type;
}

// The colour of a group: the bundle's index (with its table colour) when
// its flag says bundled, else the current index and direct colour.
void group_colour(CgxContext& cx, int group, bool bundled, int index, const float* rgb, int& status) {
  if (bundled) {
    // Whatever the bundle number, the colour is table entry 1. Its RGB goes along with index 1
    // because direct colour mode resolves from the RGB and ignores the index.
    CgxColourEntry& e = cgx_colour_entry(cx, 1);
    cgx_set_group_colour(cx, group, 1, e.rgb, status);
  } else {
    cgx_set_group_colour(cx, group, index, rgb, status);
  }
}

// A width or size with its factor: bundled factor 1, scaled by the
// factor, or absolute in VDC; clamped to the limits (nominal, min, max).
void width(CgxContext& cx, bool bundled, int mode, float factor_in, float absolute, const float* lim, float& factor,
           float& width) {
  const float nominal = lim[0];
  if (bundled) {
    factor = 1;
    width = nominal;
  } else if (mode == 1) {
    factor = factor_in;
    width = nominal * factor;
  } else {
    // The factor is worked back from the converted width: with nominal 2, an absolute width that
    // converts to 5 gives factor 2.5. A nominal of 0 gives factor 0 instead of a division by zero.
    width = cgx_length_to_device(cx, absolute);
    factor = nominal != 0 ? width / nominal : 0;
  }
  // Clamping covers all three cases, bundled too, and recomputes the factor so that it still
  // agrees with the width. With nominal 2 and maximum 4, a width of 5 becomes 4 and its factor 2.
  if (width < lim[1]) {
    width = lim[1];
    factor = nominal != 0 ? lim[1] / nominal : 0;
  } else if (width > lim[2]) {
    width = lim[2];
    factor = nominal != 0 ? lim[2] / nominal : 0;
  }
}

// Bits are only ORed in, so changes still pending from earlier calls survive an update that finds
// nothing new.
template <typename T>
void store(T& field, T value, uint32_t& mask, uint32_t bit) {
  if (field != value) {
    field = value;
    mask |= bit;
  }
}

}  // namespace

namespace {
// What the line, marker and edge flushes share: colour, type, width or
// size, join, auxiliary colour and transparency, delivery.
struct Stroke {
  // The code picks the record fields in cgx_set_group_colour and cgx_set_group_aux, while group
  // indexes group_changed; the two numberings are separate. The slot delivers the record and
  // type_slot maps its type.
  int code, group, slot, type_slot;
  uint32_t type_bit, width_bit, join_bit;
  int bundle;
  bool colour_bundled, type_bundled, width_bundled;
  int colour;
  const float* rgb;
  int type, mode;
  float factor, absolute;
  const float* limits;
  int join;
};

// Each step that can fail returns at once and leaves group_changed set, so the group still counts
// as out of date. Fields stored before the failure keep their new values and their mask bits, so a
// later delivery still reports them.
template <typename Rec>
void flush_stroke(CgxContext& cx, Rec& r, const Stroke& s, float& rec_width, int* rec_join, int& status) {
  status = 0;
  group_colour(cx, s.code, s.colour_bundled, s.colour, s.rgb, status);
  if (status) return;
  // A bundled type is the bundle number itself: bundle 3 asks for type 3, which the device mapping
  // may then replace.
  int type = mapped_type(cx, s.type_slot, s.type_bundled ? s.bundle : s.type, status);
  if (status) return;
  store(r.type, type, r.mask, s.type_bit);
  float f = 0, w = 0;
  width(cx, s.width_bundled, s.mode, s.factor, s.absolute, s.limits, f, w);
  // One bit reports factor and width together, so a change in either one sets it.
  if (r.factor != f || rec_width != w) r.factor = f, rec_width = w, r.mask |= s.width_bit;
  // Markers pass a null join and a join bit of 0, so this step is skipped for them.
  if (rec_join) store(*rec_join, s.join, r.mask, s.join_bit);
  cgx_set_group_aux(cx, s.code, status);
  if (status) return;
  // Delivery happens even when the mask is zero, unlike in cgx_flush_fill.
  cgx_deliver(cx, s.slot, &r, status);
  if (status == 0) cx.group_changed[s.group] = false;
}
}  // namespace

void cgx_flush_line(CgxContext& cx, int& status) {
  const CgxAttributes& a = cx.attr;
  // Code 4 has no case of its own in group_fields and reaches the line record through the default.
  // Flags 0, 1 and 2 decide separately whether type, width and colour come from the bundle, so the
  // sources can be mixed.
  Stroke s{.code = 4, .group = kCgxLineGroup, .slot = 57, .type_slot = 62, .type_bit = 0x02, .width_bit = 0x04,
           .join_bit = 0x10, .bundle = bundle(a.line_bundle), .colour_bundled = a.asf[2] != 0,
           .type_bundled = a.asf[0] != 0, .width_bundled = a.asf[1] != 0, .colour = a.line_colour, .rgb = a.line_rgb,
           .type = a.line_type, .mode = cx.desc.line_width_mode, .factor = a.line_width_factor,
           .absolute = a.line_width, .limits = cx.line_limits, .join = cx.line_join};
  flush_stroke(cx, cx.line_rec, s, cx.line_rec.width, &cx.line_rec.join, status);
}

void cgx_flush_marker(CgxContext& cx, int& status) {
  const CgxAttributes& a = cx.attr;
  // The marker's size takes the place of the stroke width, with the same scaling and clamping.
  Stroke s{.code = 8, .group = kCgxMarkerGroup, .slot = 58, .type_slot = 65, .type_bit = 0x02, .width_bit = 0x04,
           .join_bit = 0, .bundle = bundle(a.marker_bundle), .colour_bundled = a.asf[5] != 0,
           .type_bundled = a.asf[3] != 0, .width_bundled = a.asf[4] != 0, .colour = a.marker_colour,
           .rgb = a.marker_rgb, .type = a.marker_type, .mode = cx.desc.marker_size_mode,
           .factor = a.marker_size_factor, .absolute = a.marker_size, .limits = cx.marker_limits, .join = 0};
  flush_stroke(cx, cx.marker_rec, s, cx.marker_rec.size, nullptr, status);
}

void cgx_flush_fill(CgxContext& cx, int& status) {
  status = 0;
  const CgxAttributes& a = cx.attr;
  CgxFillAttr& r = cx.fill_rec;
  int b = bundle(a.fill_bundle);
  group_colour(cx, 23, a.asf[12], a.fill_colour, a.fill_rgb, status);
  if (status) return;
  // Bundled values are fixed by rule: interior style 3, hatch equal to the bundle number, and
  // pattern 1. Bundle 4 with all three flags set gives style 3, hatch 4, pattern 1.
  int style = a.asf[11] ? 3 : a.interior;
  int hatch = a.asf[13] ? b : a.hatch;
  int pattern = a.asf[14] ? 1 : a.pattern;
  if (hatch == 0) hatch = 1;
  if (pattern < 1) pattern = 1;
  // The device sees the three values together and may replace any of them, so they are compared
  // with the record only afterwards.
  if (auto fn = cgx_slot<CgxFillStyleFn>(&cx, 64)) {
    fn(cx.device, &style, &hatch, &pattern, status);
    if (status) return;
  }
  store(r.interior, style, r.mask, 0x02);
  store(r.hatch, hatch, r.mask, 0x04);
  store(r.pattern, pattern, r.mask, 0x08);
  float size[4];
  // The two pattern vectors use the vector conversion, while the reference point below uses the
  // point conversion.
  cgx_vector_to_device(cx, a.pattern_size[0], a.pattern_size[1], size[0], size[1]);
  cgx_vector_to_device(cx, a.pattern_size[2], a.pattern_size[3], size[2], size[3]);
  if (std::memcmp(size, r.pattern_size, sizeof size) != 0) {
    std::memcpy(r.pattern_size, size, sizeof size);
    r.mask |= 0x10;
  }
  float ref[2];
  cgx_to_device(cx, a.fill_ref[0], a.fill_ref[1], ref[0], ref[1]);
  if (ref[0] != r.ref[0] || ref[1] != r.ref[1]) {
    std::memcpy(r.ref, ref, sizeof ref);
    r.mask |= 0x20;
  }
  cgx_set_group_aux(cx, 23, status);
  if (status) return;
  // An empty mask skips delivery but still counts as success, so the group is marked up to date
  // either way.
  if (r.mask) cgx_deliver(cx, 56, &r, status);
  if (status == 0) cx.group_changed[kCgxFillGroup] = false;
}

void cgx_flush_edge(CgxContext& cx, int& status) {
  const CgxAttributes& a = cx.attr;
  CgxEdgeAttr& r = cx.edge_rec;
  // Visibility is stored before any step that can fail. It also replaces the 0 that
  // cgx_stage_solid_fill may have left in the record. It takes bit 0x01, so the edge's other bits
  // differ from those of the line.
  store(r.visibility, static_cast<uint8_t>(a.edge_visibility), r.mask, 0x01);
  Stroke s{.code = 29, .group = kCgxEdgeGroup, .slot = 55, .type_slot = 63, .type_bit = 0x04, .width_bit = 0x08,
           .join_bit = 0x20, .bundle = bundle(a.edge_bundle), .colour_bundled = a.asf[17] != 0,
           .type_bundled = a.asf[15] != 0, .width_bundled = a.asf[16] != 0, .colour = a.edge_colour, .rgb = a.edge_rgb,
           .type = a.edge_type, .mode = cx.desc.edge_width_mode, .factor = a.edge_width_factor,
           .absolute = a.edge_width, .limits = cx.edge_limits, .join = cx.edge_join};
  flush_stroke(cx, r, s, r.width, &r.join, status);
}
