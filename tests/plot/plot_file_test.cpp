// The plot-file library, read back record for record through the plot-file
// reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/igl.h"
#include "plot/shared/plot_file.h"
#include "support/test_support.h"
#include "vkbase/plot_files.h"

namespace {

// Draws through the plot-file library, then reads the finished file back and compares its records
// with what was drawn. The fixture opens a fresh plot for a test; a PLTDRW with code 999 ends and
// closes it, and must come before read_back. Scale, suspension and the current device are global
// state that changes what the drawing calls write.
struct Record {
  int code;
  float x, y;
  int i;
  std::string text;
};

std::vector<Record> read_back(const std::string& name) {
  std::vector<Record> out;
  int unit = -1, status = 0;
  PTOPEN(unit, name.c_str(), static_cast<int>(name.size()), status);
  EXPECT_EQ(status, 0) << name;
  if (status != 0) return out;
  for (;;) {
    int code = 0, ij[2] = {0, 0};
    float xy[2] = {0, 0};
    char text[8];
    PTREAD(unit, code, xy, ij, text, 8, status);
    // Any nonzero status ends the loop; the check after it tells a proper end (1) from a damaged
    // record.
    if (status != 0) break;
    out.push_back({code, xy[0], xy[1], ij[0], std::string(text, 8)});
  }
  EXPECT_EQ(status, 1);  // the end of the file, not a cut record
  PTCLOS(unit);
  return out;
}

std::vector<int> codes(const std::vector<Record>& r) {
  std::vector<int> c;
  for (const auto& x : r) c.push_back(x.code);
  return c;
}

class PlotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    PLTINI();
    PLTRST();
    name_ = (dir_ / "map.plt").string();
    int status = 9;
    PLTOPN(name_.c_str(), static_cast<int>(name_.size()), status);
    ASSERT_EQ(status, 0);
    PLTBEG();
  }
  // Also closes the plot of a test that stopped before its 999, while the temporary directory
  // still exists.
  void TearDown() override { PLTCLS(); }
  testsupport::TempDir dir_{"plt"};
  std::string name_;
};

TEST_F(PlotFile, RecordsExtentsAndSuspension) {
  PLTPEN(3);
  PLTDRW(1.0f, 1.0f, 3);
  PLTDRW(2.0f, 3.0f, 2);
  PLTDRW(0.5f, 1.0f, 10);  // panel begin: values unscaled, no extent
  PLTDRW(-4.0f, 0.5f, 11);
  PLTDRW(9.0f, 9.0f, 12);  // panel end: no extent
  // Suspension is counted: after two calls with 1 and one with 0 it is still on, and it takes two
  // more zeros here to bring the count below that of the ones.
  PLTSUS(1);
  PLTSUS(1);
  PLTSUS(0);
  PLTDRW(50.0f, 50.0f, 2);  // still suspended
  int suspended = 0;
  EXPECT_EQ(PLTQSU(suspended), 1);
  PLTDRW(0.0f, 0.0f, 999);  // ends the plot all the same
  PLTSUS(0);
  PLTSUS(0);
  EXPECT_EQ(PLTQSU(suspended), 0);
  int drawn = 0;
  PLTQDR(drawn);
  EXPECT_EQ(drawn, 1);
  // The 999 has closed the file, so no unit is left.
  EXPECT_EQ(metafl().unit, -1);

  auto r = read_back(name_);
  // The plot opens with 6 and 7. Then come the pen (0), the move (1) and the draw (2), the panel
  // codes unchanged, and 1 and 5 from the 999. The point at (50, 50) is missing because drawing
  // was suspended.
  EXPECT_EQ(codes(r), (std::vector<int>{6, 7, 0, 1, 2, 10, 11, 12, 1, 5}));
  EXPECT_EQ(r[2].i, 3);
  EXPECT_EQ(r[5].x, 0.5f);
  float b[4];
  int status = 0;
  PTBNDR(name_.c_str(), static_cast<int>(name_.size()), b[0], b[1], b[2], b[3], status);
  ASSERT_EQ(status, 0);
  // The box joins (1, 1), (2, 3) and the panel point (-4, 0.5); the panel's begin and end and the
  // suspended point do not widen it.
  EXPECT_EQ((std::vector<float>(b, b + 4)), (std::vector<float>{-4.0f, 0.5f, 2.0f, 3.0f}));
}

