// CGM writer internals: the state record of the open metafile, the value
// writers every element encoder builds on, and the encoders themselves.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cgm/writer/cgm_writer.h"

enum CgmwEncoding { kBinary = 0, kCharacter = 3, kClearText = 4 };
enum CgmwStateWord { kNoMetafile = 0, kMfDescriptor = 1, kPicDescriptor = 2, kPicBody = 3, kMfDefaults = 6 };
enum CgmwFamily { kNoFamily = 0, kMil28003 = 1, kMil28003A = 2, kAta100 = 3 };

struct CgmwColour {
  int32_t w[3] = {1, 0, 0};
  bool operator==(const CgmwColour&) const = default;
};

// One group per attribute, in the order of the re-emission at BEGIN PICTURE
// BODY. Widths, sizes, the character height and orientation, the fill
// reference point and the pattern size are words holding an integer or the
// bits of a single-precision real.
struct CgmwAttributes {
  int line_bundle = 1, line_type = 1;
  int32_t line_width = 1;
  CgmwColour line_colour;
  int marker_bundle = 1, marker_type = 3;
  int32_t marker_size = 1;
  CgmwColour marker_colour;
  int text_bundle = 1, text_font = 1, text_prec = 0;
  float char_expansion = 1.0f, char_spacing = 0.0f;
  CgmwColour text_colour;
  int32_t char_height = 327;
  int32_t char_ori[4] = {0, 1, 1, 0};
  int text_path = 0;
  int align_h = 0, align_v = 0;
  float align_cx = 0.0f, align_cy = 0.0f;
  int charset = 1, alt_charset = 1;
  int fill_bundle = 1, int_style = 0;
  CgmwColour fill_colour;
  int hatch = 1, pattern = 1;
  int edge_bundle = 1, edge_type = 1;
  int32_t edge_width = 1;
  CgmwColour edge_colour;
  int edge_vis = 0;
  int32_t fill_ref[2] = {0, 0};
  int32_t pat_size[4] = {0, 32767, 32767, 0};
  int asf[18] = {};
};

// A precision in the three encodings' forms: octets (binary), bits
// (character) and the smallest and largest value (clear text).
struct CgmwIntPrec {
  int octets = 2, bits = 16;
  int64_t min = -32767, max = 32767;
};

struct CgmwRealPrec {
  int octets = 4, rep = 1, w1 = 16, w2 = 16;  // rep 0 floating, 1 fixed
  int ch[4] = {10, -10, -10, 0};
  double min = -32768.0, max = 32767.0;
  int digits = 4;
};

// Picture descriptor and control values, current or default.
struct CgmwDescriptor {
  int scale_mode = 0;
  float scale_factor = 1.0f;
  int colour_mode = 0;
  int width_mode[3] = {0, 0, 0};  // line width, marker size, edge width
  int32_t vdc_extent[4] = {0, 0, 32767, 32767};
  int background[3] = {0, 0, 0};
  CgmwColour aux_colour;
  int transparency = 1;
  int32_t clip_rect[4] = {0, 0, 32767, 32767};
  int clip_indicator = 1;
};

struct cgmw_state {
  int encoding = kBinary;  // as given (variant codes kept)
  int profile = 0;         // colour class argument
  int ata_level = 0;
  CgmwAttributes cur, def;
  CgmwIntPrec int_prec, index_prec{2, 16, 0, 127}, colour_prec{1, 8, 0, 255},
      colour_index_prec{1, 8, 0, 63}, vdc_int_prec, def_vdc_int_prec;
  CgmwRealPrec real_prec, vdc_real_prec, def_vdc_real_prec;
  int vdc_type = 0;
  CgmwDescriptor dcur, ddef;
  bool width_force[3] = {true, true, true};
  int pictures = 0;
  int font_count = 0, charset_count = 0;
  int state = kNoMetafile;
  int family = kNoFamily;
  int pip = 0;
  FILE* out = nullptr;
  bool out_is_stdout = false;
  std::string out_path;
  std::array<uint8_t, 4228> buf{};
  size_t pos = 0;
  static constexpr size_t kThreshold = 2048;
  bool font_list_written = false, desc_written = false, elem_list_written = false;
  std::vector<uint8_t>* capture = nullptr;  // parameters being assembled for partitioning
  std::string scratch;  // description and escape record assembly (1024 characters)
  static constexpr size_t kScratch = 1024;
};


extern std::unique_ptr<cgmw_state> g_cgmw;
extern const char* g_cgmw_routine;

