// The colour table of the display library: one process-wide palette model of
// at most 8192 slots in five ranges (reserved low, free, gray ramp, colour
// cube, reserved high), with colour matching in four spaces and allocation.
#pragma once
#include <cstdint>
#include <vector>

constexpr int CTAB_MAX_SLOTS = 8192;

// The table (`color_table`). Display and plot drivers read every field and
// may write the colour arrays and the lock flags directly.
struct color_table_rec {
  int32_t slot_count = 0;
  int32_t low_count = 0, free_count = 0, gray_count = 0, cube_count = 0;
  int32_t cube_side = 0;
  int32_t low_end = 0;
  int32_t free_start = 0, free_end = 0;
  int32_t gray_start = 0, gray_end = 0;
  int32_t cube_start = 0, cube_end = 0;
  int32_t match_start = 0, match_end = 0;
  std::vector<int32_t> red, green, blue;          // slot colour 0..255
  std::vector<float> hue, saturation, value;      // HSV form (hue 0..1 or -1)
  std::vector<int32_t> state;                     // -1 free, 1 cube colour, 2 in use
  std::vector<int32_t> lock;                      // 1 = survives ctab_release_unlocked
  int32_t red_level[256] = {}, green_level[256] = {}, blue_level[256] = {};
  int32_t basic_count = 8;   // default colours served before set-up
  int32_t is_set_up = 0;
  int32_t match_space = 0;   // 0 2HSV, 1 HSV, 2 RGB, 3 HUE
  float near_limit = 0.0001f;
};
color_table_rec& color_table();

// Lay the table out and fill it; gray, cube and total return the numbers
// used. 1, or -1 when memory runs out.
int ctab_setup(int low, int* gray, int* cube, int* total, int high, int limit);
int ctab_init(int low, int* cube, int* total, int high, int limit);
// Store a colour in a reserved-low or free slot: 1, or -1 for another slot.
int ctab_set_color(int slot, int red, int green, int blue);
int ctab_set_background(int red, int green, int blue);
// Colour of a slot (before set-up the default colours 0..7); 0, 0, 0 out of range.
void ctab_get_color(int slot, int* red, int* green, int* blue);
void CTAB_GET_COLOR_F(const int& slot, int& red, int& green, int& blue);
void CTAB_GET_BACKGROUND_F(int& red, int& green, int& blue);
int ctab_cube_size();
int ctab_free_count();
int ctab_gray_levels();
int ctab_cube_index(int red, int green, int blue);
unsigned ctab_cube_root(unsigned n);
// Nearest slot in the current match space and its distance; -1 when none.
int ctab_match(int red, int green, int blue, float* distance);
int ctab_match_2hsv(int red, int green, int blue, float* distance);
int ctab_match_hsv(int red, int green, int blue, float* distance);
int ctab_match_rgb(int red, int green, int blue, float* distance);
int ctab_match_hue(int red, int green, int blue, float* distance);
// The first slot closer than near_limit, else the nearest.
int ctab_match_first(int red, int green, int blue, float* distance);
int ctab_alloc_color(int red, int green, int blue);
int ctab_alloc_colors(int n, int* slots, const unsigned char* red, const unsigned char* green,
                      const unsigned char* blue);
void ctab_release_unlocked();
void ctab_release_all();
void ctab_ask_match_space();

void rgb_to_hsv(int red, int green, int blue, float* hue, float* saturation, float* value);
void color_distance_rgb(int ra, int ga, int ba, int rb, int gb, int bb, float* distance);
void color_distance_2hsv(float ha, float sa, float va, float hb, float sb, float vb, float* distance);
void color_distance_hsv(float ha, float sa, float va, float hb, float sb, float vb, float* distance);
void hue_distance(float ha, float sa, float va, float hb, float sb, float vb, float* distance);
// CMYK inks 0..32000 to RGB 0..255.
void cmyk_to_rgb(int cyan, int magenta, int yellow, int black, int* red, int* green, int* blue);
void rgb_to_cmy(double r, double g, double b, float* c, float* m, float* y);
int floor_log2(unsigned n);
