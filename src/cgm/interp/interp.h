// CGM interpreter: the context, the calling interface, status codes and
// their severities, encoding detection, workstations, the font
// configuration, and the drawing bridge that draws a metafile through the
// graphics kernel.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cgm/interp/block_pool.h"
#include "cgm/interp/interp_text.h"

// One argument cell of cgx_call: eight bytes, an integer or character code
// in the first four, or a pointer.
union CgxCell {
  int32_t i;
  void* p;
};
static_assert(sizeof(CgxCell) == 8, "argument cells are eight bytes");

// Device callback slots. Each slot has its own signature; the table keeps
// them as plain function pointers and the interpreter casts on call.
using CgxSlot = void (*)();
constexpr int kCgxSlots = 79;
using CgxTable = std::array<CgxSlot, kCgxSlots>;

// Signatures of the slots this file's code calls or fills.
using CgxDescribeFn = void (*)(void* dev, int type, void* block, int& status);       // 43..49
using CgxColourTableFn = void (*)(void* dev, int type, float** table, int& status);  // 50
using CgxTextFn = const char* (*)(void* dev, int code, char* area);                  // 4
using CgxSeverityFn = int (*)(void* dev, int code);                                  // 5
using CgxFlagsFn = void (*)(void* dev, int flags, int value, int& status);           // 8
using CgxColourFn = void (*)(void* dev, int index, int one, const float* rgb, int& status);  // 14
// 19: view-surface clearing at picture start (phase 1) and end (2); 1 asks
// the interpreter to paint the background itself.
using CgxClearFn = int (*)(void* dev, int workstation, int index, const float* rgb, const float* viewport, int phase,
                           int mode, int& status);
using CgxExtentFn = void (*)(void* dev, float* extent, int& status);                 // 40
using CgxPictureExtentFn = int (*)(void* dev, int mode, double factor, const float* extent, int& status);  // 72
using CgxReportFn = void (*)(void* dev, int code, int cls, int id, long offset, long elements);  // 78

// Device attribute records handed to the drawing slots. Each has a change
// mask of the fields that differ from what the device was given last; the
// colour is a device index and a red-green-blue triple (reals 0..1, -1
// when unset); widths and sizes are in device units.
struct CgxLineAttr {
  uint32_t mask = 0;  // 0x01 colour, 0x02 type, 0x04 width, 0x08 transparency, 0x10 join, 0x20 auxiliary colour
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
  int type = 0;
  float factor = -1, width = 1;
  uint8_t transparency = 0;
  int join = 0;
  int aux_index = -1;
  float aux_rgb[3] = {-1, -1, -1};
};
struct CgxMarkerAttr {
  uint32_t mask = 0;  // 0x01 colour, 0x02 type, 0x04 size, 0x08 transparency, 0x10 auxiliary colour
  int colour_index = -1;
  float rgb[3] = {-1, -1, -1};
  int type = 0;
  float factor = -1, size = -1;
  uint8_t transparency = 0;
  int aux_index = -1;
  float aux_rgb[3] = {-1, -1, -1};
};
struct CgxFillAttr {
  uint32_t mask = 0;  // 0x01 colour, 0x02 style, 0x04 hatch, 0x08 pattern, 0x10 pattern size, 0x20 reference
                      // point, 0x40 transparency, 0x80 auxiliary colour
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
  int interior = -1, hatch = 0, pattern = 0;
  float pattern_size[4] = {-1, -1, -1, -1};
  float ref[2] = {-1, -1};
  uint8_t transparency = 0;
  int aux_index = -1;
  float aux_rgb[3] = {-1, -1, -1};
};
struct CgxEdgeAttr {
  uint32_t mask = 0;  // 0x01 visibility, 0x02 colour, 0x04 type, 0x08 width, 0x10 transparency, 0x20 join,
                      // 0x40 auxiliary colour
  uint8_t visibility = 255;
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
  int type = 0;
  float factor = -1, width = 1;
  uint8_t transparency = 0;
  int join = 0;
  int aux_index = -1;
  float aux_rgb[3] = {-1, -1, -1};
};
using CgxNameFn = void (*)(void* dev, int kind, const char* name, int& status);                  // 70
using CgxNotifyFn = void (*)(void* dev, long count, int phase, int id, int kind, int& status);    // 20
using CgxMapFn = void (*)(void* dev, int index, float* rgb, int* answer, int& status);            // 51
using CgxTypeFn = void (*)(void* dev, int* type, int& status);                                   // 62, 63, 65
using CgxFillStyleFn = void (*)(void* dev, int* style, int* hatch, int* pattern, int& status);    // 64
using CgxRecordFn = void (*)(void* dev, const void* record, int& status);                        // 55..58
using CgxFillFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, int n, const float* points,
                          int& status);  // 23
