// Routine-style bridges: texts cut to their buffers, copied back blank
// padded, and left alone when the service fails.
#include <gtest/gtest.h>

#include <string>

#include "plot/shared/bridges.h"
#include "plot/shared/options.h"

namespace {

// The bridges fill fixed-width buffers with no terminating null, so the length has to be given.
std::string field(const char* f, int n) { return std::string(f, static_cast<size_t>(n)); }

TEST(Bridges, OptionsThroughRoutineStyle) {
  // Options outlive a call, so the test clears them here and again at its end.
  rt_opt_reset();
  // Starts nonzero so that the 0 checked below must have been written by the call.
  int status = 9;
  std::string line = "INDEXED        ";
  rt_opt_add_line(line.c_str(), static_cast<int>(line.size()), status);
  ASSERT_EQ(status, 0);
  std::string dev = "DEVICE " + std::string(200, 'd');  // cut to the 128-character buffer
  rt_opt_add_line(dev.c_str(), static_cast<int>(dev.size()), status);
  int value = 0;
  rt_opt_get_int("INDEXED   ", 10, value, status);
  EXPECT_EQ(status, 0);
  // An option given without a value reads as 1, and trailing blanks in its name don't matter.
  EXPECT_EQ(value, 1);

  char text[12];
  std::fill(text, text + 12, '#');
  rt_opt_get_text("MISSING", 7, text, 12, status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(field(text, 12), std::string(12, '#'));
  char wide[160];
  rt_opt_get_text("DEVICE", 6, wide, 160, status);
  EXPECT_EQ(status, 0);
  // Of the 207 characters 127 are kept; "DEVICE " takes 7, which leaves 120 d's, and blanks fill
  // the rest.
  EXPECT_EQ(field(wide, 160), std::string(120, 'd') + std::string(40, ' '));
  rt_opt_get_text("DEVICE", 6, text, 12, status);
  EXPECT_EQ(field(text, 12), std::string(12, 'd'));

  // The count and texts start with values the call must replace; with no passes set it gives 0,
  // blanks and angles of -1.
  int pass = 7;
  char name[20];
  float angles[8];
  char includes[8 * 128];
  std::fill(name, name + 20, '#');
  std::fill(includes, includes + sizeof includes, '#');
  rt_opt_get_passes(pass, name, 20, angles, includes);
  EXPECT_EQ(pass, 0);
  EXPECT_EQ(field(name, 20), std::string(20, ' '));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(angles[i], -1.0f);
  EXPECT_EQ(field(includes, sizeof includes), std::string(sizeof includes, ' '));
  rt_opt_reset();
}

TEST(Bridges, ColourNamesSqueezed) {
  char out[10];
  rt_hc_squeeze_name("deep_blue-sky  ", 15, out, 10);
  // Underscore, hyphen and blanks go, letters become capitals, and the 11 that remain are cut to
  // 10.
  EXPECT_EQ(field(out, 10), "DEEPBLUESK");
  char wide[14];
  rt_hc_squeeze_name("a b", 3, wide, 14);
  EXPECT_EQ(field(wide, 14), "AB            ");
}

}  // namespace
