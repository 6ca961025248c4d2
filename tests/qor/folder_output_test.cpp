// An output name that is a user's folder (holding a file and a subfolder)
// is refused by every command, and the folder and everything beside it
// stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/dted_fixture.h"
#include "support/stopped_run.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

TEST(FolderOutput, EveryCommandRefusesAnOutputNameThatIsAFolder) {
  TempDir d("folderout");
  const fs::path b = d.path();
  write_file(b / "in.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n4 5 6\n");
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "in.asc", "g", "INT"}, b).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridfloat", "g", "in.flt"}, b).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridmoss", "g", "in"}, b).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridimage", "g", "", "in.tif", "TIFF"}, b).exit_code, 0);
  write_file(b / "in.dt1",
             dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11, [](int, int) { return 5; }));
  const std::string adrg = data("../../samples/adrg/SAMPLE01.IMG").string();
  // The census files TOLLAN reads, from the sample coverages.
  fs::copy(data("census"), b / "census", fs::copy_options::recursive);
  ASSERT_EQ(run_qor({"rundle", "tiger", "lines", "polygons", "landmarks"}, b / "census").exit_code, 0);
  const std::vector<std::string> tollan = {"tollan", "polys", "tigerp", "tigeri", "tigera", "tigerr", "tiger9",
                                           "tigerc", "tigers", "marks", "tiger7", "tiger8"};

  struct Case {
    std::vector<std::string> args;
    std::string folder;  // the output name planted as a folder
    std::string where = "";
  };
  const Case cases[] = {
      {{"kestrel", "gridascii", "g", "o.asc"}, "o.asc"},
      {{"kestrel", "gridfloat", "g", "o.flt"}, "o.flt"},
      {{"kestrel", "gridfloat", "g", "o.flt"}, "o.hdr"},
      {{"kestrel", "gridmoss", "g", "m"}, "m.dat"},
      {{"kestrel", "gridmoss", "g", "m"}, "m.ex"},
      {{"kestrel", "gridimage", "g", "", "o.tif", "TIFF"}, "o.tif"},
      {{"kestrel", "gridimage", "g", "", "o.bil", "BIL"}, "o.stx"},
      {{"kestrel", "imagegrid", "in.tif", "o", "", "1"}, "o"},
      {{"kestrel", "imagegrid", "in.tif", "o", "c.txt", "1"}, "c.txt"},
      {{"kestrel", "asciigrid", "in.asc", "o", "INT"}, "o"},
      {{"kestrel", "floatgrid", "in.flt", "o"}, "o"},
      {{"kestrel", "mossgrid", "in", "o"}, "o"},
      {{"kestrel", "dtedgrid", "in.dt1", "o"}, "o"},
      {{"kestrel", "adrggrid", adrg, "o", "2", "0", "0", "1e9", "1e9"}, "o"},
      {{"rundle", "tiger", "lines", "polygons", "landmarks"}, "tiger1", "census"},
      {{"rundle", "tiger", "lines", "polygons", "landmarks"}, "tiger2", "census"},
      {tollan, "polys", "census"},
      // The landmark coverage alone (a polygon coverage made before it is
      // kept when the landmark part fails).
      {{"tollan", "", "", "", "", "", "", "", "", "marks", "tiger7", "tiger8"}, "marks", "census"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + "with a folder " + c.folder);
    const fs::path cwd = c.where.empty() ? b : b / c.where;
    // An older file of the name (a census file written above) waits aside.
    const fs::path file = cwd / c.folder, kept = cwd / (c.folder + ".kept");
    if (fs::exists(file)) fs::rename(file, kept);
    fs::create_directories(cwd / c.folder / "sub");
    write_file(cwd / c.folder / "notes.txt", "the user's notes\n");
    write_file(cwd / c.folder / "sub" / "data", "the user's data\n");
    const auto before = tree_snapshot(b);
    const RunResult r = run_qor(c.args, cwd);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(tree_differences(before, tree_snapshot(b)), "") << r.err;
    fs::remove_all(file);
    if (fs::exists(kept)) fs::rename(kept, file);
  }
}

}  // namespace
