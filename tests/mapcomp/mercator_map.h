// A map drawn through the display projection for the map composition tests:
// side 1 geographic degrees, side 2 a spherical Mercator in metres, the map
// extent in metres over the given page limits. The projection record and the
// projection-file call slots are restored when the scope ends.
#pragma once
#include <gtest/gtest.h>
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "project_shapes/display_setup.h"
#include "vkbase/calltable.h"

struct MercatorMap {
  PrjCmn saved = prjcmn;
  MercatorMap(const double* extent, const float* limits) {
    shapes::mercator();
    MAPEXT(extent[0], extent[1], extent[2], extent[3]);
    MAPLMT(limits[0], limits[1], limits[2], limits[3]);
    int status = 0;
    MAPSET(status);
    EXPECT_EQ(status, 0);
  }
  ~MercatorMap() {
    prjcmn = saved;
    for (int s = 0; s < 4; ++s) register_slot(CallTable::Projection, s, static_cast<CallFn>(nullptr));
  }
};
