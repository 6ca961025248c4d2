// TrueType scaler entry points: the call order, lookups, fits and metrics
// through the input and output records, as the format handler drives them.
#include <gtest/gtest.h>

#include <vector>

#include "fonts/truetype/tt_entry.h"
#include "fonts/truetype/tt_fixed.h"
#include "sfnt_writer.h"

namespace {

// The caller's side: the font's bytes, the blocks and the callbacks.
struct Caller {
  std::string bytes;
  // The blocks are cast to structures such as TtKey, so they are made of uint64_t words for 8-byte
  // alignment.
  std::vector<uint64_t> blocks[5];
  TtInput in{};
  TtOutput out{};
  TtTransform matrix{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};

  // in.client holds this object's address, so a Caller must stay where it was built, neither
  // copied nor moved.
  explicit Caller(std::string font) : bytes(std::move(font)) {
    in.table_access = [](void* c, int32_t offset, int32_t length) -> const uint8_t* {
      const auto* self = static_cast<const Caller*>(c);
      // Negative values are refused before the casts, which would turn them into huge sizes;
      // adding as size_t keeps two large int32_t values from overflowing.
      if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > self->bytes.size())
        return nullptr;
      return reinterpret_cast<const uint8_t*>(self->bytes.data()) + offset;
    };
    in.glyph_access = [](void* c, int, int32_t offset, int32_t* length, void** handle) -> const uint8_t* {
      auto* self = static_cast<Caller*>(c);
      *handle = nullptr;
      // The offset counts from the start of glyf, whose place in the file comes from the key, so
      // block 0 must hold the key before a glyph is asked for.
      const auto& key = *reinterpret_cast<const TtKey*>(self->in.blocks[0]);
      return self->in.table_access(c, static_cast<int32_t>(key.tables[TT_GLYF].offset) + offset, *length);
    };
    in.client = this;
    in.font = {0xFFFF, 0};  // glyph indices, no character map
  }
  void allocate(int b) {
    // Sizes are in bytes. The extra word rounds up, so 20 bytes get 3 words, and a size of 0 still
    // gives a pointer that is not null.
    blocks[b].assign(static_cast<size_t>(out.sizes[b]) / 8 + 1, 0);
    in.blocks[b] = reinterpret_cast<uint8_t*>(blocks[b].data());
  }
  // Brings the font to where size() can be called. Blocks 3 and 4 wait until after
  // tt_entry_new_font, as they are allocated from the sizes in out at that point. The first
  // nonzero status is returned and the later steps are skipped.
  int start() {
    if (int st = tt_entry_sizes(&in, &out)) return st;
    for (int b = 0; b < 3; ++b) allocate(b);
    if (int st = tt_entry_initialize(&in, &out)) return st;
    if (int st = tt_entry_new_font(&in, &out)) return st;
    allocate(3);
    allocate(4);
    return 0;
  }
  // point_size is 16.16, so 12 << 16 is 12 points. After a change to the matrix a test calls this
  // again.
  int size(int32_t point_size, int16_t xres = 72, int16_t yres = 72) {
    in.transform = {point_size, xres, yres, 0x16A0A, &matrix};
    return tt_entry_new_transform(&in, &out);
  }
  int lookup(uint16_t code, uint16_t glyph = 0) {
    in.glyph = {code, glyph};
    return tt_entry_new_glyph(&in, &out);
  }
};

std::string test_font(int head_flags = 0) {
  const std::string tri = sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}});
  std::string font = sfnt::glyph_font({tri, "", tri, tri, tri, tri, tri}, head_flags);
  return font;
}

}  // namespace