using CgxPolylineFn = int (*)(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);  // 25
using CgxRectangleFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, float x1, float y1,
                               float x2, float y2, int& status);  // 36

// Workstation record and the device description blocks.
struct CgxWorkstation {
  int type = 0;
  const char* name = "DEFAULT_WORKSTATION_TYPE";
  int category = 0;  // 0 or 1 may be primary; 1 is interactive
  float width = 1024, height = 1024;
  uint8_t flag = 0;
  float r1 = 0.5f, r2 = 0.5f;
  int x_pixels = 1024, y_pixels = 1024;
  float viewport[4] = {};  // the picture's area on this workstation, per picture
};
struct CgxColourCaps {
  float foreground[3] = {1, 1, 1};
  float background[3] = {0, 0, 0};
  int colours = 256;
  int flag1 = 1, flag2 = 1;
  float real = 0.01f;
  int device_table = 0;
};
struct CgxWidths {
  int flag = 0;  // edge and marker blocks only
  float nominal = 0, maximum = 0, minimum = 0;
};
struct CgxInteriorCaps {
  int flags[6] = {};
  int counts[2] = {};
};
struct CgxTextCaps {
  int value = 32;
  int flags[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// A line of the font configuration file.
struct CgxFontEntry {
  int kind = 0;  // 0 index, 1 match, 2 keyword, 3 default
  int index = 0;
  std::string pattern;                // match line, upper-cased
  std::vector<std::string> keywords;  // keyword line, upper-cased
  std::string font;
  float f1 = 1, f2 = 1;
};
struct CgxResolvedFont {
  int index;
  float f1, f2;
  std::string name;
};

// Metafile states (one bit each).
enum : int {
  kCgxBeforeMetafile = 1,
  kCgxMetafileDesc = 2,
  kCgxDefaultsReplacement = 4,
  kCgxBetweenPictures = 8,
  kCgxPictureDesc = 16,
  kCgxPictureBody = 32,
  kCgxTextOpen = 64,
  kCgxSegmentOpen = 128,
};

constexpr int kCgxWorkBuffer = 280000;
constexpr int kCgxRecordWords = 180;

// Parameter type codes of cgx_read_params.
enum : int {
  kCgxCI = 1,           // colour index
  kCgxCD = 2,           // one direct-colour component
  kCgxIX = 3,           // index
  kCgxE = 4,            // enumerated
  kCgxI = 5,            // integer
  kCgxR = 6,            // real
  kCgxVDC = 8,          // one VDC value
  kCgxPoint = 9,        // one VDC coordinate
  kCgxRaw = 13,         // unsigned field of the local colour precision
  kCgxColourList = 14,  // colour list
  kCgxFloat = 16,       // real that is always floating point
  kCgxIncrPoint = 21,   // point list (incremental in the character encoding)
  kCgxName = 30,        // name
};

// Precision table: bits by parameter type code (the character encoding
// keeps its own meanings in the same entries), the floating and fixed forms
// of reals and VDC reals, and the character encoding's (exponents not
// allowed, default exponent) pairs.
struct CgxPrecision {
  int bits[31] = {};
  bool real_floating = false, vdc_floating = false;
  int real_exp = 9, real_frac = 23, vdc_exp = 9, vdc_frac = 23;
  int vdc_fixed = 16;
  int real_noexp = 1, real_defexp = -10, vdc_noexp = 1, vdc_defexp = -10;
  int real_max = 10, real_min = -10, vdc_max = 10, vdc_min = -10;
};

// Descriptor and control values that a picture starts from (each with a
// metafile-defaults copy in the context).
struct CgxDescriptor {
  int vdc_type = 0;  // 0 integer, 1 real
  int max_colour_index = 63;
  float colour_min[3] = {0, 0, 0}, colour_max[3] = {255, 255, 255};
  int scaling_mode = 0;  // 0 abstract, 1 metric
  float metric_factor = 1;
  int colour_mode = 0;  // 0 indexed, 1 direct
  int line_width_mode = 1, marker_size_mode = 1, edge_width_mode = 1;
  float vdc_extent[4] = {0, 0, 32767, 32767};
  float background[3] = {1, 1, 1};
  bool background_given = false, background_changed = false;
  int aux_index = 0;
  float aux_colour[3] = {0, 0, 0};
  bool transparency = true;
  float clip[4] = {0, 0, 32767, 32767};
  bool clip_given = false;
  bool clip_indicator = true;
};

// Attribute state of the primitives (and its metafile-defaults copy).
struct CgxAttributes {
  // Line.
  int line_bundle = 1, line_type = 1;
  float line_width = 0, line_width_factor = 1;  // absolute (VDC) and scaled
  int line_colour = 1;
  float line_rgb[3] = {-1, -1, -1};
  // Marker.
  int marker_bundle = 1, marker_type = 3;
  float marker_size = 0, marker_size_factor = 1;
  int marker_colour = 1;
  float marker_rgb[3] = {-1, -1, -1};
  // Text.
  int text_bundle = 1, font = 1, text_precision = 0;
  float expansion = 1, spacing = 0;
  int text_colour = 1;
  float text_rgb[3] = {-1, -1, -1};
  float char_height = 0;
  float up[2] = {0, 0}, base[2] = {0, 0};
  int path = 0, halign = 0, valign = 0;
  float cont_halign = 0, cont_valign = 0;
  int charset = 1, alt_charset = 1;
  // Fill.
  int fill_bundle = 1, interior = 0;
  int fill_colour = 1;
  float fill_rgb[3] = {-1, -1, -1};
  int hatch = 1, pattern = 1;
  float fill_ref[2] = {0, 0};
  float pattern_size[4] = {0, 0, 0, 0};  // height vector, width vector
  // Edge.
  int edge_bundle = 1, edge_type = 1;
  float edge_width = 0, edge_width_factor = 1;
  int edge_colour = 1;
  float edge_rgb[3] = {-1, -1, -1};
  int edge_visibility = 0;
  // Aspect source flags: 0 individual, 1 bundled.
  int asf[18] = {};
};

// One colour table entry: CGM index, colour, device index (-1 until given
// to the device or matched).
struct CgxColourEntry {
  int index = 0;
  float rgb[3] = {0, 0, 0};
  int device = -1;
};

// One pattern: its index, columns and rows, and one colour index or three
// components a cell; `device` is clear once it was given to the device.
struct CgxPattern {
  int index = 0, nx = 0, ny = 0;
  std::vector<float> cells;
  bool direct = false, device = false;
};

// Attribute groups, for their changed flags.
enum : int { kCgxLineGroup, kCgxMarkerGroup, kCgxTextGroup, kCgxFillGroup, kCgxEdgeGroup, kCgxGroups };

// Record reader of the character encoding: the file's record structure,
// the read buffer, and the tilde substitutions the metafile declares.
struct CgxCharReader {
  int q = 80, s = 80;  // data bytes a record, bytes read a refill
  int kind = 3;        // 0 CR, 1 LF, 2 CR LF, 3 stream
  std::vector<uint8_t> buf;
  size_t pos = 0, avail = 0;
  long consumed = 0;  // raw bytes taken by the current fill
  bool end = false, error = false;
  bool opened = false;  // the opening characters were read
  int16_t subst[128] = {};
};

constexpr int kCgxMaxWorkstations = 6;
constexpr int kCgxFontCache = 128;

struct CgxContext {
  // Reading position.
  int cdopcl = 0, cdopid = 0;
  long cbrecn = 0, cbpont = 0;
  long param_bits = 0, buffer_offset = 0, element_offset = 0, elements_read = 0;
  bool at_eof = false, read_error = false;
  // Record buffer: 180 words, bits taken most significant first; in clear
  // text one character a word.
  std::array<uint32_t, kCgxRecordWords> record{};
  long buffer_bits = 0;  // valid bits in the buffer
  long fill_bytes = 0;   // file bytes behind the buffer
  // Binary partitions and the defaults-replacement budget.
  long part_bits = 0;
  bool continuation = false;
  bool in_defaults = false;
  long defaults_budget = 0;
  // Decoding state.
  CgxPrecision prec, prec_defaults;
  int local_colour_prec = 8;
  bool run_length = false;
  bool point_list_start = false, colour_list_start = false;
  int packing_mode = 0;
  // Incremental points of the character encoding.
  float last_x = 0, last_y = 0;
  bool displacement = false;
  long prev_position = 0;
  int incr_unit = 1, incr_unit_defaults = 1, multiplier = 1, resolution = 0;
  long half_side = 1, full_side = 2;
  // Strings under way (binary and character) and the clear-text flags.
  bool string_open = false, quote_pending = false;
  long string_left = 0;
  bool string_more = false;
  int quote = 0;
  bool element_end = false;
  long token_offset = 0;
  CgxCharReader chr;
  // File and encoding.
  FILE* file = nullptr;
  int encoding = 0;
  int record_bytes = 0, record_words = 0;
  // Device.
  CgxTable table{};
  void* device = nullptr;
  void* message_stream = nullptr;
  std::string device_id;
  std::vector<CgxWorkstation> workstations;
  int primary = -1;  // index of the primary workstation, -1 none
  std::vector<int> workstation_types;  // as opened, for reopening
  CgxColourCaps colour_caps;
  float* device_colours = nullptr;  // table supplied through slot 50
  bool device_table_loaded = false;
  CgxWidths line_widths, edge_widths, marker_sizes;
  CgxInteriorCaps interior;
  CgxTextCaps text_caps;
  // Metafile state.
  int state = kCgxBeforeMetafile;
  int pictures_seen = 0;
  int version = 0;
  int refused_version = 0;  // a METAFILE VERSION above the versions read
  bool no_primitive_yet = true;
  bool listing = false, all_pictures = false;
  // Descriptor values and their metafile defaults.
  CgxDescriptor desc, desc_defaults;
  // Attribute state, its metafile defaults, the group-changed flags and the
  // join values (kept for the interpreter's lifetime).
  CgxAttributes attr, attr_defaults;
  bool group_changed[kCgxGroups] = {};
  int line_join = 0, edge_join = 0;
  bool device_edges = false;  // the device draws polygon edges itself
  // Picture mapping: mirrored axes, the device extent, the picture viewport,
  // the VDC-to-device transform (X = t0 x + t1 y + t2, Y = t3 x + t4 y + t5),
  // tolerances and the width and size limits in device units (nominal,
  // minimum, maximum).
  bool vdc_mirrored = false, device_mirrored = false;
  float device_extent[4] = {0, 0, 1, 1};
  float viewport[4] = {0, 0, 1, 1};
  double transform[6] = {1, 0, 0, 0, 1, 0};
  double vdc_tolerance = 0, device_tolerance = 0;
  float line_limits[3] = {}, edge_limits[3] = {}, marker_limits[3] = {};
  int colours_in_use = 1;  // device colours the picture may use
  // Colour table: its entries with their changed bytes, whether it is
  // searched by index (mapped), its metafile defaults, the colours last
  // handed to the device, and the colour resolution policy (maximum device
  // colours, matching mode 0 none, 1 nearest, 2 two colours, threshold).
  std::vector<CgxColourEntry> colours, colours_defaults;
  std::vector<uint8_t> colour_changed;
  bool colours_mapped = false, table_changed = false;
  float device_table[256][3] = {};
  int max_colours = 256, matching = 0;
  double threshold = 1e-6;
  // Colour resolution: the device colours allocated (0 the background),
  // the direct-colour cache of (key, device index) slots, and the records
  // the device receives.
  std::vector<std::array<float, 3>> device_list;
  std::vector<CgxPattern> patterns, patterns_defaults;
  std::array<std::pair<long, int>, 513> direct_cache{};
  CgxLineAttr line_rec;
  CgxMarkerAttr marker_rec;
  CgxFillAttr fill_rec;
  CgxEdgeAttr edge_rec;
  CgxTextAttr text_rec;
  // Text elements, stroke fonts and text output.
  CgxTextState text;
  int segment_saved_state = 0;
  bool segment_open = false;
  std::vector<float> segment_transform = {0, 0, 1, 1, 0, 0};
  std::vector<float> segment_saved_transform;
  bool clearing = true;
  float clearing_rect[4] = {};
  bool clearing_given = false;
  std::string metafile_name;
  int char_coding = 0;
  int charset_types[2] = {};
  std::string charset_names[2];
  std::string escape_data;
  // Texts.
  std::string description, picture_name;
  std::vector<std::string> font_list;
  std::string message_area;
  // Work buffers.
  std::vector<int32_t> strings;
  std::vector<float> points;
  // Options.
  int trace_level = 0;
  FILE* trace = stdout;
  std::string font_config_name;
  int pause_seconds = -1;
  const char* cgm_directory = "";
  // Font configuration and the fonts resolved from it.
  std::vector<CgxFontEntry> fonts;
  std::vector<CgxResolvedFont> font_cache;
  // Pools of list records.
  std::unique_ptr<CgxPool> pool_small, pool_large;
};

// The context's callback in slot n as its signature, null when empty.
template <typename Fn>
Fn cgx_slot(const CgxContext* cx, int n) {
  return cx ? reinterpret_cast<Fn>(cx->table[n]) : nullptr;
}

// Status codes used across the interpreter.
enum : int {
  kCgxNoWorkstation = -26,
  kCgxOpenError = -30,
  kCgxReadError = -7,
  kCgxUnknownEncoding = -33,
  kCgxSeekError = -60,
  kCgxBadFontFile = -44,
  kCgxFontConfigMissing = -59,
  kCgxFontSyntax = -63,
  kCgxBadCellArray = -68,  // a cell array whose size its data cannot hold: ends the picture
};

// --- Calling interface ------------------------------------------------------
void cgx_call(CgxContext* cx, int op, int count, CgxCell* cells, int& status);
int cgx_severity(const CgxContext* cx, int code);
int cgx_detect_encoding(CgxContext* cx, const char* path, int& encoding, FILE*& file);
void cgx_version(void* ignored, std::string& text, int& status);
// The message text of a code ("" for the codes not shown).
const char* cgx_message_text(CgxContext* cx, int code);
void cgx_report(CgxContext* cx, int code);
void cgx_msg(CgxContext* cx, long number, long additional);

// The element loop and positioning.
void cgxtrn(CgxContext& cx, int mode, int& status);
void cgx_read_header(CgxContext& cx, int& status);
void cgx_skip_element(CgxContext& cx, int& status);
void cgx_finish_element(CgxContext& cx, bool check, int& status);
void cgx_seek_picture(CgxContext& cx, int n, int& status);
void cgx_rewind(CgxContext& cx, int& status);
void cgx_begin_picture(CgxContext& cx, int& status);
void cgx_pause(CgxContext& cx, int& status);
int cgx_unsupported(CgxContext& cx);
// Operations 1 (open), 3 (interpret pictures) and 5 (list pictures).
void cgx_call_metafile(CgxContext& cx, int op, int count, CgxCell* cells, int& status);

// --- Reading: record buffer, parameters and strings ------------------------
// Precision defaults and the reading state of the encoding, at every open.
void cgx_reset_reading(CgxContext& cx);
// Reading state after the file was positioned at its start.
void cgx_rewind_reading(CgxContext& cx);
void cgx_fill_buffer(CgxContext& cx, int& status);
// Bits of the file before the reading position (before the first fill the
// buffer is taken as used up, so this is 0 then).
inline long cgx_stream_bits(const CgxContext& cx) {
  return (cx.buffer_offset + cx.fill_bytes) * 8 - (cx.buffer_bits - cx.cbpont);
}
// Up to `count` operands of `type`; status = the number delivered or a
// negative code.
void cgx_read_params(CgxContext& cx, int type, int count, float* values, int& status);
// One string into one character a word (buffer may be null: skipped);
// status 1 complete, 2 more follows, 0 no string, negative an error.
void cgx_read_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status);
void cgx_skip_string(CgxContext& cx, int& status);
// Reads `n` operands after `before` read by earlier calls for the same
// element; a shortfall leaves the element's count read (or a code) in
// status and answers false.
bool cgx_read_exact(CgxContext& cx, int type, int n, float* v, int& status, int before = 0);
// One string cut to `keep` characters, the rest read to its end; returns
// the first read's status (2: longer than the string buffer). `whole`
// receives the length that read delivered.
int cgx_read_text(CgxContext& cx, size_t keep, std::string& text, int* whole = nullptr);
void cgx_copy_string(char* dest, int capacity, int first, int length, const int32_t* source);
void cgx_read_bits(CgxContext& cx, int width, int count, uint32_t* words, int& status);
uint32_t cgx_get_bits(const uint32_t* words, long offset, int width);
void cgx_get_bits(const uint32_t* words, long offset, int width, int gap, int count, uint32_t* out);
void cgx_binary_header(CgxContext& cx, int& status);
void cgx_skip_binary(CgxContext& cx, int& status);
void cgx_binary_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status);

