// Degree texts, plain numbers and the header check of GRASS cell headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/grass/grass.h"

namespace {

// Checks the conversion between coordinate text and numbers in both directions, then the
// arithmetic that makes a cell header consistent. The scanners return 1 or 0 and deliver the
// number through a reference; their last argument is the projection, where 3 accepts degree texts
// and wraps longitudes while 1 takes plain numbers. In the case table the expected value counts
// only where the scan should succeed.
struct ScanCase {
  const char* text;
  int kind;  // 0 northing, 1 easting, 2 resolution
  int ok;
  double value;
};

TEST(GrassCoordText, LatLongScans) {
  // Plain longitudes are wrapped by whole turns, so 190 becomes 190 - 360 = -170 and -540 becomes
  // -540 + 360 = -180, while 180E stays 180. A longitude with a letter is not wrapped: 190E is
  // refused. A resolution must be above zero and takes no letter.
  const ScanCase cases[] = {
      {"45:30:15.5N", 0, 1, 45.0 + 30.0 / 60 + 15.5 / 3600},
      {"45:30:15.5n", 0, 1, 45.0 + 30.0 / 60 + 15.5 / 3600},
      {"45:30:15.5S", 0, 1, -(45.0 + 30.0 / 60 + 15.5 / 3600)},
      {"45:30:15.5", 0, 0, 0},  // no letter, and no plain number either
      {"0", 0, 1, 0},
      {"0N", 0, 1, 0},
      {"0S", 0, 1, 0},
      {"45:5N", 0, 0, 0},  // one-digit minutes
      {"45:05N", 0, 1, 45.0 + 5.0 / 60},
      {"45:30:5N", 0, 0, 0},  // one-digit seconds
      {"45:60N", 0, 0, 0},
      {"90:00:01N", 0, 0, 0},
      {"90N", 0, 1, 90},
      {"91N", 0, 0, 0},
      {"-45", 0, 1, -45},  // a plain number within -90..90
      {"95", 0, 0, 0},
      {"45E", 0, 0, 0},  // wrong letter for a latitude
      {"45N ", 0, 0, 0},
      {"190E", 1, 0, 0},
      {"190", 1, 1, -170},
      {"-540", 1, 1, -180},
      {"122:15W", 1, 1, -122.25},
      {"180E", 1, 1, 180},
      {"0:00:30", 2, 1, 30.0 / 3600},
      {"0:00:30E", 2, 0, 0},
      {"0.5", 2, 1, 0.5},
      {"0", 2, 0, 0},
      {"-1", 2, 0, 0},
  };
  for (const ScanCase& c : cases) {
    // No case expects -999, so a scanner that reports success without storing a value fails the
    // comparison.
    double v = -999;
    int r = c.kind == 0 ? grass_scan_northing(c.text, v, 3)
            : c.kind == 1 ? grass_scan_easting(c.text, v, 3)
                          : grass_scan_resolution(c.text, v, 3);
    EXPECT_EQ(r, c.ok) << c.text;
    if (c.ok && r) {
      EXPECT_NEAR(v, c.value, 1e-9) << c.text;
      // Negating the zero of 0S would give -0.0, which compares equal to 0.0. Only the sign bit
      // tells them apart.
      if (c.value == 0) {
        EXPECT_FALSE(std::signbit(v)) << c.text;
      }
    }
  }
}

TEST(GrassCoordText, PlainNumbersAndIntegers) {
  double v;
  int i;
  EXPECT_EQ(grass_scan_northing("1250.5", v, 1), 1);
  EXPECT_DOUBLE_EQ(v, 1250.5);
  EXPECT_EQ(grass_scan_northing("45N", v, 1), 0);
  EXPECT_EQ(grass_scan_easting("190", v, 1), 1);
  EXPECT_DOUBLE_EQ(v, 190);  // only latitude-longitude wraps
  EXPECT_EQ(grass_scan_resolution("0", v, 1), 0);
  EXPECT_EQ(grass_scan_resolution("30", v, 1), 1);
  // Blanks and tabs may follow the number, anything else may not.
  EXPECT_EQ(grass_scan_double("12 \t", v), 1);
  EXPECT_EQ(grass_scan_double("12 x", v), 0);
  EXPECT_EQ(grass_scan_double("inf", v), 0);
  // The text overflows to infinity, which is refused just as a written inf is.
  EXPECT_EQ(grass_scan_double("1e999", v), 0);
  EXPECT_EQ(grass_scan_int("7 ", i), 1);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(grass_scan_int("7.5", i), 0);
  EXPECT_EQ(grass_scan_int("", i), 0);
}

TEST(GrassCoordText, LongDegreeTextsAreRefused) {
  // 97 characters still fit the scanner's copy with its marker; longer ones are refused.
  std::string t = "45N";
  double v;
  // 94 blanks and 3 characters make exactly 97. The leading blanks do not disturb the scan.
  EXPECT_EQ(grass_scan_northing((std::string(94, ' ') + t).c_str(), v, 3), 1);
  const std::string long_text = std::string(200, '1') + "N";
  EXPECT_EQ(grass_scan_northing(long_text.c_str(), v, 3), 0);
  // This text has 201 characters, too many for a degree text, but as a number it is 1 and so a
  // valid resolution.
  EXPECT_EQ(grass_scan_resolution((std::string(200, '0') + "1").c_str(), v, 3), 1);  // as a plain number
}

TEST(GrassCoordText, Formatters) {
  char out[64];
  grass_format_latitude(45.5, out);
  EXPECT_STREQ(out, "45:30N");
  grass_format_longitude(-122.25, out);
  EXPECT_STREQ(out, "122:15W");
  grass_format_longitude(190.0, out);
  EXPECT_STREQ(out, "170W");
  // The value is 2.9999999988 seconds and is rounded to 3, not cut to 2.
  grass_format_resolution(0.000833333333, out);
  EXPECT_STREQ(out, "0:00:03");
  // Zero minutes stay in the text when seconds follow. Without them 15 would read as minutes.
  grass_format_latitude(10.0041666667, out);
  EXPECT_STREQ(out, "10:00:15N");
  // Zero carries no hemisphere letter; the scanner accepts this bare 0 as a latitude.
  grass_format_latitude(0.0, out);
  EXPECT_STREQ(out, "0");
  grass_format_latitude(-45.504305555555, out);
  EXPECT_STREQ(out, "45:30:15.5S");
  grass_format_latitude(12.0, out);
  EXPECT_STREQ(out, "12N");
  // Seconds that round up to 60 carry into the minutes.
  grass_format_latitude(10.0 + 59.0 / 60 + 59.9999999 / 3600, out);
  EXPECT_STREQ(out, "11N");
}

TEST(GrassCoordText, DecimalTrimStripCleanStore) {
  // Zeros are dropped only after a decimal point, so 100 keeps both of its own, and the point goes
  // too when nothing is left behind it.
  const char* cases[][2] = {{"1250.50000000", "1250.5"}, {"30.00000000", "30"}, {"100", "100"}, {"0.0", "0"},
                            {"10.05", "10.05"}};
  for (auto& c : cases) {
    char b[32];
    std::strcpy(b, c[0]);
    grass_decimal_trim(b);
    EXPECT_STREQ(b, c[1]);
  }
  char s[] = " \t a b \t ";
  grass_text_strip(s);
  EXPECT_STREQ(s, "a b");
  // The tab turns into a blank, while the control character, the delete character and the bytes
  // above 127 disappear.
  char d[] = "a\tb\x01\x7f\xc3\xa9z";
  grass_text_clean(d);
  EXPECT_STREQ(d, "a bz");
  char* copy = grass_text_store("abc");
  EXPECT_STREQ(copy, "abc");
  // The copy is allocated for the caller, who releases it with free.
  std::free(copy);
}

TEST(GrassCoordText, HeaderCheck) {
  grass_cellhd h;
  h.proj = 1;
  h.north = 10;
  h.south = 0;
  h.east = 10;
  h.west = 0;
  h.ns_res = 3;
  h.ew_res = 2;
  // A flag of 0 derives the count from the resolution: (10 + 1.5) / 3 = 3.8 gives 3 rows, and (10
  // + 1) / 2 = 5.5 gives 5 columns. The resolution is then refitted so that the rows fill the box
  // exactly, 10 / 3.
  ASSERT_EQ(img_check_box(h, 0, 0), 1);
  EXPECT_EQ(h.rows, 3);
  EXPECT_NEAR(h.ns_res, 10.0 / 3, 1e-12);
  EXPECT_EQ(h.cols, 5);

  grass_cellhd g;  // rows given win over a resolution
  g.proj = 1;
  g.north = 3000;
  g.south = 0;
  g.east = 100;
  g.west = 0;
  g.rows = 100;
  g.ns_res = 30;
  g.ew_res = 1;
  ASSERT_EQ(img_check_box(g, 1, 0), 1);
  EXPECT_EQ(g.rows, 100);
  EXPECT_DOUBLE_EQ(g.ns_res, 30);

  grass_cellhd ll;
  ll.proj = 3;
  ll.north = 10;
  ll.south = 0;
  ll.west = 170;
  ll.east = -170;
  ll.rows = 10;
  ll.cols = 20;
  // East lies below west because the box crosses the 180 degree line. Adding 360 gives 190, and
  // (190 - 170) / 20 columns is a resolution of 1.
  ASSERT_EQ(img_check_box(ll, 1, 1), 1);
  EXPECT_DOUBLE_EQ(ll.east, 190);
  EXPECT_DOUBLE_EQ(ll.ew_res, 1);

  // The copy starts from a header that has passed the check, and is renewed before each change, so
  // just one field is wrong at a time.
  grass_cellhd bad = h;
  bad.north = -1;
  EXPECT_EQ(img_check_box(bad, 1, 1), 0);
  bad = h;
  bad.rows = 0;
  EXPECT_EQ(img_check_box(bad, 1, 0), 0);
  bad = h;
  bad.ns_res = 1e-300;  // no 32-bit row count
  EXPECT_EQ(img_check_box(bad, 0, 0), 0);
  grass_cellhd tiny = h;
  tiny.ns_res = 100;  // (10 + 50) / 100 truncates to 0: one row
  ASSERT_EQ(img_check_box(tiny, 0, 0), 1);
  EXPECT_EQ(tiny.rows, 1);
}

TEST(GrassCoordText, PackedDegrees) {
  // The digits are degrees, two for minutes and two for seconds: 1203015 is 120, 30 and 15. A
  // minus sign applies to the whole angle, and a fraction belongs to the seconds.
  EXPECT_NEAR(img_packed_degrees(1203015.0), 120.0 + 30.0 / 60 + 15.0 / 3600, 1e-12);
  EXPECT_NEAR(img_packed_degrees(-1203015.0), -(120.0 + 30.0 / 60 + 15.0 / 3600), 1e-12);
  EXPECT_NEAR(img_packed_degrees(450000.5), 45.0 + 0.5 / 3600, 1e-12);
}

}  // namespace
