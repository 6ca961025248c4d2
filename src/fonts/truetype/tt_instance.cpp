// A scaler instance over a TrueType file in memory.
#include "fonts/truetype/tt_instance.h"

#include <fstream>
#include <iterator>

TtMemoryInstance::TtMemoryInstance(std::string bytes) : bytes_(std::move(bytes)) {
  int32_t sizes[3];
  tt_block_sizes(sizes);
  for (int b = 0; b < 3; ++b) blocks_[b].assign(static_cast<size_t>(sizes[b]) / 8 + 1, 0);
  attach();
  tt_init_constants(block(1));
}

TtMemoryInstance TtMemoryInstance::from_file(const std::string& path, bool& opened) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  opened = static_cast<bool>(in) && !bytes.empty();
  return TtMemoryInstance(std::move(bytes));
}

void TtMemoryInstance::attach() {
  TtKey& k = key();
  k.client = this;
  k.table_access = access;
  k.glyph_access = glyph_access;
  for (int b = 0; b < 5; ++b) k.blocks[b] = blocks_[b].empty() ? nullptr : block(b);
}

const uint8_t* TtMemoryInstance::access(void* client, int32_t offset, int32_t length) {
  const auto* self = static_cast<const TtMemoryInstance*>(client);
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > self->bytes_.size())
    return nullptr;
  return reinterpret_cast<const uint8_t*>(self->bytes_.data()) + offset;
}

const uint8_t* TtMemoryInstance::glyph_access(void* client, int, int32_t offset, int32_t* length, void** handle) {
  auto* self = static_cast<TtMemoryInstance*>(client);
  *handle = nullptr;
  const uint32_t glyf = self->key().tables[TT_GLYF].offset;
  if (offset < 0 || *length < 0 || glyf > 0x7FFFFFFFu - static_cast<uint32_t>(offset)) return nullptr;
  return access(client, static_cast<int32_t>(glyf + static_cast<uint32_t>(offset)), *length);
}

int TtMemoryInstance::fit(int glyph, bool hint) {
  attach();
  TtKey& k = key();
  k.glyph_index = static_cast<uint16_t>(glyph);
  k.glyph_bytes = 0;
  return tt_fit_glyph(k, hint);
}

int TtMemoryInstance::open_font(int platform, int encoding) {
  attach();
  TtKey& k = key();
  try {
    tt_read_directory(k);
    const uint8_t* head = tt_get_table(k, 0, 54, TT_HEAD, true);
    if (tt_u32(head + 12) != 0x5F0F3CF5u) return TT_TABLE_MISSING;
    tt_font_setup(k);
    const int32_t font_space = tt_font_space_size(k), work_space = tt_work_space_size(k);
    blocks_[3].assign(static_cast<size_t>(work_space) / 8 + 1, 0);
    blocks_[4].assign(static_cast<size_t>(font_space) / 8 + 1, 0);
    attach();
    k.zones[0] = {k.layout[0].points, 1};
    font_program_done_ = false;
    return tt_select_cmap(k, platform, encoding);
  } catch (const TtError& e) {
    return e.status;
  }
}

int TtMemoryInstance::set_size(const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres) {
  attach();
  TtKey& k = key();
  if (!k.blocks[4]) return TT_TABLE_MISSING;
  try {
    // The pixel diameter of a square pixel: its diagonal, sqrt(2) in 16.16.
    tt_set_transform(k, matrix, point_size, xres, yres, 0x16A0A);
    tt_normalize_transform(k);
    tt_analyse_transform(k);
    if (!font_program_done_) {
      tt_set_default_state(k);
      font_program_done_ = true;
      if (int st = tt_run_font_program(k)) return st;
    }
    return tt_run_cvt_program(k);
  } catch (const TtError& e) {
    return e.status;
  }
}

int TtMemoryInstance::set_ppem(int32_t ppem) {
  const TtTransform identity{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  return set_size(identity, ppem << 16, 72, 72);
}