// Record reader of the character encoding.
void cgx_char_records(CgxContext& cx, FILE* file, int& status);
long cgx_char_fill(CgxContext& cx, int& status);
int cgx_char_next(CgxContext& cx, bool& end);
int cgx_char_refill(CgxContext& cx);
void cgx_char_unread(CgxContext& cx);
int cgx_char_declare(CgxContext& cx, int c);

// Character encoding: opcodes, skipping, parameters and strings.
void cgx_char_header(CgxContext& cx, int& status);
void cgx_char_skip(CgxContext& cx, int& status);
void cgx_char_params(CgxContext& cx, int type, int count, float* values, int& status);
void cgx_char_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status);
// One basic-format integer: 1 read, 0 the parameters ended, or negative.
int cgx_char_int(CgxContext& cx, long& value);

// Clear text: element names, skipping, tokens, parameters and strings.
void cgx_clear_header(CgxContext& cx, int& status);
void cgx_clear_skip(CgxContext& cx, int& status);
void cgx_clear_token(CgxContext& cx, std::string& token, int& status);
// Steps to the next significant character and returns it (0 at none).
int cgx_clear_separators(CgxContext& cx, int& status);
void cgx_clear_params(CgxContext& cx, int type, int count, float* values, int& status);
void cgx_clear_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status);
// The class and id of a clear-text element name; false when unknown.
bool cgx_clear_lookup(const std::string& name, int& cls, int& id);