// Encoding of the open metafile with the variants folded into their base.
int cgmw_enc();
bool cgmw_profile_active();
bool cgmw_family_profile();
int cgmw_vdc_octets();
int cgmw_colour_class_max();
int cgmw_error(int code);
int cgmw_report_error(int code, const char* routine, FILE* errors);
size_t cgmw_bounded_length(const char* text, size_t limit);
FILE* cgmw_open_stream(const char* name, const char* mode);

// Output buffer and value writers.
void cgmw_flush();
void cgmw_flush_all();
void cgmw_threshold();
void cgmw_bytes(const void* data, size_t n);
void cgmw_chars(std::string_view s);
void cgmw_octet(int v);
void cgmw_pad();
void cgmw_uint(uint64_t v, int octets);
int cgmw_put_header(int cls, int id, int length);
void cgmw_long_word(int length, bool more);
void cgmw_begin(int cls, int id, int length);
void cgmw_begin_parts(int cls, int id, const std::vector<int>& parts);
void cgmw_end_odd(int length);
// Writes captured binary parameters as one element: short form when allowed
// and within 30 octets, else long form in the given partition lengths (one
// partition when empty), then a zero octet after an odd total.
void cgmw_emit_params(int cls, int id, const std::vector<uint8_t>& params, bool short_ok,
                      std::vector<int> parts = {});
// Runs `write` with the value writers' output captured into `params`.
template <class F>
void cgmw_capture(std::vector<uint8_t>& params, F write) {
  g_cgmw->capture = &params;
  write();
  g_cgmw->capture = nullptr;
}
void cgmw_put_int(int64_t v);
void cgmw_put_int_at(int64_t v, const CgmwIntPrec& p);
void cgmw_put_enum(int v);
void cgmw_put_string(bool long_form, std::string_view s);
void cgmw_put_real(double v);
void cgmw_put_real_at(double v, const CgmwRealPrec& p);
void cgmw_put_vdc(const int32_t* v);
void cgmw_put_point(const int32_t* x, const int32_t* y);
void cgmw_put_colour(const int* c);
void cgmw_put_colour_at(const int* c, int direct, int octets);
void cgmw_put_index(int v);
void cgmw_put_colour_bits(int r, int g, int b);
void cgmw_put_colour_bits_at(int r, int g, int b, int bits);
void cgmw_char_int(int64_t v);
void cgmw_char_real(double v);
void cgmw_char_string(std::string_view s);
std::string cgmw_quote(std::string_view s);
std::string cgmw_clear_int(int64_t v, const CgmwIntPrec& p);
std::string cgmw_clear_real(double v);
std::string cgmw_clear_vdc(int32_t v);
std::string cgmw_clear_point(int32_t x, int32_t y);
std::string cgmw_clear_colour(const int* c, int direct);
void cgmw_flush_attributes();
// One clear-text line: the indentation, the body, ";" and a line feed.
void cgmw_clear_line(const std::string& body, int indent = 8);
// Elements of one enumerated value, one index, or a list of points (the
// clear-text form given as the keyword).
void cgmw_enum_element(int cls, int id, const char* opcode, const std::string& clear_body, int v);
void cgmw_colour_element(int cls, int id, const char* opcode, const char* keyword, const int* c);
void cgmw_binary_string_element(int cls, int id, std::string_view s);
void cgmw_index_element(int cls, int id, const char* opcode, const char* keyword, int v);
void cgmw_points_element(int cls, int id, const char* opcode, const char* keyword, const int32_t* const* xy,
                         int npoints);
int cgmw_open_output(const char* name, int binary, FILE** handle);
void cgmw_close_output();
void cgmw_reset_norm_transforms();
double cgmw_vdc_as_real(int32_t v);

// Metafile-level encoders.
int cgmw_begin_metafile(std::string_view name);
int cgmw_end_metafile();
int cgmw_metafile_version(int v);
int cgmw_metafile_description(std::string_view text);
int cgmw_vdc_type(int type);
int cgmw_int_precision(const int* p);
int cgmw_real_precision(const CGMRealPrec* p);
int cgmw_index_precision(const int* p);
int cgmw_colour_precision(int p);
int cgmw_colour_index_precision(const int* p);
int cgmw_vdc_int_precision(const int* p);
int cgmw_vdc_real_precision(const CGMRealPrec* p);
int cgmw_max_colour_index(int v);
int cgmw_colour_value_extent(const int* black, const int* white);
int cgmw_metafile_element_list();
int cgmw_begin_mf_defaults();
int cgmw_end_mf_defaults();
int cgmw_font_list(int n, const char* const* names);
int cgmw_charset_list(int n, const int* types, const char* const* names);
int cgmw_char_coding(int v);
int cgmw_default_descriptor();
bool cgmw_real_prec_ok(const CGMRealPrec* p, int* octets);

