// Landmark and polygon records of rundle, the table copies, and tollan,
// end to end through the stand-in host, with a round trip rundle -> tollan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "census_support.h"
#include "support/test_support.h"
#include "vkbase/messages.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/tables.h"

using namespace censustest;
using namespace testsupport;

namespace {

// Rundle turns coverages into fixed-column census files and tollan turns such files back into
// coverages. Most tests build their input in a scratch directory, run a command there with
// run_qor, then check the exit code, the messages and what was left on disk. Census files are
// checked by column with lines_of and substr, coverages through the text of feat_dump cut down by
// rows_of. The copy test differs: it calls TAVO2TIGFL in this process and catches its messages
// with a sink. The helpers t7 and t8 build input records, so their column widths must stay in step
// with the offsets the tests use.
std::vector<std::string> lines_of_text(const std::string& all);
std::vector<std::string> lines_of(const fs::path& p) {
  return lines_of_text(read_file(p));
}

// An ASSERT inside load returns from load alone, so after a failed load the failure is recorded
// but the remaining samples and the calling test still go on.
void load_samples(const TempDir& tmp) {
  load(sample("lines.txt"), tmp / "lines");
  load(sample("polygons.txt"), tmp / "polygons");
  load(sample("landmarks.txt"), tmp / "landmarks");
}

std::vector<std::string> lines_of_text(const std::string& all) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    // A last line without a line feed is kept as a line, unlike in records(), which reports it as
    // a failure. Text that ends in a line feed gives no extra empty line, and a carriage return
    // stays part of its line.
    if (nl == std::string::npos) nl = all.size();
    out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Text already longer than n is returned whole, not cut, so an oversized number would shift every
// later column of its record.
std::string rjust(const std::string& s, size_t n) { return std::string(n > s.size() ? n - s.size() : 0, ' ') + s; }

// Census type 7 and type 8 records.
std::string t7(int land, const std::string& cfcc, const std::string& name, const std::string& lon = "",
               const std::string& lat = "") {
  // The prefix is 10 characters and LAND takes the next 10, so "B" stands at offset 20, cfcc at 21
  // and the name at 24. The resize then pads or cuts the name to 30 characters, which puts the
  // coordinates at offset 54.
  std::string r = "7000501101" + rjust(std::to_string(land), 10) + "B" + cfcc + name;
  r.resize(54, ' ');
  // Both branches add 20 characters, for 74 before the line feed. An empty lon makes an area
  // landmark with no coordinates, whatever lat holds. A lon of one blank is not empty, so it gives
  // a blank longitude field followed by a real latitude.
  r += lon.empty() ? std::string(20, ' ') : rjust(lon, 10) + rjust(lat, 9) + " ";
  return r + "\n";
}
// The 15-character prefix puts the polygon number at offsets 15 to 24 and the landmark number at
// 25 to 34; the closing blank makes 36 characters, the length expected of rundle's own type 8
// records.
std::string t8(int poly, int land) {
  return "800050110101101" + rjust(std::to_string(poly), 10) + rjust(std::to_string(land), 10) + " \n";
}

// The match may span lines, which the tests use to check that two dump lines follow each other
// directly.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The ROW lines of one table in a dump.
std::vector<std::string> rows_of(const std::string& dump, const std::string& table) {
  std::vector<std::string> rows;
  bool in = false;
  for (const auto& l : lines_of_text(dump)) {
    // Every TABLE line switches collecting on or off, and the whole line must match, so a name
    // that merely starts the same is not taken. A table that is absent and one without rows both
    // give an empty result.
    if (l.rfind("TABLE ", 0) == 0) in = l == "TABLE " + table;
    else if (in && l.rfind("ROW ", 0) == 0) rows.push_back(l.substr(4));
  }
  return rows;
}

}  // namespace