// The readers of one encoding.
struct CgxCodec {
  void (*header)(CgxContext& cx, int& status);
  void (*skip)(CgxContext& cx, int& status);
  void (*params)(CgxContext& cx, int type, int count, float* values, int& status);
  void (*string)(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status);
  void (*element_list)(CgxContext& cx, int& status);
};
// The codec of encoding 1, 2 or 3; null for any other.
const CgxCodec* cgx_codec(int encoding);
void cgx_binary_params(CgxContext& cx, int type, int count, float* values, int& status);
void cgx_binary_element_list(CgxContext& cx, int& status);
void cgx_clear_element_list(CgxContext& cx, int& status);

// METAFILE ELEMENT LIST in the metafile's encoding.
void cgx_element_list(CgxContext& cx, int& status);
void cgx_char_element_list(CgxContext& cx, int& status);

// A double as a single, out-of-range magnitudes as infinities.
float cgx_to_float(double v);

// --- Element classes --------------------------------------------------------
void cgx_dispatch(CgxContext& cx, int& status);
void cgx_delimiter_element(CgxContext& cx, int& status);
void cgx_metafile_descriptor(CgxContext& cx, int& status);
void cgx_picture_descriptor(CgxContext& cx, int& status);
void cgx_control_element(CgxContext& cx, int& status);
void cgx_escape_element(CgxContext& cx, int& status);
void cgx_external_element(CgxContext& cx, int& status);
void cgx_segment_element(CgxContext& cx, int& status);
void cgx_begin_picture_state(CgxContext& cx);
void cgx_attribute_element(CgxContext& cx, int& status);
void cgx_primitive_element(CgxContext& cx, int& status);

