// Tests of the feature library stand-in: coverage files, tables, item
// indexes, geometry helpers and the text fixture format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

using namespace testsupport;

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

// A failed ASSERT here returns from this helper alone. The calling test goes on and fails at its
// own checks.
void load(const std::string& text, const fs::path& target) {
  std::string err;
  ASSERT_EQ(feat_load_text(text, target.string(), err), 0) << err;
}

// ITEM lines give name, stored width, output width, type, decimals and a start byte counted from
// 1. The last item starts at 39 and takes 8 bytes, so a row has 46. In the ROW lines a backslash
// keeps a bar as text, and the last row leaves three fields empty.
const char* kFixture =
    "COVERAGE DOUBLE\n"
    "ARC 10 1 2 0 0\n"
    "-100.5 40.25\n"
    "-100.25 40.5\n"
    "-100 41\n"
    "END\n"
    "ARC 20 2 3 0 0\n"
    "-100 41\n"
    "-99.125 40.1\n"
    "END\n"
    "LAB 7 0 -101 39.5\n"
    "LAB 8 0 -99 42.000001\n"
    "TABLE .XCODE\n"
    "ITEM STREETS-ID 4 5 5 0 1\n"
    "ITEM NAME 10 10 2 0 5\n"
    "ITEM COUNT 4 4 3 0 15\n"
    "ITEM AREA 8 10 4 2 19\n"
    "ITEM WHEN 8 8 1 0 27\n"
    "ITEM F4 4 12 6 3 35\n"
    "ITEM F8 8 18 6 5 39\n"
    "ROW 7|Main|12|3.25|20240131|1.5|0.1\n"
    "ROW 8| a\\|b|-3|0.00|19991231|-2|1e+300\n"
    "ROW 7|Elm||||0|0\n";

}  // namespace