TEST(TtEntry, CallOrder) {
  Caller c(test_font());
  EXPECT_EQ(tt_entry_sizes(nullptr, nullptr), TT_NO_OUTPUT);
  // The output record is checked before the input, and without an input the sizes are still filled
  // in.
  EXPECT_EQ(tt_entry_sizes(nullptr, &c.out), TT_NO_INPUT);
  EXPECT_GT(c.out.sizes[0], 0);
  EXPECT_EQ(tt_entry_initialize(&c.in, &c.out), TT_NO_KEY);
  for (int b = 0; b < 3; ++b) c.allocate(b);
  ASSERT_EQ(tt_entry_initialize(&c.in, &c.out), 0);
  EXPECT_EQ(c.size(12 << 16), TT_CALL_ORDER);
  EXPECT_EQ(tt_entry_fit(&c.in, &c.out), TT_CALL_ORDER);
  ASSERT_EQ(tt_entry_new_font(&c.in, &c.out), 0);
  EXPECT_EQ(c.out.units_per_em, 2048);
  c.allocate(3);
  c.allocate(4);
  ASSERT_EQ(c.size(12 << 16), 0);
  ASSERT_EQ(c.lookup(0xFFFF, 5), 0);
  EXPECT_EQ(c.out.glyph_index, 5);
  // Metrics need a fit since the last lookup: the fit below allows them, and the failed lookup
  // after it rules them out again.
  EXPECT_EQ(tt_entry_metrics(&c.in, &c.out), TT_CALL_ORDER);
  ASSERT_EQ(tt_entry_fit(&c.in, &c.out), 0);
  EXPECT_EQ(tt_entry_metrics(&c.in, &c.out), 0);
  ASSERT_EQ(c.lookup(0xFFFF, 7), TT_GLYPH_RANGE);  // numGlyphs is 7
  EXPECT_EQ(c.out.glyph_index, 7);
  EXPECT_EQ(tt_entry_metrics(&c.in, &c.out), TT_CALL_ORDER);
  EXPECT_NE(tt_entry_table(&c.in, &c.out, TT_HEAD), nullptr);
  EXPECT_EQ(tt_entry_table(&c.in, &c.out, TT_FPGM), nullptr);
  EXPECT_EQ(tt_entry_close(&c.in, &c.out), 0);

  std::string bad = test_font();
  const size_t head = bad.find("head");
  // A directory entry keeps its table's offset big-endian in bytes 8 to 11; the uint8_t casts
  // prevent sign extension.
  const uint32_t at = static_cast<uint8_t>(bad[head + 8]) << 24 | static_cast<uint8_t>(bad[head + 9]) << 16 |
                      static_cast<uint8_t>(bad[head + 10]) << 8 | static_cast<uint8_t>(bad[head + 11]);
  // Byte 12 of head is the first of its magic number, which then no longer matches.
  bad[at + 12] = 0;
  Caller d(bad);
  EXPECT_EQ(d.start(), TT_BAD_HEAD);
}

TEST(TtEntry, SizesGlyphsAndMetrics) {
  Caller c(test_font(8));
  ASSERT_EQ(c.start(), 0);
  auto* key = reinterpret_cast<TtKey*>(c.in.blocks[0]);
  // 96 x 72 dpi at 12 points: yy 0.75, ppem 16.
  ASSERT_EQ(c.size(12 << 16, 96, 72), 0);
  EXPECT_EQ(key->instance.yy, 0xC000);
  EXPECT_EQ(key->ppem, 16 << 16);
  // ppem 12.4 with head bit 3: 12.0 used, 12.4 in the linear advance.
  ASSERT_EQ(c.size(0xC6666), 0);
  EXPECT_EQ(key->ppem, 12 << 16);
  ASSERT_EQ(c.lookup(0xFFFF, 0), 0);
  ASSERT_EQ(tt_entry_fit(&c.in, &c.out), 0);
  EXPECT_EQ(c.out.outline, 1);
  EXPECT_EQ(c.out.contours, 1);
  ASSERT_EQ(tt_entry_metrics(&c.in, &c.out), 0);
  // 12.4 * 1000 / 2048 is about 6.05 pixels; the rounded 12.0 would give 5.86.
  EXPECT_EQ(c.out.linear_advance[0], tt_mul_div(0xC6666, 1000, 2048));
  EXPECT_EQ(c.out.hinted_advance[0] % (64 << 10), 0);  // whole pixels
  // An empty glyph: no outline, one contour of one point.
  ASSERT_EQ(c.lookup(0xFFFF, 1), 0);
  ASSERT_EQ(tt_entry_fit(&c.in, &c.out), 0);
  EXPECT_EQ(c.out.outline, 0);
  EXPECT_EQ(c.out.contours, 1);
  EXPECT_EQ(c.out.first[0], 0);
  EXPECT_EQ(c.out.last[0], 0);
  // Advance width: of the glyph last fitted, or from hmtx.
  ASSERT_EQ(tt_entry_advance(&c.in, &c.out, false), 0);
  EXPECT_EQ(c.out.advance_width, 1000);
  // A mirroring matrix reverses the contours.
  EXPECT_EQ(c.out.reversal[0], 0);
  c.matrix = {-0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  // The new matrix goes in with the transform, and the glyph is looked up and fitted again before
  // reversal is read.
  ASSERT_EQ(c.size(12 << 16), 0);
  ASSERT_EQ(c.lookup(0xFFFF, 0), 0);
  ASSERT_EQ(tt_entry_fit(&c.in, &c.out), 0);
  EXPECT_TRUE(key->mirrored);
  EXPECT_EQ(c.out.reversal[0], 1);
}