TEST(RundleLandmarks, FullRunWritesSortedLandmarksAndPolygonFiles) {
  TempDir tmp("census");
  load_samples(tmp);
  auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto r7 = lines_of(tmp / "out7");
  ASSERT_EQ(r7.size(), 3u);
  for (const auto& l : r7) EXPECT_EQ(l.size(), 74u);
  // The numbers are right-aligned, so text order agrees with number order: 5, 20, 100.
  // Left-aligned they would sort as 100, 20, 5.
  EXPECT_EQ(r7[0].substr(10, 10), "         5");
  EXPECT_EQ(r7[1].substr(10, 10), "        20");
  EXPECT_EQ(r7[2].substr(10, 10), "       100");
  // The point landmark has a 10-wide longitude, a 9-wide latitude and a closing blank. Six
  // decimals are implied, so -86300000 stands for -86.3.
  EXPECT_EQ(r7[1].substr(54), " -86300000+32350000 ");
  EXPECT_EQ(r7[2].substr(0, 54), "7000501101       100BH31Lake Pond                     ");
  // An area landmark has no point of its own, so its coordinate columns are blank but still
  // present, which keeps the record at 74 characters.
  EXPECT_EQ(r7[2].substr(54), std::string(20, ' '));
  auto r8 = lines_of(tmp / "out8");
  ASSERT_EQ(r8.size(), 4u);
  for (const auto& l : r8) EXPECT_EQ(l.size(), 36u);
  auto rp = lines_of(tmp / "outp");
  ASSERT_EQ(rp.size(), 3u);
  EXPECT_EQ(rp[0], "P00050110101101      1001 -86310000+32310000");
  auto ra = lines_of(tmp / "outa");
  ASSERT_EQ(ra.size(), 1u);
  EXPECT_EQ(ra[0].size(), 98u);  // the 120-byte row's first 98 bytes
  EXPECT_FALSE(has(ra[0], "BEYOND"));
  EXPECT_EQ(lines_of(tmp / "outi").front().size(), 52u);
  EXPECT_EQ(lines_of(tmp / "out9").front().size(), 88u);
  EXPECT_TRUE(has(r.err, "  Creating area landmarks file..."));
  EXPECT_TRUE(has(r.err, "  Creating polygon location file..."));
  EXPECT_TRUE(has(r.err, "  Creating record Type 9..."));
  EXPECT_TRUE(has(r.err, "  Record Type C file does not exist."));
  EXPECT_FALSE(fs::exists(tmp / "outc"));
}