// --- Colour table -----------------------------------------------------------
// Stores (mode 0), sends (1) or stores and sends (2) one entry.
void cgx_set_colour(CgxContext& cx, int index, int device, const float* rgb, int mode, int& status);
// The default table and the resolution policy, at every open.
void cgx_colour_defaults(CgxContext& cx, int& status);
// At BEGIN PICTURE: the table from its defaults, marking what changed.
void cgx_colour_picture_reset(CgxContext& cx);
// Hands the changed entries to the device (deferred picture set-up).
void cgx_colour_resend(CgxContext& cx, int& status);
void cgx_colour_table_element(CgxContext& cx, int& status);
// Patterns: the defaults (pattern 1, one cell of colour 1) at every open,
// the current table from the defaults at BEGIN PICTURE, storing one.
void cgx_pattern_defaults(CgxContext& cx);
void cgx_pattern_picture_reset(CgxContext& cx);
// Hands the patterns not yet given to the device (deferred picture set-up).
void cgx_pattern_resend(CgxContext& cx, int& status);
void cgx_store_pattern(CgxContext& cx, CgxPattern pattern, bool defaults, int& status);
void cgx_pattern_table_element(CgxContext& cx, int& status);
// CELL ARRAY: its corners in device coordinates, dimensions and colour
// precision, up to its cells.
void cgx_cell_array_element(CgxContext& cx, int& status);

