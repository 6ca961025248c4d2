// Grouped drawing and listing of a map-library layer: the groups that the
// selected features of a selection coverage touch are drawn on the screen
// (read back through netpbm) and their items listed, the plot file is left
// alone (Ghostscript), and the selection is as it was afterwards; and the
// group text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "featuredraw/library_drawing.h"
#include "maplib/library/group_rules.h"
#include "maplib/scans/layer_scan_entries.h"
#include "maplib/library_fixture.h"
#include "maplib/tiled_groups.h"
#include "support/capture.h"
#include "support/pnm.h"
#include "support/test_support.h"
#include "symbols/overflow_text.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const char kSymbols[] = "line 1000 1 line_type=1 width=0.02 inner_width=0 pen_width=0.01 colour=pen:1\n";

// Library lib1 of two tiles; layer roads has two arcs a tile with ID and
// CODE: t4 holds 11 (CODE 5, map y 10) and 12 (CODE 9, y 20), t1 holds 21
// (CODE 5, y 40) and 22 (CODE 3, y 30). The selection coverage "picked"
// holds 31 (CODE 5), 32 (CODE 3) and 33 (CODE 7, no group in the layer).
std::string arcs(const std::vector<std::vector<int>>& rows) {
  std::string text = "COVERAGE DOUBLE\n", table = "TABLE .AAT\nITEM ID 4 5 5 0\nITEM CODE 4 5 5 0\n";
  int n = 0;
  for (const std::vector<int>& r : rows) {
    const std::string y = std::to_string(r[3]);
    text += "ARC " + std::to_string(++n) + " 0 0 0 0\n" + std::to_string(r[2]) + " " + y + "\n" +
            std::to_string(r[2] + 30) + " " + y + "\nEND\n";
    table += "ROW " + std::to_string(r[0]) + "|" + std::to_string(r[1]) + "\n";
  }
  return text + table;
}

// The arcs of the layer by name (ID/CODE).
const std::vector<std::string> kArcs = {"11/5", "12/9", "21/5", "22/3"};

class GroupedDrawing : public ::testing::Test {
 protected:
  libfix::Libraries libs;
  TempDir dir{"grpdraw"};
  std::map<std::string, std::pair<int, int>> pixel;  // an arc's middle on the screen

