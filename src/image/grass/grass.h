// GRASS raster data sets read and written directly on disk: names and paths,
// the cell header, reclass and range files, colour tables, category files,
// coordinate texts, and the raster reader behind image type 4.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/colormap.h"
#include "image/image.h"

// Longest path or working name the GRASS routines handle (without the
// terminating zero); buffers passed for paths hold GRASS_PATH_MAX + 1 bytes.
constexpr int GRASS_PATH_MAX = 1023;
constexpr size_t GRASS_PATH_BUF = GRASS_PATH_MAX + 1;
// Reclass source names and mapsets hold at most 29 characters.
constexpr int GRASS_NAME_MAX = 29;

// ---- coordinate texts and header checks -----------------------------------

struct grass_cellhd {
  int32_t format = 0;       // bytes per cell minus 1
  int32_t compressed = -1;  // 1 row-pointer table, 0 plain, -1 decided from the cell file
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t proj = -1;  // 3 latitude-longitude
  int32_t zone = -1;
  double ew_res = 0.0;
  double ns_res = 0.0;
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
};
static_assert(sizeof(grass_cellhd) == 72, "cell header record layout");

// Integer and number scans: 1 when the text holds exactly one value followed
// by nothing but white space, else 0.
int grass_scan_int(const char* text, int& out);
int grass_scan_double(const char* text, double& out);
// Value scans of a cell header by projection: 1 or 0.
int grass_scan_northing(const char* text, double& out, int proj);
int grass_scan_easting(const char* text, double& out, int proj);
int grass_scan_resolution(const char* text, double& out, int proj);
// Degree texts of latitude-longitude headers (out: at least 64 bytes).
void grass_format_latitude(double value, char* out);
void grass_format_longitude(double value, char* out);
void grass_format_resolution(double value, char* out);
// Remove trailing zeros after a decimal point, and a point left bare.
void grass_decimal_trim(char* text);
// Check a parsed header and complete its rows, columns and resolutions:
// 1 accepted, 0 refused.
int img_check_box(grass_cellhd& h, int rows_given, int cols_given);
// Remove leading and trailing blanks and tabs in place.
void grass_text_strip(char* text);
void grass_text_strip(std::string& text);
// Keep the printable characters 32..126, tabs as blanks, in place.
void grass_text_clean(char* text);
void grass_text_clean(std::string& text);
// A newly allocated copy (release with std::free).
char* grass_text_store(const char* text);
// Packed DDDMMSS.ss to degrees.
double img_packed_degrees(double value);

// ---- data-set files ---------------------------------------------------------

struct grass_reclass {
  char name[30] = {};
  char mapset[30] = {};
  int32_t type = 0;  // 1 reclass
  int32_t count = 0;
  int32_t min = 0;
  int32_t max = -1;
  std::vector<int32_t> table;  // entry k: the new value of category min + k
};

struct grass_range {
  int32_t neg_min = 0;
  int32_t neg_max = 0;
  int32_t pos_min = 0;
  int32_t pos_max = 0;
};

// Split at the last two colons: 1, or -1 with fewer than two colons. Each
// output holds GRASS_PATH_BUF bytes; longer parts give -1.
int grass_colon_split(const char* text, char* first, char* second, char* third);
void grass_gisdbase_set(const char* directory);
const char* grass_gisdbase();
// location out: GRASS_PATH_BUF bytes; name and mapset out: GRASS_PATH_BUF.
int grass_path_split(const char* path, char* location, char* name, char* mapset);
// {location}/{mapset}/{element}/{name} into path (GRASS_PATH_BUF bytes);
// 1, or -1 (empty path) when it would not fit.
int grass_file_path(const char* element, const char* name, const char* mapset, char* path);
// path out: GRASS_PATH_BUF bytes.
int grass_cell_exists(const char* name, char* path);
int grass_cellhd_get(const char* name, const char* mapset, grass_cellhd& out);
int grass_cellhd_read_path(const char* path, grass_cellhd& out);
// limits: west, south, east, north.
int grass_cellhd_put(const char* name, const char* mapset, int proj, int zone, const double* limits,
                     double ew_res, double ns_res, int format, int compressed);
