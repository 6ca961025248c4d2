// CGM interpreter attribute state: the class 5 elements of the line,
// marker, text, fill and edge groups, the aspect source flags, the fixed
// bundle tables, and the defaults that follow from the VDC extent.
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {

// Stores into the attribute state and, inside a defaults replacement, into
// the metafile defaults; marks the group changed.
template <typename F>
void set(CgxContext& cx, int group, F&& f) {
  // Inside a defaults replacement f runs twice, so it may only store values already read; reading
  // an operand within it would consume two.
  f(cx.attr);
  if (cx.in_defaults) f(cx.attr_defaults);
  cx.group_changed[group] = true;
}

// Operands arrive as floats whatever their type, and the cast drops any fraction: 2.9 becomes 2.
int as_int(float v) { return static_cast<int>(v); }

// A colour operand of a group: one index, or a normalised direct colour.
bool colour(CgxContext& cx, int& index, float rgb[3], int& status) {
  // Mode 1 fills rgb and leaves index alone; any other mode does the reverse, so the caller must
  // check the mode before using either.
  if (cx.desc.colour_mode == 1) return cgx_direct_colour(cx, rgb, status);
  float v = 0;
  if (!cgx_read_exact(cx, kCgxCI, 1, &v, status)) return false;
  index = as_int(v);
  return true;
}

// The two accessors pick the group's index and colour array, which lets the line, marker, text,
// fill and edge groups share this code.
template <typename Index, typename Rgb>
void colour_element(CgxContext& cx, int group, Index index_of, Rgb rgb_of, int& status) {
  int index = 0;
  float rgb[3];
  bool direct = cx.desc.colour_mode == 1;
  // Reading comes before storing, so a failed read leaves the attributes and the changed flag as
  // they were.
  if (!colour(cx, index, rgb, status)) return;
  set(cx, group, [&](CgxAttributes& a) {
    if (direct)
      std::memcpy(rgb_of(a), rgb, sizeof rgb);
    else
      index_of(a) = index;
  });
}

// A width or size: a factor in scaled mode, a VDC value in absolute mode.
void width_element(CgxContext& cx, int group, int mode, float CgxAttributes::*absolute,
                   float CgxAttributes::*factor, int& status) {
  float v = 0;
  // The mode decides both how the operand is decoded and which field receives it. In mode 1 a
  // value of 2 goes to the factor, and the absolute width keeps its old value.
  bool scaled = mode == 1;
  if (!cgx_read_exact(cx, scaled ? kCgxR : kCgxVDC, 1, &v, status)) return;
  set(cx, group, [&](CgxAttributes& a) { a.*(scaled ? factor : absolute) = v; });
}

// The type tells the reader how the operand is encoded, while the member pointer names the field,
// so set can apply the same store to the current and the default attributes.
void int_element(CgxContext& cx, int group, int type, int CgxAttributes::*field, int& status) {
  float v = 0;
  if (!cgx_read_exact(cx, type, 1, &v, status)) return;
  set(cx, group, [&](CgxAttributes& a) { a.*field = as_int(v); });
}

void real_element(CgxContext& cx, int group, float CgxAttributes::*field, int& status) {
  float v = 0;
  if (!cgx_read_exact(cx, kCgxR, 1, &v, status)) return;
  set(cx, group, [&](CgxAttributes& a) { a.*field = v; });
}

// The join is a field of the context and not of CgxAttributes, so it is stored directly and the
// group is marked here instead of in set.
void join_element(CgxContext& cx, int group, int& join, int& status) {
  float v = 0;
  if (!cgx_read_exact(cx, kCgxCI, 1, &v, status)) return;
  join = as_int(v);
  cx.group_changed[group] = true;
}

// An id without a case changes nothing and leaves status untouched; the dispatcher at the end must
// send only ids handled here. The other group functions work the same way.
void line_group(CgxContext& cx, int& status) {
  const int g = kCgxLineGroup;
  switch (cx.cdopid) {
    case 1: int_element(cx, g, kCgxIX, &CgxAttributes::line_bundle, status); break;
    case 2: int_element(cx, g, kCgxIX, &CgxAttributes::line_type, status); break;
    case 3:
      width_element(cx, g, cx.desc.line_width_mode, &CgxAttributes::line_width, &CgxAttributes::line_width_factor,
                    status);
      break;
    case 4:
      colour_element(
          cx, g, [](CgxAttributes& a) -> int& { return a.line_colour; },
          [](CgxAttributes& a) { return a.line_rgb; }, status);
      break;
    case 38: join_element(cx, g, cx.line_join, status); break;
  }
}

void marker_group(CgxContext& cx, int& status) {
  const int g = kCgxMarkerGroup;
  switch (cx.cdopid) {
    case 5: int_element(cx, g, kCgxIX, &CgxAttributes::marker_bundle, status); break;
    case 6: int_element(cx, g, kCgxIX, &CgxAttributes::marker_type, status); break;
    case 7:
      width_element(cx, g, cx.desc.marker_size_mode, &CgxAttributes::marker_size,
                    &CgxAttributes::marker_size_factor, status);
      break;
    case 8:
      colour_element(
          cx, g, [](CgxAttributes& a) -> int& { return a.marker_colour; },
          [](CgxAttributes& a) { return a.marker_rgb; }, status);
      break;
  }
}

// Reads the up vector, then the base vector, and rescales both by one factor, which keeps their
// directions and the ratio of their lengths.
void orientation(CgxContext& cx, int& status) {
  float v[4];
  if (!cgx_read_exact(cx, kCgxVDC, 4, v, status)) return;
  double up = std::hypot(v[0], v[1]), base = std::hypot(v[2], v[3]);
  if (!(up > 0 && base > 0)) return;  // a vector of no length changes nothing
  const float* e = cx.desc.vdc_extent;
  double s = 0.01 * std::max(std::fabs(e[2] - e[0]), std::fabs(e[3] - e[1]));
  // Dividing by d gives the longer vector 1% of the longer extent side. For an extent of 1000 by
  // 500, s is 10; up (0, 2) and base (1, 0) give d = 0.2 and become (0, 10) and (5, 0).
  double d = std::max(up, base) / s;
  set(cx, kCgxTextGroup, [&](CgxAttributes& a) {
    a.up[0] = static_cast<float>(v[0] / d);
    a.up[1] = static_cast<float>(v[1] / d);
    a.base[0] = static_cast<float>(v[2] / d);
    a.base[1] = static_cast<float>(v[3] / d);
  });
}

// The two enumerated values are stored before the two reals are read, so they stay in force even
// when the reals are missing or bad.
void alignment(CgxContext& cx, int& status) {
  float e[2], r[2];
  if (!cgx_read_exact(cx, kCgxE, 2, e, status)) {
    if (status >= 0) status = -35;
    return;
  }
  set(cx, kCgxTextGroup, [&](CgxAttributes& a) {
    a.halign = as_int(e[0]);
    a.valign = as_int(e[1]);
  });
  cgx_read_params(cx, kCgxR, 2, r, status);
  // A status of 2 here is the number of values read, not an error, and has to be cleared before
  // returning.
  if (status == 2) {
    status = 0;
    set(cx, kCgxTextGroup, [&](CgxAttributes& a) {
      a.cont_halign = r[0];
      a.cont_valign = r[1];
    });
    return;
  }
  // Tests the values just stored. Error -25 from the reals is passed on only if one of them
  // selects continuous alignment; other failures become -35, which cgx_severity grades as 1.
  bool continuous = cx.attr.halign == 4 || cx.attr.valign == 6;
  if (!(status == -25 && continuous)) status = -35;
}

void text_group(CgxContext& cx, int& status) {
  const int g = kCgxTextGroup;
  switch (cx.cdopid) {
    case 9: int_element(cx, g, kCgxIX, &CgxAttributes::text_bundle, status); break;
    case 10: int_element(cx, g, kCgxIX, &CgxAttributes::font, status); break;
    case 11: int_element(cx, g, kCgxE, &CgxAttributes::text_precision, status); break;
    case 12: real_element(cx, g, &CgxAttributes::expansion, status); break;
    case 13: real_element(cx, g, &CgxAttributes::spacing, status); break;
    case 14:
      colour_element(
          cx, g, [](CgxAttributes& a) -> int& { return a.text_colour; },
          [](CgxAttributes& a) { return a.text_rgb; }, status);
      break;
    case 15: {
      float h = 0;
      if (!cgx_read_exact(cx, kCgxVDC, 1, &h, status)) return;
      set(cx, g, [&](CgxAttributes& a) { a.char_height = h; });
      break;
    }
    case 16: orientation(cx, status); break;
    case 17: int_element(cx, g, kCgxE, &CgxAttributes::path, status); break;
    case 18: alignment(cx, status); break;
    case 19: int_element(cx, g, kCgxIX, &CgxAttributes::charset, status); break;
    case 20: int_element(cx, g, kCgxIX, &CgxAttributes::alt_charset, status); break;
  }
}

void fill_group(CgxContext& cx, int& status) {
  const int g = kCgxFillGroup;
  // Shared by the two point elements: the reference point takes two coordinates and the pattern
  // size four, as two vectors.
  float v[4];
  switch (cx.cdopid) {
    case 21: int_element(cx, g, kCgxIX, &CgxAttributes::fill_bundle, status); break;
    case 22: int_element(cx, g, kCgxE, &CgxAttributes::interior, status); break;
    case 23:
      colour_element(
          cx, g, [](CgxAttributes& a) -> int& { return a.fill_colour; },
          [](CgxAttributes& a) { return a.fill_rgb; }, status);
      break;
    case 24: int_element(cx, g, kCgxIX, &CgxAttributes::hatch, status); break;
    case 25: int_element(cx, g, kCgxIX, &CgxAttributes::pattern, status); break;
    case 31:
      if (!cgx_read_exact(cx, kCgxPoint, 2, v, status)) return;
      set(cx, g, [&](CgxAttributes& a) { std::memcpy(a.fill_ref, v, sizeof a.fill_ref); });
      break;
    case 33:
      if (!cgx_read_exact(cx, kCgxPoint, 4, v, status)) return;
      set(cx, g, [&](CgxAttributes& a) { std::memcpy(a.pattern_size, v, sizeof a.pattern_size); });
      break;
  }
}

void edge_group(CgxContext& cx, int& status) {
  const int g = kCgxEdgeGroup;
  switch (cx.cdopid) {
    case 26: int_element(cx, g, kCgxIX, &CgxAttributes::edge_bundle, status); break;
    case 27: int_element(cx, g, kCgxIX, &CgxAttributes::edge_type, status); break;
    case 28:
      width_element(cx, g, cx.desc.edge_width_mode, &CgxAttributes::edge_width, &CgxAttributes::edge_width_factor,
                    status);
      break;
    case 29:
      colour_element(
          cx, g, [](CgxAttributes& a) -> int& { return a.edge_colour; },
          [](CgxAttributes& a) { return a.edge_rgb; }, status);
      break;
    case 30: int_element(cx, g, kCgxE, &CgxAttributes::edge_visibility, status); break;
    case 45: join_element(cx, g, cx.edge_join, status); break;
  }
}

// ASPECT SOURCE FLAGS: (type, value) pairs; the 500s set whole groups.
void aspect_source_flags(CgxContext& cx, int& status) {
  // Takes pairs until fewer than two values are left. None left is the normal end, while a single
  // leftover value gives -35 with the earlier pairs kept.
  for (;;) {
    float v[2];
    cgx_read_params(cx, kCgxE, 2, v, status);
    if (status < 0) return;
    if (status < 2) {
      status = status == 1 ? -35 : 0;
      break;
    }
    status = 0;
    int type = as_int(v[0]), value = as_int(v[1]);
    // An ordinary type from 0 to 17 sets one flag; the group types widen the range. The pair (508,
    // 1) sets flags 6 to 10 to 1.
    int first = type, last = type;
    switch (type) {
      case 511: first = 0, last = 17; break;
      case 510: first = 0, last = 2; break;
      case 509: first = 3, last = 5; break;
      case 508: first = 6, last = 10; break;
      case 507: first = 11, last = 14; break;
      case 506: first = 15, last = 17; break;
      default:
        if (type < 0 || type > 17) {
          status = -9;
          // Pairs before the bad one have already been stored, so the groups must still be marked.
          for (bool& c : cx.group_changed) c = true;
          return;
        }
    }
    // Writes to the defaults too, as set does, but set marks a single group and a range such as 0
    // to 17 spans several, hence the marking of all groups after the loop.
    auto flags = [&](CgxAttributes& a) {
      for (int k = first; k <= last; ++k) a.asf[k] = value;
    };
    flags(cx.attr);
    if (cx.in_defaults) flags(cx.attr_defaults);
  }
  for (bool& c : cx.group_changed) c = true;
}
}  // namespace

