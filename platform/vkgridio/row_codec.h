// Compressed rows of 32-bit values, as drape images in graphics files carry
// them. The coding is this library's own, a byte stream of packets:
//   header byte h, 1..127      h literal values follow
//   header byte 128 + n, n 1..127   one value follows, repeated n times
//   header byte 0              padding: only zero bytes may follow
// Each value is 4 bytes, most significant first. A stream handed over as
// 32-bit words holds its bytes in word order (the first byte is the most
// significant byte of the first word), padded with zero bytes to whole words.
#pragma once
#include <cstdint>

// Sets the decompression buffer to `words` words: streams longer than that
// are refused. 0, or -1 for a size below 1.
int UpdateCompBuffer(int words);
// Expands a stream of `count` words (bytes in word order as above, each word
// in host order) into exactly `cols` values; kind 1 is the only kind (32-bit
// values). 0, or -1 when the stream is longer than the buffer, damaged, or
// expands to other than `cols` values.
int DecompressRow(const int32_t* words, int count, int cols, int kind, int32_t* out);
// Compresses `cols` values into at most `capacity` words; count receives the
// words used. 0, or -1 when they do not fit.
int CompressRow(const int32_t* values, int cols, int32_t* words, int capacity, int& count);
