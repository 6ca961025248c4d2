// Header records of the run-length, Sun raster and ERDAS formats, as the
// header builder fills them and the drivers keep the last one read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image.h"

// RLC: rows and columns (written as two 16-bit big-endian words).
struct rlc_header {
  uint16_t rows;
  uint16_t cols;
};
int impell_header_read(const char* path, rlc_header& out);
// A file that holds only a header, in the format's byte order; 1 or -1.
int rlc_header_file_write(const char* path, const rlc_header& header);

// Sun raster: eight 32-bit words in native order.
struct sun_header {
  int32_t magic;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t length;
  int32_t type;       // 0 old, 1 standard, 2 byte-encoded
  int32_t map_type;   // 0 none, 1 equal RGB, 2 raw
  int32_t map_length;
};
constexpr int32_t SUN_MAGIC = 0x59A66A95;
int sun_header_read(const char* path, sun_header& out);
int sun_header_file_write(const char* path, const sun_header& header);
// Row bytes of a Sun raster row: ((width x depth + 15) / 8), made even.
int64_t sun_row_bytes(int64_t width, int64_t depth);

// ERDAS 7.4: the 128-byte header, its fields in native order after
// erdas_header_fix.
struct erdas_header {
  uint8_t bytes[128];
};
int erdas_header_fix(erdas_header& h);       // 0x4949, 0x4D4D or -1
void erdas_header_to_file(erdas_header& h);  // native to little-endian
int erdas_header_read(const char* path, erdas_header& out);
// A native "HEAD74" header (as the reader keeps it) into a new file.
int erdas_header_file_write(const char* path, const erdas_header& header);
int16_t erdas_get16(const erdas_header& h, int offset);
int32_t erdas_get32(const erdas_header& h, int offset);
float erdas_getf(const erdas_header& h, int offset);
void erdas_set16(erdas_header& h, int offset, int16_t v);
void erdas_set32(erdas_header& h, int offset, int32_t v);
void erdas_setf(erdas_header& h, int offset, float v);
// Rows and columns of a native header (floats truncated for "HEADER").
void erdas_size(const erdas_header& h, int& rows, int& cols);
int erdas_kind(const char* path);  // 0 GIS, 1 LAN, 2 other
int erdas_trailer_write(const char* path, const img_colormap_desc& colormap);

// Sun raster byte encoding of the image being written (module state).
void sun_encode(const uint8_t* in, size_t n, std::vector<uint8_t>& out);
void sun_encoder_finish(std::vector<uint8_t>& out);
void sun_encoder_reset();
int erdas_sta_record_convert(uint8_t* record);
