// Large-object locators and files, blob channels, date conversions and the
// TAVO item definitions of DBMS columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbaccess/blob_channels.h"
#include "dbaccess/cursors.h"
#include "dbaccess/segment.h"
#include "dbaccess/sql_cursor.h"
#include "support/test_support.h"
#include "vkbase/date_format.h"

using testsupport::TempDir;
using testsupport::write_file;

// These tests pin down the status codes and texts of the blob and date helpers by calling them
// directly, without a database server. Locators are built from file names and turned back into
// paths, then a small file is written, read back and used to provoke the channel errors. The blob
// channels are shared by the whole process, so a channel left open in one step reduces what a
// later step can open. Dates travel as yyyymmdd numbers held in a double, and column types are
// translated into item definitions through a table of expected values.
TEST(BlobLocator, MakeAndPath) {
  struct Case {
    const char* name;
    int kind;
    const char* locator;
  } cases[] = {
      {"/data/blobs/photo.jpg", 0, "/data/blobs\nphoto\ntxb\n"},
      {"/data/blobs/photo.jpg", 2, "/data/blobs\nphoto\njpg\n"},
      {"plain", 2, "\nplain\n\n"},
      {"dir/a.b.c", 1, "dir\na.b\nbyb\n"},
  };
  // Kinds 0 and 1 replace the extension with txb and byb, while kind 2 keeps the file's own. Only
  // the last dot splits off an extension, so dir/a.b.c gives the name a.b, and a name without a
  // directory or extension leaves those lines empty.
  for (const Case& c : cases) {
    char loc[132];
    blob_locator_make(loc, c.name, c.kind);
    EXPECT_STREQ(loc, c.locator) << c.name;
  }
  std::string path;
  // An empty name line falls back to "blob", while a locator with too few lines gives an empty
  // path.
  blob_locator_path("dir\n\ndat\n", path, 1);
  EXPECT_EQ(path, "dir/blob.dat");
  blob_locator_path("two lines\nonly", path, 1);
  EXPECT_EQ(path, "");

  TempDir dir("blob");
  const std::string d = dir.path().string();
  write_file(dir / "x0.txb", "a");
  write_file(dir / "x1.txb", "b");
  // Mode 2 numbers the file: x0 and x1 exist, so the first free name is x2.
  blob_locator_path((d + "\nx\ntxb\n").c_str(), path, 2);
  EXPECT_EQ(path, d + "/x2.txb");
}

TEST(BlobChannels, OpenReadWriteAndLimits) {
  TempDir dir("blob");
  const std::string f = (dir / "b.byb").string();
  char msg[256];
  int ch = -1, status = 9, count = 0;
  blobcrC(ch, f.c_str(), 1, status, msg);
  ASSERT_EQ(status, 0);
  char data[] = "hello";
  blobxfC(ch, 0, 1, data, 5, count, status, msg);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 5);
  blob_close(ch);

  blobopC(ch, f.c_str(), 1, 1, status, msg);
  ASSERT_EQ(status, 0);
  long size = 0;
  bloblnC(ch, size, status, msg);
  EXPECT_EQ(size, 5);
  // The zero fill ends the string, since the transfer delivers bare bytes.
  char buf[16] = {};
  // Reading 10 bytes from offset 2 of a 5-byte file delivers 5 - 2 = 3 bytes. The short read
  // reports -1, yet count and buffer are still filled.
  blobxfC(ch, 2, 2, buf, 10, count, status, msg);  // past the end
  EXPECT_EQ(status, -1);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(buf, "llo");
  blobxfC(ch, 0, 1, data, 5, count, status, msg);
  EXPECT_EQ(status, -4);
  EXPECT_STREQ(msg, "Attempt to write to a read only Blob (blobxfC)");
  // Direction 1 writes and 2 reads; another value has its own status, even on a read-only channel.
  blobxfC(ch, 0, 9, data, 5, count, status, msg);
  EXPECT_EQ(status, -7);
  blob_close(ch);

  // Channels run from 0 to 9, so 10 is just out of range, while ch is a valid number that was
  // closed above.
  struct Bad {
    int channel;
    int status;
    const char* text;
  } bad[] = {{10, -2, "Invalid Blob channel number (blobxfC)"}, {ch, -3, "Blob channel not open (blobxfC)"}};
  for (const Bad& b : bad) {
    blobxfC(b.channel, 0, 2, buf, 1, count, status, msg);
    EXPECT_EQ(status, b.status);
    EXPECT_STREQ(msg, b.text);
  }
  // Unlike the transfer, the size query gives one status and text for a negative, a too large and
  // a closed channel.
  for (int c : {-1, 10, ch}) {
    bloblnC(c, size, status, msg);
    EXPECT_EQ(status, -1);
    EXPECT_STREQ(msg, "Unable to get size of blob file (bloblnC)\n");
  }

  // Ten opens use up every channel, which works only because ch was closed before.
  int open[10];
  for (int& o : open) {
    blobopC(o, f.c_str(), 1, 1, status, msg);
    ASSERT_EQ(status, 0);
  }
  blobcrC(ch, (dir / "more").c_str(), 1, status, msg);
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(msg, "No free channels (blobcrC)");
  // With no channel free the missing file is not reached: -1 here, but -3 for the same call once
  // the channels are closed.
  blobopC(ch, "/no/such/file", 1, 1, status, msg);
  EXPECT_EQ(status, -1);
  for (int o : open) blob_close(o);
  blobopC(ch, "/no/such/file", 1, 1, status, msg);
  EXPECT_EQ(status, -3);
  EXPECT_STREQ(msg, "Error opening blob: /no/such/file (blobopC)");
}

