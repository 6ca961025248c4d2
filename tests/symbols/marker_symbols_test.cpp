// Drawing one marker layer: the kernel's marker attributes from the layer
// record and the table's scales and angle.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "../mapcomp/fixture.h"
#include "graphics/igl.h"
#include "drawing/colour.h"
#include "symbols/line_symbols.h"
#include "symbols/marker_symbols.h"

namespace {

using MarkerLayer = MapCompTest;

// Words count from 1, so word 6 lands in rec[5]; the float's bits are stored unchanged in the
// integer record.
void put(int32_t* rec, int word, float v) { rec[word - 1] = std::bit_cast<int32_t>(v); }

TEST_F(MarkerLayer, AttributesFromTheRecordAndTheTable) {
  cmkcmn() = cmkcmn_t{};
  CMKSCL(2.0f);
  cmkcmn().angle = 10;
  int32_t rec[18] = {};
  int st = 0;
  rec[0] = 0;
  rec[1] = 5;
  HDWCLR(3, rec + 2, st);
  put(rec, 6, 0.1f);
  put(rec, 7, 0.2f);
  put(rec, 8, 30);
  put(rec, 11, 0.05f);
  rec[13] = 1;
  put(rec, 15, 0.4f);
  // Read before the draw, so the last check can show that CMKDRW puts the value back.
  const float grain = VALOF(34);
  CMKDRW(1, 1, rec, st);
  const IglCmn& g = iglcmn();
  // The table's scale of 2 turns 0.1 and 0.2 into 0.2 and 0.4; its angle of 10 adds to the
  // record's 30.
  EXPECT_FLOAT_EQ(g.marker_size[0], 0.2f);
  EXPECT_FLOAT_EQ(g.marker_size[1], 0.4f);
  EXPECT_FLOAT_EQ(g.marker_angle, 40.0f);
  EXPECT_EQ(g.marker_mask_mode, 1);
  EXPECT_FLOAT_EQ(g.marker_mask_margin, 0.4f / VALPGE(4));
  EXPECT_FLOAT_EQ(VALOF(34), grain) << "grain restored";

  // A negative font: the layer is not drawn and nothing changes.
  rec[0] = -1;
  // If drawn, this would give 0.9 * 2 = 1.8, so a size still at 0.2 proves the skip.
  put(rec, 6, 0.9f);
  CMKDRW(1, 1, rec, st);
  EXPECT_FLOAT_EQ(g.marker_size[0], 0.2f);
}

std::vector<int> group_ops;
void watch(char kind, int op, int, const void*, const int*) {
  if (kind == 'G' && (op == 40 || op == 41)) group_ops.push_back(op);
}

TEST_F(MarkerLayer, MarkerSymbolDrawsItsLayersInOneGroup) {
  cmkcmn() = cmkcmn_t{};
  cmkcmn_t& t = cmkcmn();
  for (float size : {0.1f, 0.3f}) {
    // The pre-increment fills records 1 and 2, and index[4] below points at the first.
    cmkrec& r = t.rec[++t.count];
    r.owner = 4;
    r.size[0] = r.size[1] = size;
  }
  t.index[4] = 1;
  iglcmn().dev_groups = 1;
  mapcmn().cur().units = 1;
  CMAP();
  // Emptied after CMAP so that only operations from the CMARK calls are counted.
  group_ops.clear();
  igl_set_dispatch_observer(watch);
  CMARK(1, 1, 0);  // no marker symbol current: nothing at all
  EXPECT_TRUE(group_ops.empty());
  CMKSYM(4);
  CMARK(1, 1, 5);
  igl_set_dispatch_observer(nullptr);
  // Two layers but one 40, 41 pair; a group per layer would record four entries.
  EXPECT_EQ(group_ops, (std::vector<int>{40, 41})) << "the group it ends is one it began";
  EXPECT_FLOAT_EQ(iglcmn().marker_size[0], 0.3f) << "last layer drawn";
}

}  // namespace
