// One-bit BMP files read as area-fill patterns for the pattern table: the
// rows top first, inverted when colour 0 is black, 4-byte aligned.
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "drawing/patterns.h"
#include "image/bmp/bmp.h"

namespace {
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;
}  // namespace

int bmp_pattern_read(const char* path, int& width, int& height, size_t& count, std::span<uint8_t> out) {
  int bands = 0;
  if (bmp_probe(path, bands) != IMG_BMP) return 2;
  file_ptr f(std::fopen(path, "rb"));
  if (!f) return 1;
  bmp_header h{};
  bmp_header_read(f.get(), 0x4949, h);
  width = h.width;
  // A negative height stores the rows top first.
  const bool top_down = h.height < 0;
  height = h.height == INT32_MIN ? 0 : (top_down ? -h.height : h.height);
  if (const int s = pattern_size_result(width, height)) return s;
  if (h.compression != 0) return 2;
  if (h.bits != 1) return 5;
  // Only colour 0 decides whether the bits are inverted.
  uint32_t colour0 = 0;
  bmp_words_read(f.get(), 14 + static_cast<long>(std::min<uint32_t>(h.header_size, 1u << 20)), 1,
                 &colour0);
  const bool invert = (colour0 & 0xFFFFFF) == 0;
  const size_t file_row = (static_cast<size_t>(width) * static_cast<size_t>(bands) + 31) / 32 * 4;
  const size_t total = file_row * static_cast<size_t>(height);
  if (total > out.size()) return 3;
  // The pixel data starts at the file header's offset and holds every row,
  // whatever the image-size field says.
  std::vector<uint8_t> pixels(total);
  if (std::fseek(f.get(), static_cast<long>(h.data_offset), SEEK_SET) != 0 ||
      std::fread(pixels.data(), 1, total, f.get()) != total)
    return 4;
  for (int y = 0; y < height; ++y) {
    const int from = top_down ? y : height - 1 - y;
    for (size_t i = 0; i < file_row; ++i) {
      const uint8_t b = pixels[static_cast<size_t>(from) * file_row + i];
      out[static_cast<size_t>(y) * file_row + i] = invert ? static_cast<uint8_t>(~b) : b;
    }
  }
  count = total;
  return 0;
}