// Maps each component from its own minimum and maximum to 0..1, in place. With a range of 0 to
// 255, 51 becomes 0.2 and 300 is held at 1; an empty or reversed range gives 0 and avoids a
// division by zero.
void cgx_normalise(const CgxDescriptor& d, float rgb[3]) {
  for (int k = 0; k < 3; ++k) {
    float lo = d.colour_min[k], hi = d.colour_max[k];
    float c = hi > lo ? (rgb[k] - lo) / (hi - lo) : 0;
    rgb[k] = c < 0 ? 0 : c > 1 ? 1 : c;
  }
}

bool cgx_direct_colour(CgxContext& cx, float rgb[3], int& status) {
  if (!cgx_read_exact(cx, kCgxCD, 3, rgb, status)) return false;
  cgx_normalise(cx.desc, rgb);
  return true;
}

// Takes two opposite corners as x, y, x, y and resets the clip rectangle and the size attributes
// derived from them. An extent from (0, 0) to (1000, 500) gives character height 5, line and edge
// width 1, and marker size 10.
void cgx_extent_defaults(CgxDescriptor& d, CgxAttributes& a, const float* e) {
  std::memcpy(d.vdc_extent, e, sizeof d.vdc_extent);
  std::memcpy(d.clip, e, sizeof d.clip);
  float w = std::fabs(e[2] - e[0]), h = std::fabs(e[3] - e[1]);
  float longer = std::max(w, h), shorter = std::min(w, h);
  a.fill_ref[0] = e[0];
  a.fill_ref[1] = e[1];
  // Height vector first, then width vector. The differences keep their sign, so a mirrored extent
  // mirrors the pattern, while the lengths below use absolute sides.
  const float size[4] = {0, e[3] - e[1], e[2] - e[0], 0};
  std::memcpy(a.pattern_size, size, sizeof a.pattern_size);
  a.char_height = 0.01f * shorter;
  // Needs the new character height, so it must follow the line above; up and base become upright
  // vectors of that length.
  a.up[0] = 0, a.up[1] = a.char_height;
  a.base[0] = a.char_height, a.base[1] = 0;
  a.line_width = a.edge_width = 0.001f * longer;
  a.marker_size = 0.01f * longer;
}

