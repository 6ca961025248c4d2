// CGM interpreter text: the device text record, stroke font files and
// their cache of four slots, the device font description, the text
// element state (the text buffer, its pieces and their attribute
// snapshots), and the stroke state that places glyphs on the device.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct CgxContext;

// Device text record: what the text callbacks receive. The mask tells
// which fields changed since the device was given the record last.
struct CgxTextAttr {
  uint32_t mask = 0;  // 0x01 colour, 0x02 font, 0x04 expansion, 0x08 spacing, 0x10 precision, 0x20 path,
                      // 0x40 height, 0x80 vectors, 0x100 alignment, 0x200 character sets, 0x400 transparency,
                      // 0x800 auxiliary colour
  int colour_index = -1;
  float rgb[3] = {-1, -1, -1};
  int font = -1;
  const char* font_name = "";
  int precision = -1;
  float expansion = -32767, spacing = -32767;
  float height = -1;
  float base[2] = {0, 0}, up[2] = {0, 0};
  int path = -1;
  int halign = -1, valign = -1;
  float cont_halign = 0, cont_valign = 0;
  int charset = -1, alt_charset = -1;
  uint8_t transparency = 0;
  int aux_index = -1;
  float aux_rgb[3] = {-1, -1, -1};
};

// A stroke font, or the metrics of a device font in the same layout: the
// header in font units (the left edge is always 0 in files), the (left,
// right) table of a proportional font, and the glyph, stroke and point
// tables of a stroke font, each as pairs.
struct CgxStrokeFont {
  std::string path;  // empty: the slot is free
  uint16_t stamp = 0;
  int first = 0, last = -1, width = 0, flags = 0;
  int left = 0, right = 0, top = 0, cap = 0, half = 0, base = 0, bottom = 0;
  std::vector<int16_t> widths, glyphs, strokes, points;
  bool proportional() const { return (flags & 1) != 0; }
  bool filled() const { return (flags & 2) != 0; }
};

// What a device says of its font (slot 52). A count of 0 makes the list's
// first two values a continuous range (minimum, maximum).
constexpr int kCgxFontList = 32;
constexpr int kCgxFontWidths = 256;
struct CgxFontDescription {
  int height_count = 0;
  float heights[kCgxFontList] = {};
  int expansion_count = 0;
  float expansions[kCgxFontList] = {};
  int spacing_count = 0;
  float spacings[kCgxFontList] = {};
  int fixed = 1, scalable = 0;
  float left = 0, bottom = 0, base = 0, half = 0, cap = 0, top = 0;
  int first = 0, last = 0;
  float widths[kCgxFontWidths] = {};  // one for a fixed font, one per character otherwise
  int rotation = 2, skew = 1;
};

// Text capability flags of the device (slot 49): text paths right, left,
// up, down; horizontal alignments normal, left, centre, right, continuous;
// vertical alignments normal, top, cap, half, base, bottom, continuous. A
// set "normal" flag means the device resolves NORMAL alignment itself.
enum : int { kCgxCapPath = 0, kCgxCapHorizontal = 4, kCgxCapVertical = 9 };

// Whole strings or single characters to the device (slot 27): 0 drawn.
using CgxTextFn27 = int (*)(void* dev, const CgxTextAttr* text, const float* start, const char* string, int final,
                            int& status);
// Normal alignments by text path (right, left, up, down).
constexpr int kCgxNormalHorizontal[4] = {1, 3, 2, 2};
constexpr int kCgxNormalVertical[4] = {4, 4, 4, 1};

constexpr int kCgxSnapshotWords = 23;
constexpr int kCgxFontSlots = 4;

struct CgxTextState {
  // The text being built: characters of every piece, the pieces, and a
  // run list of (snapshot size, position word, snapshot) for each piece.
  std::vector<int32_t> buffer;
  int count = 0, pieces = 0;
  std::vector<float> runs;
  float position[2] = {0, 0};
  float extent[2] = {0, 0};  // restricted text box, device units
  bool restricted = false;
  int outer_state = 0;  // the metafile state the open text returns to
  int align_pending = 0;  // bit 0: the interpreter places the text; bit 1: done for this text
  int method = -1;        // 0 device strings, 1 device characters, 2 stroke fonts
  // Stroke state and the transform from font units to device offsets.
  int slot = -1;
  float up[2] = {0, 1}, base[2] = {1, 0};  // unit up vector, base vector over the up vector's length
  int path = 0;
  float height = 0, expansion = 1, spacing = 0;
  bool valid = false;
  double scale = 0;
  double m[4] = {}, offset[2] = {};
  double advance[2] = {}, pitch[2] = {}, spacing_vector[2] = {};
  // Font slots, the use counter and the name last loaded.
  std::array<CgxStrokeFont, kCgxFontSlots> slots;
  uint16_t uses = 0;
  std::string last_name;
  // The device font's metrics and capabilities (methods 0 and 1).
  CgxStrokeFont device_font;
  std::string device_font_name;
  float device_font_height = -1;
  bool device_font_known = false, device_scalable = false;
  int rotation = 2;
  bool can_expand = true, can_space = true;
  std::vector<float> device_heights;
  // The text record's font name and the attribute save slot.
  std::string font_name;
  std::array<float, kCgxSnapshotWords> saved{};
};

// Stroke font name table and file lookup.
extern const char* const kCgxStrokeFontNames[20];
// The file of a font name: "mdlNN.fnt" for a name of the table, else
// "mdl03.fnt".
std::string cgx_font_file_name(const std::string& name);
// The first directory + file that exists with the access ("r", "w", "x"
// letters); empty when none. The list ends at its first empty entry.
std::string cgx_search_directories(const std::vector<std::string>& dirs, const std::string& file, const char* mode);
// The path of the stroke font file for a name, with the simplex roman
// fallback; empty when neither is found.
std::string cgx_find_font_file(const CgxContext& cx, const std::string& name);
// Reads a font file into a slot: 0, -64 when it cannot be opened, -65 when
// it is short or its tables refer outside themselves, -28 out of memory.
int cgx_load_font_file(CgxStrokeFont& font, const std::string& path);
// Makes the font named in the text record the current slot.
void cgx_select_stroke_font(CgxContext& cx, int& status);

// Text output: alignment, measuring and drawing of a string with the
// current text record, and the stroke transform.
void cgx_update_stroke_state(CgxContext& cx);
void cgx_stroke_transform(CgxContext& cx);
void cgx_device_font_metrics(CgxContext& cx, int& status);
const CgxStrokeFont* cgx_text_font(const CgxContext& cx);
void cgx_measure_string(CgxContext& cx, const std::string& text, double& width, double& height, int& status);
void cgx_align_text(CgxContext& cx, const std::string& text, float* start, int& status);
void cgx_draw_string(CgxContext& cx, const std::string& text, float* start, int final, int& status);
// A character's left and right edges, and its glyph index (-1 none),
// with the lower-case and first-code fallbacks of stroke fonts.
bool cgx_char_metrics(const CgxStrokeFont& font, int code, bool stroke, int& left, int& right, int& glyph);

// Text elements, the text flush and snapshots.
void cgx_text_element(CgxContext& cx, int& status);
void cgx_append_text_element(CgxContext& cx, int& status);
void cgx_flush_text(CgxContext& cx, int& status);
// "STACK", "RESTOR", "GET" (returns 23) or a name starting with P.
int cgx_text_snapshot(CgxContext& cx, const char* op, float* words);
void cgx_output_text(CgxContext& cx, const int32_t* chars, int length, int final, int& status);
