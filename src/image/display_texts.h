// The two short texts that steer how a grid or a one-bit image is shown
// (the remap text and the mono colour text), the two-entry colour table
// built from a mono colour text, and the program's memory remap table.
#pragma once
#include <cstdint>
#include <string>

#include "image/colormap.h"
#include "image/image.h"

// Remap kinds.
enum : int {
  REMAP_IDENTITY = 1,
  REMAP_LINEAR = 2,
  REMAP_EQUALAREA = 3,
  REMAP_TABLE = 4,
  REMAP_MEMORYTABLE = 5,
  REMAP_BINARY = 10,
};

// Longest word the text readers accept; a longer word is refused.
constexpr size_t DISPLAY_WORD_MAX = 127;

// The remap word and the wrap flag (0 or 1) of a remap text; with no word
// the remap word is " ". -1 when a word is longer than DISPLAY_WORD_MAX.
int remap_spec_split(const char* text, std::string& word);
int remap_kind_of(const std::string& word, const char* item, const char* symbol_item);
// "WORD WRAP" for wrap 1, "WORD NOWRAP" otherwise; 1.
int remap_spec_text(const char* word, int wrap, std::string& text);

// One colour of a mono colour text: a shade symbol or red, green, blue.
struct mono_colour {
  int is_shade = 0;
  int shade = 0;
  int red = 0, green = 0, blue = 0;
};

int mono_colormap_test(const char* text);
// mode 1 "MONO_TRN" (the second colour then all 0), 2 "MONO_OPQ"; 1 or -1.
int mono_colormap_parse(const char* text, int& mode, mono_colour& first, mono_colour& second);
// Writes the text; a colour that is not a shade is taken from its colour
// record (converted to red, green, blue). 1.
int mono_colormap_text(int mode, int first_is_shade, int first_shade, const int32_t* first_colour,
                       int second_is_shade, int second_shade, const int32_t* second_colour,
                       std::string& text);
// Options 0 and 3: nothing, 1. Option 1 TRANSPARENT and 2 OPAQUE: the
// two-entry colour table into the handle; 1 or -1.
int img_mono_colormap(img_handle& h, const char* name, int type, int option, int option2,
                      const char* description1, const char* text);
// The two colours in the colour-map reader's form (entry 0 for value 0);
// 2 or -1.
int mono_colormap_read(const char* text, img_colormap& map, int& first, int& last, int& kind);

// The memory remap table.
int memory_table_init(int capacity);
int memory_table_add(int index, double low, double high, int value);
// Count, or -1 when there is no table or it is empty. The pointers stay
// valid until the next memory_table_init or memory_table_add.
int memory_table_get(const float*& lows, const float*& highs, const int32_t*& values);
