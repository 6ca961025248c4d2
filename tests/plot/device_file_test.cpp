// Device description files: header, sections, papers and screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/shared/device_file.h"
#include "support/test_support.h"

namespace {

// Writes a small device file, opens it once and queries its sections through the calls that share
// the opened file. Papers are looked up by name and screens by a pair of integers, while section
// lines are walked with a position the caller keeps. The queries have to come between devfile_open
// and devfile_close.
TEST(DeviceFile, SectionsPapersAndScreens) {
  testsupport::TempDir dir("dev");
  std::string file = (dir / "printer.dev").string();
  testsupport::write_file(file,
                          "300 2 Level2 1\n"
                          "*PAPER\n"
                          "Letter 18 18 594 774\n"
                          "A4 17.9 18 577 824\n"
                          "*SCREEN\n"
                          "300 60\n"
                          "60 60 60 60 0\n"
                          "15 75 0 45 0\n"
                          "300 120\n"
                          "120 120 120 120 0\n"
                          "15 75 0 45 0\n"
                          "*FONT\n"
                          "Courier\n");
  int res = 0, n1 = 0, n2 = 0;
  std::string word;
  ASSERT_EQ(devfile_open(file.c_str(), res, n1, word, n2), 0);
  EXPECT_EQ(res, 300);
  EXPECT_EQ(word, "Level2");
  int x1, y1, x2, y2;
  EXPECT_EQ(devfile_paper("A4", x1, y1, x2, y2), 0);
  // The 17.9 of the A4 line comes back as 17, so fractions are cut off, not rounded.
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{17, 18, 577, 824}));
  EXPECT_EQ(devfile_paper("Legal", x1, y1, x2, y2), 1);
  float f[5], s[5];
  EXPECT_EQ(devfile_screen(300, 120, f, s), 0);
  EXPECT_EQ(f[0], 120.0f);
  EXPECT_EQ(s[1], 75.0f);
  EXPECT_EQ(devfile_screen(300, 90, f, s), 1);
  EXPECT_EQ(devfile_screen(60, 300, f, s), 1);  // both integers must match
  // A position of -1 starts before the section's first line; the call moves it on, so it must be
  // set back before another section is walked.
  int position = -1;
  std::string line;
  EXPECT_EQ(devfile_section_line("*FONT", position, line), 0);
  EXPECT_EQ(line, "Courier");
  EXPECT_EQ(devfile_section_line("*FONT", position, line), 1);  // end of the file
  position = -1;
  EXPECT_EQ(devfile_section_line("*NEGATIVE", position, line), 1);
  // Routine style.
  char text[8];
  int status = 0;
  position = 0;
  // The buffer takes exactly 8 characters with no terminator, so "Letter 18 18 594 774" is cut to
  // "Letter 1".
  DEVSEC("*PAPER", 6, position, text, 8, status);
  EXPECT_EQ(std::string(text, 8), "Letter 1");
  devfile_close();
  std::string missing = (dir / "none.dev").string();
  EXPECT_EQ(devfile_open(missing.c_str(), res, n1, word, n2), 1);
}

}  // namespace
