// Drape images in graphics files: a group of records that carries a raster
// image inside a stored picture (placement, extent box, size, an optional
// colour table and the rows), the writers and readers of each record, the
// routine-style entries, and the drape image type (100) that reads a group
// from a graphics channel like an image file.
//
// Records, in the order they stand in a file:
//   931  0 ints, 6 reals   placement (world-file order), or the drape marker:
//                          "DRAPEIMAGE" and a zero byte in the reals' bytes
//   932  0, 4              extent box xmin, ymin, xmax, ymax
//   933  2, 0              rows, columns
//   934  2, 0              colour-table kind (0 none, 1 or 2), colours n
//   935  n, 0  (x3)        red, green, blue values, when the kind is not 0
//   936  m, 0  (per row)   kind 0: columns values; else a compressed row
//   938  2, 0 / 0, 2k      strips after each row of a marked group: (index,
//                          k), then k points; a negative index ends a row's
//   937  1, 0              end of the group (0)
#pragma once
#include <cstdint>
#include <span>

#include "image/image.h"

constexpr int DRAPE_PLACEMENT = 931, DRAPE_BOX = 932, DRAPE_SIZE = 933, DRAPE_COLOUR_KIND = 934,
              DRAPE_COLOURS = 935, DRAPE_ROW = 936, DRAPE_END = 937, DRAPE_STRIP = 938;

// Writers to the graphics file being written: 1, or -1 when the write fails.
int drape_world_write(const double* world);
int drape_marker_write();
int drape_box_write(const double* box);
int drape_size_write(int rows, int cols);
int drape_colour_kind_write(int kind, int n);
int drape_colours_write(int n, const uint8_t* red, const uint8_t* green, const uint8_t* blue);
int drape_row_write(const int32_t* values, int m);
int drape_strip_write(int index, int k, const float* points);
int drape_end_write();
int drape_extent_mark(const double* box);

// Readers of the next record on a graphics channel: 1, or -1 when the read
// fails, the record is another one, or its values do not fit the caller's
// buffer. drape_world_read gives 2 for the marker, and -2 (the channel put
// back) when the next record is not a placement.
int drape_world_read(int channel, double* world);
int drape_box_read(int channel, double* box);
int drape_size_read(int channel, int& rows, int& cols);
int drape_colour_kind_read(int channel, int& kind, int& n);
int drape_colours_read(int channel, int n, uint8_t* red, uint8_t* green, uint8_t* blue);
int drape_row_read(int channel, std::span<int32_t> buffer, int& m);
int drape_strip_read(int channel, int& index, int& k, std::span<float> points);
int drape_skip_to_end(int channel);

// Routine-style entries. DRPWLD: 0 placement read, 1 marked group, -2 no
// drape image next (channel put back), -1 read failure. The others 0 or -1.
void DRPWLD(const int& channel, double* world, int& status);
void DRPBOX(const int& channel, double* box, int& status);
void DRPSIZ(const int& channel, int& rows, int& cols, int& status);
// Copies the group that stands next on the channel into the graphics file
// being written, and widens that file's extent by the group's box.
void DRPRST(const int& channel, int& status);

// The drape image type: opens the group whose size record is next on the
// channel (band argument of img_open); 1 or -1.
int drape_open(img_handle& h, int channel, int mode);
const img_driver* drape_driver();