TEST(RundleLandmarks, BaseNameWithShellCharactersSortsTheRightFile) {
  TempDir tmp("census");
  load_samples(tmp);
  // A shell that read this name unquoted would split it at the spaces and run the touch commands,
  // leaving the files looked for below. The lone single quote would also end a plain single-quoted
  // string early.
  const std::string base = "odd name; touch pwned $(touch pwned2) 'q";
  // The empty argument holds the place of the polygon coverage, so that "landmarks" is still taken
  // as the third one.
  auto r = run_qor({"rundle", "rundle", base, "lines", "", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto r7 = lines_of(tmp / (base + "7"));
  ASSERT_EQ(r7.size(), 3u);
  EXPECT_EQ(r7[0].substr(10, 10), "         5");
  EXPECT_EQ(r7[2].substr(10, 10), "       100");
  EXPECT_FALSE(fs::exists(tmp / "pwned"));
  EXPECT_FALSE(fs::exists(tmp / "pwned2"));
  EXPECT_FALSE(fs::exists(tmp / (base + "p")));  // no polygon coverage given
}

TEST(RundleLandmarks, UnsortableFile7IsReportedAndPolygonsFollow) {
  TempDir tmp("census");
  load_samples(tmp);
  fs::create_directory(tmp / "fakebin");
  write_file(tmp / "fakebin" / "sort", "#!/bin/sh\nexit 2\n");
  // The script needs its execute permission, or the search along PATH would pass over it and find
  // the real sort.
  fs::permissions(tmp / "fakebin" / "sort", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The fake directory goes in front of the old PATH rather than replacing it, so sort is the one
  // program swapped and others are still found.
  auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons", "landmarks"}, tmp.path(),
                   {"PATH=" + (tmp / "fakebin").string() + ":" + (path ? path : "/usr/bin:/bin")});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(has(r.err, "Unable to sort Tiger file out7")) << r.err;
  // A failed sort sets the exit code but does not stop the run: the polygon files are made after
  // it and are kept.
  EXPECT_TRUE(fs::exists(tmp / "outp"));
  EXPECT_TRUE(fs::exists(tmp / "outa"));
}

TEST(RundleLandmarks, NoType8TableStillSortsPointLandmarks) {
  TempDir tmp("census");
  load(sample("lines.txt"), tmp / "lines");
  std::string text = sample("landmarks.txt");
  // This cuts from the .TYPE8 heading to the end of the text, so the rows appended below fall into
  // the table that stood before it. If a heading is not found, erase and insert throw, so a
  // changed sample cannot slip through unnoticed.
  text.erase(text.find("TABLE .TYPE8"));
  text.insert(text.find("TABLE .XCODE"), "LAB 2 0 -86.1 32.1\nLAB 3 0 -86.2 32.2\n");
  // The added landmarks come as 9 and then 3, after the sample's 20, so the expected order 3, 9,
  // 20 can come only from sorting.
  text += "ROW 2|7|0005|01|101|         9|B|D43|Two\nROW 3|7|0005|01|101|         3|B|D43|Three\n";
  load(text, tmp / "landmarks");
  auto r = run_qor({"rundle", "rundle", "out", "lines", "", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "out8"));
  auto r7 = lines_of(tmp / "out7");
  ASSERT_EQ(r7.size(), 3u);
  EXPECT_EQ(r7[0].substr(10, 10), "         3");
  EXPECT_EQ(r7[1].substr(10, 10), "         9");
  EXPECT_EQ(r7[2].substr(10, 10), "        20");
}

TEST(RundleLandmarks, PolygonPointWithoutXcodeRowIsSkipped) {
  TempDir tmp("census");
  load(sample("lines.txt"), tmp / "lines");
  std::string text = sample("polygons.txt");
  // Giving the row user-id 9 leaves label point 2 without a match while the table keeps its row
  // count.
  text.replace(text.find("ROW 2|P"), 5, "ROW 9");
  load(text, tmp / "polygons");
  auto r = run_qor({"rundle", "rundle", "out", "lines", "polygons"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(has(r.err, "Label point with user-id 2 has no .XCODE record")) << r.err;
  auto rp = lines_of(tmp / "outp");
  // Points 1001 and 1003 are still written; the missing row costs its own point and the exit code,
  // not the file.
  ASSERT_EQ(rp.size(), 2u);
  EXPECT_EQ(rp[1].substr(15, 10), "      1003");
}

TEST(RundleCopies, TableCopyCases) {
  TempDir tmp("census");
  // The first table has items but no rows, the second has one row of 1 + 40 characters. Together
  // with a type that has no table and a type that is not supported, they cover the four outcomes
  // checked below.
  load("COVERAGE\nTABLE .TYPE6\nITEM RT 1 1 2 0\nTABLE .TYPEZ\nITEM RT 1 1 2 0\nITEM REST 40 40 2 0\nROW Z|abc\n",
       tmp / "cov");
  std::vector<std::string> msgs;
  // The sink holds msgs by reference, so it must be taken out again before this test returns and
  // msgs is destroyed.
  mes_set_sink([&](int, const std::string& l) { msgs.push_back(l); });
  std::string cover = (tmp / "cov").string(), base = (tmp / "o").string();
  auto copy = [&](const char* type) {
    // The start value is none of the expected results, so a call that left status unset would show
    // up.
    int status = 99;
    TAVO2TIGFL(type, 1, cover.c_str(), static_cast<int>(cover.size()), base.c_str(), static_cast<int>(base.size()),
               status);
    return status;
  };
  EXPECT_EQ(copy("6"), 0);  // no rows: no file remains
  EXPECT_EQ(msgs.back(), "  Creating Address range and zip code data...");
  EXPECT_FALSE(fs::exists(tmp / "o6"));
  // A missing table gives -1, while an empty table and an unsupported type both give 0; for those
  // two the message tells what happened.
  EXPECT_EQ(copy("H"), -1);
  EXPECT_EQ(msgs.back(), "  Record Type H file does not exist.");
  EXPECT_EQ(copy("Z"), 0);
  // The type letter is lowered in the file name. The 41-character row is cut to a 26-character
  // record: "Zabc" and 22 blanks.
  EXPECT_EQ(read_file(tmp / "oz"), "Zabc" + std::string(22, ' ') + "\n");
  EXPECT_EQ(copy("Q"), 0);
  EXPECT_EQ(msgs.back(), "(TAVO2TIGFL)  Do not support file Type Q.");
  mes_set_sink(nullptr);
}

TEST(Tollan, PolygonAndLandmarkParts) {
  TempDir tmp("census");
  write_file(tmp / "p.txt",
             "P00050110101101      1001 -86310000+32310000\n"
             "P00050110101101      1002 -86250000+32402000\n"
             "P00050110101101      1003  86200000-32450000\n");
  write_file(tmp / "i.txt", "I0005        3001101 01101      100101101      1002 \n");
  // The landmarks come as 30, 20, 40, 10 and the links below are out of order too, so the expected
  // results hold only if tollan puts both in LAND order before matching them.
  const std::string f7 = t7(30, "D81", "Second Area") + t7(20, "H31", "Lake Pond") +
                         t7(40, "D43", "Point Two", "-86200000", "+32200000") +
                         t7(10, "D43", "Point One", "-86100000", "+32100000");
  const std::string f8 = t8(1001, 20) + t8(1005, 30) + t8(1002, 20) + t8(1003, 20);
  write_file(tmp / "t7", f7);
  write_file(tmp / "t8", f8);
  // Arguments go by position: the polygon coverage and its files first, the landmark coverage and
  // its two files last, with empty strings for files not given.
  auto r = run_qor({"tollan", "tollan", "pc", "p.txt", "i.txt", "", "", "missing9", "", "", "lc", "t7", "t8"},
                   tmp.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;  // the missing type 9 file
  size_t reading9 = r.err.find("Reading TIGER type 9 records...");
  // This must hold before the next search, which starts at reading9 to prove that the error comes
  // after the reading message.
  ASSERT_NE(reading9, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Cannot open TIGER Type 9 file", reading9), std::string::npos);

  int status = 0;
  std::string pd = feat_dump((tmp / "pc").string(), status);
  ASSERT_EQ(status, 0);
  // The third record has a blank for the longitude's sign and a minus for the latitude, so it must
  // read as 86.2 -32.45, with the blank taken as plus.
  EXPECT_TRUE(has(pd, "LAB 1 0 -86.31 32.31\nLAB 2 0 -86.25 32.402\nLAB 3 0 86.2 -32.45\n")) << pd;
  auto xrows = rows_of(pd, ".XCODE");
  ASSERT_EQ(xrows.size(), 3u);
  EXPECT_EQ(xrows[2], "3|P|0005|01|101|01101|      1003|  86200000|-32450000");
  EXPECT_TRUE(has(pd, "ITEM PC-ID 4 5 5 0 1"));
  EXPECT_EQ(rows_of(pd, ".TYPEI").size(), 1u);

  std::string ld = feat_dump((tmp / "lc").string(), status);
  ASSERT_EQ(status, 0);
  // Points are numbered in LAND order, not file order: landmark 10 becomes label 1 and landmark 40
  // label 2. Area landmarks 20 and 30 get no label and no .XCODE row.
  EXPECT_TRUE(has(ld, "LAB 1 0 -86.1 32.1\nLAB 2 0 -86.2 32.2\n")) << ld;
  auto x7 = rows_of(ld, ".XCODE");
  ASSERT_EQ(x7.size(), 2u);
  EXPECT_EQ(x7[0].substr(0, 24), "1|7|0005|01|101|        ");
  auto r8 = rows_of(ld, ".TYPE8");
  ASSERT_EQ(r8.size(), 4u);
  // The three links to landmark 20 come first, each carrying a copy of that landmark's class and
  // name; the link to 30 follows, though it was second in the file.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(has(r8[static_cast<size_t>(i)], "|        20|B|H31|Lake Pond")) << r8[i];
  EXPECT_TRUE(has(r8[3], "      1005|        30|B|D81|Second Area"));

  // CRLF line ends give the same coverages.
  TempDir crlf("census");
  auto to_crlf = [](std::string s) {
    std::string o;
    for (char c : s) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return o;
  };
  write_file(crlf / "p.txt", to_crlf(read_file(tmp / "p.txt")));
  write_file(crlf / "i.txt", to_crlf(read_file(tmp / "i.txt")));
  write_file(crlf / "t7", to_crlf(f7));
  write_file(crlf / "t8", to_crlf(f8));
  auto r2 = run_qor({"tollan", "tollan", "pc", "p.txt", "i.txt", "", "", "missing9", "", "", "lc", "t7", "t8"},
                    crlf.path());
  EXPECT_EQ(feat_dump((crlf / "pc").string(), status), pd);
  EXPECT_EQ(feat_dump((crlf / "lc").string(), status), ld);
}

TEST(Tollan, MissingFilesStopTheRightParts) {
  TempDir tmp("census");
  write_file(tmp / "p.txt", "P00050110101101      1001 -86310000+32310000\n");
  write_file(tmp / "t7", t7(20, "H31", "Lake Pond") + t7(21, "D43", "School", "-86100000", "+32100000"));
  // No type I file: the run stops, the polygon coverage it made goes, and no
  // landmark coverage is made.
  auto r = run_qor({"tollan", "tollan", "pc", "p.txt", "noi", "", "", "", "", "", "lc", "t7", "t8"}, tmp.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(has(r.err, "Cannot open TIGER Area Boundaries file")) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "pc"));
  EXPECT_FALSE(fs::exists(tmp / "lc"));
  // No type 8 file (its message) or an empty one: the point landmark is
  // stored all the same, with no TYPE8 row.
  for (const bool absent : {true, false}) {
    SCOPED_TRACE(absent ? "no type 8 file" : "an empty type 8 file");
    fs::remove_all(tmp / "lc");
    // The case without the file must run first, because this write leaves t8 in place for the rest
    // of the test.
    if (!absent) write_file(tmp / "t8", "");
    auto r2 = run_qor({"tollan", "tollan", "", "", "", "", "", "", "", "", "lc", "t7", "t8"}, tmp.path());
    EXPECT_EQ(r2.exit_code, 0) << r2.err;
    EXPECT_EQ(has(r2.err, "TIGER Area Landmark file does not exist"), absent) << r2.err;
    int status = 0;
    std::string ld = feat_dump((tmp / "lc").string(), status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(has(ld, "LAB 1 0 -86.1 32.1\n")) << ld;
    auto x7 = rows_of(ld, ".XCODE");
    // Area landmark 20 has no link to carry it here, so just the point landmark 21 is stored.
    ASSERT_EQ(x7.size(), 1u);
    EXPECT_TRUE(has(x7[0], "|D43|School")) << x7[0];
    EXPECT_TRUE(rows_of(ld, ".TYPE8").empty());
  }
  // No type 7 file: no landmark coverage is made, and the run does not end
  // as if it had made one.
  fs::remove_all(tmp / "lc");
  auto r3 = run_qor({"tollan", "tollan", "", "", "", "", "", "", "", "", "lc", "no7", "t8"}, tmp.path());
  EXPECT_EQ(r3.exit_code, 1) << r3.err;
  EXPECT_TRUE(has(r3.err, "TIGER Landmark Feature file does not exist")) << r3.err;
  EXPECT_FALSE(fs::exists(tmp / "lc"));
}

TEST(Tollan, LinkWithoutItsLandmarkDoesNotHideLaterOnes) {
  TempDir tmp("census");
  write_file(tmp / "t7", t7(20, "H31", "Lake Pond") + t7(30, "D81", "Park"));
  // Landmark 25 has no type 7 record. A matcher that reads past 30 while looking for 25 would then
  // lose links 1003 and 1004, so both are expected below, and the stray link is dropped without an
  // error.
  write_file(tmp / "t8", t8(1001, 20) + t8(1002, 25) + t8(1003, 30) + t8(1004, 30));
  auto r = run_qor({"tollan", "tollan", "", "", "", "", "", "", "", "", "lc", "t7", "t8"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int status = 0;
  auto rows = rows_of(feat_dump((tmp / "lc").string(), status), ".TYPE8");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(has(rows[0], "      1001|        20|B|H31|Lake Pond"));
  EXPECT_TRUE(has(rows[1], "      1003|        30|B|D81|Park"));
  EXPECT_TRUE(has(rows[2], "      1004|        30|B|D81|Park"));
}

TEST(Tollan, RundleOutputReadsBackToTheSourceData) {
  TempDir tmp("census");
  load_samples(tmp);
  auto r = run_qor({"rundle", "rundle", "tgr", "lines", "polygons", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The base name tgr with the type letter or digit added gives the names rundle wrote, so each
  // file goes straight into its place here.
  auto t = run_qor({"tollan", "tollan", "pc", "tgrp", "tgri", "tgra", "", "tgr9", "", "", "lc", "tgr7", "tgr8"},
                   tmp.path());
  ASSERT_EQ(t.exit_code, 0) << t.err;
  int status = 0;
  std::string src = feat_dump((tmp / "polygons").string(), status);
  std::string back = feat_dump((tmp / "pc").string(), status);
  // Polygon points: same places, numbered in file order; XCODE rows keep
  // the record's identifying columns.
  EXPECT_TRUE(has(back, "LAB 1 0 -86.31 32.31\nLAB 2 0 -86.25 32.402\nLAB 3 0 -86.2 32.45\n")) << back;
  auto sx = rows_of(src, ".XCODE"), bx = rows_of(back, ".XCODE");
  ASSERT_EQ(sx.size(), bx.size());
  for (size_t i = 0; i < sx.size(); ++i) EXPECT_EQ(bx[i].substr(0, 30), sx[i].substr(0, 30));
  EXPECT_EQ(rows_of(back, ".TYPEI"), rows_of(src, ".TYPEI"));
  EXPECT_EQ(rows_of(back, ".TYPE9"), rows_of(src, ".TYPE9"));
  // Landmarks: the point landmark and every polygon link.
  std::string lsrc = feat_dump((tmp / "landmarks").string(), status);
  std::string lback = feat_dump((tmp / "lc").string(), status);
  EXPECT_TRUE(has(lback, "LAB 1 0 -86.3 32.35\n"));
  auto s8 = rows_of(lsrc, ".TYPE8"), b8 = rows_of(lback, ".TYPE8");
  // LAND starts at offset 31 of a dumped row and is right-aligned, so comparing text compares
  // numbers. The sort must be stable: links of one landmark keep their source order, and the rows
  // are compared one by one below.
  std::stable_sort(s8.begin(), s8.end(), [](const std::string& a, const std::string& b) {
    return a.substr(31, 10) < b.substr(31, 10);  // by LAND, as the census sort orders them
  });
  EXPECT_EQ(b8, s8);
}

TEST(Tollan, IndependentReaderSeesLandmarksAndPolygonPoints) {
  const fs::path ogrinfo = "/usr/bin/ogrinfo";
  if (!fs::exists(ogrinfo)) GTEST_SKIP() << "ogrinfo (gdal-bin) not installed";
  TempDir tmp("census");
  load_samples(tmp);
  // The type digit is added to the base name, giving tgr01101.rt1, the file name that is handed to
  // ogrinfo below.
  auto r = run_qor({"rundle", "rundle", "tgr01101.rt", "lines", "polygons", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto o = run({ogrinfo.string(), "--config", "GDAL_ENABLE_DEPRECATED_DRIVER_TIGER", "YES", "-ro", "-q",
                "tgr01101.rt1", "Landmarks", "PIP"},
               tmp.path());
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(has(o.out, "LAND (Integer) = 20")) << o.out;
  // The search text runs over the line break, which ties the point to this very landmark and not
  // just to some feature in the output.
  EXPECT_TRUE(has(o.out, "LANAME (String) = Capitol\n  POINT (-86.3 32.35)")) << o.out;
  EXPECT_TRUE(has(o.out, "POLYID (Integer) = 1002\n  POINT (-86.25 32.402)")) << o.out;
}

// The landmarks of census files as GDAL's census reader lists them, one
// block of fields and geometry a landmark, sorted.
std::vector<std::string> ogr_landmarks(const fs::path& dir, const std::string& file) {
  auto o = run({tool_path("ogrinfo"), "--config", "GDAL_ENABLE_DEPRECATED_DRIVER_TIGER", "YES", "-ro", "-q", file, "Landmarks"},
               dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  std::vector<std::string> out;
  for (const std::string& line : lines_of_text(o.out)) {
    // The heading line starts a new block but is not stored, since it carries the reader's own
    // feature number. Lines before the first heading are dropped, and so are blank ones.
    if (line.rfind("OGRFeature(Landmarks)", 0) == 0) out.emplace_back();
    else if (!out.empty() && !line.empty()) out.back() += line + "\n";
  }
  // Sorting makes two lists comparable even where the files hold the landmarks in a different
  // order.
  std::sort(out.begin(), out.end());
  return out;
}

// rundle -> tollan -> rundle keeps every landmark of the sample coverage as
// GDAL reads them; without the type 8 file, or with it empty, every point
// landmark is kept (the area landmarks live in the type 8 links).
TEST(Tollan, RoundTripKeepsTheLandmarksWhateverTheType8FileHolds) {
  if (!have_tool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) not installed";
  TempDir tmp("census");
  load_samples(tmp);
  auto r = run_qor({"rundle", "rundle", "tgr01101.rt", "lines", "", "landmarks"}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> source = ogr_landmarks(tmp.path(), "tgr01101.rt1");
  // Taken from the sorted source in order, this list is sorted as well and can be compared
  // directly with what ogr_landmarks returns.
  std::vector<std::string> points;
  for (const std::string& l : source)
    if (has(l, "POINT (")) points.push_back(l);
  ASSERT_FALSE(points.empty());
  // Without area landmarks in the sample, the "as written" case would expect the same list as the
  // other two and prove nothing more.
  ASSERT_GT(source.size(), points.size()) << "the sample has area landmarks too";
  for (const char* type8 : {"as written", "empty", "absent"}) {
    SCOPED_TRACE(type8);
    const fs::path dir = tmp / (std::string("t8-") + type8);
    fs::create_directories(dir / "back");
    // Each case works on its own copies, so emptying or removing its type 8 file leaves the other
    // cases untouched.
    for (const char* t : {"1", "2", "7", "8"}) fs::copy_file(tmp / ("tgr01101.rt" + std::string(t)), dir / ("tgr01101.rt" + std::string(t)));
    if (std::string(type8) == "empty") write_file(dir / "tgr01101.rt8", "");
    if (std::string(type8) == "absent") fs::remove(dir / "tgr01101.rt8");
    auto t = run_qor({"tollan", "tollan", "", "", "", "", "", "", "", "", "lc", "tgr01101.rt7", "tgr01101.rt8"},
                     dir);
    ASSERT_EQ(t.exit_code, 0) << t.err;
    EXPECT_EQ(has(t.err, "TIGER Area Landmark file does not exist"), std::string(type8) == "absent") << t.err;
    load(sample("lines.txt"), dir / "back" / "lines");
    // The coverage moves next to a freshly loaded line coverage, because the second rundle run
    // needs both, and its output uses the same file names as the copies one level up.
    fs::rename(dir / "lc", dir / "back" / "lc");
    auto b = run_qor({"rundle", "rundle", "tgr01101.rt", "lines", "", "lc"}, dir / "back");
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(ogr_landmarks(dir / "back", "tgr01101.rt1"), std::string(type8) == "as written" ? source : points);
  }
}

// A run stopped by an unreadable coordinate removes every coverage it made;
// the P part's stop comes before the landmark coverage, the landmark part's
// after the polygon coverage was complete.
TEST(Tollan, UnreadableCoordinateLeavesNoCoverage) {
  const std::string good_p = "P00050110101101      1001 -86310000+32310000\n";
  const std::string bad_p = "P00050110101101      1002 -86x50000+32402000\n";
  const std::string good_7 = t7(10, "D43", "Point One", "-86100000", "+32100000");
  const std::string bad_7 = t7(40, "D43", "Point Two", "-86x00000", "+32200000");
  // Fields cut off by the end of the line or left blank cannot be read
  // either: they would make points at 0 0.
  const std::string short_p = "P0005\n";
  // The 19 blanks fill both fields, 10 for longitude and 9 for latitude, so this record has its
  // full length and fails on content alone.
  const std::string blank_p = "P00050110101101      1002" + std::string(19, ' ') + "\n";
  // What is left of the latitude, "+324", looks like a number but fills 4 of its 9 columns, so it
  // must be refused for its length.
  const std::string cut_p = "P00050110101101      1002 -86250000+324\n";
  // The single blank makes t7 write a blank longitude beside a real latitude. With both blank, the
  // record would pass as an area landmark.
  const std::string blank_7 = t7(40, "D43", "Point Two", " ", "+32200000");
  struct Case {
    std::string p, f7;
  } cases[] = {{good_p + bad_p, good_7}, {good_p, good_7 + bad_7}, {short_p, good_7},
               {good_p + blank_p, good_7}, {good_p + cut_p, good_7}, {good_p, good_7 + blank_7}};
  for (const Case& c : cases) {
    TempDir tmp("census");
    write_file(tmp / "p.txt", c.p);
    write_file(tmp / "i.txt", "I0005        3001101 01101      100101101      1002 \n");
    write_file(tmp / "t7", c.f7);
    write_file(tmp / "t8", t8(1001, 20));
    auto r = run_qor({"tollan", "tollan", "pc", "p.txt", "i.txt", "", "", "", "", "", "lc", "t7", "t8"}, tmp.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "error in tgrpnt, exiting")) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "pc")) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "lc")) << r.err;
  }
}
