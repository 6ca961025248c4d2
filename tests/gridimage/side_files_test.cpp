// Every file GRIDIMAGE would write is an output: an existing side file of
// the image's name (header, statistics, colours, coordinate system,
// trailer, world file) is refused with a message naming it, and nothing
// is written.
#include <string>

#include "gridimage/gridimage_support.h"
#include "support/stopped_run.h"

using namespace testsupport;

namespace {

class GridImageSideFiles : public gitest::Fixture {};

TEST_F(GridImageSideFiles, AnExistingSideFileIsRefusedAndNothingIsWritten) {
  make_grid("g", "1 2\n3 4\n");
  write_file(p("g/value.prj"), "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                               "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]\n");
  write_file(p("colours.clr"), "1 255 0 0\n2 0 255 0\n3 0 0 255\n4 9 9 9\n");
  struct Case {
    const char* type;
    const char* image;
    const char* colours;
    const char* planted;
    bool folder;  // planted as a folder rather than a file
  };
  const Case cases[] = {
      {"BIL", "o.bil", "", "o.hdr", false},          {"BIL", "o.bil", "", "o.stx", false},
      {"BIL", "o.bil", "", "o.prj", false},          {"BIL", "o.bil", "colours.clr", "o.clr", false},
      {"BIL", "o.bil", "", "o.bilw", false},         {"BIP", "o.bip", "", "o.hdr", false},
      {"BSQ", "o.bsq", "", "o.stx", false},          {"TIFF", "o.tif", "", "o.tifw", false},
      {"ERDAS", "o.lan", "colours.clr", "o.trl", false}, {"BMP", "o.bmp", "", "o.bmpw", false},
      {"IMAGINE", "o.img", "", "o.imgw", false},     {"BIL", "o.bil", "", "o.hdr", true},
      {"TIFF", "o.tif", "", "o.tifw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " with " + c.planted + (c.folder ? " a folder" : ""));
    if (c.folder) {
      fs::create_directories(p(c.planted) + "/sub");
      write_file(p(c.planted) + "/sub/notes.txt", "the user's notes\n");
    } else {
      write_file(p(c.planted), "the user's own file\n");
    }
    const auto before = tree_snapshot(dir.path());
    const RunResult r = gridimage({"g", c.colours, c.image, c.type});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.planted), std::string::npos) << r.err;
    EXPECT_EQ(tree_differences(before, tree_snapshot(dir.path())), "") << r.err;
    std::error_code ec;
    fs::remove_all(p(c.planted), ec);
    // Without it the image is written.
    const RunResult w = gridimage({"g", c.colours, c.image, c.type});
    EXPECT_EQ(w.exit_code, 0) << w.err;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("o.", 0) == 0) fs::remove_all(e.path(), ec);
    }
  }
}

// A float file's header is not taken by a BIL image of the same stem: the
// float file still reads as it was written.
TEST_F(GridImageSideFiles, AFloatFilesHeaderStaysTheFloatFiles) {
  make_grid("g", "1.5 2.5\n3.5 -4.25\n", 2);
  ASSERT_EQ(run_qor({"kestrel", "gridfloat", "g", "o.flt"}, dir.path()).exit_code, 0);
  const std::string header = read_file(p("o.hdr"));
  const RunResult r = gridimage({"g", "", "o.bil", "BIL"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("o.hdr"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("o.bil")));
  EXPECT_EQ(read_file(p("o.hdr")), header);
  const RunResult back = run_qor({"kestrel", "floatgrid", "o.flt", "back"}, dir.path());
  EXPECT_EQ(back.exit_code, 0) << back.err;
  if (have_tool("gdalinfo")) {
    const std::string info = gitest::gdalinfo(p("o.flt"));
    EXPECT_NE(info.find("Type=Float32"), std::string::npos) << info;
  }
}

}  // namespace
