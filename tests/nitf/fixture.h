// Small NITF 2.0 files for the tests: headers through the writer, image data
// packed here in the three block layouts, JPEG blocks through libjpeg, and
// RPF frames (CADRG colour, CIB grey) built after the frame layout.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <cstring>

#include "image/nitf/nitf.h"
#include "support/test_support.h"

namespace nitffix {

struct Image {
  int rows = 4, cols = 5, bands = 1, nbpp = 8;
  char mode = 'B';
  int bw = 0, bh = 0;  // block size; 0 = the whole image
  std::string ic = "NC", irep = "MONO", comrat = "    ";
  char icords = 'N';
};

// A sample of the test images.
uint32_t sample(int band, int row, int col, int nbpp);

// Prepared header records for an image; the caller may change fields.
void prepare(const Image& im, nitf_file& f, nitf_image_subheader& s);
// Writes the headers (HL, LISH, LI and FL computed) and the data; false on failure.
bool write_file(const std::string& path, nitf_file& f, nitf_image_subheader& s,
                const std::vector<uint8_t>& data);
// Image data of an uncompressed image packed in its layout.
std::vector<uint8_t> pack(const Image& im);
// Writes a whole uncompressed test image.
bool write_image(const std::string& path, const Image& im);
// Writes a "C3" image of 8-bit blocks (grey or RGB) with the given quality;
// `optimize` gives each block Huffman tables made for its own data.
bool write_jpeg_image(const std::string& path, const Image& im, int quality, bool optimize = false);
// Writes an "M3" image: the mask table, then its blocks stored in reverse
// order, block `absent` (counted along the rows of blocks) not stored.
bool write_masked_jpeg_image(const std::string& path, const Image& im, int quality, int absent);
// The rows the test image should read back as: planes of cols samples.
std::vector<uint8_t> expected_rows(const Image& im);

struct Frame {
  bool colour = true;           // CADRG (4-byte colour records) or CIB (grey)
  std::string iid = "IMAGE0";   // image id ("CADRG...", "CIB..." name the product)
  bool mask = false;            // a subframe mask table, subframe (1, 2) absent
  int transparent = -1;         // a transparent code, or none
  int colours = 216;
  int aggregate_error = 0;      // added to the aggregate length
  int header_length = 48;       // the RPFHDR length field
  int endian = 0;
  int lookup_records = 4096;
};
// Code k of subframe (R, C), kernel row kr, kernel i.
uint32_t frame_code(int R, int C, int kr, int i);
// Lookup table t, record r, value j.
uint8_t frame_lut(int t, uint32_t r, int j);
bool write_frame(const std::string& path, const Frame& fr);

std::string slurp(const std::string& path);

// A text field of a record set blank-filled to its width.
template <std::size_t N>
void set(char (&field)[N], const std::string& v) {
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
  std::memcpy(field, v.data(), std::min(v.size(), N - 1));
}

// Runs the nitfdump driver in a directory.
testsupport::RunResult dump(const std::vector<std::string>& args, const testsupport::TempDir& dir);

}  // namespace nitffix
