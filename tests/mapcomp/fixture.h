// Shared set-up of the map composition tests: fresh records and a kernel
// that reports an open metafile device of 10 by 8 inches.
#pragma once
#include <gtest/gtest.h>

#include "graphics/igl.h"
#include "mapcomp/mapcomp.h"

class MapCompTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IglCmn& g = iglcmn();
    g = IglCmn{};
    g.device_type = 1041;
    g.window[0] = 10.0f;  // xmax
    g.window[2] = 8.0f;   // ymax
    g.dev_resolution = 100;
    g.gdu_per_unit = 1;
    PGEINI();
    MAPINI();
    akacmn() = AkaCmn{};
  }
};
