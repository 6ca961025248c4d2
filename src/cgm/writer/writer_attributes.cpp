// CGM writer attribute elements. Each encoder decides whether its element is
// written (always, on change, or on change or when forced), makes the value
// current and, inside METAFILE DEFAULTS REPLACEMENT, the metafile default.
// BEGIN PICTURE BODY writes again every attribute that differs from its
// default.
#include <algorithm>
#include <cmath>

#include "cgm/writer/writer_internal.h"

namespace {

// Writes CGM attribute elements in whichever encoding cgmw_enc() reports (binary, character or
// clear text), working on the shared state behind g_cgmw. The public functions apply profile
// limits where they have any, then mostly pass a member pointer, element number, opcode and
// keyword to a common helper that compares with s.cur, writes and stores. A refused value returns
// a nonzero code before anything is written or stored. cgmw_flush_attributes relies on that
// comparison: it puts the default into s.cur and calls the encoder with the saved value, which
// then counts as a change. Pattern and colour tables are written on each call and leave no trace
// in s.cur.
bool in_defaults() { return g_cgmw->state == kMfDefaults; }
// The tolerance absorbs the rounding of a double that was stored as float: 0.1 read back from a
// float field differs by about 1.5e-9 and so does not count as a change.
bool real_differs(double a, double b) { return std::fabs(a - b) > 0.0001; }

// Integer attribute written as an index when it changes.
int index_attribute(int CgmwAttributes::*field, int v, int id, const char* opcode, const char* keyword) {
  // The member pointer picks the field in both s.cur and s.def, so one body serves every index
  // attribute. The element class is fixed at 5 here, while enum_attribute takes it as a parameter.
  cgmw_state& s = *g_cgmw;
  if (v != s.cur.*field) cgmw_index_element(5, id, opcode, keyword, v);
  s.cur.*field = v;
  // Inside the defaults replacement both sets receive the value, so cgmw_flush_attributes later
  // finds no difference and does not write it again in the picture.
  if (in_defaults()) s.def.*field = v;
  return 0;
}

// Integer attribute written as an enumerated value when it changes.
int enum_attribute(int CgmwAttributes::*field, int v, int cls, int id, const char* opcode,
                   const std::string& clear_body) {
  cgmw_state& s = *g_cgmw;
  // clear_body is the complete clear text, keyword and word together, and the caller builds it
  // even when the value turns out to be unchanged.
  if (v != s.cur.*field) cgmw_enum_element(cls, id, opcode, clear_body, v);
  s.cur.*field = v;
  if (in_defaults()) s.def.*field = v;
  return 0;
}

// Writes a colour on every call without comparing it with the current one. c must point to three
// ints even in indexed mode, because all three are copied into the state.
int colour_attribute(CgmwColour CgmwAttributes::*field, const int* c, int cls, int id, const char* opcode,
                     const char* keyword) {
  cgmw_state& s = *g_cgmw;
  // Mode 0 means indexed colour, where c[0] is the index and a negative one is refused with code
  // 20. In direct mode the components are not tested here.
  if (s.dcur.colour_mode == 0 && c[0] < 0) return 20;
  cgmw_colour_element(cls, id, opcode, keyword, c);
  std::copy(c, c + 3, (s.cur.*field).w);
  if (in_defaults()) s.def.*field = s.cur.*field;
  return 0;
}

// A real attribute (expansion factor, spacing) written when it changes by
// more than 0.0001.
int real_attribute(float CgmwAttributes::*field, double v, int id, const char* opcode, const char* keyword) {
  cgmw_state& s = *g_cgmw;
  // The comparison is between the double v and the stored float, so it needs the tolerance; an
  // exact test would write 0.1 again on every call.
  if (real_differs(v, s.cur.*field)) {
    cgmw_threshold();
    switch (cgmw_enc()) {
      case kBinary: {
        int len = s.real_prec.octets;
        cgmw_begin(5, id, len);
        cgmw_put_real(v);
        // The length handed to cgmw_begin is passed again to cgmw_end_odd, since a single real or
        // VDC is the whole parameter list and its octet count follows the precision in force.
        cgmw_end_odd(len);
        break;
      }
      case kCharacter:
        cgmw_chars(opcode);
        cgmw_put_real(v);
        break;
      default: cgmw_clear_line(std::string(keyword) + " " + cgmw_clear_real(v)); break;
    }
  }
  // The value is stored even when the element was not written, so the next comparison is against
  // the last value passed in.
  s.cur.*field = static_cast<float>(v);
  if (in_defaults()) s.def.*field = s.cur.*field;
  return 0;
}

// Width or size (which: 0 line width, 1 marker size, 2 edge width): a real in
// scaled mode, a VDC in absolute mode.
int width_attribute(int which, const int32_t* w, int cls, int id, const char* opcode, const char* keyword) {
  // The same 32-bit word holds a width as an integer or as the bits of a real, depending on the
  // width mode and VDC type. The function therefore settles the interpretation first, then checks
  // limits, compares, writes and stores the raw word.
  cgmw_state& s = *g_cgmw;
  // The order of this table must match the numbering of width_mode and width_force in the state
  // and the first argument given by the three public width functions.
  int32_t CgmwAttributes::*fields[3] = {&CgmwAttributes::line_width, &CgmwAttributes::marker_size,
                                        &CgmwAttributes::edge_width};
  int32_t CgmwAttributes::*field = fields[which];
  bool scaled = s.dcur.width_mode[which] == 1;
  // A scaled width is a real factor whatever the VDC type; an absolute one is a real only when
  // VDCs are real. This flag governs reading and comparing, while scaled alone selects between
  // cgmw_put_real and cgmw_put_vdc.
  bool as_real = scaled || s.vdc_type == 1;
  double value = as_real ? cgm_word_real(*w) : *w;
  // Profile limits of absolute line and edge widths, marker sizes.
  if (which != 1 && !scaled && (s.family == kMil28003A || s.pip)) {
    bool positive = s.vdc_type == 1 ? value > 0 : value >= 1;
    if (!positive) return 500;
    if (s.family == kMil28003A) {
      // For this family an absolute width may be at most a tenth of the shorter side of the VDC
      // extent, so the result depends on the extent in force at the time of the call.
      const int32_t* e = s.dcur.vdc_extent;
      double span = std::min(cgmw_vdc_as_real(e[2]) - cgmw_vdc_as_real(e[0]),
                             cgmw_vdc_as_real(e[3]) - cgmw_vdc_as_real(e[1]));
      double bound = 0.1 * span;
      // With integer VDCs the bound is cut to a whole number. For an extent of 32767 by 20005, a
      // tenth of the shorter side is 2000.5 and becomes 2000, so a width of 2000 passes and 2001
      // returns 500.
      if (s.vdc_type == 0) bound = std::trunc(bound);
      if (value > bound) return 500;
    }
  }
  // Marker size must be positive in scaled and absolute mode alike; the block above leaves markers
  // out and so cannot cover this.
  if (which == 1 && (s.family == kMil28003A || s.pip) && value <= 0) return 500;
  // The stored word is read under the present mode, the same way as the new value, so that the two
  // can be compared.
  double old = as_real ? cgm_word_real(s.cur.*field) : s.cur.*field;
  bool changed = as_real ? real_differs(value, old) : *w != s.cur.*field;
  // width_force makes the element go out once even if the value is unchanged. It is cleared after
  // any write, so a write caused by a real change uses up the request as well.
  if (changed || s.width_force[which]) {
    cgmw_threshold();
    switch (cgmw_enc()) {
      case kBinary: {
        int len = scaled ? s.real_prec.octets : cgmw_vdc_octets();
        cgmw_begin(cls, id, len);
        if (scaled)
          cgmw_put_real(value);
        else
          cgmw_put_vdc(w);
        cgmw_end_odd(len);
        break;
      }
      case kCharacter:
        cgmw_chars(opcode);
        if (scaled)
          cgmw_put_real(value);
        else
          cgmw_put_vdc(w);
        break;
      default:
        cgmw_clear_line(std::string(keyword) + " " + (scaled ? cgmw_clear_real(value) : cgmw_clear_vdc(*w)));
        break;
    }
    s.width_force[which] = false;
  }
  // The raw word is kept, not the converted value, so that it can be passed back unchanged by
  // cgmw_flush_attributes.
  s.cur.*field = *w;
  if (in_defaults()) s.def.*field = *w;
  return 0;
}

// Elements of one or two points written on every call (character height,
// orientation, pattern size).
void vdc_words_element(int cls, int id, const char* opcode, const char* keyword, const int32_t* const* v,
                       int nwords) {
  // nwords is either 1, a lone VDC, or an even number, taken as x and y pairs. Four words become
  // two points for cgmw_points_element. Storing the values is left to the callers.
  if (nwords == 1) {
    cgmw_threshold();
    switch (cgmw_enc()) {
      case kBinary: {
        int len = cgmw_vdc_octets();
        cgmw_begin(cls, id, len);
        cgmw_put_vdc(v[0]);
        cgmw_end_odd(len);
        break;
      }
      case kCharacter:
        cgmw_chars(opcode);
        cgmw_put_vdc(v[0]);
        break;
      default: cgmw_clear_line(std::string(keyword) + " " + cgmw_clear_vdc(*v[0])); break;
    }
    return;
  }
  cgmw_points_element(cls, id, opcode, keyword, v, nwords / 2);
}

}  // namespace

