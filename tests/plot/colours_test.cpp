// Hardcopy colours: modes, device colours of records and bytes, the CMYK
// check, the colour file and the record conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plot/shared/hardcopy_colours.h"
#include "plot/metafile/metafile.h"
#include "drawing/color_table.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "drawing/colour.h"

namespace {

// Colour-table indices the library hands to the driver, in the order sent. It stands at file scope
// because the ctb lambda captures nothing; SetUp empties it, so a test sees its own entries.
std::vector<int> g_sent;

// Inks and tint are in units of 1/320 percent, so 32000 is 100 %. Pen -1 marks the record as
// holding inks rather than a pen number, and a negative pct stands for a masked tint. Returning
// rec lets the call sit inside another call's arguments.
std::int32_t* cmyk(std::int32_t* rec, int c, int m, int y, int k, int pct = 0) {
  clrvalues v;
  v.pen = -1;
  v.c = static_cast<std::int16_t>(c);
  v.m = static_cast<std::int16_t>(m);
  v.y = static_cast<std::int16_t>(y);
  v.k = static_cast<std::int16_t>(k);
  v.pct = static_cast<std::int16_t>(pct);
  clr_pack(v, rec);
  return rec;
}

int device_colour(int c, int m, int y, int k) {
  std::int32_t rec[3];
  // A start value no test expects, so an index HCCIDX failed to set would show.
  int colour = -99;
  HCCIDX(cmyk(rec, c, m, y, k), colour);
  return colour;
}

// The black of a pure-K grey whose channels are `level`.
int k_for_level(int level) {
  // Searches upwards for the smallest K that gives the level. With C, M and Y at 0 the result is
  // grey, so red alone is compared; -1 means no K reaches it.
  for (int k = 0; k <= 32000; ++k) {
    int r = 0, g = 0, b = 0;
    cmyk_to_rgb(0, 0, 0, k, &r, &g, &b);
    if (r == level) return k;
  }
  return -1;
}

// Slots of the free range not yet taken.
int untaken() {
  const color_table_rec& t = color_table();
  int n = 0;
  // State -1 marks an untaken slot, and free_end itself lies outside the range.
  for (int i = t.free_start; i < t.free_end; ++i) n += t.state[static_cast<size_t>(i)] == -1;
  return n;
}

class Colours : public ::testing::Test {
 protected:
  // The driver has to be in place before a test calls HCCINI, which already sends table entries
  // through ctb.
  void SetUp() override {
    g_sent.clear();
    driver_.ctb = [](const int& index, ClrRec) { g_sent.push_back(index); };
    upd_set_driver(UpdKind::kCgm, &driver_);
    int status = 0;
    UPDMETA(4, " ", 1, status);
  }
  // The driver is a member of the fixture, so its registration must end before the fixture is
  // destroyed.
  void TearDown() override { upd_set_driver(UpdKind::kCgm, nullptr); }
  UpdDriver driver_;
};

TEST_F(Colours, TableOfTwoIsMonochrome) {
  int status = 9;
  // The table size of 2 wins over the direct mode: both entries are sent, and colours become 0 or
  // 1.
  HCCINI(2, 2, 0, 0, status);  // direct colour asked
  ASSERT_EQ(status, 0);
  EXPECT_EQ(g_sent, (std::vector<int>{0, 1}));
  // The two levels on either side of the threshold: 127 still maps to index 1, 128 already to
  // index 0.
  int k127 = k_for_level(127), k128 = k_for_level(128);
  ASSERT_GT(k127, 0);
  EXPECT_EQ(device_colour(0, 0, 0, k127), 1);
  EXPECT_EQ(device_colour(0, 0, 0, k128), 0);
  std::int32_t d, s, t;
  hc_image_model(&d, &s, &t);
  EXPECT_EQ((std::vector<std::int32_t>{d, s, t}), (std::vector<std::int32_t>{0, 0, 2}));
  HCCINI(3, 256, 0, 0, status);
  EXPECT_EQ(status, -1);
}

TEST_F(Colours, ColourTableSlots) {
  int status = 9;
  HCCINI(1, 256, 216, 40, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(static_cast<int>(g_sent.size()), color_table().cube_count);
  // Counted after HCCINI, so the checks below measure just the slots these calls take.
  int free_before = untaken();
  int a = device_colour(3200, 6400, 0, 1000);
  int b = device_colour(3200, 6400, 0, 1000);
  EXPECT_EQ(a, b);  // found the second time
  EXPECT_EQ(untaken(), free_before - 1);
  unsigned char r[2] = {10, 10}, g[2] = {20, 20}, bl[2] = {30, 30};
  std::int32_t px[2];
  hc_alloc_colors(2, px, r, g, bl);
  EXPECT_NE(px[0], px[1]);  // a new slot each time
  // One slot for the shared colour and two for the equal pixels, which hc_alloc_colors does not
  // merge: three in all.
  EXPECT_EQ(untaken(), free_before - 3);
  // A colour-map entry stores the CMYK colour's RGB in its slot and sends it.
  g_sent.clear();
  std::int32_t rec[3];
  HCCMAP(3, cmyk(rec, 0, 32000, 32000, 0));
  EXPECT_EQ(g_sent, (std::vector<int>{3}));
  int red = 0, green = 0, blue = 0;
  ctab_get_color(3, &red, &green, &blue);
  EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{255, 0, 0}));
  HCCMAP(5000, cmyk(rec, 0, 32000, 32000, 0));  // outside the settable range
  EXPECT_EQ(g_sent.size(), 1u);
  // A packed record keeps the pen in the upper half of its first word. Pen 5 lies in the table and
  // is its own index; pen 9000 lies beyond it and becomes 1.
  std::int32_t pen[3] = {5 << 16, 0, 0};
  int colour = 0;
  HCCIDX(pen, colour);
  EXPECT_EQ(colour, 5);
  std::int32_t far_pen[3] = {9000 << 16, 0, 0};
  HCCIDX(far_pen, colour);
  EXPECT_EQ(colour, 1);
}