// Checks the metafile state first, then hands the element to its group by id. A new element needs
// its id both in the ranges below and in the group's switch: missing from the ranges it is
// reported as unsupported, missing from the switch it is ignored with status 0.
void cgx_attribute_element(CgxContext& cx, int& status) {
  status = 0;
  const int id = cx.cdopid;
  bool text = id >= 9 && id <= 20;
  // Text elements are also allowed while a text is open, so with only that state set id 14 passes
  // and id 4 gets -34 before any operand is read.
  int legal = kCgxDefaultsReplacement | kCgxPictureBody | kCgxSegmentOpen | (text ? kCgxTextOpen : 0);
  if (!(cx.state & legal)) {
    status = -34;
    return;
  }
  if ((id >= 1 && id <= 4) || id == 38)
    line_group(cx, status);
  else if (id >= 5 && id <= 8)
    marker_group(cx, status);
  else if (text)
    text_group(cx, status);
  else if ((id >= 21 && id <= 25) || id == 31 || id == 33)
    fill_group(cx, status);
  else if ((id >= 26 && id <= 30) || id == 45)
    edge_group(cx, status);
  else if (id == 35)
    aspect_source_flags(cx, status);
  else if (id == 34)
    cgx_colour_table_element(cx, status);
  else if (id == 32)
    cgx_pattern_table_element(cx, status);
  else
    status = cgx_unsupported(cx);  // the colour and pattern tables among them
}
