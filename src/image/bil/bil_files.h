// Companion files of BIL, BIP and BSQ images: the .hdr header, the .clr
// colour file and the .stx statistics file, with the header record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

// The header record of a band-interleaved image (408 bytes). The map
// position and pixel size keep the 64-bit values they are read or written
// with: 32-bit floats move a grid by up to half a cell.
struct img_bil_header {
  int32_t byte_order;
  int32_t rows;
  int32_t cols;
  int32_t bands;
  int32_t bits;
  int32_t pixel_signed;  // 1: PIXELTYPE SIGNEDINT, samples are two's complement
  int32_t pixel_float;   // 1: PIXELTYPE FLOAT, samples are IEEE floating point
  int32_t layout;  // 8 BIL, 9 BIP, 11 BSQ
  int32_t skip_bytes;
  int32_t map_flag;  // 1 when ULXMAP and ULYMAP were both given
  double ulxmap, ulymap;  // centre of the upper-left pixel
  double xdim, ydim;
  int32_t band_row_bytes;   // 0 = not given
  int32_t total_row_bytes;  // 0 = not given
  int32_t band_gap_bytes;
  int32_t stat_present[11];  // slots by band number, slot 0 unused
  float stat_min[11];
  float stat_max[11];
  float stat_mean[11];
  float stat_std[11];
  float stretch_low[11];
  float stretch_high[11];
  // NODATA: the sample value of missing cells (NaN for "nan"), when given.
  int32_t nodata_given;
  double nodata;
};
static_assert(sizeof(img_bil_header) == 408);

int img_bil_header_init(img_bil_header& h);
int bil_header_read(const char* image, img_bil_header& h);
int bil_header_write(const char* image, const img_bil_header& h);
// Rounds bits up to 1, 4, 8, 16 or 32 (larger values stay).
void bil_header_depth_fix(img_bil_header& h);
void img_bits_normalise(img_bil_header& h);

// Colour files: arrays of leading + (last - first + 1) entries.
int clr_read(const char* image, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
             std::vector<uint8_t>& blue, int& first, int& last);
int clr_file_read(const char* path, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
                  std::vector<uint8_t>& blue, int& first, int& last, int leading);
int img_clr_write(const char* path, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  int first, int last);
int clr_write(const char* image, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
              int first, int last);

// Statistics files, 11 band slots each.
int stx_read(const char* image, int32_t* present, float* minimum, float* maximum, float* mean,
             float* stdv, float* low, float* high);
int stx_write(const char* image, const int32_t* present, const float* minimum,
              const float* maximum, const float* mean, const float* stdv, const float* low,
              const float* high);
// The statistics file of a BIL, BIP or BSQ output from the header record's
// per-band statistics; 1, or -1 for other types.
int img_stx_write(const img_bil_header& h, const char* path, int type);

// Companion names: the image name without its last four characters, plus
// the extension. The read form tries lower case, then upper case, and gives
// "" when neither exists.
std::string img_companion_write_name(const char* image, const char* lower_ext);
std::string img_companion_read_name(const char* image, const char* lower_ext);
