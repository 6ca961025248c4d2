// GRASS category files: both file forms, label cleaning, label formats.
#include <gtest/gtest.h>

#include <string>

#include "grass/grass_fixture.h"
#include "image/grass/grass.h"

namespace {

using grasstest::Capture;
using grasstest::Location;

TEST(GrassCategories, CurrentForm) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  // The entries are out of order on purpose, with a comment, a blank line, a repeated category and
  // an empty label among them. The blank third line is the format, and the four numbers after it
  // are its coefficients.
  l.put("m1", "cats", "soils",
        "# 3 categories\nSoils\n\n0.00 0.00 0.00 0.00\n1:sand\n3:clay\n# a comment\n\n2:first\n2:second\n"
        "5:\n7:a\tb \xc3\xa9x  \n");
  grass_cats c;
  ASSERT_EQ(grass_cats_get("soils", "m1", c), 0);
  // The header declares 3, but the highest category listed is 7 and raises the count.
  EXPECT_EQ(c.num, 7);
  EXPECT_EQ(c.title, "Soils");
  EXPECT_TRUE(c.has_format);
  EXPECT_EQ(c.format, "");
  EXPECT_STREQ(grass_cat_label(1, c), "sand");
  EXPECT_STREQ(grass_cat_label(3, c), "clay");
  EXPECT_STREQ(grass_cat_label(0, c), "");
  EXPECT_STREQ(grass_cat_label(2, c), "second");
  EXPECT_STREQ(grass_cat_label(5, c), "");
  // The tab becomes a space, the two bytes outside ASCII are dropped and the trailing blanks are
  // cut.
  EXPECT_STREQ(grass_cat_label(7, c), "a b x");
  // Categories 1, 2, 3, 5 and 7 remain: the second label for 2 replaces the first, and the empty
  // label of 5 still counts as an entry.
  ASSERT_EQ(c.entries.size(), 5u);
  for (size_t i = 1; i < c.entries.size(); ++i) EXPECT_LT(c.entries[i - 1].category, c.entries[i].category);
}

TEST(GrassCategories, OlderForm) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  // Without the leading "#" the labels go by position from category 0, so a count of 3 is followed
  // by four labels.
  l.put("m1", "cats", "soils", "3\n  Soils  \nnone\nsand\nloam\nclay\n");
  grass_cats c;
  ASSERT_EQ(grass_cats_get("soils", "m1", c), 0);
  EXPECT_EQ(c.num, 3);
  EXPECT_EQ(c.title, "Soils");
  EXPECT_FALSE(c.has_format);
  const char* labels[] = {"none", "sand", "loam", "clay"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(grass_cat_label(i, c), labels[i]);
  EXPECT_STREQ(grass_cat_label(9, c), "");
}

// A count far above the map's values (70 bytes declaring two billion
// categories) is cut to the largest value the map can hold.
TEST(GrassCategories, CountCutToTheMapsValues) {
  struct Case {
    const char* what;
    std::string cellhd, range, reclass_of;
    int num;
  } cases[] = {
      {"range file", grasstest::header(3, 4, 0, 0), "0 3\n", "", 3},
      {"cell width, no range", grasstest::header(3, 4, 1, 0), "", "", 65535},
      {"reclass table", "", "", "0\n4\n2\n", 4},
      {"no cell header", "", "", "", 2000000000},
  };
  // The limit comes from the range maximum, from the cell width (65535 for two bytes) or from the
  // largest value in the reclass table, here 4. With no cell header there is nothing to limit the
  // count and it stays as declared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Location l;
    grass_gisdbase_set(l.dir.c_str());
    l.put("m1", "cats", "big", "# 2000000000 categories\nBig\n$1\n1 0 0 0\n2:two\n");
    if (!c.cellhd.empty()) l.put("m1", "cellhd", "big", c.cellhd);
    if (!c.range.empty()) l.put("m1", "cell_misc", "big/range", c.range);
    if (!c.reclass_of.empty()) {
      // The reclass header only points to another map, so that map needs a cell header of its own.
      l.put("m1", "cellhd", "src", grasstest::header(3, 4, 0, 0));
      l.put("m1", "cellhd", "big", "reclass\nname: src\nmapset: m1\n#0\n" + c.reclass_of);
    }
    grass_cats cats;
    ASSERT_EQ(grass_cats_get("big", "m1", cats), 0);
    EXPECT_EQ(cats.num, c.num);
    EXPECT_STREQ(grass_cat_label(2, cats), "two");
  }
}

TEST(GrassCategories, LabelFormats) {
  // $1 stands for 0.5 * category and $2 for 2 * category + 1, with the digits after the dot giving
  // the decimals; category 3 makes $2.2 print 7.00. In "$?one$many" the first text is used unless
  // the category is 1. The category decides, not the computed value: category 1 prints "0.5 metre"
  // in the singular.
  grass_cats c;
  c.has_format = true;
  c.m1 = 0.5f;
  c.a1 = 0;
  c.m2 = 2;
  c.a2 = 1;
  struct Case {
    const char* format;
    int cat;
    const char* label;
  } cases[] = {
      {"$1.1 metre$?s$$", 4, "2.0 metres"},
      {"$1.1 metre$?s$$", 1, "0.5 metre"},
      {"$1 to $2.2", 3, "2 to 7.00"},
      {"$1. $$5 $x", 3, "2 $5 $x"},
      {"end$", 3, "end$"},
      {"$?one$many", 1, "many"},
      {"$?one$many", 2, "one"},
  };
  for (const Case& k : cases) {
    c.format = k.format;
    EXPECT_STREQ(grass_cat_label(k.cat, c), k.label) << k.format;
  }
  // An explicit label wins over the format.
  c.entries.push_back({4, "four"});
  c.format = "$1";
  EXPECT_STREQ(grass_cat_label(4, c), "four");
  // A precision that prints a very long label still fits.
  c.format = "$1.400";
  // Category 3 has no entry, so the format applies: 1.5 with 400 decimals is one digit, the point
  // and 400 more, 402 in all.
  EXPECT_EQ(std::string(grass_cat_label(3, c)).size(), 402u);
}

TEST(GrassCategories, Failures) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  grass_cats c;
  {
    Capture cap;
    EXPECT_EQ(grass_cats_get("none", "m1", c), -1);
    EXPECT_TRUE(cap.has("category support for [none] in mapset [m1] missing"));
  }
  // In order: a negative count, a count that is no number, then files ending before the title and
  // before the format, three coefficients instead of four, an entry without a colon, and an
  // overlong line.
  const std::string bad[] = {
      "-1\nTitle\n",
      "x\nTitle\n",
      "# 3\n",
      "# 3\nTitle\n",
      "# 3\nTitle\n\n0 0 0\n",
      "# 3\nTitle\n\n0 0 0 0\nsand\n",
      "# 3\nTitle\n\n0 0 0 0\n1:" + std::string(1100, 'x') + "\n",
  };
  for (const std::string& b : bad) {
    l.put("m1", "cats", "b", b);
    // A new capture for each file keeps the message of one from satisfying the check of the next.
    Capture cap;
    EXPECT_EQ(grass_cats_get("b", "m1", c), -1) << b.substr(0, 40);
    EXPECT_TRUE(cap.has("category support for [b] in mapset [m1] invalid")) << b.substr(0, 40);
  }
}

}  // namespace