// These wrappers bind one state field to its element number, two-octet character opcode and clear
// text keyword. The field and the numbers must stay matched, since the helpers cannot detect a
// mix-up.
int cgmw_line_bundle_index(int v) { return index_attribute(&CgmwAttributes::line_bundle, v, 1, "\x35\x20", "line_index"); }
int cgmw_line_type(int v) { return index_attribute(&CgmwAttributes::line_type, v, 2, "\x35\x21", "line_type"); }
// The leading 0 selects the line entry in fields, width_mode and width_force together; marker size
// passes 1 and edge width 2.
int cgmw_line_width(const int32_t* w) { return width_attribute(0, w, 5, 3, "\x35\x22", "line_width"); }
int cgmw_line_colour(const int* c) { return colour_attribute(&CgmwAttributes::line_colour, c, 5, 4, "\x35\x23", "line_colr"); }
int cgmw_marker_bundle_index(int v) { return index_attribute(&CgmwAttributes::marker_bundle, v, 5, "\x35\x24", "marker_index"); }
int cgmw_marker_type(int v) { return index_attribute(&CgmwAttributes::marker_type, v, 6, "\x35\x25", "marker_type"); }
int cgmw_marker_size(const int32_t* w) { return width_attribute(1, w, 5, 7, "\x35\x26", "marker_size"); }
int cgmw_marker_colour(const int* c) { return colour_attribute(&CgmwAttributes::marker_colour, c, 5, 8, "\x35\x27", "marker_colr"); }
int cgmw_text_bundle_index(int v) { return index_attribute(&CgmwAttributes::text_bundle, v, 9, "\x35\x30", "text_index"); }

