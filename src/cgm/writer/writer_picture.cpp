// CGM writer picture delimiters, picture descriptor and control elements.
// BEGIN PICTURE writes again every descriptor value that differs from its
// metafile default, because a reader resets them at each picture.
#include <algorithm>

#include "cgm/writer/writer_internal.h"

namespace {

// Writes the elements that open, describe and close a picture, and keeps the descriptor values in
// step with them. Setters write their element first and then record the value as current; in the
// metafile defaults state most record it as the default too. cgmw_begin_picture relies on this
// pair of records: it compares them and calls the setters again for what differs. The expected
// order is begin picture, descriptor elements, begin picture body, and a later begin picture ends
// the one before.
const char* mode_word(int m) { return m ? "SCALED" : "ABS"; }
const char* on_off(int f) { return f ? "ON" : "OFF"; }

// Picture delimiter without parameters.
void delimiter(int id, const char* opcode, const char* keyword) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: cgmw_begin(0, id, 0); break;
    case kCharacter: cgmw_chars(opcode); break;
    default: cgmw_clear_line(keyword, 4); break;
  }
}

// Besides steering the setters here, this state makes cgmw_begin wrap each binary element in a
// defaults replacement.
bool in_defaults() { return g_cgmw->state == kMfDefaults; }

}  // namespace

int cgmw_begin_picture(std::string_view name) {
  cgmw_state& s = *g_cgmw;
  // The name checks come before any output, so a refused name leaves the metafile as it was.
  if ((s.family == kMil28003 || s.family == kAta100) && name.size() > 254) return 502;
  if ((s.family == kMil28003A || s.pip) && name.size() > 1024) return 502;
  // The long string form adds 3 octets, and 32764 + 3 = 32767 is the most a 15-bit length word can
  // hold.
  if (cgmw_enc() == kBinary && name.size() > 32764) return 33;
  // Under a profile the description must precede the first picture, so an empty one is written if
  // the caller gave none. The element list below is likewise supplied when missing.
  if (cgmw_profile_active() && !s.desc_written)
    if (int rc = cgmw_metafile_description("")) return rc;
  if (!s.elem_list_written) cgmw_metafile_element_list();
  cgmw_flush();
  // Ends the previous picture, so callers starting another one need not do it. The last picture
  // has no successor and needs its own call.
  if (s.pictures > 0) cgmw_end_picture();
  ++s.pictures;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: cgmw_binary_string_element(0, 3, name); break;
    case kCharacter:
      cgmw_chars("\x30\x22");
      cgmw_char_string(name);
      break;
    default: cgmw_clear_line("BEGPIC " + cgmw_quote(name), 4); break;
  }
  // Set before the setters run below. In the defaults state they would overwrite the very defaults
  // they are compared with, and their elements would be wrapped.
  s.state = kPicDescriptor;

  CgmwDescriptor& c = s.dcur;
  const CgmwDescriptor& d = s.ddef;
  // The pattern for each value below: keep the current one, put the default in its place as a
  // reader would at a new picture, then call the setter, which writes the element and records the
  // kept value again.
  if (c.scale_mode != d.scale_mode) {
    int m = c.scale_mode;
    c.scale_mode = d.scale_mode;
    cgmw_scaling_mode(m, c.scale_factor);
  }
  if (c.colour_mode != d.colour_mode) {
    int m = c.colour_mode;
    c.colour_mode = d.colour_mode;
    cgmw_colour_selection_mode(m);
  }
  // The order matches the indices of width_mode: line, marker, edge.
  int (*width_modes[3])(int) = {cgmw_line_width_mode, cgmw_marker_size_mode, cgmw_edge_width_mode};
  for (int i = 0; i < 3; ++i) {
    if (c.width_mode[i] != d.width_mode[i]) {
      int m = c.width_mode[i];
      c.width_mode[i] = d.width_mode[i];
      width_modes[i](m);
    }
  }
  if (!std::equal(c.vdc_extent, c.vdc_extent + 4, d.vdc_extent)) {
    // A copy is needed because the current extent is overwritten with the default before the
    // setter reads its argument.
    int32_t e[4];
    std::copy(c.vdc_extent, c.vdc_extent + 4, e);
    std::copy(d.vdc_extent, d.vdc_extent + 4, c.vdc_extent);
    cgmw_vdc_extent(e);
  }
  if (!std::equal(c.background, c.background + 3, d.background)) {
    int b[3];
    std::copy(c.background, c.background + 3, b);
    std::copy(d.background, d.background + 3, c.background);
    cgmw_background_colour(b[0], b[1], b[2]);
  }
  return 0;
}

