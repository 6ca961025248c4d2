// State plane sides as the projection-definition language makes them: the
// parsed definition carries a check point through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/token_parse.h"
#include "projection/engine.h"
#include "projection/language.h"
#include "projection/prjcmn.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {

struct Def {
  int flip = 2;
  double xshift = 0, yshift = 0;
  int quadrant = 1, projection = 45, zone = 0, units = 2;
  double ufactor = 0;
  int zunits = 0;
  double zfactor = 0;
  char zname[40];
  int spheroid = 0;
  double p[15] = {};
  char format[80];
  int densify = 0;
  double ddist = 0;
  int generalize = 0;
  double gdist = 0;
  int datum = 0;
  Def() {
    c2f77("", zname, 40);
    c2f77("", format, 80);
  }
};

int parse(const std::string& text, Def& d) {
  rdline_reset();
  rdline_push_text(text);
  PRSCLK();
  int st = 0, mode = 1;
  PRJPRS(d.flip, d.xshift, d.yshift, d.quadrant, d.projection, d.zone, d.units, d.ufactor, d.zunits,
         d.zfactor, d.zname, 40, d.spheroid, d.p, d.format, 80, d.densify, d.ddist, d.generalize,
         d.gdist, mode, d.datum, st);
  rdline_reset();
  return st;
}

}  // namespace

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
