// CGM interpreter: the context, the calling interface, status codes and
// their severities, encoding detection, workstations, the font
// configuration, and the drawing bridge that draws a metafile through the
// graphics kernel.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cgm/block_pool.h"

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
using CgxNopFn = int (*)(void* dev, int& status);                                    // 19
using CgxExtentFn = void (*)(void* dev, float* extent, int& status);                 // 40
using CgxPictureExtentFn = int (*)(void* dev, int mode, double factor, const float* extent, int& status);  // 72
using CgxReportFn = void (*)(void* dev, int code, int cls, int id, long offset, long elements);  // 78

// Attribute records handed to the fill and polyline slots: the colour is an
// index and a red-green-blue triple (reals 0..1, -1 when unset).
struct CgxLineAttr {
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
  float width = 1;
};
struct CgxFillAttr {
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
};
struct CgxEdgeAttr {
  int colour_index = 1;
  float rgb[3] = {-1, -1, -1};
  float width = 1;
};
using CgxFillFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, int n, const float* points,
                          int& status);  // 23
using CgxPolylineFn = int (*)(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);  // 25

// Workstation record and the device description blocks.
struct CgxWorkstation {
  int type = 0;
  const char* name = "DEFAULT_WORKSTATION_TYPE";
  int category = 0;  // 0 or 1 may be primary; 1 is interactive
  float width = 1024, height = 1024;
  uint8_t flag = 0;
  float r1 = 0.5f, r2 = 0.5f;
  int x_pixels = 1024, y_pixels = 1024;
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
constexpr int kCgxMaxWorkstations = 6;
constexpr int kCgxFontCache = 128;

struct CgxContext {
  // Reading position.
  int cdopcl = 0, cdopid = 0;
  long cbrecn = 0, cbpont = 0;
  long param_bits = 0, buffer_offset = 0, element_offset = 0, elements_read = 0;
  bool at_eof = false, read_error = false;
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
  bool no_primitive_yet = true;
  bool listing = false, all_pictures = false;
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
int cgx_dev_nop(void* dev, int& status);
void cgx_dev_extent(void* dev, float* extent, int& status);
int cgx_dev_picture_extent(void* dev, int mode, double factor, const float* extent, int& status);
int cgx_dev_fill(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, int n, const float* points,
                 int& status);
int cgx_dev_polyline(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);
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
};
CgxBridgeState& cgx_bridge();
// Draws (measure 0) or measures a metafile at a scale and offsets; 0, or
// the number of the step that failed. The results are the last picture's
// extent in inches (all 0 for abstract scaling or no extent).
int cgx_draw_file(const char* path, double scale, double x_offset, double y_offset, double& x1, double& y1,
                  double& x2, double& y2, int measure);
// Resets the bridge for one file at a scale and offsets.
void cgx_bridge_reset(double scale, double x_offset, double y_offset, bool measure);
