// Shared set-up of the map composition tests: fresh records and a kernel
// that reports an open metafile device of 10 by 8 inches.
#pragma once
#include <gtest/gtest.h>

#include "graphics/igl.h"
#include "mapcomp/canvases.h"
#include "mapcomp/graphs.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/slot_stores.h"
#include "mapslots/units.h"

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
    igl_hand_down_device();
    TRIDNT(1);
    PGEINI();
    MAPINI();
    akacmn() = AkaCmn{};
  }
};

// Three unit squares side by side: polygons 2, 3 and 4 (1 outside); arc 2
// is shared by 2 and 3, arc 5 by 3 and 4.
inline constexpr char kSquares[] =
    "COVERAGE DOUBLE\n"
    "ARC 1 1 2 1 2\n1 0\n0 0\n0 1\n1 1\nEND\n"
    "ARC 2 1 2 2 3\n1 0\n1 1\nEND\n"
    "ARC 3 1 3 1 3\n1 0\n2 0\nEND\n"
    "ARC 4 2 4 3 1\n1 1\n2 1\nEND\n"
    "ARC 5 3 4 3 4\n2 0\n2 1\nEND\n"
    "ARC 6 3 4 1 4\n2 0\n3 0\n3 1\n2 1\nEND\n"
    "PAL 0 0 3 1\n1 1 2\n3 1 3\n-4 2 3\n-6 3 4\nEND\n"
    "PAL 0 0 1 1\n-1 1 1\n2 1 3\nEND\n"
    "PAL 1 0 2 1\n-2 1 2\n3 1 1\n5 3 4\n-4 4 1\nEND\n"
    "PAL 2 0 3 1\n-5 3 3\n6 3 1\nEND\n";
