// JFIF images (type 15) through libjpeg: the header record, probe, reader
// and writer. A libjpeg error returns the driver's failure to the caller.
#pragma once
#include <cstdint>
#include <cstdio>

#include "image/image.h"

struct jfif_header {
  char name[256];
  int32_t width;
  int32_t height;
  int32_t components;
  int32_t precision;
  int32_t option;
  int32_t colours;
};

int jfif_probe(std::FILE* f, jfif_header& out);
int jfif_open(img_handle& h, const char* path, int band, int mode);
int jfif_open_rgb(img_handle& h, const char* path, int red, int green, int blue);
int jfif_close(img_handle& h);
int jfif_writer_start(img_handle& h, const jfif_header& header, const img_colormap_desc* colormap);
int jfif_write_close(img_handle& h);
int jfif_header_get(jfif_header& out);
