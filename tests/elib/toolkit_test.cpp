// The toolkit interface: layers created, written block by block and read
// back with their statistics, colour table and map information.
#include "elib/elib.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

using testsupport::TempDir;

// Two 100 x 70 layers are filled from 64 x 64 blocks, given extras and closed, and only then
// opened again through the same toolkit handle, so every check below reads what reached the file.
// Layer b holds (x + y + 10 * b) % 200, which lets any single pixel tell which layer it came from.
TEST(Toolkit, CreateWriteAndReadBack) {
  TempDir dir("elib");
  std::string file = (dir / "out.img").string();
  Eerr_ErrorReport* err = nullptr;
  Eint_InitToolkitData* tk = eint_InitToolkit(&err);
  ASSERT_FALSE(err);
  const int W = 100, H = 70;
  Eimg_Layer* layers[2];
  for (int b = 0; b < 2; ++b) {
    std::string name = file + "(:Layer_" + std::to_string(b + 1) + ")";
    // The variable option list is ended by a 0; a list without it would be read past its last
    // argument.
    layers[b] = eimg_LayerCreate(name.c_str(), 1, EGDA_TYPE_U8, W, H, tk, &err, EIMG_LAYER_OPTION_BLOCK_SIZE, 64, 64,
                                 EIMG_LAYER_OPTION_COMPUTE_STATS, 0);
    ASSERT_TRUE(layers[b] && !err) << (err ? err->message : "");
  }
  Eimg_PixelRect* i32 = eimg_PixelRectCreate(64, 64, EGDA_TYPE_S32, &err);
  Eimg_PixelRect* u8 = eimg_PixelRectCreate(64, 64, EGDA_TYPE_U8, &err);
  for (int b = 0; b < 2; ++b)
    for (int by = 0; by < H; by += 64)
      for (int bx = 0; bx < W; bx += 64) {
        int32_t* p = reinterpret_cast<int32_t*>(i32->data);
        // The strides index an int32_t pointer, so they count pixels here, not bytes.
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) p[y * i32->rowStride + x * i32->pixelStride] = (bx + x + by + y + b * 10) % 200;
        // The values stay below 200, so narrowing from S32 to U8 loses nothing.
        epxm_ConvertPixels(EGDA_TYPE_U8, u8->data, EGDA_TYPE_S32, i32->data, 64 * 64, &err);
        ASSERT_FALSE(err);
        // Whole blocks are written even where they overhang: the block at (64, 64) has only 36 x 6
        // pixels inside the layer.
        eimg_LayerWrite(layers[b], bx, by, 64, 64, u8, &err);
        ASSERT_FALSE(err) << err->message;
      }
  // A three-entry colour table on the first layer and a map georeference.
  eimg_LayerChangeOptions(layers[0], &err, EIMG_LAYER_OPTION_DESCRIPTOR, "Descriptor_Table", 3, 0, 0);
  // Table c holds 1.0 in row c alone, so the three entries are pure red, green and blue.
  for (int c = 0; c < 3; ++c) {
    Esta_ColorTable* t = esta_ColorTableCreate(3, &err);
    double v[3] = {c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
    egda_BaseDataSet(t, v, 0, 0, &err);
    eimg_ColorTableWrite(layers[0], t, c, 0, 3, &err);
    ASSERT_FALSE(err);
    esta_ColorTableDelete(t, &err);
  }
  Eprj_MapInfo* mi = eprj_MapInfoCreate(&err);
  // Map positions are those of pixel centres: with 30-unit pixels the outer corner is 1015 - 15 =
  // 1000 and 2985 + 15 = 3000, the origin expected from gdalinfo below.
  eprj_MapInfoUpperLeftCenterSet(mi, 1015, 2985, &err);
  eprj_MapInfoLowerRightCenterSet(mi, 1015 + 99 * 30, 2985 - 69 * 30, &err);
  eprj_MapInfoPixelSizeSet(mi, 30, 30, &err);
  for (Eimg_Layer* l : layers) eimg_MapInfoWrite(l, mi, &err);
  eprj_MapInfoFree(&mi);
  EXPECT_EQ(mi, nullptr);
  for (Eimg_Layer* l : layers) {
    eimg_LayerClose(l, &err);
    ASSERT_FALSE(err) << err->message;
  }

  int type = 0;
  EXPECT_EQ(eimg_FileType(file.c_str(), &type), 0);
  Eimg_LayerNameStack* names = eimg_LayerGetNames(file.c_str(), tk, &err);
  ASSERT_TRUE(names && !err);
  ASSERT_EQ(names->count, 2);
  EXPECT_EQ(std::string(names->strings[1]), file + "(:Layer_2)");
  Eimg_Layer* l2 = eimg_LayerOpen(names->strings[1], tk, &err, 0);
  ASSERT_TRUE(l2 && !err);
  EXPECT_EQ(l2->width, W);
  EXPECT_EQ(l2->pixelType, EGDA_TYPE_U8);
  Esta_Statistics* st = eimg_StatisticsRead(l2, nullptr, &err);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->minimum, 10);  // (x + y + 10) % 200 over 100 x 70
  // 99 + 69 + 10 = 178. The overhanging pixels must not be counted: x = 127, y = 62 would give
  // 199, and x = 127, y = 63 wraps round to 0.
  EXPECT_EQ(st->maximum, 178);
  Eimg_PixelRect* row = eimg_PixelRectCreate(W, 1, EGDA_TYPE_U8, &err);
  eimg_LayerRead(l2, 0, 69, W, 1, row, &err);
  ASSERT_FALSE(err);
  EXPECT_EQ(row->data[5], (5 + 69 + 10) % 200);
  EXPECT_EQ(eimg_ColorTableRead(l2, nullptr, 0, 0, -1, &err), nullptr);
  Eprj_MapInfo* back = eimg_MapInfoRead(l2, nullptr, &err);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->upperLeftCenter->x, 1015);
  EXPECT_EQ(back->pixelSize->height, 30);
  eimg_LayerClose(l2, &err);
  Eimg_Layer* l1 = eimg_LayerOpen((file + "(:Layer_1)").c_str(), tk, &err, 0);
  Esta_ColorTable* green = eimg_ColorTableRead(l1, nullptr, 1, 0, -1, &err);
  ASSERT_TRUE(green);
  ASSERT_EQ(green->numrows, 3);
  EXPECT_EQ(green->data[1], 1.0);
  eimg_LayerClose(l1, &err);
  eimg_LayerNameStackDelete(names);

  // The checks above have already run by this point; only the comparison with gdalinfo is skipped.
  if (std::system("command -v gdalinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdal-bin not installed";
  auto g = testsupport::run({"/bin/sh", "-c", "gdalinfo -stats out.img"}, dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_NE(g.out.find("Band 2"), std::string::npos);
  EXPECT_NE(g.out.find("Origin = (1000.000000000000000,3000.000000000000000)"), std::string::npos) << g.out;
  // These are the figures of the second layer; the first runs from 0 to 168.
  EXPECT_NE(g.out.find("Minimum=10.000, Maximum=178.000"), std::string::npos);
}

// Pointer results signal failure by null, and eimg_FileType by a nonzero return.
TEST(Toolkit, MissingFilesAndLayersReportErrors) {
  Eerr_ErrorReport* err = nullptr;
  Eint_InitToolkitData* tk = eint_InitToolkit(&err);
  EXPECT_EQ(eimg_LayerGetNames("/nonexistent/x.img", tk, &err), nullptr);
  EXPECT_TRUE(err);
  int type = 5;
  EXPECT_NE(eimg_FileType("/nonexistent/x.img", &type), 0);
  EXPECT_EQ(eimg_PixelRectCreate(0, 10, EGDA_TYPE_U8, &err), nullptr);
  EXPECT_TRUE(err);
  TempDir dir("elib");
  // The directory exists this time, so the refusal comes from what is asked for, not from the
  // path.
  std::string file = (dir / "c.img").string();
  EXPECT_EQ(eimg_LayerCreate((file + "(:Layer_1)").c_str(), 1, EGDA_TYPE_C64, 10, 10, tk, &err, 0), nullptr);
  EXPECT_TRUE(err);
}
