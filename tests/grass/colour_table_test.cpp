// GRASS colour tables: rules, interpolation, shift, invert, modular sets,
// the rules and lookup forms as read and as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "grass/grass_fixture.h"
#include "image/grass/grass.h"

namespace {

using grasstest::Location;
using testsupport::read_file;

// Checks colour tables by building them rule by rule in memory, or by reading files placed in a
// temporary location, and then looking up single categories. Each lookup gives three components
// and a flag for whether any rule covered the category, so one comparison of four numbers tests
// both. The file tests name a map and mapset only, so the data base directory has to be set before
// the first get or put. A put is checked twice: on the text in the file and on the colours read
// back from it.
struct Rgb {
  int r, g, b, set;
  bool operator==(const Rgb&) const = default;
};

Rgb look(grass_colors& t, int cat) {
  uint8_t r, g, b, s;
  const int32_t c = cat;
  grass_colors_lookup(&c, &r, &g, &b, &s, 1, t);
  return {r, g, b, s};
}

// Passes the table's own cmin and cmax by reference, so a rule widens the same range whether it
// goes to the fixed or the modular set. Shift, invert and the modular wrap all depend on such
// ranges.
void add(grass_colors& t, int lo, int lr, int lg, int lb, int hi, int hr, int hg, int hb, bool modular = false) {
  grass_color_rule_add(lo, lr, lg, lb, hi, hr, hg, hb, modular ? t.modular : t.fixed, t.cmin, t.cmax);
}

TEST(GrassColours, RulesInterpolateAndReplace) {
  grass_colors t;
  grass_colors_init(t);
  // Halfway between the ends red and blue are both 127.5. Red comes out as 128 and blue as 127,
  // which fits a change of 127 taken from the low end: 255 - 127 and 0 + 127.
  add(t, 1, 255, 0, 0, 3, 0, 0, 255);
  EXPECT_EQ(look(t, 2), (Rgb{128, 0, 127, 1}));
  EXPECT_EQ(look(t, 1), (Rgb{255, 0, 0, 1}));
  EXPECT_EQ(look(t, 3), (Rgb{0, 0, 255, 1}));
  EXPECT_EQ(look(t, 9), (Rgb{255, 255, 255, 0}));  // no rule covers it
  EXPECT_EQ(t.cmin, 1);
  EXPECT_EQ(t.cmax, 3);

  grass_colors u;
  grass_colors_init(u);
  // A rule for a single category with two colours is stored as their mean, (100 + 200) / 2 = 150,
  // at both ends.
  add(u, 5, 100, 100, 100, 5, 200, 200, 200);
  ASSERT_EQ(u.fixed.rules.size(), 1u);
  EXPECT_EQ(u.fixed.rules[0].low_red, 150);
  EXPECT_EQ(u.fixed.rules[0].high_red, 150);
  add(u, 2, 10, 20, 30, 2, 10, 20, 30);
  add(u, 1, 0, 0, 0, 4, 0, 0, 0);  // covers the rule of 2 but not the rule of 5
  ASSERT_EQ(u.fixed.rules.size(), 2u);
  EXPECT_EQ(look(u, 2), (Rgb{0, 0, 0, 1}));
  // Reversed ends are put in order, components limited to 0..255.
  grass_colors v;
  grass_colors_init(v);
  // The low end is category 10 and the high end 0, so the rule is stored as 0..10 with each colour
  // still at its own category. 300 is cut to 255 and -5 to 0.
  add(v, 10, 300, -5, 0, 0, 0, 0, 0);
  EXPECT_EQ(look(v, 10), (Rgb{255, 0, 0, 1}));
  EXPECT_EQ(look(v, 0), (Rgb{0, 0, 0, 1}));
  EXPECT_EQ(v.cmin, 1);  // category 0 never widens the range
  EXPECT_EQ(v.cmax, 10);
}

TEST(GrassColours, ShiftInvertModularAndWideRanges) {
  grass_colors t;
  grass_colors_init(t);
  add(t, 1, 10, 10, 10, 1, 10, 10, 10);
  add(t, 2, 20, 20, 20, 2, 20, 20, 20);
  add(t, 3, 30, 30, 30, 3, 30, 30, 30);
  // Category 0 leaves the range at 1..3. The wrap below relies on that: with 0 in the range, 3 + 1
  // would wrap to 0 instead of 1.
  add(t, 0, 5, 5, 5, 0, 5, 5, 5);
  t.shift = 1;
  EXPECT_EQ(look(t, 3).r, 10);  // 3 + 1 wraps to 1
  EXPECT_EQ(look(t, 1).r, 20);
  EXPECT_EQ(look(t, 0).r, 5);  // 0 is never shifted
  t.shift = 0;
  t.invert = 1;
  // Inverting mirrors the category within 1..3, so 1 becomes 1 + 3 - 1 = 3 and takes that rule's
  // colour.
  EXPECT_EQ(look(t, 1).r, 30);
  EXPECT_EQ(look(t, 0).r, 5);
  t.invert = 0;

  // A modular set serves what the fixed set leaves.
  grass_colors m;
  grass_colors_init(m);
  add(m, 1, 1, 1, 1, 1, 1, 1, 1, true);
  add(m, 2, 2, 2, 2, 2, 2, 2, 2, true);
  // The modular set alone would map 10 to (10 - 1) mod 2 + 1 = 2. The 99 shows that the fixed rule
  // is asked first.
  add(m, 10, 99, 99, 99, 10, 99, 99, 99);
  EXPECT_EQ(look(m, 10).r, 99);
  EXPECT_EQ(look(m, 5).r, 1);  // (5 - 1) mod 2 + 1
  EXPECT_EQ(look(m, 6).r, 2);

  // Sets of 2048 categories or more are served by their rules.
  grass_colors w;
  grass_colors_init(w);
  // The halfway category is (50001 - 1) / 100000 = 0.5 of the way, which halves each component of
  // the high end.
  add(w, 1, 0, 0, 0, 100001, 100, 200, 250);
  EXPECT_EQ(look(w, 50001), (Rgb{50, 100, 125, 1}));
  EXPECT_EQ(w.fixed.active, 0);
}

TEST(GrassColours, ReadRulesForm) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  l.put("m1", "colr", "a",
        "% 1 3\n1:255:0:0 3:0:0:255\nnv:255\nshift: 1\ninvert\ninvert\n%%\n7:9\n%%\n5:100 5:200\n\n1:2:3\n");
  grass_colors t;
  ASSERT_EQ(grass_colr_get("a", "m1", t), 1);
  // Version 0 marks the rules form, opened by a percent sign; the lookup forms give -1.
  EXPECT_EQ(t.version, 0);
  EXPECT_EQ(t.shift, 1);
  // Each invert line flips the flag, so two of them cancel out.
  EXPECT_EQ(t.invert, 0);
  EXPECT_EQ(t.cmin, 1);
  // The 7 comes from the rule between the two %% lines. That rule goes to the modular set but
  // still extends the range beyond the 3 of the first line.
  EXPECT_EQ(t.cmax, 7);
  EXPECT_EQ(t.fixed.rules.size(), 2u);
  EXPECT_EQ(t.modular.rules.size(), 1u);
  // With the shift of 1 left in place, category 2 would show the colour of category 3.
  t.shift = 0;
  EXPECT_EQ(look(t, 2), (Rgb{128, 0, 127, 1}));
  EXPECT_EQ(look(t, 5), (Rgb{150, 150, 150, 1}));
  grass_colors_free(t);
  EXPECT_TRUE(t.fixed.rules.empty());
  EXPECT_EQ(t.cmax, -1);