// Picture and control encoders.
int cgmw_begin_picture(std::string_view name);
int cgmw_begin_picture_body();
int cgmw_end_picture();
int cgmw_scaling_mode(int mode, double factor);
int cgmw_colour_selection_mode(int mode);
int cgmw_line_width_mode(int mode);
int cgmw_marker_size_mode(int mode);
int cgmw_edge_width_mode(int mode);
int cgmw_vdc_extent(const int32_t* r);
int cgmw_background_colour(int r, int g, int b);
int cgmw_auxiliary_colour(const int* c);
int cgmw_transparency(int flag);
int cgmw_clip_rectangle(const int32_t* r);
int cgmw_clip_indicator(int flag);
int cgmw_default_picture_descriptor();
int cgmw_inq_line_width_mode(int* mode);
int cgmw_inq_marker_size_mode(int* mode);
int cgmw_inq_edge_width_mode(int* mode);
void cgmw_inq_vdc_extent(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);

// Primitive and escape encoders.
int cgmw_polyline(int n, const int32_t* x, const int32_t* y);
int cgmw_disjoint_polyline(int n, const int32_t* x, const int32_t* y);
int cgmw_polymarker(int n, const int32_t* x, const int32_t* y);
int cgmw_polygon(int n, const int32_t* x, const int32_t* y);
int cgmw_polygon_set(int n, const int32_t* x, const int32_t* y, const int* flags);
int cgmw_text(const int32_t* x, const int32_t* y, int final_flag, std::string_view s);
int cgmw_restricted_text(const int32_t* dw, const int32_t* dh, const int32_t* x, const int32_t* y,
                         int final_flag, std::string_view s);
int cgmw_append_text(int final_flag, std::string_view s);
int cgmw_cell_array(const int32_t* px, const int32_t* py, const int32_t* qx, const int32_t* qy,
                    const int32_t* rx, const int32_t* ry, int nx, int ny, int b, const int* cells);
int cgmw_escape(int id, int nints, const int* ints, int nreals, const double* reals,
                std::string_view s);
int cgmw_put_cell(int b, const int* colour);

// Attribute encoders.
int cgmw_line_bundle_index(int v);
int cgmw_line_type(int v);
int cgmw_line_width(const int32_t* w);
int cgmw_line_colour(const int* c);
int cgmw_marker_bundle_index(int v);
int cgmw_marker_type(int v);
int cgmw_marker_size(const int32_t* w);
int cgmw_marker_colour(const int* c);
int cgmw_text_bundle_index(int v);
int cgmw_text_font_index(int v);
int cgmw_text_precision(int v);
int cgmw_char_expansion(double v);
int cgmw_char_spacing(double v);
int cgmw_text_colour(const int* c);
int cgmw_char_height(const int32_t* h);
int cgmw_char_orientation(const int32_t* xu, const int32_t* yu, const int32_t* xb, const int32_t* yb);
int cgmw_text_path(int v);
int cgmw_text_alignment(int h, int v, double cx, double cy);
int cgmw_charset_index(int v);
int cgmw_alt_charset_index(int v);
int cgmw_fill_bundle_index(int v);
int cgmw_interior_style(int v);
int cgmw_fill_colour(const int* c);
int cgmw_hatch_index(int v);
int cgmw_pattern_index(int v);
int cgmw_edge_bundle_index(int v);
int cgmw_edge_type(int v);
int cgmw_edge_width(const int32_t* w);
int cgmw_edge_colour(const int* c);
int cgmw_edge_visibility(int v);
int cgmw_fill_reference_point(const int32_t* x, const int32_t* y);
int cgmw_pattern_table(int index, int nx, int ny, int b, const int* cells);
int cgmw_pattern_size(const int32_t* hx, const int32_t* hy, const int32_t* wx, const int32_t* wy);
int cgmw_colour_table(int start, int n, const int* colours);
int cgmw_aspect_source_flags(int n, const int* numbers, const int* values);

// Date hook of the PIP description: the year (four digits), month and day.
void cgmw_get_date(int* year, int* month, int* day);
