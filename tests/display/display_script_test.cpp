// The display_script entries of the settings, palette and colour services
// in whole runs of the driver.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testsupport;

namespace {

TEST(DisplayScript, DynamicPanOnlyInTheProgramNamedCalder) {
  TempDir dir("disp");
  write_file(dir / "s.txt", "display.read_dynamic_pan\n");
  fs::copy_file(bin("display_script"), dir / "CALDER");
  RunResult calder = run({(dir / "CALDER").string(), "s.txt"}, dir.path(), {"QORDYNAMICPAN=ON"});
  EXPECT_EQ(calder.out, "display.read_dynamic_pan: 1\n") << calder.err;
  RunResult other = run({bin("display_script").string(), "s.txt"}, dir.path(), {"QORDYNAMICPAN=on"});
  EXPECT_EQ(other.out, "display.read_dynamic_pan: 0\n") << other.err;
}

TEST(DisplayScript, PaletteOfAn8BitDisplayAndItsColourServices) {
  TempDir dir("disp");
  write_file(dir / "s.txt",
             "display.get_color_model\n"
             "w32.depth 8\n"
             "w32.class \"Plain\"\n"
             "w32.window \"Plain\" \"T\" WS_POPUP 0 0 40 20 => $w\n"
             "display.set_up_palette $w\n"
             "display.get_color_device\n"
             "display.index_pixels [0, 256, 255]\n"
             "display.map_index_pixels [5]\n"
             "display.get_index_rgb 1\n"
             "display.cube_side 8001\n");
  RunResult r = run({bin("display_script").string(), "s.txt"}, dir.path(), {"CANVASCOLOR=white"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("display.get_color_model: -1 0 0 0 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("display.get_color_device: 9999\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("display.index_pixels: 1 [-1, -1, 16777471]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("display.map_index_pixels: 1 [16777221]\n"), std::string::npos) << r.out;
  // A light canvas: slot 1 of the colour table is black.
  EXPECT_NE(r.out.find("display.get_index_rgb: 1 0 0 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("display.cube_side: 20\n"), std::string::npos) << r.out;
}

}  // namespace
