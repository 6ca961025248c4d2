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
    // A driver slot with no entries: the kernel keeps its state and
    // sends nothing.
    igl_set_driver(100, IglDriver{});
    g.driver = 100;
    g.device_type = 1041;
    g.dev_width = 1000;
    g.dev_height = 800;
    g.dev_resolution = 100;
    g.gdu_per_unit = 100;
    TRIDNT(1);
    PGEINI();
    MAPINI();
    akacmn() = AkaCmn{};
  }
};