// --- Colour resolution and device records -----------------------------------
// The table entry of a CGM index (position 1 for an index it lacks).
CgxColourEntry& cgx_colour_entry(CgxContext& cx, int index);
int cgx_resolve_index(CgxContext& cx, int index, int& status);
int cgx_resolve_direct(CgxContext& cx, const float* rgb, int& status);
void cgx_separate(CgxContext& cx, float rgb[3]);
void cgx_map_colour(CgxContext& cx, float rgb[3]);
// A group's colour (group 4 line, 8 marker, 14 text, 23 fill, 29 edge)
// into its record: the record's index, colour and mask bit.
void cgx_set_group_colour(CgxContext& cx, int group, int index, const float* rgb, int& status);
void cgx_set_group_aux(CgxContext& cx, int group, int& status);
// Unset records and an empty colour resolution, at every open.
void cgx_reset_records(CgxContext& cx);
void cgx_flush_line(CgxContext& cx, int& status);
void cgx_flush_marker(CgxContext& cx, int& status);
void cgx_flush_fill(CgxContext& cx, int& status);
void cgx_flush_edge(CgxContext& cx, int& status);
// Line attributes for drawing another group's figure as lines (group 8
// marker, 14 text, 23 fill, 29 edge), the edge as a line, a solid fill.
void cgx_stage_as_line(CgxContext& cx, int group, int& status);
void cgx_stage_edge_as_line(CgxContext& cx, int& status);
void cgx_stage_solid_fill(CgxContext& cx, int index, const float* rgb, int& status);
// 1 when the device fills the current interior style itself.
int cgx_interior_capable(const CgxContext& cx);
void cgx_draw_polyline(CgxContext& cx, int n_values, const float* points, int& status);
// Hands a device record to its slot (55 edge, 56 fill, 57 line, 58 marker).
void cgx_deliver(CgxContext& cx, int slot, const void* record, int& status);

