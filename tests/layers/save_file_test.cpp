// The layer save file: its byte layout, a save and restore round trip, and
// damaged files refused without entering anything.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "layers/save_file.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// The layer calls take no table handle, so they share one table; lyr_init empties it, and tests
// call it again before a restore. A text coverage in the temporary directory gives definitions a
// source that exists. If loading it fails, the ASSERT leaves SetUp before lyr_init and gtest skips
// the test body, but TearDown still runs.
struct SaveFile : ::testing::Test {
  TempDir dir{"layers"};
  std::string cov;
  void SetUp() override {
    std::string error;
    cov = (dir / "roads").string();
    ASSERT_EQ(feat_load_text("COVERAGE\nARC 1 1 2 0 0\n0 0\n10 10\nEND\nLAB 1 0 5 5\nBND 0 0 10 10\n", cov, error), 0)
        << error;
    lyr_init();
  }
  void TearDown() override { lyr_term(); }
  std::string path(const char* name) { return (dir / name).string(); }
  // Reads through unsigned char so bytes above 0x7f are not sign-extended before the shifts.
  // Nothing checks the range here: the caller must know that at + 4 lies within b, as the size
  // assertion in the layout test ensures.
  static uint32_t be32(const std::string& b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
};

TEST_F(SaveFile, EmptyTableSavesAnEmptyFile) {
  ASSERT_EQ(lyr_save(path("empty.lyr").c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(path("empty.lyr")), 0u);
  EXPECT_EQ(lyr_restore(path("empty.lyr").c_str()), 0);
  // The result counts the layers entered, so an empty file gives 0 while a file that cannot be
  // opened gives -1.
  EXPECT_EQ(lyr_restore(path("missing.lyr").c_str()), -1);
  EXPECT_EQ(lyr_save((dir / "no" / "such.lyr").string().c_str()), -1);
}

TEST_F(SaveFile, LayoutOfARecordWithABoxSearch) {
  ASSERT_EQ(lyr_define("Roads", 4, cov.c_str(), "", "LINE"), 0);
  double box[] = {1, 2, 3, 4};
  ASSERT_EQ(lyr_set_search_shape("Roads", 7, 0.5, shape_make(4, 2, box)), 0);
  ASSERT_EQ(lyr_save(path("one.lyr").c_str()), 0);
  std::string b = testsupport::read_file(path("one.lyr"));
  // The fixed record takes 2296 bytes, the shape header 112, and two points of two 8-byte doubles
  // 32.
  ASSERT_EQ(b.size(), 2296u + 112 + 32);
  // The length 6 keeps the terminator in the comparison; without it the literal would end at the
  // first zero byte.
  EXPECT_EQ(b.substr(0, 6), std::string("Roads\0", 6));
  EXPECT_EQ(be32(b, 128), 4u);    // source type
  EXPECT_EQ(be32(b, 1028), 2u);   // feature type
  EXPECT_EQ(be32(b, 2056), 7u);   // search method
  EXPECT_EQ(be32(b, 2136), 1u);   // a search shape follows
  EXPECT_EQ(be32(b, 2224), 0u);   // no filter shape
  EXPECT_EQ(be32(b, 2296), 5u);   // shape type: box
  EXPECT_EQ(be32(b, 2296 + 4), 2u);
  EXPECT_EQ(be32(b, 2296 + 96), 1u);  // points, no z, no m
  EXPECT_EQ(be32(b, 2296 + 100), 0u);
  EXPECT_EQ(be32(b, 2296 + 104), 0u);
  // Points start at 2296 + 112. Byte 16 begins the third double, the box's second x, 3.0, whose
  // high word is 0x40080000.
  EXPECT_EQ(be32(b, 2296 + 112 + 16), 0x40080000u);  // 3.0 big-endian
}

TEST_F(SaveFile, RestoreKeepsLayersAlreadyDefined) {
  ASSERT_EQ(lyr_define("Roads", 4, cov.c_str(), "", "LINE"), 0);
  ASSERT_EQ(lyr_define("Pts", 4, cov.c_str(), "", "POINT"), 0);
  lyr_set_query("Pts", "ID > 3");
  double line[] = {0, 0, 1, 1, 2, 0};
  auto s = shape_make(2, 3, line);
  s->z = {1, 2, 3};
  // The z values were assigned by hand after shape_make, so the bounds must be computed again.
  shape_bounds(*s);
  lyr_set_filter_shape("Pts", 9, 0, std::move(s), 0);
  lyr_lookup("Pts")->extent_known = 1;
  lyr_lookup("Pts")->extent[2] = 42.5;
  ASSERT_EQ(lyr_save(path("two.lyr").c_str()), 0);

  lyr_init();
  // Defined in other letter case and as POINT before the restore. The file's LINE layer of that
  // name is then passed over, which is why one layer enters and not two.
  ASSERT_EQ(lyr_define("ROADS", 4, cov.c_str(), "", "POINT"), 0);
  EXPECT_EQ(lyr_restore(path("two.lyr").c_str()), 1);
  EXPECT_EQ(lyr_lookup("roads")->feature_type, 1);  // the one defined stays
  layer_record* p = lyr_lookup("Pts");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->query, "ID > 3");
  EXPECT_EQ(p->filter_method, 9);
  EXPECT_EQ(p->filter_sense, 0);
  ASSERT_NE(p->filter_shape, nullptr);
  EXPECT_EQ(p->filter_shape->count, 3);
  EXPECT_EQ(p->filter_shape->z, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(p->filter_shape->points[4], 2);
  EXPECT_EQ(p->extent_known, 1);
  EXPECT_EQ(p->extent[2], 42.5);

  // The file's layers described without loading them, a blank line between.
  Capture c;
  EXPECT_EQ(lyr_list_file(path("two.lyr").c_str()), 0);
  ASSERT_GE(c.lines.size(), 12u);
  EXPECT_EQ(c.lines[0], "Layer: Roads                            Type: LINE");
  EXPECT_EQ(c.lines[5], "");
  EXPECT_TRUE(c.has("  Filter: CONTAINED.BY NOT"));
  EXPECT_TRUE(c.has("          Line of 3 points"));
}

TEST_F(SaveFile, DamagedFilesEnterNothing) {
  ASSERT_EQ(lyr_define("Roads", 4, cov.c_str(), "", "LINE"), 0);
  double box[] = {1, 2, 3, 4};
  lyr_set_search_shape("Roads", 1, 0, shape_make(4, 2, box));
  ASSERT_EQ(lyr_save(path("good.lyr").c_str()), 0);
  const std::string good = testsupport::read_file(path("good.lyr"));
  // Overwrites bytes in place and keeps the length, so a case differs from the good file in that
  // one field.
  auto with = [&](size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Contents are built with explicit lengths because they hold zero bytes. The name case fills all
  // 128 bytes up to the source type; the query case fills 1032 to 2055, right up to the search
  // method. The large count is 0x10000000 points in a file that holds two.
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"cut in the shape block", good.substr(0, 2296 + 112 + 10)},
      {"cut in the shape header", good.substr(0, 2296 + 50)},
      {"negative count", with(2296 + 4, std::string("\xff\xff\xff\xfe", 4))},
      {"count past the end", with(2296 + 4, std::string("\x10\x00\x00\x00", 4))},
      {"ring start past the points", with(2296 + 72, std::string("\x00\x00\x00\x09", 4))},
      {"name without terminator", with(0, std::string(128, 'x'))},
      {"query without terminator", with(1032, std::string(1024, 'q'))},
  };
  // The table must be empty here, or lyr_all could not show that a refused file entered nothing.
  lyr_init();
  for (const Case& c : cases) {
    testsupport::write_file(path("bad.lyr"), c.content);
    EXPECT_EQ(lyr_restore(path("bad.lyr").c_str()), -2) << c.what;
    EXPECT_EQ(lyr_list_file(path("bad.lyr").c_str()), -2) << c.what;
    std::vector<layer_record*> all;
    EXPECT_EQ(lyr_all(all), 0) << c.what;
  }
  // A short record at the end is the end of the file.
  testsupport::write_file(path("short.lyr"), good + std::string(100, '\0'));
  // The 100 extra bytes are fewer than the 2296 of a record.
  EXPECT_EQ(lyr_restore(path("short.lyr").c_str()), 1);
}

}  // namespace