int cgmw_begin_picture_body() {
  delimiter(4, "\x30\x23", "BEGPICBODY");
  // The state changes before the attributes are flushed, so they are written as part of the body.
  g_cgmw->state = kPicBody;
  cgmw_flush_attributes();
  return 0;
}

int cgmw_end_picture() {
  delimiter(5, "\x30\x24", "ENDPIC");
  // In binary this still keeps back an incomplete record. The character encoding leaves its octets
  // buffered until a later flush.
  if (cgmw_enc() != kCharacter) cgmw_flush();
  return 0;
}

// The factor is always written as a floating-point real; under a profile a
// fixed-point real precision becomes 32-bit floating point for the write.
int cgmw_scaling_mode(int mode, double factor) {
  cgmw_state& s = *g_cgmw;
  mode = mode ? 1 : 0;
  // Works on a copy, so the precision in force for other reals is not changed.
  CgmwRealPrec p = s.real_prec;
  if (cgmw_profile_active() && p.rep == 1) {
    p.octets = 4;
    p.w1 = 9;
    p.w2 = 23;
  }
  // Makes cgmw_put_real_at take its floating-point branch, with 8 octets as a double and any other
  // size as 4-octet single precision.
  p.rep = 0;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      // Two octets for the mode and the rest for the factor, so 6 with single precision.
      cgmw_begin(2, 1, 2 + p.octets);
      cgmw_put_enum(mode);
      cgmw_put_real_at(factor, p);
      break;
    case kCharacter:
      cgmw_chars("\x32\x20");
      cgmw_put_int(mode);
      cgmw_put_real(factor);
      break;
    default:
      cgmw_clear_line(std::string("scale_mode ") + (mode ? "METRIC" : "ABSTRACT") + ", " + cgmw_clear_real(factor));
      break;
  }
  s.dcur.scale_mode = mode;
  s.dcur.scale_factor = static_cast<float>(factor);
  if (in_defaults()) {
    s.ddef.scale_mode = mode;
    s.ddef.scale_factor = s.dcur.scale_factor;
  }
  return 0;
}

int cgmw_colour_selection_mode(int mode) {
  cgmw_state& s = *g_cgmw;
  mode = mode ? 1 : 0;
  cgmw_enum_element(2, 2, "\x32\x21", std::string("colr_mode ") + (mode ? "DIRECT" : "INDEXED"), mode);
  s.dcur.colour_mode = mode;
  // An index uses one number and a direct colour three, so colours held for the old mode mean
  // nothing in the new one. They fall back to the defaults, but only when the default mode really
  // changes.
  if (in_defaults() && mode != s.ddef.colour_mode) {
    s.ddef.colour_mode = mode;
    s.cur.line_colour = s.def.line_colour;
    s.cur.marker_colour = s.def.marker_colour;
    s.cur.text_colour = s.def.text_colour;
    s.cur.fill_colour = s.def.fill_colour;
    s.cur.edge_colour = s.def.edge_colour;
    s.dcur.aux_colour = s.ddef.aux_colour;
  }
  return 0;
}

namespace {

// LINE WIDTH, MARKER SIZE and EDGE WIDTH SPECIFICATION MODE (which 0, 1, 2).
int width_mode(int which, int mode) {
  static const int ids[3] = {3, 4, 5};
  static const char* const ops[3] = {"\x32\x22", "\x32\x23", "\x32\x24"};
  static const char* const words[3] = {"line_width_mode ", "marker_size_mode ", "edge_width_mode "};
  cgmw_state& s = *g_cgmw;
  mode = mode ? 1 : 0;
  cgmw_enum_element(2, ids[which], ops[which], std::string(words[which]) + mode_word(mode), mode);
  // Set on each call, even when the mode stays the same.
  s.width_force[which] = true;
  s.dcur.width_mode[which] = mode;
  if (in_defaults() && mode != s.ddef.width_mode[which]) {
    s.ddef.width_mode[which] = mode;
    // The sizes held under the old mode go back to their defaults; the two arrays let which pick
    // the field to reset.
    int32_t* cur[3] = {&s.cur.line_width, &s.cur.marker_size, &s.cur.edge_width};
    const int32_t def[3] = {s.def.line_width, s.def.marker_size, s.def.edge_width};
    *cur[which] = def[which];
  }
  return 0;
}

}  // namespace

int cgmw_line_width_mode(int mode) { return width_mode(0, mode); }
int cgmw_marker_size_mode(int mode) { return width_mode(1, mode); }
int cgmw_edge_width_mode(int mode) { return width_mode(2, mode); }

