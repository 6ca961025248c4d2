// A scaler instance over a TrueType file in memory, through the entry points.
#include "fonts/truetype/tt_instance.h"

#include <fstream>
#include <iterator>

// Runs the scaler over font bytes that the instance owns, lending it memory through the input
// record. Construction asks for the block sizes, allocates blocks 0 to 2 and initialises;
// open_font then allocates blocks 3 and 4 from the sizes the font reports. After that the order is
// set_size, fit and outline, which reads the points straight out of block 3. The records hold raw
// pointers into this object, so these steps call attach again before entering the scaler.
TtMemoryInstance::TtMemoryInstance(std::string bytes) : bytes_(std::move(bytes)) {
  attach();
  tt_entry_sizes(&in_, &out_);
  for (int b = 0; b < 3; ++b) allocate(b);
  attach();
  tt_entry_initialize(&in_, &out_);
}

TtMemoryInstance TtMemoryInstance::from_file(const std::string& path, bool& opened) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  opened = static_cast<bool>(in) && !bytes.empty();
  return TtMemoryInstance(std::move(bytes));
}

void TtMemoryInstance::allocate(int b) {
  // Words of 64 bits keep the block's start aligned for the structures laid over it. The extra
  // word rounds up and keeps a zero-sized block non-empty: 20 bytes give 3 words. Old contents are
  // replaced by zeros.
  blocks_[b].assign(static_cast<size_t>(out_.sizes[b]) / 8 + 1, 0);
}

// The records point at this object and its blocks (it may have moved).
void TtMemoryInstance::attach() {
  in_.client = this;
  in_.table_access = access;
  in_.glyph_access = glyph_access;
  // Blocks 3 and 4 stay null until open_font has allocated them.
  for (int b = 0; b < 8; ++b) in_.blocks[b] = b < 5 && !blocks_[b].empty() ? block(b) : nullptr;
  in_.transform.matrix = &matrix_;
}

const uint8_t* TtMemoryInstance::access(void* client, int32_t offset, int32_t length) {
  const auto* self = static_cast<const TtMemoryInstance*>(client);
  // Both values are known to be non-negative here, so the sum is taken as size_t and cannot
  // overflow int32_t.
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > self->bytes_.size())
    return nullptr;
  return reinterpret_cast<const uint8_t*>(self->bytes_.data()) + offset;
}

const uint8_t* TtMemoryInstance::glyph_access(void* client, int, int32_t offset, int32_t* length, void** handle) {
  auto* self = static_cast<TtMemoryInstance*>(client);
  *handle = nullptr;
  const uint32_t glyf = self->key().tables[TT_GLYF].offset;
  // Checked by subtraction, so that glyf + offset fits int32_t before the cast below.
  if (offset < 0 || *length < 0 || glyf > 0x7FFFFFFFu - static_cast<uint32_t>(offset)) return nullptr;
  return access(client, static_cast<int32_t>(glyf + static_cast<uint32_t>(offset)), *length);
}

int TtMemoryInstance::open_font(int platform, int encoding) {
  attach();
  in_.font = {static_cast<uint16_t>(platform), static_cast<uint16_t>(encoding)};
  const int status = tt_entry_new_font(&in_, &out_);
  // The work and font spaces are known once the font's tables are read.
  if (out_.sizes[3] > 0 && out_.sizes[4] > 0) {
    allocate(3);
    allocate(4);
    attach();
    // tt_zone_of limits point numbers by this count, so zone 0 gets its full capacity.
    key().zones[0] = {key().layout[0].points, 1};
  }
  return status;
}

int TtMemoryInstance::set_size(const TtTransform& matrix, int32_t point_size, int32_t xres, int32_t yres) {
  attach();
  // The record keeps a pointer to the matrix, so the caller's may be a temporary, as in set_ppem.
  matrix_ = matrix;
  // The pixel diameter of a square pixel: its diagonal, sqrt(2) in 16.16.
  in_.transform = {point_size, static_cast<int16_t>(xres), static_cast<int16_t>(yres), 0x16A0A, &matrix_};
  if (int st = tt_entry_new_transform(&in_, &out_)) return st;
  // The cvt program now, so the cvt can be shown before any glyph.
  TtKey& k = key();
  k.cvt_pending = 0;
  try {
    return tt_run_cvt_program(k);
  } catch (const TtError& e) {
    return e.status;
  }
}

int TtMemoryInstance::set_ppem(int32_t ppem) {
  const TtTransform identity{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  return set_size(identity, ppem << 16, 72, 72);
}

int TtMemoryInstance::fit(int glyph, bool hint) {
  attach();
  in_.glyph = {0xFFFF, static_cast<uint16_t>(glyph)};
  if (int st = tt_entry_new_glyph(&in_, &out_)) return st;
  if (hint) return tt_entry_fit(&in_, &out_);
  // Scaled only: the glyph loaded without its instructions.
  int status = 0;
  TtKey* k = tt_check_call(&in_, TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM, status);
  if (!k) return status;
  k->glyph_access = in_.glyph_access;
  // outline() reports no contours while this is 0, so the count of an earlier glyph cannot show
  // through.
  k->glyph_bytes = 0;
  return tt_fit_glyph(*k, false);
}

TtFittedOutline TtMemoryInstance::outline() {
  TtKey& k = key();
  const TtZoneLayout& z = k.layout[1];
  // The pointers lead into block 3, so the next fit overwrites what they show and open_font may
  // free it. With 14 points in the zone, points is 10 and the phantoms are 10 to 13.
  return {reinterpret_cast<const int32_t*>(k.blocks[3] + z.cx), reinterpret_cast<const int32_t*>(k.blocks[3] + z.cy),
          reinterpret_cast<const int16_t*>(k.blocks[3] + z.last), k.blocks[3] + z.on, k.zones[1].points - 4,
          k.glyph_bytes == 0 ? 0 : k.zones[1].contours};
}
