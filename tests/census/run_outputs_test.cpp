// What a census run leaves: older files of its output names stay as they
// were when the run fails, and the index it builds in an input coverage is
// written under a name no one can plant a link at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "census/census_support.h"
#include "support/test_support.h"

using namespace censustest;
using namespace testsupport;

namespace {

void load_samples(const TempDir& tmp) {
  load(sample("lines.txt"), tmp / "lines");
  load(sample("polygons.txt"), tmp / "polygons");
  load(sample("landmarks.txt"), tmp / "landmarks");
}

void expect_nothing_hidden(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
}

}  // namespace

TEST(RundleOutputs, AFailedRunKeepsTheFilesItWasReplacing) {
  TempDir tmp("census-keep");
  load_samples(tmp);
  for (const char* f : {"out1", "out2", "outp"}) write_file(tmp / f, std::string("keep-") + f + "\n");
  // The lines are converted, then the polygon coverage cannot be read.
  auto r = run_qor({"rundle", "rundle", "out", "lines", "nosuch", "landmarks"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Error opening LAB file in coverage nosuch"), std::string::npos) << r.err;
  for (const char* f : {"out1", "out2", "outp"}) EXPECT_EQ(read_file(tmp / f), std::string("keep-") + f + "\n") << f;
  EXPECT_FALSE(fs::exists(tmp / "out4"));
  expect_nothing_hidden(tmp.path());
  // A run that ends well replaces them.
  r = run_qor({"rundle", "rundle", "out", "lines", "polygons", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(tmp / "out1"), "keep-out1\n");
  expect_nothing_hidden(tmp.path());
}

TEST(RundleOutputs, AnIndexIsNeverWrittenThroughAPlantedLink) {
  TempDir tmp("census-link");
  load_samples(tmp);
  const fs::path table = tmp / "lines" / "LINES.ACODE";
  fs::remove(table / "x1.idx");
  write_file(tmp / "victim.txt", "victim\n");
  fs::create_symlink("../../victim.txt", table / "x1.idx.tmp");
  auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(tmp / "victim.txt"), "victim\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(table / "x1.idx")));
  expect_nothing_hidden(tmp.path());
}