// --- Primitives --------------------------------------------------------------
// Relative equality and the zero test of the geometry.
bool cgx_rel_equal(double a, double b);
bool cgx_rel_zero(double v);
// One decomposed piece: a closed simple polygon of n points.
using CgxPieceFn = std::function<void(int n, const float* points, int& status)>;
// Scan-beam decomposition of rings (a flag above 1 ends a ring, the last
// vertex always) into pieces of at most max_points + 1 points under the
// even-odd rule; 0, the fill's status, or -28 out of memory.
int cgx_decompose(int n, const float* points, const int* flags, int max_points, const CgxPieceFn& fill);
void cgx_relative_to_absolute(float* points, int n);
bool cgx_edge_visible(const CgxContext& cx);
// The fill-area slot with the current records; its result.
int cgx_fill_points(CgxContext& cx, int n, const float* points, int& status);
void cgx_flush_fill_edge(CgxContext& cx, int& status);
// Points drawn as a polyline with the line record carrying a group's
// attributes (23 the fill colour, 29 the edge attributes).
void cgx_outline(CgxContext& cx, int as, int n, const float* points, int& status);
// A polygon in device coordinates (closed here when open), filled and
// edged as the device allows.
void cgx_draw_polygon(CgxContext& cx, std::vector<float>& points, int& status);
// The rectangle slot, else the closed outline through the fill-area slot.
int cgx_draw_rectangle(CgxContext& cx, float x0, float y0, float x1, float y1, int& status);
// A rectangle (x1, y1, x2, y2) filled solid in a colour.
void cgx_fill_rectangle(CgxContext& cx, const float* corners, int index, const float* rgb, int& status);
// Conics: the counter-clockwise sweep from S to E, the circle through three
// points (0, or 1 and 2 when degenerate), and the flattenings.
double cgx_sweep(double sx, double sy, double ex, double ey);
int cgx_circle_3p(const double* p1, const double* p2, const double* p3, double& cx, double& cy, double& r);
std::vector<float> cgx_flatten_arc(const float* centre, double radius, const float* start, double sweep, int closure,
                                   int capacity, double tolerance);
// 0, or -23 for a degenerate ellipse; `ellipse` for the whole figure.
int cgx_flatten_ellipse(const float* centre, const float* cd, const float* vectors, bool ellipse, int closure,
                        int capacity, double tolerance, std::vector<float>& out);
// Circle kinds 12 to 16 with the device centre, radius, start vector and
// signed sweep.
void cgx_draw_arc(CgxContext& cx, int kind, const float* centre, double radius, const float* start, double sweep,
                  int closure, int& status);
// The class 4 handlers of the lines, markers, polygons and conics.
void cgx_draw_primitive(CgxContext& cx, int& status);
// CELL ARRAY cells with the corners in device coordinates.
void cgx_render_cells(CgxContext& cx, const float* p, const float* q, const float* r, int nx, int ny, int& status);

// --- Picture mapping -------------------------------------------------------
// Gauss-Jordan elimination with full pivoting: `a` becomes its inverse and
// each of the n columns of `b` its solution; false when singular.
bool cgxs3b3(double a[3][3], double b[][3], int n);
void cgx_map_picture(CgxContext& cx, int& status);
void cgx_to_device(const CgxContext& cx, double x, double y, float& dx, float& dy);
void cgx_vector_to_device(const CgxContext& cx, double x, double y, float& dx, float& dy);
float cgx_length_to_device(const CgxContext& cx, double length);
// Background clearing at a picture's start (phase 1) and end (2).
void cgx_picture_background(CgxContext& cx, int phase, int& status);
// Set-up before the first primitive of a picture body, and the clipping.
void cgx_deferred_setup(CgxContext& cx, int& status);
void cgx_clip_setup(CgxContext& cx, int& status);
// Markers drawn as lines for a device that draws none itself: `n` markers
// of a type and a size in device units at device positions (x, y pairs).
void cgx_draw_markers(CgxContext& cx, int type, float size, int n, const float* positions, int& status);
// The attribute defaults that follow from a VDC extent.
void cgx_extent_defaults(CgxDescriptor& desc, CgxAttributes& attr, const float* extent);
// Three direct-colour operands normalised by the colour value extent.
bool cgx_direct_colour(CgxContext& cx, float rgb[3], int& status);
// Direct-colour components to 0..1 by the colour value extent.
void cgx_normalise(const CgxDescriptor& desc, float rgb[3]);
void cgx_metafile_defaults(CgxContext& cx);