// Some profiles cap the font index at 4. Others allow up to 32, but also no more than font_count,
// so with 10 fonts an index of 11 returns 500.
int cgmw_text_font_index(int v) {
  const cgmw_state& s = *g_cgmw;
  if ((s.family == kMil28003 || s.family == kAta100) && v > 4) return 500;
  if ((s.family == kMil28003A || s.pip) && (v > 32 || v > s.font_count)) return 500;
  return index_attribute(&CgmwAttributes::text_font, v, 10, "\x35\x31", "textfont_index");
}

int cgmw_text_precision(int v) {
  static const char* const words[3] = {"STRING", "CHAR", "STROKE"};
  // The clamp only keeps the word lookup inside the table; v itself goes to enum_attribute as it
  // was given.
  return enum_attribute(&CgmwAttributes::text_prec, v, 5, 11, "\x35\x32",
                        std::string("text_prec ") + words[std::clamp(v, 0, 2)]);
}

int cgmw_char_expansion(double v) {
  // Under pip an expansion factor must be greater than zero; otherwise the value passes to
  // real_attribute without a range test.
  if (g_cgmw->pip && v <= 0) return 500;
  return real_attribute(&CgmwAttributes::char_expansion, v, 12, "\x35\x33", "char_expan");
}

int cgmw_char_spacing(double v) { return real_attribute(&CgmwAttributes::char_spacing, v, 13, "\x35\x34", "char_space"); }
int cgmw_text_colour(const int* c) { return colour_attribute(&CgmwAttributes::text_colour, c, 5, 14, "\x35\x35", "text_colr"); }

// Height goes out on every call, changed or not. The limit is tested through cgmw_vdc_as_real, so
// one test covers integer and real VDCs.
int cgmw_char_height(const int32_t* h) {
  cgmw_state& s = *g_cgmw;
  if ((s.family == kMil28003A || s.pip) && cgmw_vdc_as_real(*h) <= 0) return 500;
  const int32_t* v[1] = {h};
  vdc_words_element(5, 15, "\x35\x36", "char_height", v, 1);
  s.cur.char_height = *h;
  if (in_defaults()) s.def.char_height = *h;
  return 0;
}

int cgmw_char_orientation(const int32_t* xu, const int32_t* yu, const int32_t* xb, const int32_t* yb) {
  cgmw_state& s = *g_cgmw;
  // The up vector comes first and the base vector second; char_ori keeps the same order, and
  // cgmw_flush_attributes passes its four words back in that order.
  const int32_t* v[4] = {xu, yu, xb, yb};
  vdc_words_element(5, 16, "\x35\x37", "char_ori", v, 4);
  for (int i = 0; i < 4; ++i) s.cur.char_ori[i] = *v[i];
  if (in_defaults()) std::copy(s.cur.char_ori, s.cur.char_ori + 4, s.def.char_ori);
  return 0;
}

