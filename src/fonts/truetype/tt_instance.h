// One scaler instance over a TrueType file held in memory, driven through
// the scaler's entry points: the five blocks, the callbacks over the file's
// bytes, and the input and output records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/truetype/tt_entry.h"

// The glyph zone's outline after a fit: the points without the four
// phantom points that follow them (origin, advance, origin, xMin).
struct TtFittedOutline {
  const int32_t *x, *y;  // 26.6, phantoms at [points .. points + 3]
  const int16_t* last;   // last point of each contour
  const uint8_t* on;     // bit 0: on the curve
  int32_t points, contours;  // contours 0 for a glyph without outline
  int32_t origin() const { return x[points]; }
  int32_t advance() const { return x[points + 1] - x[points]; }
};

class TtMemoryInstance {
 public:
  // The file's bytes (empty when it cannot be read).
  explicit TtMemoryInstance(std::string bytes);
  static TtMemoryInstance from_file(const std::string& path, bool& opened);
  TtMemoryInstance(const TtMemoryInstance&) = delete;
  TtMemoryInstance& operator=(const TtMemoryInstance&) = delete;
  TtMemoryInstance(TtMemoryInstance&&) = default;

  TtKey& key() { return *reinterpret_cast<TtKey*>(blocks_[0].data()); }
  uint8_t* block(int b) { return reinterpret_cast<uint8_t*>(blocks_[b].data()); }
  TtOutput& output() { return out_; }

  // New font with the character map of a platform and encoding (0xFFFF:
  // none); 0 or a status.
  int open_font(int platform, int encoding);
  // New transformation (16.16 matrix and point size, resolutions in dots
  // per inch) and its cvt program; 0 or a status.
  int set_size(const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres);
  // ppem at 72 x 72 dpi with the identity.
  int set_ppem(int32_t ppem);
  // Looks the glyph up by index and fits it (or only scales it); 0 or a status.
  int fit(int glyph, bool hint);
  // The outline of the last fit.
  TtFittedOutline outline();

 private:
  static const uint8_t* access(void* client, int32_t offset, int32_t length);
  static const uint8_t* glyph_access(void* client, int glyph, int32_t offset, int32_t* length, void** handle);
  void attach();
  void allocate(int b);
  std::string bytes_;
  std::vector<uint64_t> blocks_[5];
  TtInput in_{};
  TtOutput out_{};
  TtTransform matrix_{};
};
