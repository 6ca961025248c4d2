// CCITT bilevel coding of TIFF compressions 2 (modified Huffman), 3 (T.4,
// one- or two-dimensional) and 4 (T.6). A strip is coded as one bit string
// that starts at a fresh byte and a fresh two-dimensional history. Rows are
// handled as run lengths (alternating white and black, white first; white is
// sample value 0) or packed (pixel x in bit 7 - x%8 of byte x/8, 1 = black).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ccitt {

enum class Scheme { ModifiedHuffman, Group3, Group4 };

struct Params {
  Scheme scheme = Scheme::Group4;
  bool two_d = false;      // Group 3: rows may be 2-D (T4Options bit 0)
  bool fill = false;       // Group 3: EOLs end on a byte boundary (T4Options bit 2)
  bool lsb_first = false;  // FillOrder 2: first bit in the lowest bit of a byte
  int k = 2;               // Group 3 2-D writing: a 1-D row every k rows
};

// Decodes the rows of one strip in order.
class Decoder {
 public:
  Decoder(std::span<const uint8_t> strip, int width, Params params);
  // The next row as run lengths; false on corrupt or exhausted data.
  bool next_runs(std::vector<int>& runs);
  // The next row packed into (width + 7) / 8 bytes; false as above.
  bool next_packed(uint8_t* row);
  int rows_decoded() const { return rows_; }

 private:
  int bit();                  // next bit, -1 past the end
  int read_run(int colour);   // one run (make-ups plus terminating), -1 bad code
  bool skip_eol();            // fill bits and an EOL
  bool row_1d();
  bool row_2d();
  void align();

  std::span<const uint8_t> data_;
  size_t pos_ = 0;  // bit position
  int width_;
  Params p_;
  int rows_ = 0;
  std::vector<int> ref_;   // changing elements of the reference row
  std::vector<int> cur_;   // changing elements of the row being decoded
};

// Encodes the rows of one strip.
class Encoder {
 public:
  Encoder(int width, Params params);
  void add_runs(std::span<const int> runs);
  void add_packed(const uint8_t* row);
  // The coded strip (EOFB for Group 4, padded to a whole byte).
  std::vector<uint8_t> finish();

 private:
  void put(uint32_t code, int length);
  void put_run(int run, int colour);
  void row_1d(const std::vector<int>& changes);
  void row_2d(const std::vector<int>& changes);
  void align();

  int width_;
  Params p_;
  int rows_ = 0;
  std::vector<uint8_t> out_;
  int nbits_ = 0;  // bits used in the last byte of out_ (0 = byte complete)
  std::vector<int> ref_;
};

// Helpers between packed rows, run lengths and changing elements.
std::vector<int> runs_of_packed(const uint8_t* row, int width);
void packed_of_runs(std::span<const int> runs, int width, uint8_t* row);

}  // namespace ccitt