  // The secondary table of the mapset is read first.
  l.put("m1", "colr2/m1", "a", "% 1 1\n1:7\n");
  ASSERT_EQ(grass_colr_get("a", "m1", t), 1);
  EXPECT_EQ(look(t, 1).r, 7);
  // A map without a table gives 0, which is distinct from the -1 for a table that cannot be read.
  EXPECT_EQ(grass_colr_get("none", "m1", t), 0);
}

TEST(GrassColours, ReadLookupForms) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  // The number after # is the first category. The next line is always category 0, and the
  // following ones count up from the first category. A single number is a grey, and a missing blue
  // counts as 0.
  l.put("m1", "colr", "a", "#1 first color\n0 0 0\n255\n255 0\n");
  grass_colors t;
  ASSERT_EQ(grass_colr_get("a", "m1", t), 1);
  EXPECT_EQ(t.version, -1);
  EXPECT_EQ(t.cmin, 1);
  EXPECT_EQ(t.cmax, 2);
  EXPECT_EQ(look(t, 0), (Rgb{0, 0, 0, 1}));
  EXPECT_EQ(look(t, 1), (Rgb{255, 255, 255, 1}));
  EXPECT_EQ(look(t, 2), (Rgb{255, 0, 0, 1}));
  EXPECT_EQ(look(t, 3).set, 0);

  // Without the # the components run from 0.0 to 1.0 and the lines count from category 0. On
  // lookup 0.5 gives 128, 0.25 gives 64 and 1.0 gives 255.
  l.put("m1", "colr", "old", "old colours\n0.5 0.5 0.5\n1.0 0 0.25\n");
  ASSERT_EQ(grass_colr_get("old", "m1", t), 1);
  EXPECT_EQ(t.cmin, 0);
  EXPECT_EQ(t.cmax, 1);
  EXPECT_EQ(look(t, 0), (Rgb{128, 128, 128, 1}));
  EXPECT_EQ(look(t, 1), (Rgb{255, 0, 64, 1}));

  for (const char* bad : {"#\n1 2 3\n", "#1 first color\n0 0 0\nred\n", "old\n0.5 0.5\n", ""}) {
    l.put("m1", "colr", "bad", bad);
    EXPECT_EQ(grass_colr_get("bad", "m1", t), -1) << bad;
  }
}

