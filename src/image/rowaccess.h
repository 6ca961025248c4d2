// Row access routines of the band-interleaved (BIL, BIP, BSQ) and
// table-driven formats: read-row, unpack, stretch, remap, write-row and pack
// routines, the display pixel packers, widening helpers and the table of
// user-format drivers.
#pragma once
#include <cstdint>

#include "image/image.h"

// Reading modes of the band-interleaved and user formats.
enum img_read_mode : int { IMG_ALL_BANDS = 0, IMG_ONE_BAND = 1, IMG_RGB = 3 };

// Read-row routines: (handle, row) -> 0 or -1.
int std_read_window(img_handle& h, int row);   // one band of BIL or BSQ
int std_read_whole(img_handle& h, int row);    // BIL all bands and RGB, BIP
int std_read_bsq(img_handle& h, int row);      // BSQ all bands and RGB
int udf_read_row(img_handle& h, int row);      // user formats

// The read-row and unpack routines of a layout (8, 9, 11 or 1000 and up for
// the user formats), mode and depth; false when there is no such member.
struct img_read_routines {
  img_row_fn read = nullptr;
  img_step_fn unpack = nullptr;
};
// udf_form: 0 plain, 1 with colour map, 2 with stretch (user formats, one band)
bool std_read_routines(int type, int mode, int bits, img_read_routines& out, int udf_form = 0);

// Unpack members used outside the table.
void img_unpack_bits(img_handle& h);

// Stretch and remap routines (in place on the current value rows).
void std_stretch16(img_handle& h);
void std_stretch32(img_handle& h);
void std_stretch16_rgb(img_handle& h);
void std_stretch32_rgb(img_handle& h);
void udf_stretch16_rgb(img_handle& h);
void udf_stretch32_rgb(img_handle& h);
void img_remap8(img_handle& h);
void img_remap16(img_handle& h);
void img_remap32(img_handle& h);
void img_remap_runs(img_handle& h);
void img_remap_none(img_handle& h);

// Write-row routines: (handle, row) -> 0 or -1.
int std_write_bil(img_handle& h, int row);  // BIL and BIP
int std_write_bsq(img_handle& h, int row);
int udf_write_row(img_handle& h, int row);

// Pack routine of a writer: layout 8, 9 or 11, bits, whether the output was
// created for one band, and whether the input is a packed-colour Sun raster
// (three 8-bit bands from each value); nullptr when unsupported.
img_step_fn std_pack_routine(int type, int bits, bool single_band, bool packed_colour);

// Display packers (values, out, count) by display depth; nullptr when the
// depth has no packer.
img_pack_fn img_display_packer(int depth);

// Widening: count unsigned values into 32-bit integers.
void img_widen_u8(const uint8_t* in, int32_t* out, int n);
void img_widen_u16(const uint16_t* in, int32_t* out, int n);
void img_widen_u32(const int32_t* in, int32_t* out, int n);
// count 4-bit values, high nibble first, one per output byte.
void img_unpack_nibbles(const uint8_t* in, uint8_t* out, int count);

// Tracked positions of the band-interleaved readers and writers.
void bil_reader_reset();
void bil_writer_reset();
int64_t& bil_read_position();
int64_t& bil_write_position();

// User-format parameters: how a table-driven format driver describes an
// image it opened or is to create.
struct img_udf_params {
  double ul_x = 0, ul_y = 0;
  double pixel_width = 0, pixel_height = 0;
  double stretch_factor = 0;
  double rgb_stretch_factor[3] = {0, 0, 0};
  int32_t type = 0;
  int32_t bits = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t bands = 0;
  int32_t colour_count = 0;
  int32_t first = 0, last = 0;
  int32_t stretch_min = 0, stretch_max = 0;
  int32_t rgb_stretch_min[3] = {0, 0, 0};
  int32_t rgb_stretch_max[3] = {0, 0, 0};
  uint8_t* red = nullptr;
  uint8_t* green = nullptr;
  uint8_t* blue = nullptr;
};

// One entry of the user-format driver table.
struct img_udf_driver {
  int32_t type;
  int (*identify)(const char* path, char* name_out);
  int (*open)(const char* name, int band, int red, int green, int blue, img_udf_params& params);
  int (*close)();
  int (*read_row)(int row, uint8_t* raw);
  int (*create)(const char* path, img_udf_params& params);
  int (*write_row)(int row, const uint8_t* raw);
  const char* name;
  const char* extension;
};
// The driver of a type code, or nullptr.
img_udf_driver* img_udf_driver_for(int type);
// The entry at position 0, 1 or 2, or nullptr.
img_udf_driver* img_udf_driver_at(int position);

// Table-driven formats opened for reading: one band (band 0 all bands; a
// display open, mode not 0, needs a band) and three-band composites (display
// only); 1 or -1. The close is the entry's close result, -1 without entry.
int udf_open(img_handle& h, const char* path, int band, int mode, int type);
int udf_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode, int type);
int udf_close(img_handle& h);
// The description of the last open: 0, or -1 when none is held.
int udf_header_get(img_udf_params& out);
void udf_header_forget();

// The user-format writer's header step and the parameter initialiser.
void img_udf_header_init(img_udf_params& p);
int udf_header_write(img_handle& h, int type, const img_udf_params& desc, const img_colormap_desc* cmap);