int cgmw_text_path(int v) {
  static const char* const words[4] = {"RIGHT", "LEFT", "UP", "DOWN"};
  return enum_attribute(&CgmwAttributes::text_path, v, 5, 17, "\x35\x38",
                        std::string("text_path ") + words[std::clamp(v, 0, 3)]);
}

int cgmw_text_alignment(int h, int v, double cx, double cy) {
  static const char* const hw[5] = {"NORMHORIZ", "LEFT", "CTR", "RIGHT", "CONTHORIZ"};
  static const char* const vw[7] = {"NORMVERT", "TOP", "CAP", "HALF", "BASE", "BOTTOM", "CONTVERT"};
  cgmw_state& s = *g_cgmw;
  // An unchanged pair h and v writes nothing. cgmw_flush_attributes depends on this test and
  // resets exactly these two fields before calling.
  if (h != s.cur.align_h || v != s.cur.align_v) {
    cgmw_threshold();
    switch (cgmw_enc()) {
      case kBinary: {
        // Two enumerated values take 2 octets each and the two reals add twice the real precision:
        // 4 + 2 * 4 = 12 octets with 4-octet reals. The sum is even for any precision, which is
        // why no cgmw_end_odd call follows.
        int len = 4 + 2 * s.real_prec.octets;
        cgmw_begin(5, 18, len);
        cgmw_put_enum(h);
        cgmw_put_enum(v);
        cgmw_put_real(cx);
        cgmw_put_real(cy);
        break;
      }
      case kCharacter:
        cgmw_chars("\x35\x39");
        cgmw_put_int(h);
        cgmw_put_int(v);
        cgmw_put_real(cx);
        cgmw_put_real(cy);
        break;
      default:
        cgmw_clear_line(std::string("text_align ") + hw[std::clamp(h, 0, 4)] + " " + vw[std::clamp(v, 0, 6)] + " " +
                        cgmw_clear_real(cx) + ", " + cgmw_clear_real(cy));
        break;
    }
  }
  s.cur.align_h = h;
  s.cur.align_v = v;
  s.cur.align_cx = static_cast<float>(cx);
  s.cur.align_cy = static_cast<float>(cy);
  if (in_defaults()) {
    s.def.align_h = h;
    s.def.align_v = v;
  }
  return 0;
}

namespace {

// Shared limit for both character set indexes, returning 0 when v is acceptable. The tests are
// separate, so a writer with family kMil28003A and pip set must satisfy both, and the stricter
// limit of 2 wins over 5.
int charset_check(int v) {
  const cgmw_state& s = *g_cgmw;
  if ((s.family == kMil28003 || s.family == kAta100) && v > 2) return 500;
  if (s.family == kMil28003A && (v > 2 || v > s.charset_count)) return 500;
  if (s.pip && (v > 5 || v > s.charset_count)) return 500;
  return 0;
}

}  // namespace

int cgmw_charset_index(int v) {
  // The check comes before index_attribute so that a refused index neither reaches the output nor
  // replaces the current value.
  if (int rc = charset_check(v)) return rc;
  return index_attribute(&CgmwAttributes::charset, v, 19, "\x35\x3a", "charset_index");
}

int cgmw_alt_charset_index(int v) {
  if (int rc = charset_check(v)) return rc;
  return index_attribute(&CgmwAttributes::alt_charset, v, 20, "\x35\x3b", "altcharset_index");
}

int cgmw_fill_bundle_index(int v) { return index_attribute(&CgmwAttributes::fill_bundle, v, 21, "\x36\x20", "fill_index"); }

int cgmw_interior_style(int v) {
  static const char* const words[5] = {"HOLLOW", "SOLID", "PAT", "HATCH", "EMPTY"};
  return enum_attribute(&CgmwAttributes::int_style, v, 5, 22, "\x36\x21",
                        std::string("int_style ") + words[std::clamp(v, 0, 4)]);
}

