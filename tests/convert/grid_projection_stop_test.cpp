// A grid written over by DTEDGRID and stopped at the moment the old grid's
// projection files leave their names: the old grid comes back with them,
// as GDAL reads it (its coordinate system), and nothing is left beside it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <string>

#include "convert/dted_fixture.h"
#include "support/stopped_run.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

TEST(GridProjectionStop, AStopWhileTheOldGridIsSetAsideKeepsItsProjectionFiles) {
  TempDir dir("prjstop");
  const fs::path b = dir.path();
  // The user's grid: 5 everywhere, with its projection files.
  write_file(b / "old.dt1",
             dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11, [](int, int) { return 5; }));
  ASSERT_EQ(run_qor({"kestrel", "dtedgrid", "old.dt1", "dg"}, b).exit_code, 0);
  ASSERT_TRUE(fs::exists(b / "dg/projection.prj") && fs::exists(b / "dg/value.prj"));
  const auto before = tree_snapshot(b);
  // The new cells: a larger cell, so that the stop lands before the end.
  write_file(b / "new.dt1", dted("300000N", "1000000W", "310000N", "0990000W", 30, 30, 1201, 1201,
                                 [](int p, int q) { return (p + q) % 900; }));
  const auto with_input = tree_snapshot(b);

  struct Case {
    const char* file;  // the projection file whose leaving its name triggers the stop
    StopBy stop;
  };
  const Case cases[] = {{"projection.prj", StopBy::Interrupt},   {"projection.prj", StopBy::Terminate},
                        {"projection.prj", StopBy::KillProgram}, {"value.prj", StopBy::Interrupt},
                        {"value.prj", StopBy::Terminate},        {"value.prj", StopBy::KillProgram}};
  int landed = 0;
  for (const Case& c : cases)
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.file) + ", " + stop_by_name(c.stop) + ", round " + std::to_string(round));
      const fs::path tmp = b.parent_path() / (b.filename().string() + ".tmp");
      fs::create_directories(tmp);
      const std::string file = c.file;
      const StoppedRun r = run_stopped({"kestrel", "dtedgrid", "new.dt1", "dg"}, b, tmp, {b / "dg"},
                                       IN_MOVED_FROM | IN_DELETE,
                                       [&](const std::string& name) { return name == file; }, c.stop);
      std::error_code ec;
      fs::remove_all(tmp, ec);
      ASSERT_TRUE(r.stopped) << "the old projection files never left their names: " << r.err;
      ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
      if (WEXITSTATUS(r.status) == 0 || r.err.find("the command had ended") != std::string::npos) {
        // Stopped too late (the command had ended, and reports its own end):
        // the new grid is in whole; the next round starts from the user's
        // grid again.
        EXPECT_TRUE(fs::exists(b / "dg/projection.prj") && fs::exists(b / "dg/value.prj"));
        fs::remove_all(b / "dg", ec);
        ASSERT_EQ(run_qor({"kestrel", "dtedgrid", "old.dt1", "dg"}, b).exit_code, 0);
        continue;
      }
      EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.err;
      ++landed;
      EXPECT_EQ(tree_differences(with_input, tree_snapshot(b)), "") << r.err;
      if (have_tool("gdalinfo")) {
        const std::string info = gdalinfo_lines(b / "dg/value.bil", {"Coordinate System", "GEOGCRS", "GEOGCS"});
        EXPECT_NE(info.find("GEOG"), std::string::npos) << "the old grid lost its coordinate system:\n" << info;
      }
    }
  EXPECT_GT(landed, 0) << "no stop landed before the command ended";
  fs::remove(b / "new.dt1");
  EXPECT_EQ(tree_differences(before, tree_snapshot(b)), "");
}

}  // namespace
