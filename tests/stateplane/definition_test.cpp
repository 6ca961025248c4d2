// State plane sides as the projection-definition language makes them: the
// parsed definition carries a check point through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "support/projection_def.h"
#include "vkbase/messages.h"

TEST(StatePlaneDefinition, ParsedSidesReachThePublishedValues) {
  mes_set_sink([](int, const std::string&) {});
  struct Case {
    std::string text;
    double lon, lat, east, north;  // degrees; US survey feet
  };
  const Case cases[] = {
      {"PROJECTION STATEPLANE\nFIPSZONE 101\nDATUM NAD27\nUNITS FEET\nPARAMETERS\n", -(85 + 50.0 / 60), 31 + 20.0 / 60,
       500000.000, 303093.746},
      {"PROJECTION STATEPLANE\nZONE 3101\nDATUM NAD27\nUNITS FEET\nPARAMETERS\n", -(85 + 50.0 / 60), 31 + 20.0 / 60,
       500000.000, 303093.746},
      {"PROJECTION STATEPLANE\nFIPSZONE 5001\nDATUM NAD27\nUNITS FEET\nPARAMETERS\n", -134.0, 55.0, 2615716.535,
       1156768.938},
      {"PROJECTION STATEPLANE\nFIPSZONE 5001\nDATUM NAD83\nUNITS FEET\nPARAMETERS\n", -134.0, 55.0, 2616018.154,
       1156379.643},
  };
  for (const Case& c : cases) {
    Def geo, sp;
    ASSERT_EQ(parse("PROJECTION GEOGRAPHIC\nUNITS DD\nPARAMETERS\n", geo), 0);
    ASSERT_EQ(parse(c.text, sp), 0) << c.text;
    EXPECT_EQ(sp.projection, 2);
    // A side defined anew starts from cleared initialisation keys (the same
    // zone on the other datum must not reuse the cached constants).
    PRJSDY(1, 0);
    PRJSDY(2, 0);
    geo.datum = sp.datum;
    geo.spheroid = sp.spheroid;
    int gzone = 61, status = -1;
    double in[2] = {c.lon, c.lat}, out[2] = {0, 0};
    GTRNZ0(in, geo.projection, gzone, geo.p, geo.units, geo.ufactor, geo.spheroid, out, sp.projection, sp.zone,
           sp.p, sp.units, sp.ufactor, sp.spheroid, geo.datum, sp.datum, status);
    ASSERT_EQ(status, 0) << c.text;
    EXPECT_NEAR(out[0], c.east, 0.002) << c.text;
    EXPECT_NEAR(out[1], c.north, 0.002) << c.text;
  }
  mes_set_sink(nullptr);
}