// Creation and release (the context is returned also on -28).
std::unique_ptr<CgxContext> cgx_create_context(int& status);
void cgx_close_metafile(CgxContext& cx);

// --- Workstations and font configuration ------------------------------------
void cgx_open_workstations(CgxContext& cx, int count, const int* types, int& status);
void cgx_read_font_config(CgxContext& cx, const char* name, int& status);
const char* cgx_font_name(CgxContext& cx, int index, float& f1, float& f2);
void cgx_split_keywords(const char* text, int& count, std::vector<std::string>& list, int& status);
void cgx_upcase(char* text);
void cgx_upcase(std::string& text);
struct CgxKeyword {
  const char* name;
  int value;
};
// The value of the entry named `word`; the terminating entry's value when
// none matches.
int cgx_keyword_index(const CgxKeyword* table, const char* word);
// The directory of the product's CGM files, resolved at context creation.
const char* cgx_cgm_directory();

// Memory primitives of the interpreter (zero-filled blocks).
void* cgx_alloc(size_t size);
void cgx_free(void* block);
void* cgx_realloc(void* block, size_t size);
void* cgx_calloc(size_t count, size_t size);

// --- Drawing bridge ---------------------------------------------------------
// Device record of the bridge.
struct CgxBridgeDevice {
  uint32_t flags = 0;
  int32_t value = 0;
  FILE* out = nullptr;
};
// Kernel colour record (three words, halves swapped) from an index and a
// red-green-blue triple.
void cgx_colour_record(int index, const float* rgb, int32_t record[3]);
// Runs of a polyline of n points drawn as kernel lines: (start, count).
std::vector<std::pair<int, int>> cgx_polyline_runs(int n);
CgxTable* cgx_set_device(void* dev, void* ignored, int& status);
CgxBridgeDevice* cgx_dev_create(int& status);
void cgx_dev_init(CgxBridgeDevice* dev, int& status);
void cgx_dev_select(CgxBridgeDevice* dev, int one, const char* setup, const char* text, int& status);
void cgx_dev_close(CgxBridgeDevice* dev, int one, int& status);
void cgx_dev_end(CgxBridgeDevice* dev, int& status);
void cgx_dev_free(CgxBridgeDevice* dev, int& status);
void cgx_dev_flags(void* dev, int flags, int value, int& status);
void cgx_dev_colour(void* dev, int index, int one, const float* rgb, int& status);
int cgx_dev_nop(void* dev, int workstation, int index, const float* rgb, const float* viewport, int phase, int mode,
                int& status);
void cgx_dev_extent(void* dev, float* extent, int& status);
// Slot 43: the workstation at the kernel device's resolution.
void cgx_dev_workstation(void* dev, int type, void* block, int& status);
int cgx_dev_picture_extent(void* dev, int mode, double factor, const float* extent, int& status);
int cgx_dev_fill(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, int n, const float* points,
                 int& status);
int cgx_dev_polyline(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);
// Slot 12: the picture's clip area (device unit square) becomes the
// kernel's clipping window, within the window the caller drew in.
void cgx_dev_clip(void* dev, const float* area, int& status);
void cgx_dev_error(void* dev, int code, int cls, int id, long offset, long elements);

// Bridge state, for the bridge and its tests.
struct CgxBridgeState {
  bool measure = false;
  float base_scale = 1, base_x = 0, base_y = 0;  // the caller's placement
  float scale = 1, x_offset = 0, y_offset = 0;   // the current picture's
  float colours[256][3] = {};
  bool defined[256] = {};
  bool have_extent = false;
  int mode = 0;
  double factor = 0;
  float extent[4] = {};
  bool reported = false;  // a bad file was reported already
  const char* path = nullptr;       // the file being read
  const CgxContext* cx = nullptr;   // and its interpreter
  // The caller's clipping (window in device units, flag) while a file
  // sets its own; the file's clip area never reaches beyond the caller's.
  bool clip_set = false, caller_clip_on = false, clip_empty = false;
  float caller_edge[4] = {};  // right, left, top, bottom
};
CgxBridgeState& cgx_bridge();
// Draws (measure 0) or measures a metafile at a scale and offsets; 0, or
// the number of the step that failed. The results are the last picture's
// extent in inches (all 0 for abstract scaling or no extent).
int cgx_draw_file(const char* path, double scale, double x_offset, double y_offset, double& x1, double& y1,
                  double& x2, double& y2, int measure);
// Resets the bridge for one file at a scale and offsets.
void cgx_bridge_reset(double scale, double x_offset, double y_offset, bool measure);