  void SetUp() override {
    if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
    const fs::path lib = libs.plain({"lib1"}, "lib1", {"roads"});
    replace(lib / "roads", arcs({{11, 5, 10, 10}, {12, 9, 10, 20}}));
    replace(lib / "t4" / "roads", arcs({{11, 5, 10, 10}, {12, 9, 10, 20}}));
    replace(lib / "t1" / "roads", arcs({{21, 5, 60, 40}, {22, 3, 60, 30}}));
    replace(dir / "picked", arcs({{31, 5, 0, 0}, {32, 3, 0, 5}, {33, 7, 0, 10}}));
    // Where each arc lands: every arc drawn, the lit rows in the middle of
    // each half of the screen from the top (map y downward).
    RunResult r = draw("LDWARC \"lib1.roads\" 0\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    PnmImage all = screen();
    ASSERT_GT(all.width, 0);
    const std::vector<std::string> order[2] = {{"12/9", "11/5"}, {"21/5", "22/3"}};
    for (int half = 0; half < 2; ++half) {
      int left = all.width, right = -1;
      for (int y = 0; y < all.height; ++y)
        for (int x = half * all.width / 2; x < (half + 1) * all.width / 2; ++x)
          if (lit(all, x, y)) left = std::min(left, x), right = std::max(right, x);
      const int x = (left + right) / 2;
      std::vector<int> rows;
      for (int y = 0; y < all.height; ++y)
        if (lit(all, x, y) && (rows.empty() || !lit(all, x, y - 1))) rows.push_back(y);
      ASSERT_EQ(rows.size(), 2u) << "half " << half;
      for (int k = 0; k < 2; ++k) pixel[order[half][k]] = {x, rows[k]};
    }
  }
  static void replace(const fs::path& cover, const std::string& content) {
    fs::remove_all(cover);
    libfix::load(content, cover);
  }
  static bool lit(const PnmImage& image, int x, int y) { return image.at(x, y, 0) > 128; }
  // A fresh run on a screen of 400 by 300 saved as out.png, or on a
  // PostScript page out.ps; the product home is the build's (the
  // libraries' stands in for the database locators only).
  RunResult draw(const std::string& calls, bool plot = false) {
    const std::string device = plot ? "device ps out.ps\n" : "device screen 400 300\n";
    return run_mapdraw(dir.path(),
                       device + "symbols set.txt\nCUNITS 1\nMAPEXT 0 0 100 50\nMAPLMT 1 1 5 3\nCUNITS 3\n"
                                "CLNSYM 1000\nSELINI\nLIBOPN \"lib1\"\n" +
                           calls + (plot ? "" : "save out.png\n") + "close\n",
                       kSymbols, {"QORHOME=" + bin("mapdraw").parent_path().parent_path().string()});
  }
  PnmImage screen() {
    PnmImage image;
    RunResult p = run({tool_path("pngtopnm"), "out.png"}, dir.path());
    if (p.exit_code != 0 || !pnm_read(p.out, image) || image.channels != 3) return {};
    return image;
  }
  // The arcs shown on the screen.
  std::set<std::string> shown() {
    PnmImage image = screen();
    std::set<std::string> out;
    for (const auto& [arc, at] : pixel)
      if (lit(image, at.first, at.second)) out.insert(arc);
    return out;
  }
};

// The listing's rows "ID CODE" as the table display writes them.
std::string row(int id, int code) {
  std::string a = std::to_string(id), b = std::to_string(code);
  return std::string(6 - a.size(), ' ') + a + std::string(6 - b.size(), ' ') + b + "\n";
}

TEST_F(GroupedDrawing, GroupsOfTheSelectedFeaturesDrawnAndListed) {
  const std::string rule = "GBYADD \"lib1.roads\" 2 \"\" \"CODE\" 0\n";
  const std::string group = "GBYDRW \"lib1.roads\" 2 \"\" \"picked\" \"ID CODE\" 0 0 0\n";
  struct Case {
    std::string name, calls;
    std::set<std::string> shown;
    std::vector<std::string> listed, messages;
    std::string status = "GBYDRW: 0\n";
  };
  const std::vector<Case> cases = {
      {"the group of CODE 5 over both tiles", rule + "LEQSEL \"picked\" 2 \"\" 2 \"CODE = 5\"\n" + group,
       {"11/5", "21/5"}, {row(11, 5), row(21, 5)}, {}},
      {"two groups", rule + "LEQSEL \"picked\" 2 \"\" 2 \"CODE < 6\"\n" + group,
       {"11/5", "21/5", "22/3"}, {row(11, 5), row(21, 5), row(22, 3)}, {}},
      {"a value no feature of the layer has", rule + "LEQSEL \"picked\" 2 \"\" 2 \"CODE = 7\"\n" + group, {}, {}, {}},
      // Drawn after the grouped drawing: the layer's own selection is back,
      // the kernel draws in its normal mode again and selection messages
      // are on.
      {"the layer's selection restored",
       rule + "LEQSEL \"lib1.roads\" 2 \"\" 2 \"CODE = 9\"\nLEQSEL \"picked\" 2 \"\" 2 \"CODE = 3\"\n" + group +
           "LDWARC \"lib1.roads\" 0\nLLISTI \"lib1.roads\" 2 \"\" \"ID CODE\" 0 0 0 0\n"
           "LEQSEL \"picked\" 2 \"\" 1 \"CODE = 5\"\n",
       {"12/9", "22/3"}, {row(22, 3), row(12, 9)}, {"picked arcs : 2 of 3 selected."}},
      {"the items and columns asked for",
       rule + "LEQSEL \"picked\" 2 \"\" 2 \"CODE = 3\"\nGBYDRW \"lib1.roads\" 2 \"\" \"picked\" \"ID\" 8 1 0\n",
       {"22/3"}, {"  Record    ID\n       2    22\n"}, {}},
      // Without a rule nothing is drawn, and the selection coverage's
      // table is listed whole, in record order (it has no sorted list).
      {"no rule", "LEQSEL \"picked\" 2 \"\" 2 \"CODE = 5\"\n" + group, {},
       {"    ID  CODE\n", row(31, 5), row(32, 3), row(33, 7)}, {}},
      {"no rule, the items and columns asked for", "GBYDRW \"lib1.roads\" 2 \"\" \"picked\" \"CODE\" 8 1 0\n", {},
       {"  Record  CODE\n       1     5\n       2     3\n       3     7\n"}, {}},
      {"no rule for polygons", rule + "GBYDRW \"lib1.roads\" 3 \"\" \"picked\" \"ID\" 0 0 0\n", {}, {},
       {"Error opening feature attribute table"}, "GBYDRW: -4\n"},
      {"no rule and no selection coverage", "GBYDRW \"lib1.roads\" 2 \"\" \"nothing\" \"ID\" 0 0 0\n", {}, {},
       {"Error opening feature attribute table"}, "GBYDRW: -4\n"},
  };
  for (const Case& c : cases) {
    RunResult r = draw(c.calls);
    ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(shown(), c.shown) << c.name;
    // The listed records in order, and no others.
    size_t at = 0;
    for (const std::string& l : c.listed) {
      at = r.err.find(l, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << l << r.err;
    }
    for (const std::string& arc : kArcs) {
      const std::string id = arc.substr(0, 2), code = arc.substr(3);
      const std::string listed = row(std::stoi(id), std::stoi(code));
      const bool wanted = std::find(c.listed.begin(), c.listed.end(), listed) != c.listed.end();
      EXPECT_EQ(r.err.find(listed) != std::string::npos, wanted) << c.name << ": " << arc << "\n" << r.err;
    }
    for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << c.name << r.err;
  }
}

TEST_F(GroupedDrawing, PlotFileLeftAloneWhileGroupsAreDrawn) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const std::string calls =
      "GBYADD \"lib1.roads\" 2 \"\" \"CODE\" 0\nLEQSEL \"lib1.roads\" 2 \"\" 2 \"CODE = 9\"\n"
      "LEQSEL \"picked\" 2 \"\" 2 \"CODE = 5\"\nGBYDRW \"lib1.roads\" 2 \"\" \"picked\" \"ID\" 0 0 0\n";
  RunResult r = draw(calls, true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> box = ghostscript_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u);
  EXPECT_EQ(box[2] - box[0], 0) << "nothing on the page";
  // Plot output is on again: the layer's own selection (arc 12, map x 10
  // to 40, y 20: 1.4 to 2.6 inches across, 1.8 up) is drawn.
  r = draw(calls + "LDWARC \"lib1.roads\" 0\n", true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  box = ghostscript_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[0], 1.4 * 72, 3);
  EXPECT_NEAR(box[2], 2.6 * 72, 3);
  EXPECT_NEAR((box[1] + box[3]) / 2, 1.8 * 72, 3);
}

// The tiled layer of a database library: its selection lives in the layer
// scans' selection channels, which the grouped drawing sets aside and puts
// back.
constexpr const char* kLayer = libfix::kGroupLayer;
using TiledGroups = libfix::TiledGroupLayer;

TEST_F(TiledGroups, GroupedDrawingPutsTheLayerSelectionBack) {
  ASSERT_EQ(gbyrulC(kLayer, 2, "", "CODE", 0), 0);
  // The selection coverage: one arc carrying CODE 3, selected.
  fs::path cover = libs.root.path() / "picked";
  libfix::write_arcs(cover, {{99, 3}}, false);
  int sel = 0, tot = 0, st = 0;
  SELSEL(cover.c_str(), static_cast<int>(cover.string().size()), 2, "", 0, 1, "", 0, sel, tot, st);
  ASSERT_EQ(st, 0);
  select_keys({2});
  const auto before = selected_by_tile();
  const int state = VALSEL(4);
  const std::string c = cover.string();
  Capture cap;
  GBYDRW(kLayer, 14, 2, "", 0, c.c_str(), static_cast<int>(c.size()), "OBJECT__ID CODE", 15, 0, 0, 7, st);
  EXPECT_EQ(st, 0);
  // The group of CODE 3 (keys 3 and 5) is listed, tile by tile.
  const size_t three = cap.all().find("           3     3\n"), five = cap.all().find("           5     3\n");
  EXPECT_NE(three, std::string::npos) << cap.all();
  EXPECT_NE(five, std::string::npos) << cap.all();
  EXPECT_LT(three, five) << cap.all();
  for (const char* other : {"           2     9\n", "           1     5\n"})
    EXPECT_EQ(cap.all().find(other), std::string::npos) << cap.all();
  EXPECT_EQ(selected_by_tile(), before);
  EXPECT_EQ(VALSEL(4), state);
  EXPECT_EQ(VALSEL(5), 1);
}

TEST_F(TiledGroups, GroupTextKeepsOneTextForEachGroup) {
  ASSERT_EQ(gbyrulC(kLayer, 2, "", "CODE", 0), 0);
  int st = -9;
  GBYTXT(kLayer, 14, 2, "", 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gbytxt_active(), 1);
  const std::string t1 = (lib / "tile_1" / "roads").string(), t3 = (lib / "tile_3" / "roads").string();
  GBYTXO(t1.c_str(), static_cast<int>(t1.size()));
  EXPECT_EQ(GBYTXQ(1), 1);  // CODE 5, not seen yet
  GBYTXA(1, 1.0, 2.0, "five", 4, st);
  EXPECT_EQ(st, 0);
  GBYTXD(2);  // CODE 9 has no text
  EXPECT_EQ(GBYTXQ(2), 0);
  GBYTXO(t3.c_str(), static_cast<int>(t3.size()));
  EXPECT_EQ(GBYTXQ(1), 1);  // CODE 5 has its text
  GBYTXA(1, 3.0, 4.0, "again", 5, st);
  EXPECT_EQ(st, 0);
  GBYTXD(1);  // the group loses its text
  EXPECT_EQ(GBYTXQ(1), 0);
  EXPECT_EQ(GBYTXQ(2), 1);  // CODE 3, not seen
  ovfcmn().mode = 1;
  GBYTXF();
  EXPECT_EQ(gbytxt_active(), 0);
  GBYTXA(1, 0, 0, "x", 1, st);
  EXPECT_EQ(st, -1);

  // Without a rule a tiled library layer groups by object__id; class 8 and
  // a plain coverage without rule leave it off.
  ASSERT_EQ(gbydelC(kLayer, 2, ""), 0);
  GBYTXT(kLayer, 14, 2, "", 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gbytxt_active(), 1);
  GBYTXF();
  GBYTXT(kLayer, 14, 8, "", 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gbytxt_active(), 0);
  GBYTXT(t1.c_str(), static_cast<int>(t1.size()), 2, "", 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gbytxt_active(), 0);
}

}  // namespace