int cgmw_vdc_extent(const int32_t* r) {
  cgmw_state& s = *g_cgmw;
  // The corners come as x1, y1, x2, y2, the order in which cgmw_inq_vdc_extent returns them.
  const int32_t* xy[4] = {&r[0], &r[1], &r[2], &r[3]};
  cgmw_points_element(2, 6, "\x32\x25", "VDCext", xy, 2);
  std::copy(r, r + 4, s.dcur.vdc_extent);
  if (in_defaults()) std::copy(r, r + 4, s.ddef.vdc_extent);
  return 0;
}

int cgmw_background_colour(int r, int g, int b) {
  cgmw_state& s = *g_cgmw;
  int c[3] = {r, g, b};
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // The background is a direct colour even when the selection mode is indexed. One octet a
      // component gives a length of 3 and a closing zero octet.
      int len = 3 * s.colour_prec.octets;
      cgmw_begin(2, 7, len);
      cgmw_put_colour_at(c, 1, s.colour_prec.octets);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x32\x26");
      cgmw_put_colour_bits(r, g, b);
      break;
    default: cgmw_clear_line("backcolr " + cgmw_clear_colour(c, 1)); break;
  }
  std::copy(c, c + 3, s.dcur.background);
  if (in_defaults()) std::copy(c, c + 3, s.ddef.background);
  return 0;
}

// A colour element at the colour selection mode in force.
void cgmw_colour_element(int cls, int id, const char* opcode, const char* keyword, const int* c) {
  const cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // Must agree with what cgmw_put_colour writes, which reads the same mode and precisions.
      int len = s.dcur.colour_mode ? 3 * s.colour_prec.octets : s.colour_index_prec.octets;
      cgmw_begin(cls, id, len);
      cgmw_put_colour(c);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      cgmw_put_colour(c);
      break;
    default: cgmw_clear_line(std::string(keyword) + " " + cgmw_clear_colour(c, s.dcur.colour_mode)); break;
  }
}

int cgmw_auxiliary_colour(const int* c) {
  cgmw_state& s = *g_cgmw;
  cgmw_colour_element(3, 3, "\x33\x22", "Auxcolr", c);
  // Three numbers are copied in either mode, so c must point to three even for an index.
  std::copy(c, c + 3, s.dcur.aux_colour.w);
  if (in_defaults()) s.ddef.aux_colour = s.dcur.aux_colour;
  return 0;
}

int cgmw_transparency(int flag) {
  // Only 1 means on, so 2 counts as off, unlike the mode setters above, where any value but zero
  // counts as 1.
  flag = flag == 1 ? 1 : 0;
  cgmw_enum_element(3, 4, "\x33\x23", std::string("Transparency ") + on_off(flag), flag);
  g_cgmw->dcur.transparency = flag;
  if (in_defaults()) g_cgmw->ddef.transparency = flag;
  return 0;
}

int cgmw_clip_rectangle(const int32_t* r) {
  const int32_t* xy[4] = {&r[0], &r[1], &r[2], &r[3]};
  cgmw_points_element(3, 5, "\x33\x24", "Clip_rect", xy, 2);
  if (in_defaults()) std::copy(r, r + 4, g_cgmw->ddef.clip_rect);
  return 0;
}

int cgmw_clip_indicator(int flag) {
  flag = flag == 1 ? 1 : 0;
  cgmw_enum_element(3, 6, "\x33\x25", std::string("Clip ") + on_off(flag), flag);
  g_cgmw->dcur.clip_indicator = flag;
  if (in_defaults()) g_cgmw->ddef.clip_indicator = flag;
  return 0;
}

int cgmw_default_picture_descriptor() {
  // Copied because the setters may write to ddef while its values are being passed to them.
  const CgmwDescriptor d = g_cgmw->ddef;
  cgmw_scaling_mode(d.scale_mode, d.scale_factor);
  cgmw_colour_selection_mode(d.colour_mode);
  cgmw_line_width_mode(d.width_mode[0]);
  cgmw_marker_size_mode(d.width_mode[1]);
  cgmw_edge_width_mode(d.width_mode[2]);
  cgmw_vdc_extent(d.vdc_extent);
  return 0;
}

// The return value is the mode itself and not an error code.
int cgmw_inq_line_width_mode(int* mode) { return *mode = g_cgmw->dcur.width_mode[0]; }
int cgmw_inq_marker_size_mode(int* mode) { return *mode = g_cgmw->dcur.width_mode[1]; }
int cgmw_inq_edge_width_mode(int* mode) { return *mode = g_cgmw->dcur.width_mode[2]; }

void cgmw_inq_vdc_extent(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const int32_t* e = g_cgmw->dcur.vdc_extent;
  *x1 = e[0];
  *y1 = e[1];
  *x2 = e[2];
  *y2 = e[3];
}
