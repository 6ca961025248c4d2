// GRIDIMAGE into a GRASS mapset that holds the user's own maps: the new
// map's files are the only ones written, and after a success, a failed
// write or any stop every other map and file of the mapset is as it was,
// as GRASS itself reads it (g.list, r.univar).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gridimage/gridimage_support.h"
#include "support/stopped_run.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

using gitest::capture;

class GrassMapset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_tool("grass")) return;
    base_ = new TempDir("mapset");
    const fs::path b = base_->path();
    // The user's location and two maps of theirs (one with a colour table).
    grass("", "grass -c XY '" + (b / "pristine").string() + "' -e");
    grass("pristine",
          "g.region n=200 s=0 e=200 w=0 res=1; r.mapcalc \"usermap = row()\"; "
          "r.mapcalc \"usermap2 = col() * 1.5\"; r.colors map=usermap color=grey");
    user_maps_ = new std::string(grass("pristine", user_maps_query()));
    // A grid of 1500 x 1500 cells up to 70000 (four bytes a cell in GRASS).
    std::string text = "ncols 1500\nnrows 1500\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    std::string row;
    for (int c = 0; c < 1500; ++c) row += std::to_string(c * 47 % 70001) + ' ';
    row.back() = '\n';
    for (int r = 0; r < 1500; ++r) text += row;
    write_file(b / "big.asc", text);
    write_file(b / "colours.clr", "1 255 0 0\n2 0 255 0\n3 0 0 255\n");
    ASSERT_EQ(run_qor({"kestrel", "asciigrid", "big.asc", "big", "INT"}, b).exit_code, 0);
    fs::remove(b / "big.asc");
  }
  static void TearDownTestSuite() {
    delete base_;
    delete user_maps_;
    base_ = nullptr;
    user_maps_ = nullptr;
  }
  void SetUp() override {
    if (!have_tool("grass")) GTEST_SKIP() << "grass (grass-core) not installed";
    ASSERT_NE(base_, nullptr);
  }
  // A GRASS command run in a location's PERMANENT mapset (or, with no
  // location, on its own), HOME in the test's folder; its standard output.
  static std::string grass(const std::string& location, const std::string& commands) {
    const fs::path b = base_->path();
    const std::string home = "HOME='" + b.string() + "' ";
    if (location.empty()) return capture(home + commands + " 2>/dev/null");
    return capture(home + "grass '" + (b / location / "PERMANENT").string() + "' --exec sh -c '" + commands +
                 "' 2>/dev/null");
  }
  static std::string user_maps_query() { return "r.univar -g map=usermap; r.univar -g map=usermap2"; }
  static TempDir* base_;
  static std::string* user_maps_;
};
TempDir* GrassMapset::base_ = nullptr;
std::string* GrassMapset::user_maps_ = nullptr;

TEST_F(GrassMapset, OnlyTheNewMapsFilesAreWritten) {
  struct Case {
    const char* what;
    StopBy stop;
    rlim_t size_limit;
  };
  const Case cases[] = {
      {"a success", StopBy::Nothing, 0},
      {"a failed write (file-size limit)", StopBy::Nothing, 1 << 20},
      {"an interrupt", StopBy::Interrupt, 0},
      {"a termination request", StopBy::Terminate, 0},
      {"kill -9 of kestrel", StopBy::KillProgram, 0},
  };
  const fs::path b = base_->path();
  const std::vector<std::string> new_map = {"cell/mine", "cellhd/mine", "cell_misc/mine", "cell_misc/mine/null",
                                            "colr/mine"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string loc = "loc" + std::to_string(n++);
    fs::copy(b / "pristine", b / loc, fs::copy_options::recursive);
    const fs::path mapset = b / loc / "PERMANENT", tmp = b / (loc + ".tmp");
    fs::create_directories(tmp);
    const auto before = tree_snapshot(mapset);
    const StoppedRun r = run_stopped({"kestrel", "gridimage", "big", "colours.clr", loc + ":PERMANENT:mine", "GRASS"},
                                     b, tmp, {mapset / "cell"}, IN_MODIFY,
                                     [](const std::string& name) { return name.find("mine") != std::string::npos; },
                                     c.stop, c.size_limit);
    const auto after = tree_snapshot(mapset);
    const bool success = c.stop == StopBy::Nothing && c.size_limit == 0;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    if (success) {
      EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    } else if (c.stop == StopBy::Nothing) {
      EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.err;
    } else {
      EXPECT_TRUE(r.stopped) << "the map was never written: " << r.err;
      EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.err;
    }
    // Every file and folder of the mapset is as it was.
    for (const auto& [name, content] : before) {
      const auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == content) << name << " is not as it was";
    }
    // What is new: the map's own files after a success; after kill -9 at
    // most hidden names (what the program had staged); else nothing.
    std::string added;
    for (const auto& [name, content] : after) {
      if (before.count(name)) continue;
      const bool mine = std::find(new_map.begin(), new_map.end(), name) != new_map.end();
      const bool hidden = name.find("/.") != std::string::npos;
      if (!(success && mine) && !(c.stop == StopBy::KillProgram && hidden)) added += " " + name;
    }
    EXPECT_EQ(added, "") << "written beside the map";
    if (success) {
      for (const std::string& f : new_map) EXPECT_TRUE(after.count(f)) << f << " missing";
    }
    // GRASS lists the user's maps (and the new one after a success) and
    // reads them as before.
    EXPECT_EQ(grass(loc, "g.list raster"), success ? "mine\nusermap\nusermap2\n" : "usermap\nusermap2\n");
    EXPECT_EQ(grass(loc, user_maps_query()), *user_maps_);
    if (success) {
      const std::string stats = grass(loc, "g.region raster=mine; r.univar -g map=mine");
      EXPECT_NE(stats.find("n=2250000\n"), std::string::npos) << stats;
      EXPECT_NE(stats.find("min=0\n"), std::string::npos) << stats;
      EXPECT_NE(stats.find("max=69983\n"), std::string::npos) << stats;
    }
    std::error_code ec;
    fs::remove_all(b / loc, ec);
    fs::remove_all(tmp, ec);
  }
}

}  // namespace