int cgmw_fill_colour(const int* c) { return colour_attribute(&CgmwAttributes::fill_colour, c, 5, 23, "\x36\x22", "fill_colr"); }
int cgmw_hatch_index(int v) { return index_attribute(&CgmwAttributes::hatch, v, 24, "\x36\x23", "hatch_index"); }
int cgmw_pattern_index(int v) { return index_attribute(&CgmwAttributes::pattern, v, 25, "\x36\x24", "pat_index"); }
int cgmw_edge_bundle_index(int v) { return index_attribute(&CgmwAttributes::edge_bundle, v, 26, "\x36\x25", "edge_index"); }
int cgmw_edge_type(int v) { return index_attribute(&CgmwAttributes::edge_type, v, 27, "\x36\x26", "edge_type"); }
int cgmw_edge_width(const int32_t* w) { return width_attribute(2, w, 5, 28, "\x36\x27", "edge_width"); }
int cgmw_edge_colour(const int* c) { return colour_attribute(&CgmwAttributes::edge_colour, c, 5, 29, "\x36\x28", "edge_colr"); }

int cgmw_edge_visibility(int v) {
  return enum_attribute(&CgmwAttributes::edge_vis, v, 5, 30, "\x36\x29", std::string("edge_vis ") + (v ? "ON" : "OFF"));
}

int cgmw_fill_reference_point(const int32_t* x, const int32_t* y) {
  cgmw_state& s = *g_cgmw;
  // Real VDCs are compared with the tolerance, integer ones word for word. Either coordinate
  // changing is enough to write the whole point.
  bool changed = s.vdc_type == 1 ? real_differs(cgm_word_real(*x), cgm_word_real(s.cur.fill_ref[0])) ||
                                       real_differs(cgm_word_real(*y), cgm_word_real(s.cur.fill_ref[1]))
                                 : *x != s.cur.fill_ref[0] || *y != s.cur.fill_ref[1];
  if (!changed) return 0;
  const int32_t* v[2] = {x, y};
  cgmw_points_element(5, 31, "\x36\x2a", "fill_refpt", v, 1);
  s.cur.fill_ref[0] = *x;
  s.cur.fill_ref[1] = *y;
  if (in_defaults()) std::copy(s.cur.fill_ref, s.cur.fill_ref + 2, s.def.fill_ref);
  return 0;
}

// Written on every call, as two points: the height vector followed by the width vector, kept in
// that order in pat_size.
int cgmw_pattern_size(const int32_t* hx, const int32_t* hy, const int32_t* wx, const int32_t* wy) {
  cgmw_state& s = *g_cgmw;
  const int32_t* v[4] = {hx, hy, wx, wy};
  vdc_words_element(5, 33, "\x36\x2c", "pat_size", v, 4);
  for (int i = 0; i < 4; ++i) s.cur.pat_size[i] = *v[i];
  if (in_defaults()) std::copy(s.cur.pat_size, s.cur.pat_size + 4, s.def.pat_size);
  return 0;
}

namespace {

// Partition lengths of `total` parameter octets: a head of `head` octets,
// then units of `unit` octets never split, each partition within 32767.
std::vector<int> unit_partitions(int64_t total, int head, int unit) {
  // An empty result means that the parameters fit in one piece. For 40000 octets with a head of 8
  // and units of 3, the first partition is 8 + 32757 = 32765, which is odd and drops to 32762; one
  // more of 7238 follows.
  std::vector<int> parts;
  if (total <= 32767) return parts;
  // Every partition but the last is kept even, so that each length word
  // starts on an even octet.
  int64_t per = 32766 / unit * unit;
  // Subtracting one odd unit from an odd length gives an even one and still ends on a unit
  // boundary.
  if (per % 2) per -= unit;
  // The head travels in the first partition, so only the room left after it is divided into units.
  int64_t first = head + (32767 - head) / unit * unit;
  if (first % 2) first -= unit;
  parts.push_back(static_cast<int>(first));
  // The last partition takes whatever remains and may be shorter or odd; the others have the full
  // even length.
  for (int64_t at = first; at < total; at += per) parts.push_back(static_cast<int>(std::min(per, total - at)));
  return parts;
}

}  // namespace