TEST_F(Colours, DirectColourPacks) {
  int status = 9;
  HCCINI(2, 0, 0, 0, status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(g_sent.empty());
  // From the top byte down: C, M, Y, K. M 16000 is half of 255, 127.5, cut to 7F.
  EXPECT_EQ(static_cast<std::uint32_t>(device_colour(32000, 16000, 0, 32000)), 0xFF7F00FFu);
  // RGB turns into ink by complement with K left at 0: 255-255 = 00, 255-0 = FF, 255-128 = 7F.
  EXPECT_EQ(static_cast<std::uint32_t>(hc_rgb_color(255, 0, 128)), 0x00FF7F00u);
  std::int32_t v[1] = {0x0080FF00};  // R 0, G 255, B 128
  hc_pack_colors(1, v);
  EXPECT_EQ(static_cast<std::uint32_t>(v[0]), 0xFF007F00u);
}

TEST(ColourChecks, CmykRecordCases) {
  struct Case {
    float c, m, y, k, p;
    int status;
    int stored_c;
  } cases[] = {
      {-1.0f, 0, 0, 0, 100, 0, -320},
      {-0.5f, 0, 0, 0, 100, -1, 0},
      {150, 0, 0, 150, 100, -4, 0},
      {10, 20, 30, 40, 101, -10, 0},
      {50, 0, 0, 0, 100, 0, 16000},
  };
  for (const auto& c : cases) {
    // The sevens show whether a refused call wrote to the record. An ink of exactly -1 is accepted
    // and stored as -320, while -0.5 is refused.
    std::int32_t rec[3] = {7, 7, 7};
    int status = 9;
    cmykclr(c.c, c.m, c.y, c.k, c.p, rec, status);
    EXPECT_EQ(status, c.status) << c.c;
    if (c.status == 0) {
      clrvalues v = clr_unpack(rec);
      EXPECT_EQ(v.pen, -1);
      EXPECT_EQ(v.c, c.stored_c);
      EXPECT_EQ(v.pct, 32000);
    } else {
      EXPECT_EQ(rec[0], 7);  // untouched
    }
  }
}

TEST(ColourChecks, RecordConversions) {
  std::int32_t pen0[3] = {0, 0, 0};
  // The result holds red in its lowest byte, then green and blue; 02 in the top byte is the
  // palette bit, set for pens.
  EXPECT_EQ(hc_record_rgb(pen0), 0x02FFFFFFu);
  std::int32_t pen1[3] = {1, 0, 0};  // unpacked order: pen in the first half
  EXPECT_EQ(hc_record_rgb(pen1), 0x02000000u);
  std::int32_t rec[3];
  cmyk(rec, 0, 32000, 32000, 0);
  std::int32_t copy[3] = {rec[0], rec[1], rec[2]};
  // Swaps the halves from packed to the unpacked order hc_record_rgb reads; a second swap restores
  // the record.
  hc_swap_record(copy);
  EXPECT_EQ(hc_record_rgb(copy), 0x000000FFu);  // red, no palette bit
  hc_swap_record(copy);
  EXPECT_EQ(copy[0], rec[0]);
  // VALHC ends the process on a bad code, so this call runs in a child process and the test goes
  // on.
  EXPECT_EXIT(VALHC(7), ::testing::ExitedWithCode(3), "Bad option code");
  EXPECT_EQ(VALHC(4), 0);
}

TEST(ColourFile, NamesFromTheFile) {
  testsupport::TempDir dir("clr");
  std::string file = (dir / "colors").string();
  // Besides two ordinary entries the file has a line without numbers, one of 400 characters and a
  // name of 300; none of them may spoil the lookups or the check.
  testsupport::write_file(file,
                          "100 100 0 30 'Deep Blue'  \n"
                          "not a colour line\n"
                          "0 0 0 100 \"Jet\"\n" +
                              std::string(400, 'x') + "\n"
                              "12.5 0 0 0 " + std::string(300, 'L') + "\n");
  setenv("VKCOLORFILE", file.c_str(), 1);
  std::int32_t rec[3];
  // Case does not matter, and blank, underscore and hyphen count as the same character.
  for (const char* name : {"deep_blue", "DEEP-BLUE", "Deep Blue"}) {
    EXPECT_EQ(hc_named_color(name, 50, rec), 0) << name;
    clrvalues v = clr_unpack(rec);
    EXPECT_EQ(v.c, 32000);
    EXPECT_EQ(v.k, 9600);
    EXPECT_EQ(v.pct, 16000);
  }
  EXPECT_EQ(hc_named_color("Mauve", 100, rec), 2);
  std::string name, text;
  float tint = 0;
  // The inks of the file's first entry, 30 % K being 9600. The tint left at 0 reads back as 100.
  cmyk(rec, 32000, 32000, 0, 9600);
  hc_color_name(rec, name, tint);
  EXPECT_EQ(name, "Deep Blue");
  EXPECT_EQ(tint, 100.0f);
  hc_color_spec(rec, text);
  EXPECT_EQ(text, "'Deep Blue'");
  // The specification divides the tint out again, 50 % / 0.5 = 100 % cyan, while the made-up name
  // further down keeps the stored 50.
  cmyk(rec, 16000, 0, 0, 0, -16000);  // 50 % of full cyan, masked
  hc_color_spec(rec, text);
  EXPECT_EQ(text, "'CMYK,100.000,0.000,0.000,0.000,SPOT,50.000,MASK'");
  hc_color_text(rec, text);
  EXPECT_EQ(text, "Color: C-100.000% M-0.000% Y-0.000% K-0.000% SPOT 50% MASK");
  hc_color_name(rec, name, tint);
  EXPECT_EQ(name, "C50_M0_Y0_K0");
  EXPECT_EQ(hc_check_colorfile(), 1);

  std::string missing = (dir / "none").string();
  setenv("VKCOLORFILE", missing.c_str(), 1);
  {
    // A capture of its own per block shows that the check and the lookup both report the fallback.
    Capture cap;
    EXPECT_EQ(hc_check_colorfile(), 0);
    EXPECT_TRUE(cap.has("Cannot open VKCOLORFILE " + missing)) << cap.all();
    EXPECT_TRUE(cap.has("Default colorfile will be used."));
  }
  {
    Capture cap;  // the product's colour file is used instead
    EXPECT_EQ(hc_named_color("sky blue", 100, rec), 0);
    EXPECT_TRUE(cap.has("Default colorfile will be used."));
  }
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("VKCOLORFILE");
  EXPECT_EQ(hc_named_color("Forest-Green", 100, rec), 0);
}

}  // namespace
