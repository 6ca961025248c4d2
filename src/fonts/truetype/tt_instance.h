// One scaler instance over a TrueType file held in memory: the five blocks,
// the table-access callback over the file's bytes, and the set-up of a new
// font and a new size in the scaler's order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/truetype/tt_scaler.h"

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

  // New font: directory, set-up, space sizes and the character map; 0 or
  // a status.
  int open_font(int platform, int encoding);
  // New transformation (the matrix in 16.16, point size in 16.16, the
  // resolutions in dots per inch), then the font program when it is the
  // first after the font, then the cvt program; 0 or a status.
  int set_size(const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres);
  // ppem at 72 x 72 dpi with the identity.
  int set_ppem(int32_t ppem);
  // Loads and fits (or only scales) the glyph; 0 or a status.
  int fit(int glyph, bool hint);

 private:
  static const uint8_t* access(void* client, int32_t offset, int32_t length);
  static const uint8_t* glyph_access(void* client, int glyph, int32_t offset, int32_t* length, void** handle);
  void attach();
  std::string bytes_;
  std::vector<uint64_t> blocks_[5];
  bool font_program_done_ = false;
};