TEST(VkfeatCoverage, ArcsAndLabelsReadBackExactly) {
  TempDir tmp("vkfeat");
  std::string cover = (tmp / "streets").string();
  load(kFixture, cover);

  int file = 0, status = 1, n = 0;
  ARCOPN(file, cover.c_str(), len(cover), 1, 1, status);
  ASSERT_EQ(status, 0);
  ARCREC(file, n);
  EXPECT_EQ(n, 2);
  arcrec a;
  int rec = 0;
  // A sequential read: the file's position moves on and rec returns the number of the arc read, so
  // the first call gives 1 although rec went in as 0.
  ARCRD(file, rec, a, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(rec, 1);
  EXPECT_EQ(a.userid, 10);
  EXPECT_EQ(a.npts, 3);
  EXPECT_EQ(a.xy, (std::vector<double>{-100.5, 40.25, -100.25, 40.5, -100, 41}));
  ARCRD(file, rec, a, status);
  EXPECT_EQ(a.userid, 20);
  ARCRD(file, rec, a, status);
  EXPECT_NE(status, 0);
  // Reading by number still works after the sequential read has run off the end.
  ARCRDR(file, 1, a, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(a.fnode, 1);
  EXPECT_EQ(a.tnode, 2);
  ARCRDR(file, 3, a, status);
  EXPECT_NE(status, 0);
  ARCCLS(file);

  LABOPN(file, cover.c_str(), len(cover), 1, 3, status);
  ASSERT_EQ(status, 0);
  LABREC(file, n);
  EXPECT_EQ(n, 2);
  labrec l;
  LABRD(file, rec, l, status);
  EXPECT_EQ(l.userid, 7);
  EXPECT_EQ(l.x, -101.0);
  LABRD(file, rec, l, status);
  EXPECT_EQ(l.y, 42.000001);
  LABCLS(file);

  double box[4];
  // The extent is worked out from both arcs and labels, and BNDGET then reads it back. The arcs
  // reach only from -100.5 to -99.125 and from 40.1 to 41, so all four sides of the box come from
  // the two labels.
  EXTCOV(cover.c_str(), len(cover), 4, status);
  ASSERT_EQ(status, 0);
  BNDGET(cover.c_str(), len(cover), box, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(box[0], -101.0);
  EXPECT_EQ(box[1], 39.5);
  EXPECT_EQ(box[2], -99.0);
  EXPECT_EQ(box[3], 42.000001);
  auto tics = tics_read(cover.c_str(), len(cover), status);
  ASSERT_EQ(tics.size(), 4u);
  // The four tics stand on the corners of the new extent. Index 2 is the corner with the largest x
  // and y.
  EXPECT_EQ(tics[2].x, -99.0);
  EXPECT_EQ(tics[2].y, 42.000001);

  int type = 0;
  CTYPE(cover.c_str(), len(cover), type);
  EXPECT_EQ(type, 2);
  std::string missing = (tmp / "nothing").string();
  ARCOPN(file, missing.c_str(), len(missing), 1, 1, status);
  // A coverage that does not exist gives -1, unlike a damaged file, which gives -3 in the next
  // test.
  EXPECT_EQ(status, -1);
}

// Arc files opened to read and PAL files are read from disk: records in any
// order, back and forth across many records, read the same as in file order
// (a polygon's arc list from the polygon read last), and a damaged file is
// refused when it opens.
TEST(VkfeatCoverage, ArcsAndPolygonsReadInAnyOrder) {
  TempDir tmp("vkfeat");
  std::string cover = (tmp / "lines").string();
  std::string t = "COVERAGE DOUBLE\n";
  constexpr int kArcs = 300;
  for (int i = 0; i < kArcs; ++i) {
    t += "ARC " + std::to_string(i + 1) + " " + std::to_string(i) + " 0 0 0\n";
    // Arc i gets 1 + i % 4 points, with y values 0.5, 1.5 and so on. The last y is therefore the
    // point count less 0.5: record 8 (i = 7) has 4 points and ends at 3.5.
    for (int k = 0; k < 1 + i % 4; ++k) t += std::to_string(i) + " " + std::to_string(k) + ".5\n";
    t += "END\n";
  }
  constexpr int kPolys = 200;
  for (int i = 0; i < kPolys; ++i) {
    t += "PAL " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 1\n";
    // Each arc entry of a polygon is three numbers, here i + k, k and i, so both the polygon and
    // the place in its list can be told from what is read.
    for (int k = 0; k < 1 + i % 3; ++k) t += std::to_string(i + k) + " " + std::to_string(k) + " " + std::to_string(i) + "\n";
    t += "END\n";
  }
  load(t, cover);
  int file = 0, status = 1, n = 0;
  ARCOPN(file, cover.c_str(), len(cover), 1, 1, status);
  ASSERT_EQ(status, 0);
  ARCREC(file, n);
  ASSERT_EQ(n, kArcs);
  auto check = [&](int rec, const arcrec& a) {
    EXPECT_EQ(a.userid, rec) << rec;
    EXPECT_EQ(a.fnode, rec - 1) << rec;
    // The counts are asserted before xy.back() is used, since a wrong or empty list would make
    // that call invalid. A failure leaves the lambda, not the test.
    ASSERT_EQ(a.npts, 1 + (rec - 1) % 4) << rec;
    ASSERT_EQ(a.xy.size(), 2u * a.npts);
    EXPECT_EQ(a.xy.back(), a.npts - 0.5) << rec;
  };
  arcrec a;
  // The numbers jump between both ends of the file and fall on either side of 64 and 128, so reads
  // go backwards as well as forwards.
  for (int rec : {300, 1, 64, 65, 66, 129, 128, 2, 299, 200, 199, 201}) {
    ARCRDR(file, rec, a, status);
    ASSERT_EQ(status, 0) << rec;
    check(rec, a);
  }
  int rec = 0;
  // The loop had its own rec, and this one is still 0. The answer 202 follows from record 201, the
  // last one read by number, so direct reads move the sequential position too.
  ARCRD(file, rec, a, status);  // the one after the last read
  EXPECT_EQ(rec, 202);
  check(202, a);
  ARCRDR(file, 301, a, status);
  EXPECT_NE(status, 0);
  ARCCLS(file);

  PALOPN(file, cover.c_str(), len(cover), 1, 1, status);
  ASSERT_EQ(status, 0);
  PALREC(file, n);
  ASSERT_EQ(n, kPolys);
  palrec buf;
  for (int rec : {200, 1, 65, 64, 130, 2, 199, 100}) {
    PALRDR(file, rec, buf, status);
    ASSERT_EQ(status, 0) << rec;
    EXPECT_EQ(buf.box[0], rec - 1) << rec;
    EXPECT_EQ(buf.box[2], rec) << rec;
    ASSERT_EQ(buf.narcs, 1 + (rec - 1) % 3) << rec;
    // Index 3 * (narcs - 1) is the first number of the last entry. For record 65, i is 64 and
    // there are two entries, so arcs[3] is 64 + 1 = 65.
    EXPECT_EQ(buf.arcs[3 * (buf.narcs - 1)], rec - 1 + buf.narcs - 1) << rec;
    // The arc list is asked for again without a record number, so it comes from the polygon PALRDR
    // read just before. Index 2 is the third number of the first entry, which is i.
    PALRDM(file, buf.narcs, buf, status);
    EXPECT_EQ(status, 0) << rec;
    EXPECT_EQ(buf.arcs[2], rec - 1) << rec;
  }
  PALRDR(file, 201, buf, status);
  EXPECT_NE(status, 0);
  PALCLS(file);

  // The files are cut short after their handles are closed. Losing even the last few bytes must be
  // noticed at open, before a record is asked for.
  fs::resize_file(fs::path(cover) / "pal", fs::file_size(fs::path(cover) / "pal") - 4);
  PALOPN(file, cover.c_str(), len(cover), 1, 1, status);
  EXPECT_EQ(status, -3);
  fs::resize_file(fs::path(cover) / "arc", fs::file_size(fs::path(cover) / "arc") - 8);
  ARCOPN(file, cover.c_str(), len(cover), 1, 1, status);
  EXPECT_EQ(status, -3);
}

TEST(VkfeatCoverage, WriteArcsAndBuildPointCoverage) {
  TempDir tmp("vkfeat");
  std::string cover = (tmp / "pts").string();
  int status = 1;
  COVCRE(cover.c_str(), len(cover), status);
  ASSERT_EQ(status, 0);
  COVCRE(cover.c_str(), len(cover), status);  // the name is taken now
  EXPECT_NE(status, 0);
  double p1[2] = {1.5, -2.0}, p2[2] = {3.0, 4.0};
  // PUTPNT names no coverage: the points go to the one COVCRE made, up to COVCLS. The refused
  // second COVCRE above must therefore leave the first one current.
  PUTPNT(1, p1);
  PUTPNT(2, p2);
  COVCLS(cover.c_str(), len(cover));

  int file = 0, n = 0, rec = 0;
  ARCOPN(file, cover.c_str(), len(cover), 2, 1, status);
  ASSERT_EQ(status, 0);
  arcrec a;
  a.userid = 5;
  a.npts = 2;
  a.xy = {0, 0, 10, 10};
  // With rec at 0 the arc is added at the end, and its new number comes back in rec.
  ARCWT(file, rec, a, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rec, 1);
  // The xy list still holds two points, that is 4 numbers, where 3 points would need 6.
  a.npts = 3;  // count not matching the points is refused
  rec = 0;
  ARCWT(file, rec, a, status);
  EXPECT_NE(status, 0);
  ARCCLS(file);

  LABOPN(file, cover.c_str(), len(cover), 1, 3, status);
  LABREC(file, n);
  EXPECT_EQ(n, 2);
  labrec l;
  LABRDR(file, 2, l, status);
  EXPECT_EQ(l.userid, 2);
  EXPECT_EQ(l.x, 3.0);
  LABCLS(file);
  // The written arc spans 0 to 10 both ways and the points lie at (1.5, -2) and (3, 4). Only the
  // lower y comes from a point; the other three sides come from the arc.
  EXTCOV(cover.c_str(), len(cover), 4, status);
  double box[4];
  BNDGET(cover.c_str(), len(cover), box, status);
  EXPECT_EQ(box[0], 0.0);
  EXPECT_EQ(box[1], -2.0);
  EXPECT_EQ(box[2], 10.0);
  EXPECT_EQ(box[3], 10.0);
}

TEST(VkfeatTables, DecodeEveryItemTypeAndRowLimits) {
  TempDir tmp("vkfeat");
  std::string cover = (tmp / "streets").string();
  load(kFixture, cover);
  char dir[128], owner[8], prefix[32];
  // Splits the coverage path into the directory, owner and name prefix that TAVOPN needs. The
  // prefix is in capitals, and the fixture's table .XCODE is found under it as STREETS.XCODE.
  TAVARC(cover.c_str(), len(cover), dir, 128, owner, 8, prefix, 32);
  EXPECT_EQ(std::string(prefix, 7), "STREETS");
  int table = 0, nrec = 0, status = 1;
  tavinf inf;
  // Table names match whatever their case: the capital form opens the same table below.
  TAVOPN("streets.xcode", 13, dir, 128, owner, 8, 1, table, nrec, inf, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(nrec, 3);
  EXPECT_EQ(inf.reclen, 46);
  TAVOPN("STREETS.NONE", 12, dir, 128, owner, 8, 1, table, nrec, inf, status);
  EXPECT_EQ(status, -1);
  // The failed open was given the same handle variable, so the table is opened again before rows
  // are read.
  TAVOPN("STREETS.XCODE", 13, dir, 128, owner, 8, 1, table, nrec, inf, status);

  char row[TAV_MAXREC];
  TAVGET(table, 2, row, status);
  ASSERT_EQ(status, 0);
  // What one item of row 2 should decode to, both as a number and as text. COUNT and AREA are
  // right-aligned in their stored widths of 4 and 8, while the binary items start at the left.
  struct Case {
    const char* item;
    int type;
    double value;
    const char* text;
  } cases[] = {
      {"streets-id", 5, 8, "8"},         {"NAME", 2, 0, " a|b"},      {"COUNT", 3, -3, "  -3"},
      {"AREA", 4, 0, "    0.00"},        {"WHEN", 1, 19991231, "19991231"}, {"F4", 6, -2, "-2"},
      {"F8", 6, 1e300, "1.0000000000000001e+300"},
  };
  for (const auto& c : cases) {
    tavitm def;
    int found = 0;
    TAVEXI(table, c.item, len(c.item), def, found);
    ASSERT_EQ(found, 1) << c.item;
    EXPECT_EQ(def.type, c.type) << c.item;
    // Starts at a value no case expects, so NAME, which has no number, passes only if the decoder
    // sets it to 0.
    double v = -1;
    char text[32];
    TAVDEC(row, TAV_MAXREC, def, v, text, 32, status);
    EXPECT_EQ(status, 0) << c.item;
    EXPECT_EQ(v, c.value) << c.item;
    // Compares as many characters as the expected text has; what fills the rest of the buffer is
    // not checked.
    EXPECT_EQ(std::string(text, static_cast<size_t>(std::strlen(c.text))), c.text) << c.item;
  }
  // Rows are numbered from 1 to 3, so 4 and 0 are the nearest numbers outside.
  TAVGET(table, 4, row, status);
  EXPECT_NE(status, 0);
  TAVGET(table, 0, row, status);
  EXPECT_NE(status, 0);

  // A bad number in an integer item is reported.
  tavitm count;
  int found = 0;
  TAVEXI(table, "COUNT", 5, count, found);
  TAVGET(table, 1, row, status);
  // Item starts count from 1, hence the - 1. Exactly the item's four bytes are overwritten,
  // without a terminator.
  std::memcpy(row + count.start - 1, "1x2 ", 4);
  double v = 0;
  // A null text buffer of length 0 asks for the number alone.
  TAVDEC(row, TAV_MAXREC, count, v, nullptr, 0, status);
  EXPECT_EQ(status, -2);
  TAVCLS(table);
}

// Item positions near the integer limit: start + width must not wrap, so
// that such an item is refused rather than read far outside the row.
TEST(VkfeatTables, ItemsPastTheRowAreRefusedWithoutOverflow) {
  TempDir tmp("vkfeat");
  std::string cover = (tmp / "streets").string();
  load(kFixture, cover);
  char dir[128], owner[8], prefix[32];
  TAVARC(cover.c_str(), len(cover), dir, 128, owner, 8, prefix, 32);
  char row[TAV_MAXREC] = {};
  // In 32 bits, 2147483600 + 100 would pass the largest value, 2147483647, by 53 and turn
  // negative, which a plain end check would accept. The negative start must fail on the lower side
  // instead.
  for (int32_t start : {2147483647, 2147483600, -2147483647}) {
    tavitm def;
    def.start = start;
    def.width = 100;
    def.type = TAV_CHAR;
    double v = 0;
    char text[8];
    int status = 0;
    TAVDEC(row, TAV_MAXREC, def, v, text, 8, status);
    EXPECT_EQ(status, -3) << start;
    TAVENC(row, TAV_MAXREC, def, v, "x", 1, status);
    EXPECT_EQ(status, -3) << start;
  }
  // The same item in a table's definition makes the table damaged.
  const fs::path defs = fs::path(cover) / "STREETS.XCODE" / "items.def";
  std::string d = testsupport::read_file(defs);
  // The line is well formed and only its start is out of range, so the refusal comes from the
  // position check and not from parsing.
  d += "ITEM FAR 100 100 2 0 2147483600\n";
  testsupport::write_file(defs, d);
  int table = 0, nrec = 0, status = 0;
  tavinf inf;
  TAVOPN("STREETS.XCODE", 13, dir, 128, owner, 8, 1, table, nrec, inf, status);
  EXPECT_EQ(status, -3);
}

TEST(VkfeatTables, DefineFromTemplateRenameAndEncode) {
  TempDir tmp("vkfeat");
  // No start bytes are given, so the items follow one another: 4 + 1 + 10 + 8 = 23 bytes, the
  // record length checked below.
  load("TABLE TIGERX.DEF\n"
       "ITEM TIGER-ID 4 5 5 0\n"
       "ITEM RT 1 1 2 0\n"
       "ITEM TIGERNAME 10 10 2 0\n"
       "ITEM LEN 8 12 4 3\n",
       tmp / "templates");
  std::string tdir = (tmp / "templates").string();
  int templ = 0, nrec = 0, status = 1, table = 0;
  tavinf inf;
  TAVOPN("TIGERX.DEF", 10, tdir.c_str(), len(tdir), "", 0, 1, templ, nrec, inf, status);
  ASSERT_EQ(status, 0);
  std::string ws = tmp.path().string();
  // The new table takes its items from the open template and no rows. Defining the same name again
  // is refused with -2 rather than replacing it.
  TAVDEF("NEW.XCODE", 9, ws.c_str(), len(ws), "", 0, templ, table, status);
  ASSERT_EQ(status, 0);
  int again = 0;
  TAVDEF("NEW.XCODE", 9, ws.c_str(), len(ws), "", 0, templ, again, status);
  EXPECT_EQ(status, -2);
  // The template can be closed here, as the new table keeps its own item definitions.
  TAVCLS(templ);
  // Swaps the leading TIGER for NEW, so TIGER-ID becomes NEW-ID and TIGERNAME becomes NEWNAME. RT
  // and LEN do not begin with it and stay.
  CNITEM(table, "TIGER", 32, "NEW", 32, status);
  EXPECT_EQ(status, 0);
  int nitems = 0, reclen = 0;
  TAVFTI(table, nitems, reclen);
  EXPECT_EQ(nitems, 4);
  EXPECT_EQ(reclen, 23);
  std::vector<std::string> names;
  for (int i = 1; i <= nitems; ++i) {
    char name[16];
    tavitm d;
    IRDITM(table, i, name, 16, d, status);
    // Names come back filled with blanks to 16 characters, so each is cut at its first blank.
    names.push_back(std::string(name, 16).substr(0, std::string(name, 16).find(' ')));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"NEW-ID", "RT", "NEWNAME", "LEN"}));
  // A rename that would give more than 16 characters is refused.
  CNITEM(table, "NEW", 32, "AVERYLONGPREFIX", 32, status);
  EXPECT_NE(status, 0);

  char row[23];
  std::memset(row, ' ', sizeof row);
  tavitm d;
  int found = 0;
  TAVEXI(table, "NEW-ID", 6, d, found);
  ASSERT_EQ(found, 1);
  TAVENC(row, 23, d, 42.0, nullptr, 0, status);
  EXPECT_EQ(status, 0);
  TAVEXI(table, "LEN", 3, d, found);
  TAVENC(row, 23, d, 3.14159, nullptr, 0, status);
  // LEN begins after 4 + 1 + 10 bytes, at offset 15. The value is rounded to the item's 3 decimals
  // and right-aligned in 8 characters.
  EXPECT_EQ(std::string(row + 15, 8), "   3.142");
  // With three decimals this number needs 13 characters where the item has 8, so it is refused
  // instead of being cut.
  TAVENC(row, 23, d, 123456789.0, nullptr, 0, status);
  EXPECT_EQ(status, -2);
  // The table is still empty, so row 1 is the only one that can be added.
  TAVPUT(table, 2, row, status);  // no gaps
  EXPECT_NE(status, 0);
  TAVPUT(table, 1, row, status);
  EXPECT_EQ(status, 0);
  TAVCLS(table);
  TAVOPN("new.xcode", 9, ws.c_str(), len(ws), "", 0, 1, table, nrec, inf, status);
  EXPECT_EQ(nrec, 1);
  char back[23];
  TAVGET(table, 1, back, status);
  TAVEXI(table, "NEW-ID", 6, d, found);
  double v = 0;
  TAVDEC(back, 23, d, v, nullptr, 0, status);
  EXPECT_EQ(v, 42.0);
  TAVCLS(table);
}

TEST(VkfeatIndex, KeyOrderSeekAndCursorLimit) {
  TempDir tmp("vkfeat");
  load("TABLE T\n"
       "ITEM ID 4 5 5 0\n"
       "ITEM CODE 3 3 2 0\n"
       "ROW 30|ccc\nROW 7|aaa\nROW 8|bbb\nROW 7|zzz\nROW -1|aaa\n",
       tmp.path());
  std::string ws = tmp.path().string();
  int table = 0, nrec = 0, status = 1;
  tavinf inf;
  TAVOPN("T", 1, ws.c_str(), len(ws), "", 0, 1, table, nrec, inf, status);
  ASSERT_EQ(status, 0);
  tavitm def;
  int found = 0, n = 0;
  TAVEXI(table, "ID", 2, def, found);
  TAVORD(table, def, n);
  EXPECT_EQ(n, 1);
  char file[128];
  TAVXNM(table, n, file, 128);
  // Here status is an answer, not an error: 0 means there is no index file yet, and 1 after INXITM
  // means there is one.
  TAVXXF(table, file, 128, status);
  EXPECT_EQ(status, 0);
  INXITM(file, 128, table, def, status);
  ASSERT_EQ(status, 0);
  TAVXXF(table, file, 128, status);
  EXPECT_EQ(status, 1);

  int cursor = 0;
  MTOPEN(def, file, 128, 1, cursor, status);
  ASSERT_EQ(status, 0);
  MTTOP(cursor);
  std::vector<int> rows;
  std::vector<double> keys;
  double v;
  char text[320];
  int rec;
  // The loop stops at the first nonzero status. The check after it makes sure this was -2, the end
  // of the index, and not some other failure.
  for (;;) {
    MTNEXT(cursor, v, text, 320, rec, status);
    if (status != 0) break;
    rows.push_back(rec);
    keys.push_back(v);
  }
  EXPECT_EQ(status, -2);
  EXPECT_EQ(keys, (std::vector<double>{-1, 7, 7, 8, 30}));
  // The key 7 stands in rows 2 and 4, which keep their row order. The negative key comes first, so
  // keys are ordered as signed numbers.
  EXPECT_EQ(rows, (std::vector<int>{5, 2, 4, 3, 1}));

  // The seek leaves the cursor before the first of the equal keys, so the next read gives row 2
  // and not row 4.
  MTSEEK(cursor, 7.0, nullptr, 0, 1, status);
  EXPECT_EQ(status, 0);
  MTNEXT(cursor, v, text, 320, rec, status);
  EXPECT_EQ(rec, 2);
  // There is no 9 between the keys 8 and 30. A seek that meets no equal key reports it, even
  // though larger keys follow.
  MTSEEK(cursor, 9.0, nullptr, 0, 1, status);
  EXPECT_NE(status, 0);
  MTSEEK(cursor, 31.0, nullptr, 0, 1, status);
  EXPECT_NE(status, 0);

  // Character index: text order.
  tavitm cdef;
  TAVEXI(table, "CODE", 4, cdef, found);
  char cfile[128];
  TAVXNM(table, cdef.number, cfile, 128);
  INXITM(cfile, 128, table, cdef, status);
  int c2 = 0;
  MTOPEN(cdef, cfile, 128, 1, c2, status);
  // For a character index the text decides and the number passed is of no account. The key read
  // back is filled with blanks beyond its three characters.
  MTSEEK(c2, 0.0, "bbb", 3, 1, status);
  EXPECT_EQ(status, 0);
  MTNEXT(c2, v, text, 320, rec, status);
  EXPECT_EQ(rec, 3);
  EXPECT_EQ(std::string(text, 4), "bbb ");
  MTCLS(c2);

  // 32 cursors at most.
  std::vector<int> open{cursor};
  for (int i = 0; i < 40; ++i) {
    int c = 0;
    MTOPEN(def, file, 128, 1, c, status);
    if (status != 0) break;
    open.push_back(c);
  }
  EXPECT_EQ(open.size(), 32u);
  EXPECT_NE(status, 0);
  for (int c : open) MTCLS(c);

  // A damaged index file is refused, not read past its end.
  std::string index(file, 128);
  // The file name is filled with blanks to 128 characters, and they must go before it can serve as
  // a path.
  index.erase(index.find_last_not_of(' ') + 1);
  fs::resize_file(index, fs::file_size(index) - 1);
  MTOPEN(def, file, 128, 1, cursor, status);
  EXPECT_EQ(status, -2);
  // A failed open sets the cursor to 0, so the old number is not left behind.
  EXPECT_EQ(cursor, 0);
  TAVCLS(table);
}

// More rows than one sorted run and many read blocks: the walk gives every
// row in key order (equal keys in row order), and a seek finds the first of
// its key wherever it falls in the file.
TEST(VkfeatIndex, LargeIndexWalksAndSeeksInKeyOrder) {
  TempDir tmp("vkfeat");
  constexpr int kRows = 70001;
  std::string t = "TABLE T\nITEM ID 4 5 5 0\nITEM CODE 3 3 2 0\n";
  std::vector<int> ids(kRows);
  std::vector<std::string> codes(kRows);
  for (int r = 0; r < kRows; ++r) {
    // The ids run from -400 to 596 in scattered order. With 997 values over 70001 rows, each
    // occurs about 70 times, which makes long runs of equal keys.
    ids[r] = static_cast<int>((r * 7919L) % 997) - 400;
    codes[r] = {static_cast<char>('a' + r % 23), static_cast<char>('a' + (r / 23) % 26), static_cast<char>('A' + r % 7)};
    t += "ROW " + std::to_string(ids[r]) + "|" + codes[r] + "\n";
  }
  load(t, tmp.path());
  std::string ws = tmp.path().string();
  int table = 0, nrec = 0, status = 1, found = 0;
  tavinf inf;
  TAVOPN("T", 1, ws.c_str(), len(ws), "", 0, 1, table, nrec, inf, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(nrec, kRows);
  for (const char* item : {"ID", "CODE"}) {
    SCOPED_TRACE(item);
    const bool text_key = std::strcmp(item, "CODE") == 0;
    tavitm def;
    TAVEXI(table, item, len(item), def, found);
    ASSERT_EQ(found, 1);
    char file[128];
    TAVXNM(table, def.number, file, 128);
    INXITM(file, 128, table, def, status);
    ASSERT_EQ(status, 0);
    std::vector<int> order(kRows);
    for (int r = 0; r < kRows; ++r) order[r] = r;
    // The expected order is worked out apart from the index. A stable sort is needed because rows
    // with equal keys must stay in row order; a plain sort could place them differently and fail a
    // correct index.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return text_key ? codes[a] < codes[b] : ids[a] < ids[b];
    });
    int cursor = 0;
    MTOPEN(def, file, 128, 1, cursor, status);
    ASSERT_EQ(status, 0);
    MTTOP(cursor);
    std::vector<int> rows;
    double v = 0;
    char text[320];
    int rec = 0;
    for (MTNEXT(cursor, v, text, 320, rec, status); status == 0; MTNEXT(cursor, v, text, 320, rec, status))
      rows.push_back(rec - 1);
    EXPECT_EQ(status, -2);
    ASSERT_EQ(rows, order);

    // Seek the key of entries at block edges and between, and keys absent.
    for (int at : {0, 1, 255, 256, 257, 511, 512, 40000, kRows - 1}) {
      const int r = order[at];
      int first = at;
      while (first > 0 && (text_key ? codes[order[first - 1]] == codes[r] : ids[order[first - 1]] == ids[r])) --first;
      // Both keys of the row are passed, and the index uses the one that fits its type, so one
      // loop serves the number item and the text item.
      MTSEEK(cursor, ids[r], codes[r].c_str(), 3, 1, status);
      EXPECT_EQ(status, 0) << at;
      MTNEXT(cursor, v, text, 320, rec, status);
      EXPECT_EQ(rec - 1, order[first]) << at;
    }
    // Past the end for either item: ids stop at 596, and the first letter of a code goes no
    // further than w. The next read then reports the end.
    MTSEEK(cursor, 10000.0, "zzzz", 4, 1, status);
    EXPECT_NE(status, 0);
    MTNEXT(cursor, v, text, 320, rec, status);
    EXPECT_EQ(status, -2);
    // This id is just below the smallest, -400. The seek reports no match but leaves the cursor
    // before the first larger entry, so the next read gives the first row of the index.
    MTSEEK(cursor, -401.0, "", 0, 1, status);
    EXPECT_NE(status, 0);
    MTNEXT(cursor, v, text, 320, rec, status);
    EXPECT_EQ(rec - 1, order[0]);

    // A map of the keys above one: every row with such a key, once.
    int bitmap = 0, count = 0;
    MTRMAP(cursor, 1.0, "m", 1, 5, bitmap, count, status);
    EXPECT_EQ(status, 0);
    long want = 0;
    // The count is checked against a plain scan. The one-letter key is compared as if filled with
    // blanks to 3 characters, so every code beginning with m lies above it, while an id equal to 1
    // is left out.
    for (int r = 0; r < kRows; ++r) want += text_key ? codes[r] > std::string("m  ") : ids[r] > 1;
    EXPECT_EQ(count, want);
    MTCLS(cursor);
  }
  TAVCLS(table);
}

// Unique keys: the entry sought is the first of its block, the last of
// the one before, or neither; each seek lands on its own key.
TEST(VkfeatIndex, SeekFindsUniqueKeysAtBlockEdges) {
  TempDir tmp("vkfeat");
  constexpr int kRows = 1000;
  std::string t = "TABLE T\nITEM ID 4 5 5 0\n";
  // Since 337 and 1000 share no factor, each value from 0 to 999 occurs exactly once.
  for (int r = 0; r < kRows; ++r) t += "ROW " + std::to_string((r * 337) % kRows) + "\n";  // 0..999 shuffled
  load(t, tmp.path());
  std::string ws = tmp.path().string();
  int table = 0, nrec = 0, status = 1, found = 0;
  tavinf inf;
  TAVOPN("T", 1, ws.c_str(), len(ws), "", 0, 1, table, nrec, inf, status);
  ASSERT_EQ(status, 0);
  tavitm def;
  TAVEXI(table, "ID", 2, def, found);
  char file[128];
  TAVXNM(table, def.number, file, 128);
  INXITM(file, 128, table, def, status);
  ASSERT_EQ(status, 0);
  int cursor = 0;
  MTOPEN(def, file, 128, 1, cursor, status);
  ASSERT_EQ(status, 0);
  // Keys are unique and start at 0, so a key equals its place in the index. The list picks places
  // around multiples of 256 and at both ends.
  for (int key : {0, 1, 254, 255, 256, 257, 511, 512, 767, 768, 999}) {
    MTSEEK(cursor, key, nullptr, 0, 1, status);
    EXPECT_EQ(status, 0) << key;
    double v = -1;
    char text[320];
    int rec = 0;
    MTNEXT(cursor, v, text, 320, rec, status);
    EXPECT_EQ(v, key);
    // Works back from the record number to the key that row was given. Key 1, for example, is in
    // record 274: 273 * 337 = 92001, which leaves 1.
    EXPECT_EQ((rec - 1) * 337 % kRows, key);
  }
  MTCLS(cursor);
  TAVCLS(table);
}

TEST(VkfeatIndex, WritingARowDropsStaleIndexes) {
  TempDir tmp("vkfeat");
  load("TABLE T\nITEM ID 4 5 5 0\nROW 3\nROW 1\n", tmp.path());
  std::string ws = tmp.path().string();
  int table = 0, nrec = 0, status = 1, found = 0;
  tavinf inf;
  TAVOPN("T", 1, ws.c_str(), len(ws), "", 0, 2, table, nrec, inf, status);
  tavitm def;
  TAVEXI(table, "ID", 2, def, found);
  char file[128];
  TAVXNM(table, 1, file, 128);
  INXITM(file, 128, table, def, status);
  // The item is a 4-byte binary integer, so these bytes are the value 2 with its lowest byte
  // first.
  char row[4] = {2, 0, 0, 0};
  // Adding a row leaves the index without an entry for it. The write removes the index file, as
  // the 0 from TAVXXF shows, and a later search cannot miss the new row.
  TAVPUT(table, 3, row, status);
  EXPECT_EQ(status, 0);
  TAVXXF(table, file, 128, status);
  EXPECT_EQ(status, 0);
  TAVCLS(table);
}

TEST(VkfeatGeometry, DensifyWeedAndBox) {
  const double line[] = {0, 0, 10, 0, 10, 3};
  const float m[] = {0, 50, 100};
  double out[20];
  float mout[10];
  int nout = 0, status = 1;
  // No piece may be longer than 4. A length of 10 needs three pieces of 3.33 each, and the segment
  // of length 3 stays whole, so there are 1 + 3 + 1 points. Measures are spread the same way: 50 /
  // 3 at the first new point.
  ARCDEN(line, m, 3, 4.0, 10, out, mout, nout, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(nout, 5);  // 3 pieces on the first segment, 1 on the second
  EXPECT_NEAR(out[2], 10.0 / 3, 1e-12);
  EXPECT_NEAR(mout[1], 50.0f / 3, 1e-4);
  EXPECT_EQ(out[8], 10.0);
  EXPECT_EQ(out[9], 3.0);
  // The same line needs 5 points and there is room for 4. The count comes back as 0, so a partial
  // line is not offered as a result.
  ARCDEN(line, nullptr, 3, 4.0, 4, out, nullptr, nout, status);  // too many points
  EXPECT_NE(status, 0);
  EXPECT_EQ(nout, 0);

  double pts[] = {0, 0, 1, 0.01, 2, 0, 3, 5, 4, 0};
  int n = 5;
  // The point (1, 0.01) lies only 0.01 off the line between its neighbours, within the tolerance
  // of 0.1, and is dropped. The array is closed up in place and n lowered, so pts[2] is now the x
  // of the old third point.
  DWEED(pts, n, 0.1);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(pts[2], 2.0);
  double box[4];
  BOXFND(pts, n, box);
  EXPECT_EQ(box[2], 4.0);
  EXPECT_EQ(box[3], 5.0);

  arcrec head, built;
  head.userid = 9;
  head.lpoly = 2;
  // The new arc takes its numbers from head but its points from the first two of the line's three,
  // and its count follows those points.
  NATWRT(head, 2, line, built);
  EXPECT_EQ(built.userid, 9);
  EXPECT_EQ(built.lpoly, 2);
  EXPECT_EQ(built.npts, 2);
  EXPECT_EQ(built.xy.size(), 4u);
}

TEST(VkfeatFixtures, TextToCoverageToTextReproduces) {
  TempDir tmp("vkfeat");
  std::string text = std::string(kFixture) + "";
  load(text, tmp / "streets");
  int status = 1;
  std::string dump = feat_dump((tmp / "streets").string(), status);
  ASSERT_EQ(status, 0);
  // The dump writes every item's start byte; the fixture gives them all.
  EXPECT_EQ(dump, text);

  // A bad line is named.
  std::string err;
  EXPECT_NE(feat_load_text("COVERAGE\nARC 1 2 3\nEND\n", (tmp / "bad").string(), err), 0);
  EXPECT_NE(err.find("line 2"), std::string::npos);
}