TEST(GrassColours, WriteRulesAndLookupForms) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  img_colormap map;  // indices 0..255 at entries 1..256
  map.red.assign(257, 0);
  map.green.assign(257, 0);
  map.blue.assign(257, 0);
  for (int i = 0; i <= 255; ++i) {
    map.red[i + 1] = static_cast<uint8_t>(i);
    map.green[i + 1] = static_cast<uint8_t>(255 - i);
    map.blue[i + 1] = static_cast<uint8_t>(i / 2);
  }
  map.red[2] = 12, map.green[2] = 200, map.blue[2] = 7;  // index 1
  map.red[8] = map.green[8] = map.blue[8] = 90;          // index 7 grey
  // The variable selects the lookup form on writing, so a value inherited from the shell would
  // change the text expected here.
  unsetenv("FORCE_GRASS3_COLORS");
  ASSERT_EQ(grass_colr_put("c", "m1", map, 0, 255), 1);
  const std::string text = read_file(l.file("m1", "colr", "c"));
  // The nested find reaches the second line break, so the first two lines are compared. The range
  // starts at 1 although category 0 has a rule.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "% 1 255\n0:0:255:0\n");
  EXPECT_NE(text.find("\n1:12:200:7\n"), std::string::npos);
  EXPECT_NE(text.find("\n7:90\n"), std::string::npos);
  grass_colors t;
  ASSERT_EQ(grass_colr_get("c", "m1", t), 1);
  EXPECT_EQ(look(t, 1), (Rgb{12, 200, 7, 1}));
  EXPECT_EQ(look(t, 200), (Rgb{200, 55, 100, 1}));

  setenv("FORCE_GRASS3_COLORS", "1", 1);
  ASSERT_EQ(grass_colr_put("c3", "m1", map, 0, 255), 1);
  unsetenv("FORCE_GRASS3_COLORS");
  const std::string old = read_file(l.file("m1", "colr", "c3"));
  int lines = 0;
  for (char ch : old) lines += ch == '\n';
  // One header line and 256 lines for categories 0 to 255.
  EXPECT_EQ(lines, 257);
  EXPECT_EQ(old.substr(0, old.find('\n', old.find('\n') + 1) + 1), "#1 first color\n0 255 0\n");
  EXPECT_NE(old.find("\n12 200 7\n"), std::string::npos);
  EXPECT_NE(old.find("\n90\n"), std::string::npos);
  ASSERT_EQ(grass_colr_get("c3", "m1", t), 1);
  EXPECT_EQ(look(t, 200), (Rgb{200, 55, 100, 1}));

  // A first index other than 0 gives category 0 the grey 170.
  ASSERT_EQ(grass_colr_put("g", "m1", map, 5, 6), 1);
  // The first category takes index 0 of the map, whatever its own number: 5 gets index 0 (0, 255,
  // 0) and 6 gets index 1 (12, 200, 7).
  EXPECT_EQ(read_file(l.file("m1", "colr", "g")), "% 5 6\n0:170\n5:0:255:0\n6:12:200:7\n");
}

}  // namespace
