// Helpers of the TIFF tests: hand-built TIFF files, images written and read
// through the single-image interface, message capture and tool checks.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/single_image.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace tifftest {

using ::Capture;

inline bool have(const char* tool) { return testsupport::have_tool(tool); }
inline int sh(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()); }

// One tag of a hand-built file: numbers (RATIONAL as pairs), text or doubles.
struct Tag {
  int tag;
  int type;
  std::vector<uint32_t> v = {};
  std::string text = {};
  std::vector<double> d = {};
};

// A TIFF file: the strips from offset 8, then the directory, then the tag
// data that does not fit an entry. Tags 273 and 279 given with no values
// are filled with the strips' offsets and sizes; omit them to leave them out.
// strips_last puts the directory at 8 and the strips at the end of the file.
std::string tiff_bytes(const std::vector<std::string>& strips, std::vector<Tag> tags, bool big = false,
                       bool strips_last = false);

// An image: per row, the bands one after another (band k of pixel i at k * w + i).
struct Img {
  int w = 0, h = 0, bands = 1, bits = 8;
  std::vector<int32_t> px;  // h * bands * w
  int32_t at(int r, int b, int c) const { return px[(static_cast<size_t>(r) * bands + b) * w + c]; }
};
Img pattern(int w, int h, int bands, int bits, unsigned seed = 1, bool smooth = false);

// Write through the single-image interface as type 7; 1 on success.
int write_tiff(const std::string& path, const Img& img, int option, const double* world = nullptr,
               const img_colormap_desc* cmap = nullptr);
// Read all bands (band 0) or one band; false when the image does not open
// or a row cannot be read.
bool read_tiff(const std::string& path, Img& out, int band = 0);

// Band `band` of an image as GDAL reads it, top row first, through a raw
// file of doubles written into `scratch`; empty when GDAL cannot read it.
std::vector<double> gdal_band(const std::string& image, int band, const std::string& scratch);

}  // namespace tifftest
