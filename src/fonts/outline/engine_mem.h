// Outline engine memory: the two budgeted pools, the font and character
// caches, the font-record list with its open-file limit, and the small file
// and number helpers every format handler shares.
#pragma once
#include <cstdint>
#include <string>

// Circular list link; the head is an element too. The front (head.next) is
// the most recently used end.
struct ListNode {
  ListNode* next;
  ListNode* prev;
};

// The request that selects a font and its scaling. Copied field by field
// into a zeroed record (request_copy) so that whole records compare equal.
struct FontRequest {
  int32_t font_number;
  int16_t height_8pt, width_8pt;
  int32_t slant_cos, slant_sin;
  int32_t rot_cos, rot_sin;
  int32_t dpm_x, dpm_y;
  int32_t scale_x, scale_y;
  int16_t bold_x, bold_y;
  int16_t symset;
  uint16_t flags;
  const char* file_path;
};

void request_copy(FontRequest& out, const FontRequest& in);

struct EngineConfig {
  int16_t row_align = 2;
  int16_t max_open_files = 10;
  char font_dir[63] = ".";
  char work_dir[63] = ".";
  int16_t bitmap_limit = 0;
};
EngineConfig& engine_config();

// Outline engine flags: 0x2 engine not entered, 0x4 cache closed,
// 0x10 no font directory loaded.
extern uint16_t engine_flags;
// Set by the numeric helpers: 9000 range, 9005 division by zero.
extern uint16_t num_status;

// Pools: 0 cache pool, 1 font pool.
int mem_set_budgets();
int32_t mem_budget(int pool);
void* mem_alloc(int pool, int size);
void mem_free(int pool, void* block);
// The preset font directory is never given back to a pool.
void mem_set_preset_directory(const void* block);

struct CacheFont {
  ListNode link;
  uint16_t char_count;
  FontRequest request;
  char name[64];
};

struct CharRecord {
  ListNode link;
  uint16_t age;
  CacheFont* font;
  int16_t code;
  int16_t row_bytes, rows;
  // body follows
};

uint16_t cache_open();
void cache_close();
uint16_t cache_select_font(const FontRequest& request);
uint16_t cache_forget_font(const FontRequest& request);
void* cache_alloc(int size);
void cache_add_char(CharRecord* record, int16_t code);
void cache_evict_char(CharRecord* record);
// Cache state, for the get-character operation and for checks.
CacheFont* cache_current();
CharRecord* cache_large_char();
ListNode* cache_font_list();
ListNode* cache_char_list();
// The character of the current font with this code, refreshed as a hit.
CharRecord* cache_find_char(int16_t code);

struct FontRecord;
struct GlyphMetrics;
// The seven operations a font format supplies.
struct FormatHandler {
  uint16_t (*fmt_open)(const char* name, FontRecord& record);
  void (*fmt_close)(FontRecord& record);
  uint16_t (*fmt_set_transform)(FontRecord& record, int32_t m0, int32_t m1, int32_t m2, int32_t m3);
  uint16_t (*fmt_map_char)(FontRecord& record, int code);
  uint16_t (*fmt_build_char)(FontRecord& record, GlyphMetrics& metrics);
  uint16_t (*fmt_emit_outline)(FontRecord& record, int32_t x, int32_t y);
  int32_t (*fmt_char_width)(FontRecord& record);
};

// One open font; its format's data follow the record in the same block.
struct FontRecord {
  ListNode link;
  int16_t in_use;
  int16_t style;
  int32_t typeface;
  int file;
  int16_t symbol_set;
  int16_t has_symbol_set;
  int32_t spec_flags;
  int32_t shared_data;
  int16_t by_number;
  int16_t font_format;
  const char* name_ref;
  int16_t by_name;
  char name[66];
  const FormatHandler* handler;
  int16_t cmap_platform, cmap_encoding;
  int16_t dir_pos;  // directory position of an Intellifont typeface
  void* area;       // the format's data, allocated and freed by its handler
};

void* fontrec_alloc(int size);
uint16_t fontrec_list_open();
void fontrec_list_close();
void fontrec_discard(FontRecord* record);
// Allocates a record of size bytes (at least sizeof(FontRecord)) with its
// file closed and puts it at the front of the list.
FontRecord* fontrec_new(int size, const FormatHandler* handler);
void fontrec_touch(FontRecord* record);
uint16_t fontrec_open_file(const char* file_name, FontRecord* record);
void fontrec_close_file(FontRecord* record);
ListNode* fontrec_list();
int fontrec_open_count();

// Joins a typeface directory and a file name; false when the name or the
// result is too long for a path.
bool path_join(std::string& out, const std::string& dir, const std::string& name);
int file_read_at(int handle, int32_t offset, uint16_t n, void* buffer);
void* file_read_new(int handle, uint16_t n, int32_t offset);

// In a namespace of their own: the C library declares an fdiv of its own.
namespace outline {
int16_t to_int16(double x);
int32_t to_int32(double x);
double fdiv(double a, double b);
double int_scaled(int32_t i, int e);
void frexp15(double x, int16_t& mantissa, int16_t& exponent);
}  // namespace outline
