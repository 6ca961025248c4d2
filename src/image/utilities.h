// Small memory, text and message routines shared by the image library's
// drivers, row routines and display services. None keeps state but
// img_left_out, which remembers what it said last.
#pragma once
#include <cstddef>

// Zeroed memory of count elements of size bytes (release with std::free), or
// nullptr after the message "Unable to allocate memory".
void* img_calloc(size_t count, size_t size);
// img_calloc of the byte count rounded up to whole 32-bit words.
void* img_alloc_words(size_t bytes);
// A terminated copy of the first n characters (release with std::free).
char* img_strndup(const char* text, size_t n);
// A message at the lowest level; the run goes on.
void img_inform(const char* text);
void img_message(const char* text);  // the second entry with the same effect
// A fatal message: the run ends through the host's exit handler.
[[noreturn]] void img_fatal(const char* text);
// Format into a 512-character buffer (cut to fit) and print it.
void img_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "PATH is LAYOUT: not supported" for a file of a layout the readers leave
// out, said once however many queries of the same file meet it.
void img_left_out(const char* path, const char* layout);
// Bytes of one band row of `cols` samples of `bits` bits (1, 4, 8, 16 or
// 32); -1 for other depths.
long long img_band_row_bytes(int bits, long long cols);
// One packed degrees-minutes-seconds number (DDDMMSS.SS) from text, as
// decimal degrees; 0 (degrees 0 when the text holds no number).
int img_dms_degrees(const char* text, double& degrees);
// 1 when the file exists, else 0.
int img_exists(const char* path);
// A new file holding exactly `n` bytes; 1, or -1 with no file left behind.
int img_file_write_bytes(const char* path, const void* bytes, size_t n);
// The checks of a three-band composite open of an 8-bit multi-band image of
// `format` ("BMP", "JFIF"): enough bands, depth 8, and each band number in
// range; 0, or -1 after the message.
int img_rgb_bands_check(int bands, int bits, const char* format, const char* path, int red, int green, int blue);