TEST_F(PlotFile, TextPiecesAndSizeRecords) {
  const std::string text = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  PLTSYM(1.0f, 2.0f, 0.25f, text.c_str(), 20, 30.0f, 20);
  PLTSYM(1.0f, 3.0f, 0.25f, "X", 1, 30.0004f, 1);  // same size and angle
  PLTSCL(2.0f);  // an echo of the current device: scaled
  PLTSYM(1.0f, 1.0f, 0.25f, "Y", 1, 30.0f, 1);
  PLTDRW(0.0f, 0.0f, 999);
  auto r = read_back(name_);
  // Code 4 carries size and angle, 1 the position, and a negative code the length of a text piece:
  // 20 characters make -8, -8, -4. The second text writes no new 4, since 30.0004 counts as the
  // same angle, but the scale doubles the height from 0.25 to 0.5 and brings another.
  EXPECT_EQ(codes(r), (std::vector<int>{6, 7, 4, 1, -8, -8, -4, 1, -1, 4, 1, -1, 1, 5}));
  EXPECT_EQ(r[4].text, "ABCDEFGH");
  EXPECT_EQ(r[6].text, "QRST    ");
  EXPECT_EQ(r[9].x, 0.5f);  // the scaled height
  EXPECT_EQ(r[10].x, 2.0f);
}

TEST_F(PlotFile, ThePlotFileDeviceItselfIsNotScaled) {
  int saved = iglcmn().device_type;
  iglcmn().device_type = 1039;
  // The device type has to be handed down after each change, on setting it and again on restoring
  // it. Both are done before the assertion, so a failure cannot leave the wrong device for later
  // tests.
  igl_hand_down_device();
  PLTSCL(3.0f);
  PLTDRW(1.0f, 2.0f, 3);
  PLTSYM(1.0f, 1.0f, 0.5f, "Z", 1, 0.0f, 1);
  iglcmn().device_type = saved;
  igl_hand_down_device();
  PLTSCL(1.0f);
  PLTDRW(0.0f, 0.0f, 999);
  auto r = read_back(name_);
  ASSERT_EQ(codes(r), (std::vector<int>{6, 7, 1, 4, 1, -1, 1, 5}));
  // With a scale of 3 still set, y stays 2 and the text height 0.5.
  EXPECT_EQ(r[2].y, 2.0f);
  EXPECT_EQ(r[3].x, 0.5f);
}

TEST(PlotFiles, BadUnitsAndNamesAreRefused) {
  testsupport::TempDir dir("plt");
  float xy[2] = {0, 0};
  int ij[2] = {0, 0}, status = 0, unit = -1;
  PTWRIT(-1, 1, xy, ij, " ", 1, status);
  EXPECT_EQ(status, -1);
  std::string not_plot = (dir / "x.txt").string();
  testsupport::write_file(not_plot, "hello, not a plot file at all, no header\n");
  PTOPEN(unit, not_plot.c_str(), static_cast<int>(not_plot.size()), status);
  EXPECT_EQ(status, -2);
  EXPECT_EQ(unit, -1);
  PTEXIS(not_plot.c_str(), static_cast<int>(not_plot.size()), status);
  EXPECT_EQ(status, -1);
  std::string missing = (dir / "none/x.plt").string();
  PLTOPN(missing.c_str(), static_cast<int>(missing.size()), status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(metafl().unit, -1);
  PLTDRW(1.0f, 1.0f, 3);  // written to no unit: refused quietly
  // A plot never ended has no bounds.
  std::string open = (dir / "open.plt").string();
  // Created and closed without an end record: PTEXIS accepts the file as a plot, but PTBNDR finds
  // no bounds and gives -3.
  PTCREA(unit, open.c_str(), static_cast<int>(open.size()), status);
  ASSERT_EQ(status, 0);
  PTCLOS(unit);
  float b[4];
  PTBNDR(open.c_str(), static_cast<int>(open.size()), b[0], b[1], b[2], b[3], status);
  EXPECT_EQ(status, -3);
  PTEXIS(open.c_str(), static_cast<int>(open.size()), status);
  EXPECT_EQ(status, 0);
}

}  // namespace
