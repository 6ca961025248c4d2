// Reading netpbm headers (P4, P5, P6 as Ghostscript and other tools write
// them): the next header field, blanks and "#" comment lines skipped.
#pragma once
#include <string>

// The field starting at or after `at` (empty at the end); `at` moves past it.
std::string pnm_token(const std::string& data, size_t& at);

// A P5 (grey) or P6 (colour) image with 8-bit samples, rows top first.
struct PnmImage {
  int width = 0, height = 0, channels = 0;
  std::string samples;
  // Sample c of the pixel in column x, row y (0 outside the image).
  int at(int x, int y, int c = 0) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return static_cast<unsigned char>(samples[(static_cast<size_t>(y) * width + x) * channels + c]);
  }
};
// False when the data is no such image or is cut short.
bool pnm_read(const std::string& data, PnmImage& image);
