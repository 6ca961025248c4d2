// Datum shifts: the seven-parameter geocentric path, the grid shifts (node
// values, interpolation, strict area borders, the inverse) and the engine's
// refusal to pass a failed shift as success.
#include "projection/datum_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "support/test_support.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

void put_be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_be_float(std::string& s, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  put_be32(s, u);
}

struct GridArea {
  const char* name;
  float west, south, east, north;
  int columns, rows;
};

// Node shifts of the fixture: longitude (arc-seconds, positive west) and
// latitude, a plain function of the area, column and row.
double lon_shift(int area, int c, int r) { return 1.0 + area + 0.25 * c + 0.5 * r; }
double lat_shift(int area, int c, int r) { return -2.0 + 0.125 * c - 0.375 * r + area; }

void write_grid_set(const std::filesystem::path& dir, const std::string& set,
                    const std::vector<GridArea>& areas) {
  std::filesystem::create_directories(dir);
  std::string def, dat;
  int first = 1;
  for (size_t a = 0; a < areas.size(); ++a) {
    const GridArea& g = areas[a];
    std::string name(g.name);
    name.resize(16, ' ');
    def += name;
    put_be32(def, static_cast<uint32_t>(first));
    put_be_float(def, g.west);
    put_be_float(def, g.south);
    put_be_float(def, g.east);
    put_be_float(def, g.north);
    put_be32(def, static_cast<uint32_t>(g.columns));
    put_be32(def, static_cast<uint32_t>(g.rows));
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c) {
        put_be_float(dat, static_cast<float>(lon_shift(static_cast<int>(a), c, r)));
        put_be_float(dat, static_cast<float>(lat_shift(static_cast<int>(a), c, r)));
      }
    first += g.columns * g.rows;
  }
  testsupport::write_file(dir / (set + ".def"), def);
  testsupport::write_file(dir / (set + ".dat"), dat);
}

class GridShift : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testsupport::TempDir>("dshome");
    setenv("QORHOME", home_->path().c_str(), 1);
    auto dir = home_->path() / "share" / "datumshift";
    // Two nadcon areas sharing the border at 98 W, one degree cells.
    write_grid_set(dir, "nadcon", {{"WEST", -100, 30, -98, 32, 3, 3}, {"EAST", -98, 30, -96, 32, 3, 3}});
    write_grid_set(dir, "cnt", {{"WEST", -100, 30, -98, 32, 3, 3}, {"EAST", -98, 30, -96, 32, 3, 3}});
    // hpgn and oldisland are absent: their shifts fail.
  }
  static void TearDownTestSuite() {
    unsetenv("QORHOME");
    home_.reset();
  }
  static std::unique_ptr<testsupport::TempDir> home_;
};
std::unique_ptr<testsupport::TempDir> GridShift::home_;

