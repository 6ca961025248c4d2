// Font selection in the outline engine: entering and leaving it, the font
// directory with its plugin typefaces, the current font spec, the font
// records of its search list, and the symbol sets.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"

constexpr int kPluginCount = 15;
// Plugin typeface numbers by plugin index.
extern const int32_t kPluginTypefaces[kPluginCount];

// Font directory entry as stored (16 bytes, little-endian).
struct DirEntry {
  int32_t typeface;
  uint16_t name_offset;
  int32_t block_offset;
  uint16_t block_size;
  uint16_t flags;
};

struct FontSpec {
  int32_t flags;
  int32_t typeface;
  const char* file_path;
  int16_t symbol_set;
  int16_t dir_entry;  // directory position (Intellifont), -1 none
  int16_t by_name;
  char name[64];
  int16_t search_count;
  int16_t plugin_switch;  // 0 plugins may be searched, 0x3000 not
  int16_t search[5];
};

uint16_t engine_enter();
void engine_exit();
// The directory built in memory from the font index; taken by dir_load
// instead of reading a file.
void dir_set_preset(const uint8_t* directory, int size);
uint16_t dir_load(const char* name);
uint16_t dir_check_plugins();
int dir_count();
// Entry at a directory position, and the file name it names.
bool dir_entry(int position, DirEntry& out);
const char* dir_file_name(const DirEntry& e);
uint16_t plugin_set();
void search_list_build(int16_t style);
FontSpec& font_spec();
uint16_t font_spec_set(const FontRequest& request);
uint16_t fontrec_get(int n, bool discard, FontRecord*& out);
FontRecord* fontrec_current();
void* outline_buffer();
// The handler table of a font format (0, 0x1000, 0x2000), none when no
// handler serves it.
const FormatHandler* format_handler(int format);
// Makes a table the handler of a font format.
void format_handler_install(int format, const FormatHandler* table);
int symset_select(int16_t number, uint16_t flags);
