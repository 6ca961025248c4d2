// BMP images (type 14): the header record, probe, reader and writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "image/image.h"

// The BMP header record (56 bytes as laid out here).
struct bmp_header {
  uint16_t type;  // "BM"
  uint32_t file_size;
  uint16_t reserved1, reserved2;
  uint32_t data_offset;
  uint32_t header_size;
  int32_t width;
  int32_t height;  // negative: rows stored from the top
  uint16_t bands;  // 1, or 3 for a 24-bit file (the planes field is not used)
  uint16_t bits;   // 8 for a 24-bit file
  uint32_t compression;
  uint32_t image_size;
  int32_t x_ppm, y_ppm;
  uint32_t colours_used;
  uint32_t colours_important;
};

int bmp_probe(const char* path, int& bands);
int bmp_header_read(std::FILE* f, int byte_order, bmp_header& out);
int bmp_words_read(std::FILE* f, long offset, int count, uint32_t* buffer);
int bmp_header_write(std::FILE* f, int byte_order, const bmp_header& h);
void bmp_header_init(bmp_header& h);
int bmp_header_depth_fix(bmp_header& h);
int bmp_open(img_handle& h, const char* path, int band, int mode);
int bmp_open_rgb(img_handle& h, const char* path, int red, int green, int blue);
int bmp_writer_start(img_handle& h, const bmp_header& header, const img_colormap_desc* colormap);
int bmp_header_get(bmp_header& out);
void bmp_header_forget();
// A one-bit BMP file as a pattern of the pattern table (the pattern table's
// BMP reader): 0, or the pattern file reader's status codes.
int bmp_pattern_read(const char* path, int& width, int& height, size_t& count, std::span<uint8_t> out);