TEST(DbDates, TextsAndFormats) {
  struct Case {
    double date;
    const char* text;
  } cases[] = {{19970305, "05-MAR-97"}, {20000101, "01-JAN-100"}, {19001231, "31-DEC-00"}};
  // The text's year is the full year minus 1900, so 2000 becomes 100 and 1900 becomes 00, and both
  // convert back exactly.
  for (const Case& c : cases) {
    std::string t;
    ASSERT_EQ(dbi_date_to_text(c.date, t), 0);
    EXPECT_EQ(t, c.text);
    double back = 0;
    EXPECT_EQ(dbi_text_to_date(t, back), 0);
    EXPECT_EQ(back, c.date);
  }
  std::string t;
  // Month 13, day 0 and a negative number are refused.
  for (double bad : {19971305.0, 19970300.0, -10000.0}) EXPECT_EQ(dbi_date_to_text(bad, t), -1) << bad;
  // The starting value 5 shows that a failed conversion sets the result to 0.
  double d = 5;
  EXPECT_EQ(dbi_text_to_date("05-XYZ-97", d), -1);
  EXPECT_EQ(d, 0);

  char out[129];
  // The format gives the order of the parts, the two separators and the year length: a final space
  // means four digits, a final 2 means two.
  ASSERT_EQ(dtechrC(19970305, "YMD-- ", out), 0);
  EXPECT_STREQ(out, "1997-03-05");
  ASSERT_EQ(dtechrC(19970305, "DMY//2", out), 0);
  EXPECT_STREQ(out, "05/03/97");
  EXPECT_EQ(dtenumC("1997-03-05", "YMD-- ", d), 0);
  EXPECT_EQ(d, 19970305);
  // Parts must have their full width, so a one-digit month fails.
  EXPECT_EQ(dtenumC("1997-3-5", "YMD-- ", d), -1);
  EXPECT_EQ(dbi_date_format(19970305).value_or(""), "1997-03-05");
  EXPECT_EQ(dbi_date_parse("2001-12-24"), 20011224);
}

TEST(DbItems, DefinitionsOfColumnTypes) {
  // Decimal and money widths pack digits * 256 + decimals: 16 * 256 + 4 is 16 digits, 4 of them
  // decimals. For small integers and small floats the item width follows from the type, not from
  // the width passed in.
  struct Case {
    int type, width;
    ItemDefinition d;
  } cases[] = {
      {csa::kDecimal, 12 * 256 + 0, {0, 14, 4, 0, 14}}, {csa::kDecimal, 8 * 256 + 0, {0, 9, 3, -1, 9}},
      {csa::kDecimal, 16 * 256 + 4, {0, 8, 6, 4, 18}},  {csa::kMoney, 20 * 256 + 2, {0, 16, 4, 2, 16}},
      {csa::kDate, 8, {0, 8, 1, -1, 10}},               {csa::kSmallInt, 4, {0, 2, 5, -1, 5}},
      {csa::kInteger, 4, {0, 4, 5, -1, 10}},            {csa::kVarchar, 13, {0, 12, 2, -1, 12}},
      {csa::kSmallFloat, 8, {0, 4, 6, 3, 12}},
  };
  for (const Case& c : cases) {
    ItemDefinition d;
    ASSERT_TRUE(item_definition_of(c.type, c.width, d)) << c.type;
    EXPECT_EQ(d.width, c.d.width) << c.type << " " << c.width;
    EXPECT_EQ(d.type, c.d.type) << c.type << " " << c.width;
    EXPECT_EQ(d.decimals, c.d.decimals) << c.type << " " << c.width;
    EXPECT_EQ(d.output, c.d.output) << c.type << " " << c.width;
  }
  ItemDefinition d;
  // A type without an item definition returns false, whether it is the named unusable one or an
  // unlisted code.
  EXPECT_FALSE(item_definition_of(csa::kUnusable, 8, d));
  EXPECT_FALSE(item_definition_of(18, 8, d));
}