// The same header printed into an open stream: 1, or -1 when the counts do
// not fit or the stream failed.
int grass_cellhd_print(std::FILE* f, int proj, int zone, const double* limits, double ew_res, double ns_res,
                       int format, int compressed);
int grass_reclass_get(const char* name, const char* mapset, grass_reclass& out);
int grass_range_get(const char* name, const char* mapset, grass_range& out);
void* G_malloc(size_t size);
void* G_realloc(void* address, size_t size);

// ---- colour tables ----------------------------------------------------------

struct grass_color_rule {
  int32_t low = 0;
  uint8_t low_red = 0, low_green = 0, low_blue = 0;
  int32_t high = 0;
  uint8_t high_red = 0, high_green = 0, high_blue = 0;
};

struct grass_color_set {
  std::vector<grass_color_rule> rules;  // oldest first; searched newest first
  std::vector<uint8_t> red, green, blue, set;
  uint8_t zero_red = 0, zero_green = 0, zero_blue = 0, zero_set = 0;
  int32_t capacity = 0;
  int32_t active = 0;
  int32_t min = 0;
  int32_t max = -1;
};

struct grass_colors {
  int32_t version = 0;  // 0 rules form, -1 lookup form
  int32_t shift = 0;
  int32_t invert = 0;
  grass_color_set fixed;
  grass_color_set modular;
  int32_t cmin = 0;
  int32_t cmax = -1;
};

void grass_colors_init(grass_colors& table);
// set 0 fixed, 1 modular.
void grass_color_rule_add(int low, int low_red, int low_green, int low_blue, int high, int high_red,
                          int high_green, int high_blue, grass_color_set& set, int32_t& cmin,
                          int32_t& cmax);
void grass_colors_lookup(const int32_t* categories, uint8_t* red, uint8_t* green, uint8_t* blue,
                         uint8_t* set, int count, grass_colors& table);
void grass_colors_free(grass_colors& table);
int grass_colr_get(const char* name, const char* mapset, grass_colors& table);
// The colour of index i is entry i - first + 1 of the colour map.
int grass_colr_put(const char* name, const char* mapset, const img_colormap& map, int first, int last);
// The same colour file printed into an open stream: 1, or -1 when the
// stream failed.
int grass_colr_print(std::FILE* f, const img_colormap& map, int first, int last);

// ---- category files -----------------------------------------------------------

struct grass_cat_entry {
  int32_t category = 0;
  std::string label;
};

struct grass_cats {
  int32_t num = 0;
  std::string title;
  bool has_format = false;
  std::string format;
  float m1 = 0, a1 = 0, m2 = 0, a2 = 0;
  std::vector<grass_cat_entry> entries;  // sorted by category, one entry each
};

int grass_cats_get(const char* name, const char* mapset, grass_cats& out);
// The label lies in a program-wide buffer that the next call overwrites.
const char* grass_cat_label(int category, const grass_cats& cats);

// ---- raster reader -------------------------------------------------------------

int grass_open(img_handle& h, const char* path, int mode);
int grass_close(img_handle& h);
// The last header read by grass_open (72 bytes); 0, or -1 when none.
int grass_header_get(grass_cellhd& out);
// Row readers: plain, older run-length layout, per-row compressed.
int grass_row_plain(img_handle& h, int row);
int grass_row_old(img_handle& h, int row);
int grass_row_compressed(img_handle& h, int row);
// The unpack routine for a cell width (1..4) and mode (0 values, else
// colour indices); nullptr for other widths.
img_step_fn grass_row_convert(int value_bytes, int mode);
// The reader's program-wide state, exposed for the converters.
struct grass_reader_state {
  grass_cellhd header;
  bool header_valid = false;
  grass_colors colors;
  bool reclassed = false;
  grass_reclass reclass;
  // The map's null file (cell_misc/NAME/null) while a map is open for its
  // values, and the row reader whose rows it marks; nullptr when the map
  // has none.
  std::FILE* nulls = nullptr;
  img_row_fn read_cells = nullptr;
  std::vector<uint8_t> null_bits;  // one row of the null file
};
grass_reader_state& grass_reader();
// An LZ4 block into exactly `want` bytes (the rows of packed null files);
// false when the block is damaged or does not fill them.
bool grass_lz4_expand(const uint8_t* in, size_t n, uint8_t* out, size_t want);

const img_driver* grass_driver();
