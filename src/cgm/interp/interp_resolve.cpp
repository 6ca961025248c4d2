// CGM interpreter colour resolution: CGM colour indexes and direct colours
// to device colours (allocating, matching the nearest, keeping colours off
// the background, two-colour devices), the colours of the device records,
// the staging that draws one group's figure with another's attributes,
// and the interior-style capability test.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {

// The comparison is exact, with no tolerance; near matches are left to match().
bool same(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The sum of the channel differences runs from 0 to 3 for channels between 0 and 1.
double difference(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// The nearest allocated device colour from position 1, or a new one when
// none is near enough and the device has room; -1 and a status when the
// device refuses the new colour.
int match(CgxContext& cx, const float* rgb, int best, int& status) {
  // 3 is the distance from black to white, the largest possible for channels from 0 to 1. A colour
  // that far from every entry leaves best at the caller's fallback.
  double best_diff = 3;
  // Position 0 holds the background, put there by cgx_reset_records, so the search passes over it.
  for (size_t k = 1; k < cx.device_list.size(); ++k) {
    double d = difference(cx.device_list[k].data(), rgb);
    if (d < best_diff) {
      best_diff = d;
      best = static_cast<int>(k);
      if (d == 0) break;
    }
  }
  // A full device takes the nearest colour however far off it is. With threshold 0.1, a distance
  // of 0.05 reuses the entry; a distance of 0.3 with 8 of 16 colours in use allocates position 8.
  if (best_diff < cx.threshold || static_cast<int>(cx.device_list.size()) >= cx.max_colours) return best;
  int next = static_cast<int>(cx.device_list.size());
  // The list position doubles as the device index. The colour is appended only after the device
  // accepts it, otherwise later positions would no longer match device indexes.
  cgx_set_colour(cx, next, next, rgb, 1, status);
  if (status) return -1;
  cx.device_list.push_back({rgb[0], rgb[1], rgb[2]});
  return next;
}

// The pointers lead into a record inside the context, so writing through them updates that record
// directly. This lets one routine serve five record types whose mask bits differ.
struct GroupColour {
  int* index;
  float* rgb;
  uint32_t* mask;
  uint32_t bit;
  int* aux_index;
  float* aux_rgb;
  uint32_t aux_bit;
  uint8_t* transparency;
  uint32_t transparency_bit;
};

// The bits must agree with those the flush and staging functions use for the same record. The edge
// colour is 0x02, for instance, because 0x01 reports edge visibility. Any group without a case
// gets the line record.
GroupColour group_fields(CgxContext& cx, int group) {
  switch (group) {
    case 8: {
      CgxMarkerAttr& r = cx.marker_rec;
      return {&r.colour_index, r.rgb, &r.mask, 0x01, &r.aux_index, r.aux_rgb, 0x10, &r.transparency, 0x08};
    }
    case 23: {
      CgxFillAttr& r = cx.fill_rec;
      return {&r.colour_index, r.rgb, &r.mask, 0x01, &r.aux_index, r.aux_rgb, 0x80, &r.transparency, 0x40};
    }
    case 14: {
      CgxTextAttr& r = cx.text_rec;
      return {&r.colour_index, r.rgb, &r.mask, 0x01, &r.aux_index, r.aux_rgb, 0x800, &r.transparency, 0x400};
    }
    case 29: {
      CgxEdgeAttr& r = cx.edge_rec;
      return {&r.colour_index, r.rgb, &r.mask, 0x02, &r.aux_index, r.aux_rgb, 0x40, &r.transparency, 0x10};
    }
    default: {
      CgxLineAttr& r = cx.line_rec;
      return {&r.colour_index, r.rgb, &r.mask, 0x01, &r.aux_index, r.aux_rgb, 0x20, &r.transparency, 0x08};
    }
  }
}

// A colour for a record: the device index and the RGB handed on.
int resolve_for_record(CgxContext& cx, int index, const float* rgb, float out[3], int& status) {
  // With pass-through in direct mode, or without index matching in indexed mode, the result is
  // always index 1 and the mapped RGB carries the colour. These paths never write status, so it
  // must be zero on entry.
  bool index_matching = cx.colour_caps.flag1 != 0, pass_through = cx.colour_caps.flag2 != 0;
  if (cx.desc.colour_mode == 1) {
    std::memcpy(out, rgb, 3 * sizeof(float));
    if (pass_through) {
      cgx_map_colour(cx, out);
      return 1;
    }
    // This can return -1 with a zero status when the red value is negative; store_colour then
    // leaves the record alone.
    return cgx_resolve_direct(cx, rgb, status);
  }
  std::memcpy(out, cgx_colour_entry(cx, index).rgb, 3 * sizeof(float));
  if (index_matching) return cgx_resolve_index(cx, index, status);
  cgx_map_colour(cx, out);
  return 1;
}

// A negative index means there is no colour to store, so the record keeps its old one and no bit
// is set. Otherwise index and RGB are compared together, since colours sharing index 1 may differ
// only in RGB.
void store_colour(int resolved, const float* rgb, int* index, float* fields, uint32_t* mask, uint32_t bit) {
  if (resolved < 0) return;
  if (*index != resolved || !same(fields, rgb)) {
    *index = resolved;
    std::memcpy(fields, rgb, 3 * sizeof(float));
    *mask |= bit;
  }
}

}  // namespace

// An unmapped table is indexed by position, a mapped one is searched for a matching index.
// Anything not found falls back to entry 1, so the table must hold at least two entries. The
// reference is to the table itself, so callers can store a resolved device index through it.
CgxColourEntry& cgx_colour_entry(CgxContext& cx, int index) {
  if (!cx.colours_mapped) {
    if (index >= 0 && index < static_cast<int>(cx.colours.size())) return cx.colours[index];
  } else {
    for (CgxColourEntry& e : cx.colours)
      if (e.index == index) return e;
  }
  return cx.colours[1];
}

// The callback's answer and status are dropped, so a failed mapping is not reported to the caller.
void cgx_map_colour(CgxContext& cx, float rgb[3]) {
  if (auto fn = cgx_slot<CgxMapFn>(&cx, 51)) {
    int answer[4] = {};
    int st = 0;
    fn(cx.device, 0, rgb, answer, st);
  }
}

// Moves a colour off the background in steps of half the threshold. Comparison is made on mapped
// colours when primary is not negative, because two different colours may map to the same one.
// With threshold 0.1, no mapping and white on white, the first pass moves each channel to 0.95 and
// the second finds a difference and stops.
void cgx_separate(CgxContext& cx, float rgb[3]) {
  const double s = cx.threshold / 2;
  float background[3];
  std::memcpy(background, cx.colours[0].rgb, sizeof background);
  if (cx.primary >= 0) cgx_map_colour(cx, background);
  float copy[3], step[3] = {};
  std::memcpy(copy, rgb, sizeof copy);
  for (int pass = 0; pass < 16; ++pass) {
    float mapped[3];
    std::memcpy(mapped, copy, sizeof mapped);
    if (cx.primary >= 0) cgx_map_colour(cx, mapped);
    if (!same(mapped, background)) break;
    // The direction is fixed on the first pass, per channel: down from a background of 0.5 or
    // more, up from a darker one. That leaves room to move before the clamp takes hold.
    if (pass == 0)
      for (int k = 0; k < 3; ++k) step[k] = static_cast<float>(background[k] >= 0.5f ? -s : s);
    for (int k = 0; k < 3; ++k) copy[k] = std::clamp(copy[k] + step[k], 0.0f, 1.0f);
  }
  // The adjusted colour goes back unmapped; the mapped copy served only for the comparison.
  std::memcpy(rgb, copy, sizeof copy);
}

int cgx_resolve_index(CgxContext& cx, int index, int& status) {
  status = 0;
  if (cx.matching == 0) {
    // The index is the device index; an index past the table is resolved
    // without a cache entry to keep it in.
    bool in_table = !cx.colours_mapped && index >= 0 && index < static_cast<int>(cx.colours.size());
    // A device value of 0 or more marks an entry already set on the device, so each table entry is
    // sent once until that mark is reset.
    if (in_table && cx.colours[index].device >= 0) return index;
    CgxColourEntry& e = cgx_colour_entry(cx, index);
    float rgb[3];
    std::memcpy(rgb, e.rgb, sizeof rgb);
    cgx_set_colour(cx, index, index, rgb, 1, status);
    if (status) return -1;
    if (in_table) cx.colours[index].device = index;
    return index;
  }
  CgxColourEntry& e = cgx_colour_entry(cx, index);
  // In the matching modes this field caches the resolved device index, and a negative value means
  // not yet resolved.
  if (e.device >= 0) return e.device;
  float rgb[3];
  std::memcpy(rgb, e.rgb, sizeof rgb);
  // The background is recognised by its colour, not by index 0, so any entry with the same RGB
  // counts as background and is not moved away from it.
  bool background = same(rgb, cx.colours[0].rgb);
  int result;
  // In matching mode 2 every colour other than the background becomes index 1, without a search or
  // an allocation.
  if (!background && cx.matching == 2) {
    result = 1;
  } else {
    if (!background) cgx_separate(cx, rgb);
    result = match(cx, rgb, background ? 0 : 1, status);
    if (status) return -1;
  }
  e.device = result;
  // Entry 0 is updated as well, because cgx_resolve_direct answers from it when a direct colour
  // equals the background.
  if (background) cx.colours[0].device = result;
  return result;
}

int cgx_resolve_direct(CgxContext& cx, const float* in, int& status) {
  status = 0;
  // A negative red value stands for no colour: the result is -1 with a zero status, so callers
  // must not take -1 alone as a device failure.
  if (in[0] < 0) return -1;
  if (same(in, cx.colours[0].rgb)) return cx.colours[0].device;
  if (cx.matching == 2) return 1;
  // With only the background in the list, no cached position from 1 upwards can be valid, so the
  // cache is emptied before it is consulted.
  if (cx.device_list.size() <= 1)
    for (auto& slot : cx.direct_cache) slot = {-1, 0};
  // For RGB (1, 0.5, 0.25) the key is 128 + 1024 + 16 = 1168, which falls in slot 142. Key 655
  // falls there too, so the stored key is checked and a newer result replaces the older one.
  long key = static_cast<long>(in[1] * 256 + in[2] * 4096 + in[0] * 16);
  auto& slot = cx.direct_cache[static_cast<size_t>(key % 513)];
  if (slot.first == key) return slot.second;
  float rgb[3] = {in[0], in[1], in[2]};
  cgx_separate(cx, rgb);
  int result = match(cx, rgb, 1, status);
  if (status) return -1;
  // Only successful results are cached, so a colour the device refused is tried again next time.
  slot = {key, result};
  return result;
}

// Status is tested but not cleared here, so callers must pass it in as zero. On failure the record
// and its mask stay unchanged.
void cgx_set_group_colour(CgxContext& cx, int group, int index, const float* rgb, int& status) {
  GroupColour g = group_fields(cx, group);
  float out[3];
  int resolved = resolve_for_record(cx, index, rgb, out, status);
  if (status) return;
  store_colour(resolved, out, g.index, g.rgb, g.mask, g.bit);
}

// The auxiliary colour and transparency come from the descriptor, not from the attribute state, so
// every group gets the same ones. Transparency is reduced to 0 or 1 before comparison, so
// different nonzero values do not register as a change.
void cgx_set_group_aux(CgxContext& cx, int group, int& status) {
  GroupColour g = group_fields(cx, group);
  const CgxDescriptor& d = cx.desc;
  float out[3];
  int resolved = resolve_for_record(cx, d.aux_index, d.aux_colour, out, status);
  if (status) return;
  store_colour(resolved, out, g.aux_index, g.aux_rgb, g.mask, g.aux_bit);
  uint8_t t = d.transparency ? 1 : 0;
  if (*g.transparency != t) {
    *g.transparency = t;
    *g.mask |= g.transparency_bit;
  }
}

void cgx_reset_records(CgxContext& cx) {
  cx.line_rec = CgxLineAttr{};
  cx.marker_rec = CgxMarkerAttr{};
  cx.fill_rec = CgxFillAttr{};
  cx.edge_rec = CgxEdgeAttr{};
  cx.text_rec = CgxTextAttr{};
  cx.text.device_font_known = false;
  // No stored colour index is negative, so -1 makes the next colour update register as a change
  // and set its bit. The width of -1 below does the same against any non-negative width.
  cx.line_rec.colour_index = cx.fill_rec.colour_index = cx.edge_rec.colour_index = -1;
  cx.line_rec.width = cx.edge_rec.width = -1;
  // Cached results are positions in the device list, so both must be reset together. The list
  // restarts with the background alone, or black when the colour table is empty.
  for (auto& slot : cx.direct_cache) slot = {-1, 0};
  cx.device_list.assign(1, {cx.colours.empty() ? 0.0f : cx.colours[0].rgb[0],
                            cx.colours.empty() ? 0.0f : cx.colours[0].rgb[1],
                            cx.colours.empty() ? 0.0f : cx.colours[0].rgb[2]});
}

// Colours are copied from the group's record, not from the attributes, so that record must be up
// to date before this call.
void cgx_stage_as_line(CgxContext& cx, int group, int& status) {
  status = 0;
  CgxLineAttr& l = cx.line_rec;
  int type = 1;
  if (auto fn = cgx_slot<CgxTypeFn>(&cx, 62)) {
    fn(cx.device, &type, status);
    if (status) return;
  }
  // Groups 8 and 14 are drawn at half the nominal line width, the others at full width: a nominal
  // of 3 gives 1.5 or 3.
  float factor = group == 8 || group == 14 ? 0.5f : 1.0f;
  float width = factor * cx.line_limits[0];
  if (l.type != type) l.type = type, l.mask |= 0x02;
  if (l.factor != factor || l.width != width) l.factor = factor, l.width = width, l.mask |= 0x04;
  GroupColour g = group_fields(cx, group);
  // The index in the group's record is already resolved, so it is copied without another lookup.
  store_colour(*g.index, g.rgb, &l.colour_index, l.rgb, &l.mask, 0x01);
  if (*g.aux_index != l.aux_index || !same(g.aux_rgb, l.aux_rgb)) {
    l.aux_index = *g.aux_index;
    std::memcpy(l.aux_rgb, g.aux_rgb, sizeof l.aux_rgb);
    l.mask |= 0x20;
  }
  if (*g.transparency != l.transparency) l.transparency = *g.transparency, l.mask |= 0x08;
  if (l.mask) cgx_deliver(cx, 57, &l, status);
  // The line record now holds another group's look. The flag makes cgx_draw_polyline rebuild it
  // from the line attributes before it draws.
  cx.group_changed[kCgxLineGroup] = true;
}

void cgx_stage_edge_as_line(CgxContext& cx, int& status) {
  status = 0;
  CgxLineAttr& l = cx.line_rec;
  const CgxEdgeAttr& e = cx.edge_rec;
  // The edge type has already been through the edge mapping in slot 63; here it also goes through
  // the line mapping in slot 62, because it will be drawn as a line.
  int type = e.type;
  if (auto fn = cgx_slot<CgxTypeFn>(&cx, 62)) {
    fn(cx.device, &type, status);
    if (status) return;
  }
  uint32_t before = l.mask;
  if (l.type != type) l.type = type, l.mask |= 0x02;
  store_colour(e.colour_index, e.rgb, &l.colour_index, l.rgb, &l.mask, 0x01);
  // Factor and width were clamped to the edge limits by cgx_flush_edge and are taken as they are,
  // without applying the line limits.
  if (l.factor != e.factor || l.width != e.width) l.factor = e.factor, l.width = e.width, l.mask |= 0x04;
  if (e.aux_index != l.aux_index || !same(e.aux_rgb, l.aux_rgb)) {
    l.aux_index = e.aux_index;
    std::memcpy(l.aux_rgb, e.aux_rgb, sizeof l.aux_rgb);
    l.mask |= 0x20;
  }
  if (e.transparency != l.transparency) l.transparency = e.transparency, l.mask |= 0x08;
  if (l.mask != before) cx.group_changed[kCgxLineGroup] = true;
  // Any pending bit causes delivery, including one left from before this call.
  if (l.mask) cgx_deliver(cx, 57, &l, status);
}

void cgx_stage_solid_fill(CgxContext& cx, int index, const float* rgb, int& status) {
  status = 0;
  CgxFillAttr& f = cx.fill_rec;
  // Style 1 with hatch and pattern 1 is offered to the device, which may replace them just as in
  // cgx_flush_fill.
  int style = 1, hatch = 1, pattern = 1;
  if (auto fn = cgx_slot<CgxFillStyleFn>(&cx, 64)) {
    fn(cx.device, &style, &hatch, &pattern, status);
    if (status) return;
  }
  if (f.interior != style) f.interior = style, f.mask |= 0x02;
  if (f.hatch != hatch) f.hatch = hatch, f.mask |= 0x04;
  if (f.pattern != pattern) f.pattern = pattern, f.mask |= 0x08;
  // Visibility is switched off so that the staged fill carries no edge. Only the edge record and
  // its mask change here; that record is not delivered.
  if (cx.edge_rec.visibility == 1) {
    cx.edge_rec.visibility = 0;
    cx.edge_rec.mask |= 0x01;
  }
  cgx_set_group_colour(cx, 23, index, rgb, status);
  if (status) return;
  if (f.mask) cgx_deliver(cx, 56, &f, status);
  // The fill record now differs from the fill attributes, and the flag stays set until
  // cgx_flush_fill succeeds.
  cx.group_changed[kCgxFillGroup] = true;
}

int cgx_interior_capable(const CgxContext& cx) {
  const CgxAttributes& a = cx.attr;
  int style = a.interior;
  if (a.asf[11]) style = 3;  // every bundle's interior is hatched
  // The flags are not in style order: style 1 reads flag 2 and style 4 reads flag 1. Style 2 needs
  // either of two flags, and an unknown style is not capable. Callers should test for nonzero,
  // since most cases return the flag itself.
  switch (style) {
    case 0: return cx.interior.flags[0];
    case 1: return cx.interior.flags[2];
    case 2: return cx.interior.flags[4] || cx.interior.flags[5] ? 1 : 0;
    case 3: return cx.interior.flags[3];
    case 4: return cx.interior.flags[1];
    default: return 0;
  }
}

// A slot without a function leaves status as it was, so a flush that arrives here with zero counts
// as delivered.
void cgx_deliver(CgxContext& cx, int slot, const void* record, int& status) {
  if (auto fn = cgx_slot<CgxRecordFn>(&cx, slot)) fn(cx.device, record, status);
}

void cgx_draw_polyline(CgxContext& cx, int n_values, const float* points, int& status) {
  status = 0;
  // Pending line changes must reach the device first, and a failed flush stops the drawing so that
  // no line appears with outdated attributes.
  if (cx.group_changed[kCgxLineGroup]) {
    cgx_flush_line(cx, status);
    if (status) return;
  }
  // The count is in coordinates, two to a point, so 10 values make 5 points.
  if (auto fn = cgx_slot<CgxPolylineFn>(&cx, 25)) fn(cx.device, &cx.line_rec, n_values / 2, points, status);
}
