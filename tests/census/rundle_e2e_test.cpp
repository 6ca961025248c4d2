// rundle end to end through the stand-in host: the driver's order and
// stops, the census files it leaves, and an independent reader of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census_support.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

using namespace censustest;
using namespace testsupport;

namespace {

void expect_fixed(const fs::path& p, size_t length, size_t count) {
  auto r = records(p);
  EXPECT_EQ(r.size(), count) << p;
  for (const auto& l : r) EXPECT_EQ(l.size(), length) << p;
  EXPECT_EQ(read_file(p).find('\r'), std::string::npos);
}

}  // namespace

TEST(RundleRun, LineCoverageGivesFiles1245) {
  TempDir tmp("rundle");
  load(sample("lines.txt"), tmp / "lines");
  auto r = run_qor({"rundle", "rundle", "tgr01101.rt", "lines"}, tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Creating basic data file and shape point file..."), std::string::npos);
  EXPECT_NE(r.err.find("Creating feature names index and file..."), std::string::npos);
  EXPECT_NE(r.err.find("Address range and zip code data file (Type 6) does not exist."), std::string::npos);
  EXPECT_NE(r.err.find("Record Type H file does not exist."), std::string::npos);
  expect_fixed(tmp / "tgr01101.rt1", 228, 3);
  expect_fixed(tmp / "tgr01101.rt2", 208, 3);
  expect_fixed(tmp / "tgr01101.rt4", 58, 3);
  expect_fixed(tmp / "tgr01101.rt5", 52, 4);
  auto r4 = records(tmp / "tgr01101.rt4");
  ASSERT_EQ(r4.size(), 3u);
  EXPECT_EQ(r4[0].substr(0, 18), "40005        10  1");
  EXPECT_EQ(r4[1].substr(0, 18), "40005        20  1");
  EXPECT_EQ(r4[2].substr(0, 18), "40005        30  1");
  EXPECT_FALSE(fs::exists(tmp / "tgr01101.rt6"));
  EXPECT_FALSE(fs::exists(tmp / "tgr01101.rth"));
}

TEST(RundleRun, MisplacedAcodeItemStopsBeforeAnyFile) {
  TempDir tmp("rundle");
  std::string text = sample("lines.txt");
  text.replace(text.find("ITEM BLKR 4 4 2 0 191"), 21, "ITEM BLKR 4 4 2 0 190");
  load(text, tmp / "lines");
  auto r = run_qor({"rundle", "rundle", "out", "lines"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Item BLKR is not in correct position in ACODE file"), std::string::npos) << r.err;
  for (const char* f : {"out1", "out2", "out4", "out5"}) EXPECT_FALSE(fs::exists(tmp / f)) << f;
}

// The run stops after files 1 and 2, and a stopped run leaves none of its
// files behind.
TEST(RundleRun, MissingType5TableStopsAfterFiles1And2) {
  TempDir tmp("rundle");
  std::string text = sample("lines.txt");
  text.erase(text.find("TABLE .TYPE5"));
  load(text, tmp / "lines");
  auto r = run_qor({"rundle", "rundle", "out", "lines"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Error opening lines.TYPE5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Creating basic data file"), std::string::npos) << r.err;
  for (const char* f : {"out1", "out2", "out4"}) EXPECT_FALSE(fs::exists(tmp / f)) << f;
  EXPECT_EQ(r.err.find("Type 6"), std::string::npos);
}

// OGR's census reader (gdal-bin) as an independent check of files 1 and 2.
TEST(RundleRun, IndependentReaderSeesLinesAndShapePoints) {
  const fs::path ogrinfo = "/usr/bin/ogrinfo";
  if (!fs::exists(ogrinfo)) GTEST_SKIP() << "ogrinfo (gdal-bin) not installed";
  TempDir tmp("rundle");
  load(sample("lines.txt"), tmp / "lines");
  auto r = run_qor({"rundle", "rundle", "TGR01101.RT", "lines"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto o = run({ogrinfo.string(), "--config", "GDAL_ENABLE_DEPRECATED_DRIVER_TIGER", "YES", "-ro", "-al", "-q",
                "TGR01101.RT1", "CompleteChain"},
               tmp.path());
  ASSERT_EQ(o.exit_code, 0) << o.err;
  for (const char* id : {"TLID (Integer) = 30", "TLID (Integer) = 10", "TLID (Integer) = 20"})
    EXPECT_NE(o.out.find(id), std::string::npos) << id << "\n" << o.out;
  // Line 10 has 13 vertices, shape points included.
  EXPECT_NE(o.out.find("LINESTRING (-86.4 32.3,-86.39 32.305,"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("-86.29 32.355,-86.28 32.36)"), std::string::npos) << o.out;
}

// The shipped sample coverages and the product's template tables are the
// loaded forms of their text sources.
TEST(RundleRun, ShippedSamplesMatchTheirText) {
  TempDir tmp("rundle");
  struct Pair {
    fs::path built;
    std::string text;
  } pairs[] = {
      {data("census/lines"), "lines.txt"},
      {data("census/polygons"), "polygons.txt"},
      {data("census/landmarks"), "landmarks.txt"},
      {fs::path(GIS_SOURCE_DIR) / "share" / "templates", "templates.txt"},
  };
  for (const auto& p : pairs) {
    fs::path target = tmp / p.built.filename().string();
    load(sample(p.text), target);
    int s1 = 1, s2 = 1;
    EXPECT_EQ(feat_dump(p.built.string(), s1), feat_dump(target.string(), s2)) << p.text;
    EXPECT_EQ(s1, 0);
  }
  // rundle runs on a copy of the shipped samples as they stand.
  fs::copy(data("census"), tmp / "copy", fs::copy_options::recursive);
  auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons", "landmarks"}, tmp / "copy");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp / "copy" / "outp"));
}

// A damaged item index ends the run with a fatal message; the census files
// the run had written go with it.
TEST(RundleRun, FatalEndLeavesNoCensusFiles) {
  TempDir tmp("rundle");
  load(sample("lines.txt"), tmp / "lines");
  auto r = run_qor({"rundle", "rundle", "out", "lines"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Point the first entry of every index of the ACODE table at a row that
  // does not exist (entries start at byte 20: value, then the row number).
  int damaged = 0;
  for (const auto& e : fs::directory_iterator(tmp / "lines" / "LINES.ACODE")) {
    if (e.path().extension() != ".idx") continue;
    std::string idx = read_file(e.path());
    ASSERT_GT(idx.size(), 32u);
    const int32_t row = 999999;
    std::memcpy(idx.data() + 28, &row, 4);
    write_file(e.path(), idx);
    ++damaged;
  }
  ASSERT_GT(damaged, 0);
  r = run_qor({"rundle", "rundle", "res", "lines"}, tmp.path());
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("Unable to read ACODE for user-id"), std::string::npos) << r.err;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    EXPECT_NE(e.path().filename().string().rfind("res", 0), 0u) << e.path();
  EXPECT_TRUE(fs::exists(tmp / "out1"));  // an earlier run's files stay
}

// An index entry that names another row of its table (the first entry's
// row 1 made 2) is not trusted: the run ends with a message naming the
// index, where it wrote that row's attributes under the entry's user-id.
TEST(RundleRun, IndexEntryNamingAnotherRowIsRefused) {
  struct Case {
    const char* coverage;
    const char* table;
    int exit_code;
  } cases[] = {{"lines", "LINES.ACODE", 3}, {"polygons", "POLYGONS.XCODE", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    TempDir tmp("rundle");
    load(sample("lines.txt"), tmp / "lines");
    load(sample("polygons.txt"), tmp / "polygons");
    auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons"}, tmp.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path idx = tmp / c.coverage / c.table / "x1.idx";
    std::string bytes = read_file(idx);
    ASSERT_GT(bytes.size(), 32u);
    int32_t row = 0;
    std::memcpy(&row, bytes.data() + 28, 4);
    ASSERT_EQ(row, 1);
    row = 2;
    std::memcpy(bytes.data() + 28, &row, 4);
    write_file(idx, bytes);
    r = run_qor({"rundle", "rundle", "res", "lines", "polygons"}, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find("x1.idx is damaged: its entry for user-id"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "res1"));
  }
}