TEST_F(GridShift, NodeAndInterpolatedShifts) {
  int status = -1;
  // Exactly on node (1, 1) of the first area: that node's shifts.
  double pair[2] = {-99.0 * kDeg, 31.0 * kDeg};
  DATSHT(1, 2, pair, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(pair[0] / kDeg, -99.0 - lon_shift(0, 1, 1) / 3600.0, 1e-12);
  EXPECT_NEAR(pair[1] / kDeg, 31.0 + lat_shift(0, 1, 1) / 3600.0, 1e-12);
  // Inside a cell: the shifts are linear in column and row, so bilinear
  // interpolation reproduces the function.
  double p2[2] = {-99.75 * kDeg, 30.4 * kDeg};
  DATSHT(1, 2, p2, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(p2[0] / kDeg, -99.75 - lon_shift(0, 0, 0) / 3600.0 - (0.25 * 0.25 + 0.5 * 0.4) / 3600.0, 1e-9);
  EXPECT_NEAR(p2[1] / kDeg, 30.4 + (lat_shift(0, 0, 0) + 0.125 * 0.25 - 0.375 * 0.4) / 3600.0, 1e-9);
  // The inverse undoes the forward.
  double back[2] = {p2[0], p2[1]};
  DATSHT(2, 1, back, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(back[0] / kDeg, -99.75, 1e-9);
  EXPECT_NEAR(back[1] / kDeg, 30.4, 1e-9);
  // Outside every area: unchanged, no failure.
  double out[2] = {10.0 * kDeg, 10.0 * kDeg};
  DATSHT(1, 2, out, status);
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(out[0], 10.0 * kDeg);
}

TEST_F(GridShift, BorderStrictUnlessNudged) {
  int status = -1;
  double deg[2] = {-98.0, 31.0};
  DTU(1, deg, status);  // nadcon: open by the earlier shift, border in neither area
  EXPECT_EQ(status, 0);
  EXPECT_EQ(deg[0], -98.0);
  EXPECT_EQ(deg[1], 31.0);
  // cnt moves the point 1e-10 degree into the first listed area (WEST:
  // its east border), so it takes that area's east column.
  double pair[2] = {-98.0 * kDeg, 31.0 * kDeg};
  DATSHT(11, 12, pair, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(pair[0] / kDeg, -98.0 - lon_shift(0, 2, 1) / 3600.0, 1e-9);
}

TEST_F(GridShift, MissingGridFailsTheTransformation) {
  std::vector<std::string> lines;
  mes_set_sink([&](int, const std::string& l) { lines.push_back(l); });
  int status = 0;
  double pair[2] = {-99.0 * kDeg, 31.0 * kDeg};
  DATSHT(2, 3, pair, status);
  EXPECT_EQ(status, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("DTUOPN: DEF-file open error (hpgn)."), std::string::npos);
  // NAD27 to HPGN: the nadcon step succeeds, then hpgn fails.
  DATSHT(1, 3, pair, status);
  EXPECT_EQ(status, 1);
  // Through the engine: not status 0 with an unshifted position.
  double in[2] = {-99.0, 31.0}, out[2] = {0, 0};
  double sp[15] = {}, tp[15] = {};
  int es = 0;
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  GTRNZ0(in, 0, 0, sp, 4, 0.0, 0, out, 0, 0, tp, 4, 0.0, 0, 2, 5, es);
  EXPECT_EQ(es, GTRNZ0_DATUM_FAILED);
  mes_set_sink(nullptr);
}

// Damaged grid sets (oldisland, absent from the other tests): an area
// whose nodes lie beyond the data file fails the shift, an area without
// finite bounds fails the open; both with the read error message.
TEST_F(GridShift, DamagedGridSetsFailWithTheirMessage) {
  const auto dir = home_->path() / "share" / "datumshift";
  auto patch = [&](size_t at, uint32_t value) {
    write_grid_set(dir, "oldisland", {{"ONE", -100, 30, -98, 32, 3, 3}});
    std::string def = testsupport::read_file(dir / "oldisland.def"), word;
    put_be32(word, value);
    def.replace(at, 4, word);
    testsupport::write_file(dir / "oldisland.def", def);
  };
  uint32_t minus_infinity;
  const float m = -INFINITY;
  std::memcpy(&minus_infinity, &m, 4);
  struct Case {
    size_t at;
    uint32_t value;
    int open_status, shift_status;
    const char* message;
  } cases[] = {{36, 0x7fffffff, 0, -1, "DTURDD: DAT-file read error."},  // columns
               {40, 0x7fffffff, 0, -1, "DTURDD: DAT-file read error."},  // rows
               {20, minus_infinity, -1, -1, "DTUDEF: DEF-file read error."}};
  for (const Case& c : cases) {
    patch(c.at, c.value);
    std::vector<std::string> lines;
    mes_set_sink([&](int, const std::string& l) { lines.push_back(l); });
    int status = 9;
    double pair[2] = {-98.000001, 31.9999};
    DTU4(0, pair, status);
    EXPECT_EQ(status, c.open_status) << c.at;
    if (status == 0) DTU4(1, pair, status);
    EXPECT_EQ(status, c.shift_status) << c.at;
    ASSERT_FALSE(lines.empty()) << c.at;
    EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
    mes_set_sink(nullptr);
  }
  int status = 0;
  double pair[2] = {0, 0};
  DTU4(-1, pair, status);
}

TEST(SevenParameter, MatchesHelmertThroughGeocentric) {
  // Side 1: International 1924 with a shift and rotations; side 2: WGS84
  // with no shift. The result agrees with an independent implementation.
  prjcmn.FLIP = 1;
  double intl[2] = {6378388.0, 6356911.946127947};
  double wgs[2] = {6378137.0, 6356752.314245179};
  double seven[7] = {-87.0, -98.0, -121.0, 0.5, -0.3, 0.9, 2.5};
  std::memcpy(prjcmn.datum_spheroid[0], intl, sizeof intl);
  std::memcpy(prjcmn.datum_spheroid[1], wgs, sizeof wgs);
  std::memcpy(prjcmn.datum_shift[0], seven, sizeof seven);
  std::memset(prjcmn.datum_shift[1], 0, sizeof prjcmn.datum_shift[1]);
  double pair[2] = {12.5 * kDeg, 48.25 * kDeg};
  int status = -1;
  DATSHT(-9999, -9999, pair, status);
  ASSERT_EQ(status, 0);
  // Reference by the closed formulas, with an iterative geocentric inverse.
  double lon = 12.5 * kDeg, lat = 48.25 * kDeg;
  double e2 = 1 - std::pow(intl[1] / intl[0], 2);
  double n = intl[0] / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  double X = n * std::cos(lat) * std::cos(lon), Y = n * std::cos(lat) * std::sin(lon),
         Z = n * (1 - e2) * std::sin(lat);
  double s = 4.84813681109536e-6, k = 1 + 2.5e-6;
  double X2 = k * (X + 0.9 * s * Y + 0.3 * s * Z) - 87.0;
  double Y2 = k * (Y - 0.9 * s * X + 0.5 * s * Z) - 98.0;
  double Z2 = k * (Z - 0.3 * s * X - 0.5 * s * Y) - 121.0;
  double we2 = 1 - std::pow(wgs[1] / wgs[0], 2);
  double p = std::hypot(X2, Y2), phi = std::atan2(Z2, p * (1 - we2));
  for (int i = 0; i < 20; ++i) {
    double nn = wgs[0] / std::sqrt(1 - we2 * std::sin(phi) * std::sin(phi));
    double h = p / std::cos(phi) - nn;
    phi = std::atan2(Z2, p * (1 - we2 * nn / (nn + h)));
  }
  EXPECT_NEAR(pair[0], std::atan2(Y2, X2), 1e-12);
  EXPECT_NEAR(pair[1], phi, 1e-11);
  // Identical sets on both sides: nothing moves.
  std::memcpy(prjcmn.datum_spheroid[1], intl, sizeof intl);
  std::memcpy(prjcmn.datum_shift[1], seven, sizeof seven);
  double same[2] = {0.3, 0.7};
  DATSHT(-8888, -9999, same, status);
  EXPECT_EQ(same[0], 0.3);
  EXPECT_EQ(same[1], 0.7);
  // Differing only in ds: the geocentric path runs.
  prjcmn.datum_shift[1][6] = 3.0;
  DATSHT(-8888, -9999, same, status);
  EXPECT_NE(same[1], 0.7);
  // A pole is nudged, never computed at the singular point.
  double lon0 = 0.0, lat0 = M_PI / 2;
  DT7ADJ(lon0, lat0);
  EXPECT_EQ(lat0, 1.5707963118937354);
}

TEST(DatumShift, NoShiftCases) {
  int status = -1;
  double pair[2] = {0.1, 0.2};
  DATSHT(2, 2, pair, status);
  EXPECT_EQ(status, 0);
  DATSHT(-10, 1, pair, status);
  EXPECT_EQ(status, 0);
  DATSHT(8400, 2, pair, status);  // no common method: unshifted
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pair[0], 0.1);
  EXPECT_EQ(pair[1], 0.2);
  // Under the host prompt "PROJECT" the user is told, at error level, with
  // the one prefix of that level.
  std::vector<std::string> lines;
  std::vector<int> levels;
  mes_set_sink([&](int level, const std::string& l) {
    levels.push_back(level);
    lines.push_back(l);
  });
  VRXPRM("project", 7);
  DATSHT(8400, 2, pair, status);
  VRXPRM(" ", 1);
  mes_set_sink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(levels[0], MES_ERROR);
  EXPECT_EQ(lines[0], "ERROR: Input and output datums do not share a common transformation method.");
}

}  // namespace
