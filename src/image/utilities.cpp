// Image library utilities: zeroed allocation with its message, copies of
// text, the message printers and packed-angle reading.
#include "image/utilities.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "image/image.h"
#include "vkbase/messages.h"

// Gives the image code its small building blocks: zeroed blocks, message output, band-row sizes,
// file checks and packed-angle parsing. Allocations go through img_calloc, which reports a failure
// with this message and still returns null, so callers have to test the result. Size checks divide
// instead of multiplying, and the stream helpers leave the caller's file open. The text remembered
// by img_left_out is the one thing kept between calls.
void img_alloc_failed() { informC("Unable to allocate memory", -1); }

void* img_calloc(size_t count, size_t size) {
  // A zero-length request still yields a distinct block.
  void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (!p) img_alloc_failed();
  return p;
}

void* img_alloc_words(size_t bytes) { return img_calloc((bytes + 3) / 4, 4); }

char* img_strndup(const char* text, size_t n) {
  // The block is zeroed and one byte longer than n, so the copy ends in a terminator without
  // writing one. The scan below tests len < n first, so text needs no terminator of its own within
  // n characters.
  auto* out = static_cast<char*>(img_calloc(n + 1, 1));
  if (!out) return nullptr;
  size_t len = 0;
  while (len < n && text[len]) ++len;
  std::memcpy(out, text, len);
  return out;
}

void img_inform(const char* text) { informC(text, static_cast<int>(std::strlen(text))); }
void img_message(const char* text) { img_inform(text); }

void img_fatal(const char* text) { fatalC(text, static_cast<int>(std::strlen(text))); }

void img_printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  prmstrC(buffer, 0);
}

void img_left_out(const char* path, const char* layout) {
  static std::string said;
  const std::string now = std::string(path ? path : "") + '\n' + (layout ? layout : "");
  // The comparison is with the last pair alone, so files met in the order A, B, A print three
  // messages.
  if (now == said) return;
  said = now;
  img_printf("%s is %s: not supported\n", path ? path : "", layout ? layout : "");
}

int img_dms_degrees(const char* text, double& degrees) {
  double packed = 0.0;
  degrees = 0.0;
  if (std::sscanf(text, "%lf", &packed) != 1) return 0;
  // DDDMMSS.SS with the sign on the whole value.
  const double a = std::fabs(packed);
  // 1203045.5 splits into d = 120, m = 30 and s = 45.5, which gives about 120.51264 degrees.
  const double d = std::floor(a / 10000.0);
  const double m = std::floor((a - d * 10000.0) / 100.0);
  const double s = a - d * 10000.0 - m * 100.0;
  degrees = (d + m / 60.0 + s / 3600.0) * (packed < 0 ? -1.0 : 1.0);
  return 0;
}

long long img_band_row_bytes(int bits, long long cols) {
  switch (bits) {
    // Part bytes round up: 10 one-bit samples take 2 bytes, and 5 four-bit samples take 3.
    case 1: return (cols + 7) / 8;
    case 4: return (cols + 1) / 2;
    case 8: case 16: case 32: return cols * (bits / 8);
  }
  return -1;
}

int img_exists(const char* path) { return path && ::access(path, F_OK) == 0 ? 1 : 0; }

int img_file_write_bytes(const char* path, const void* bytes, size_t n) {
  if (!path || !*path) return -1;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  const bool ok = std::fwrite(bytes, 1, n, f) == n;
  // fclose comes first in the test so that the file is closed even after a short write, and
  // because buffered bytes may fail to reach the disk only then.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path);
    return -1;
  }
  return 1;
}

bool img_size_ok(int64_t count, int64_t bytes_each) {
  if (count < 0 || bytes_each < 0) return false;
  if (bytes_each == 0 || count == 0) return true;
  // With 4 bytes each, counts up to 536870909 pass; the product itself is never formed, so it
  // cannot overflow.
  return count <= (int64_t{0x7FFFFFFF} - 8) / bytes_each;
}

int img_seek(std::FILE* f, int64_t offset, int whence) {
  if (!f) return -1;
  return fseeko(f, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

bool img_data_fits(std::FILE* f, int64_t offset, int64_t rows, int64_t row_bytes) {
  if (!f || offset < 0 || rows < 0 || row_bytes < 0) return false;
  // The caller's position is saved here and restored before the answer is worked out.
  const off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return false;
  const int64_t size = ftello(f);
  if (fseeko(f, here, SEEK_SET) != 0 || size < offset) return false;
  // Divide rather than multiply: the declared counts may be huge.
  return row_bytes == 0 || rows <= (size - offset) / row_bytes;
}

int img_rgb_bands_check(int bands, int bits, const char* format, const char* path, int red, int green, int blue) {
  if (bands < 3) {
    img_printf("Not a %s multi-band image, %s has %d band(s)\n", format, path, bands);
    return -1;
  }
  if (bits != 8) {
    img_printf("A %s multi-band image, %s has to be of depth 8, not %d\n", format, path, bits);
    return -1;
  }
  for (int b : {red, green, blue})
    if (b < 1 || b > bands) {
      img_printf("Invalid band number %d, %s has %d band(s)\n", b, path, bands);
      return -1;
    }
  return 0;
}