// cells holds nx * ny entries row by row, three ints each even in indexed mode, where the
// character branch uses only the first. b is the colour precision in bits, and 0 selects the
// precision in force.
int cgmw_pattern_table(int index, int nx, int ny, int b, const int* cells) {
  cgmw_state& s = *g_cgmw;
  int direct = s.dcur.colour_mode;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // p is a reference into the shared state and is changed temporarily below, so its octet
      // count is saved first and must be restored on the way out of this branch.
      CgmwIntPrec& p = direct ? s.colour_prec : s.colour_index_prec;
      int saved = p.octets;
      int bits = b ? b : p.octets * 8;
      // Cells of 8 bits or more are written in whole octets, at most 4, by changing the precision
      // that the cell writer uses. With b = 16, p.octets becomes 2 and bits stays 16; smaller
      // cells leave the precision alone.
      if (bits >= 8) {
        p.octets = std::min(bits / 8, 4);
        bits = p.octets * 8;
      }
      std::vector<uint8_t> params;
      // The parameters are collected in memory first, because the partition lengths can be worked
      // out only once the total size is known.
      cgmw_capture(params, [&] {
        cgmw_put_index(index);
        cgmw_put_int(nx);
        cgmw_put_int(ny);
        cgmw_put_int(b);
        for (int r = 0; r < ny; ++r) {
          for (int c = 0; c < nx; ++c) cgmw_put_cell(bits, cells + 3 * (static_cast<int64_t>(r) * nx + c));
          // A null cell tells the cell writer that the row has ended.
          cgmw_put_cell(bits, nullptr);
        }
      });
      // The octets ahead of the cells: the pattern index, then nx, ny and b. With 2-octet
      // precisions this is 2 + 3 * 2 = 8.
      int head = s.index_prec.octets + 3 * s.int_prec.octets;
      // A direct cell has three components that must stay together, so 2-octet components give a
      // unit of 6. This has to be computed before p.octets is restored, since it needs the
      // precision the cells were written with.
      int unit = bits >= 8 ? p.octets * (direct ? 3 : 1) : 1;
      p.octets = saved;
      cgmw_emit_params(5, 32, params, true,
                       unit_partitions(static_cast<int64_t>(params.size()), head, unit));
      break;
    }
    case kCharacter: {
      cgmw_chars("\x36\x2b");
      cgmw_put_index(index);
      cgmw_put_int(nx);
      cgmw_put_int(ny);
      cgmw_put_int(b);
      int bits = b ? b : s.colour_prec.bits;
      // The 64-bit product keeps a large nx * ny from overflowing int.
      for (int64_t i = 0; i < static_cast<int64_t>(nx) * ny; ++i) {
        const int* c = cells + 3 * i;
        if (direct)
          cgmw_put_colour_bits_at(c[0], c[1], c[2], bits);
        else
          cgmw_char_int(c[0]);
      }
      break;
    }
    default: {
      std::string line = std::string(8, ' ') + "pat_table  " + cgmw_clear_int(index, s.index_prec) + " " +
                         std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(b);
      for (int64_t i = 0; i < static_cast<int64_t>(nx) * ny; ++i) line += " " + cgmw_clear_colour(cells + 3 * i, direct);
      // The line carries its own terminator and goes straight to cgmw_chars, not through
      // cgmw_clear_line.
      cgmw_chars(line + ";\n");
      break;
    }
  }
  return 0;
}

int cgmw_colour_table(int start, int n, const int* colours) {
  cgmw_state& s = *g_cgmw;
  // A limit of -1 means that the profile sets none and the start index is not tested. Where there
  // is one, the return comes before colour_mode is touched, so nothing has to be undone.
  int limit = (s.family == kMil28003 || s.family == kAta100) ? 255
              : (s.family == kMil28003A || s.pip)            ? cgmw_colour_class_max()
                                                             : -1;
  if (limit >= 0 && (start < 0 || start > limit)) return 500;
  int saved_mode = s.dcur.colour_mode;
  // Table entries are direct colours whatever mode the picture uses, so the mode is switched for
  // the duration of the write and put back before the return. Leaving between these two points
  // would change the mode for all later colours.
  s.dcur.colour_mode = 1;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      std::vector<uint8_t> params;
      cgmw_capture(params, [&] {
        // The start index takes colour_index_prec.octets octets, the same number passed below as
        // the head. The two must agree, or partitions would break inside a colour.
        cgmw_uint(static_cast<uint64_t>(start), s.colour_index_prec.octets);
        for (int i = 0; i < n; ++i) cgmw_put_colour(colours + 3 * i);
      });
      cgmw_emit_params(5, 34, params, true,
                       unit_partitions(static_cast<int64_t>(params.size()), s.colour_index_prec.octets,
                                       3 * s.colour_prec.octets));
      break;
    }
    case kCharacter:
      cgmw_chars("\x36\x30");
      cgmw_put_int(start);
      cgmw_put_int(0);
      for (int i = 0; i < n; ++i) cgmw_put_colour_bits(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
      break;
    default: {
      std::string line = std::string(8, ' ') + "colr_table  " + cgmw_clear_int(start, s.colour_index_prec);
      for (int i = 0; i < n; ++i) line += " " + cgmw_clear_colour(colours + 3 * i, 1);
      cgmw_chars(line + ";\n");
      break;
    }
  }
  s.dcur.colour_mode = saved_mode;
  return 0;
}

int cgmw_aspect_source_flags(int n, const int* numbers, const int* values) {
  static const char* const names[24] = {
      "linetype", "linewidth", "linecolr", "markertype", "markersize", "markercolr", "textfontindex", "textprec",
      "charexp", "charspace", "textcolr", "intstyle", "fillcolr", "hatchindex", "patindex", "edgetype",
      "edgewidth", "edgecolr", "all", "allline", "allmarker", "alltext", "allfill", "alledge"};
  cgmw_state& s = *g_cgmw;
  if (s.pip) {
    // Maps each flag number to its group: line, marker, text, fill, edge. Under pip, flags of one
    // group given in the same call must agree. Numbers 0 and 2 with values 0 and 1 return 506,
    // while 0 and 3 with those values pass, being in different groups.
    static const int group_of[18] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4};
    // -1 marks a group not met yet, so its first flag is accepted and sets the value for the rest.
    int seen[5] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
      if (numbers[i] < 0 || numbers[i] > 17) continue;
      int g = group_of[numbers[i]];
      if (seen[g] >= 0 && seen[g] != values[i]) return 506;
      seen[g] = values[i];
    }
  }
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      // Each flag is a pair of enumerated values of 2 octets each, hence 4 octets per flag.
      cgmw_begin(5, 35, 4 * n);
      for (int i = 0; i < n; ++i) {
        cgmw_put_enum(numbers[i]);
        cgmw_put_enum(values[i]);
      }
      break;
    case kCharacter:
      cgmw_chars("\x36\x31");
      for (int i = 0; i < n; ++i) {
        cgmw_put_int(numbers[i]);
        cgmw_put_int(values[i]);
      }
      break;
    default: {
      std::string line = "ASF";
      for (int i = 0; i < n; ++i) {
        if (i) line += ",";
        // The clamp bounds the name lookup. A nonzero value reads as bundled and zero as
        // individual.
        line += std::string(" ") + names[std::clamp(numbers[i], 0, 23)] + (values[i] ? " bundled" : " indiv");
      }
      cgmw_clear_line(line);
      break;
    }
  }
  for (int i = 0; i < n; ++i) {
    // Only numbers 0 to 17 have a slot in asf, so others are passed over when the state is
    // updated.
    if (numbers[i] < 0 || numbers[i] > 17) continue;
    s.cur.asf[numbers[i]] = values[i];
    if (in_defaults()) s.def.asf[numbers[i]] = values[i];
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Re-emission at BEGIN PICTURE BODY: every attribute whose current value
// differs from its default is reset to the default and written again with
// the carried value, in the order of the attribute table.
void cgmw_flush_attributes() {
  // Each step saves the current value, sets it back to the default and calls the public encoder.
  // With a default line type of 1 and a current one of 3, the field becomes 1, the encoder sees 3
  // as a change, writes it and stores 3 again. Without the reset it would compare 3 with 3 and
  // write nothing.
  cgmw_state& s = *g_cgmw;
  CgmwAttributes& c = s.cur;
  const CgmwAttributes& d = s.def;
  bool real_vdc = s.vdc_type == 1;
  auto ints = [&](int CgmwAttributes::*f, int (*enc)(int)) {
    if (c.*f != d.*f) {
      // The copy must be taken before the reset, because c refers to s.cur itself and the value
      // would otherwise be lost.
      int v = c.*f;
      c.*f = d.*f;
      enc(v);
    }
  };
  auto width = [&](int32_t CgmwAttributes::*f, int which, int (*enc)(const int32_t*)) {
    bool as_real = s.dcur.width_mode[which] == 1 || real_vdc;
    // Widths are compared as reals or as integers by the same rule as in width_attribute, here
    // without a tolerance.
    bool differs = as_real ? cgm_word_real(c.*f) != cgm_word_real(d.*f) : c.*f != d.*f;
    if (differs) {
      // The encoder gets the address of a local copy, since a pointer into c would show the
      // default after the reset.
      int32_t v = c.*f;
      c.*f = d.*f;
      enc(&v);
    }
  };
  auto colour = [&](CgmwColour CgmwAttributes::*f, int (*enc)(const int*)) {
    // In indexed mode only the index in w[0] counts; leftover values in the other two words must
    // not cause a write.
    bool differs = s.dcur.colour_mode ? !(c.*f == d.*f) : (c.*f).w[0] != (d.*f).w[0];
    if (differs) {
      CgmwColour v = c.*f;
      c.*f = d.*f;
      enc(v.w);
    }
  };
  auto words_differ = [&](const int32_t* a, const int32_t* b, int n) {
    // One differing word is enough for the whole group to be written again, because its elements
    // cannot be written in part.
    for (int i = 0; i < n; ++i)
      if (real_vdc ? cgm_word_real(a[i]) != cgm_word_real(b[i]) : a[i] != b[i]) return true;
    return false;
  };
  auto reals = [&](float CgmwAttributes::*f, int (*enc)(double)) {
    if (c.*f != d.*f) {
      float v = c.*f;
      c.*f = d.*f;
      enc(v);
    }
  };

  ints(&CgmwAttributes::line_bundle, cgmw_line_bundle_index);
  ints(&CgmwAttributes::line_type, cgmw_line_type);
  width(&CgmwAttributes::line_width, 0, cgmw_line_width);
  colour(&CgmwAttributes::line_colour, cgmw_line_colour);
  ints(&CgmwAttributes::marker_bundle, cgmw_marker_bundle_index);
  ints(&CgmwAttributes::marker_type, cgmw_marker_type);
  width(&CgmwAttributes::marker_size, 1, cgmw_marker_size);
  colour(&CgmwAttributes::marker_colour, cgmw_marker_colour);
  ints(&CgmwAttributes::text_bundle, cgmw_text_bundle_index);
  ints(&CgmwAttributes::text_font, cgmw_text_font_index);
  ints(&CgmwAttributes::text_prec, cgmw_text_precision);
  reals(&CgmwAttributes::char_expansion, cgmw_char_expansion);
  reals(&CgmwAttributes::char_spacing, cgmw_char_spacing);
  colour(&CgmwAttributes::text_colour, cgmw_text_colour);
  if (words_differ(&c.char_height, &d.char_height, 1)) {
    int32_t v = c.char_height;
    c.char_height = d.char_height;
    cgmw_char_height(&v);
  }
  if (words_differ(c.char_ori, d.char_ori, 4)) {
    int32_t v[4];
    std::copy(c.char_ori, c.char_ori + 4, v);
    std::copy(d.char_ori, d.char_ori + 4, c.char_ori);
    cgmw_char_orientation(&v[0], &v[1], &v[2], &v[3]);
  }
  ints(&CgmwAttributes::text_path, cgmw_text_path);
  if (c.align_h != d.align_h || c.align_v != d.align_v) {
    int h = c.align_h, v = c.align_v;
    // Resetting h and v is enough to make cgmw_text_alignment write. The two continuous values
    // stay in c and are passed by value.
    c.align_h = d.align_h;
    c.align_v = d.align_v;
    cgmw_text_alignment(h, v, c.align_cx, c.align_cy);
  }
  ints(&CgmwAttributes::charset, cgmw_charset_index);
  ints(&CgmwAttributes::alt_charset, cgmw_alt_charset_index);
  ints(&CgmwAttributes::fill_bundle, cgmw_fill_bundle_index);
  ints(&CgmwAttributes::int_style, cgmw_interior_style);
  colour(&CgmwAttributes::fill_colour, cgmw_fill_colour);
  ints(&CgmwAttributes::hatch, cgmw_hatch_index);
  ints(&CgmwAttributes::pattern, cgmw_pattern_index);
  ints(&CgmwAttributes::edge_bundle, cgmw_edge_bundle_index);
  ints(&CgmwAttributes::edge_type, cgmw_edge_type);
  width(&CgmwAttributes::edge_width, 2, cgmw_edge_width);
  colour(&CgmwAttributes::edge_colour, cgmw_edge_colour);
  ints(&CgmwAttributes::edge_vis, cgmw_edge_visibility);
  if (words_differ(c.fill_ref, d.fill_ref, 2)) {
    int32_t v[2] = {c.fill_ref[0], c.fill_ref[1]};
    std::copy(d.fill_ref, d.fill_ref + 2, c.fill_ref);
    cgmw_fill_reference_point(&v[0], &v[1]);
  }
  if (words_differ(c.pat_size, d.pat_size, 4)) {
    int32_t v[4];
    std::copy(c.pat_size, c.pat_size + 4, v);
    std::copy(d.pat_size, d.pat_size + 4, c.pat_size);
    cgmw_pattern_size(&v[0], &v[1], &v[2], &v[3]);
  }
  // Flags are written one per element, each with a count of 1, so the group check in
  // cgmw_aspect_source_flags has nothing to compare and cannot refuse them.
  for (int i = 0; i < 18; ++i) {
    if (c.asf[i] != d.asf[i]) {
      int v = c.asf[i];
      c.asf[i] = d.asf[i];
      cgmw_aspect_source_flags(1, &i, &v);
    }
  }
}
