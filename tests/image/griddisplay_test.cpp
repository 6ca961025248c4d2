// Grids shown as images, end to end: grids made with ASCIIGRID, opened and
// read by the griddisplay driver as the display does; the display values
// are checked against the formulas worked out here from the grid's values
// and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/colormap.h"
#include "image/image.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "drawing/colour.h"
#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"

namespace {

using testsupport::TempDir;
constexpr double kNoData = -9999;

struct grid_fixture {
  const char* name;
  const char* type;  // ASCIIGRID cell type
  int cols;
  std::vector<double> cells;  // kNoData for no data
};

const grid_fixture kByte{"byte", "int", 4, {0, 1, 2, 3, 4, 5, kNoData, 7, 8, 9, 10, 11}};
const grid_fixture kWide{"wide", "int", 3, {-5, 100, 1000, kNoData, 40, 41}};
const grid_fixture kFloat{"float", "float", 4, {0.5, 1.5, 300.25, kNoData, -4, 5, 6, 7.75}};
const grid_fixture kTwo{"two", "int", 3, {0, 1, 1, 0, kNoData, 1}};
const grid_fixture kConstant{"constant", "int", 2, {7, 7, 7, kNoData}};

void make_grid(const TempDir& dir, const grid_fixture& g) {
  std::ostringstream asc;
  asc << "ncols " << g.cols << "\nnrows " << g.cells.size() / static_cast<size_t>(g.cols)
      << "\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
  for (size_t i = 0; i < g.cells.size(); ++i) asc << g.cells[i] << ((i + 1) % static_cast<size_t>(g.cols) ? " " : "\n");
  testsupport::write_file(dir / (std::string(g.name) + ".asc"), asc.str());
  const auto r = testsupport::run_qor({"kestrel", "asciigrid", std::string(g.name) + ".asc", g.name, g.type}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

struct shown {
  int exit_code = -1;
  std::map<std::string, std::string> keys;
  std::vector<std::vector<std::string>> rows;
  std::string err;
};

shown griddisplay(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), testsupport::bin("griddisplay").string());
  const auto r = testsupport::run(args, dir.path());
  shown s;
  s.exit_code = r.exit_code;
  s.err = r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    const bool values = !line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-');
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (values) {
      s.rows.push_back(w);
    } else if (!w.empty()) {
      std::string rest = line.size() > w[0].size() ? line.substr(w[0].size() + 1) : "";
      if (w[0] == "memtable" || w[0] == "mono") s.keys[w[0] + " " + w[1]] = rest.substr(w[1].size() + 1);
      else s.keys[w[0]] = rest;
    }
  }
  return s;
}

// The display-side formulas.
struct stats {
  double min, max, mean, sd;
};
stats read_stats(const TempDir& dir, const char* grid) {
  stats s{};
  EXPECT_EQ(StaGetDbl((dir / grid).c_str(), &s.min, &s.max, &s.mean, &s.sd), 0);
  return s;
}
int colour_index(int64_t v, bool nodata, int first, int last, bool wrap) {
  if (nodata) return 0;
  const int64_t k = std::max<int64_t>(last - first + 1, 1);
  if (!wrap) return (v < first || v > last) ? 0 : static_cast<int>(v - first + 1);
  if (v > last) return static_cast<int>((v - first) % k + 1);
  if (v < first) return static_cast<int>((first - v) % k + 1);
  return static_cast<int>(v - first + 1);
}

// Expected display values of one grid: kind 1 IDENTITY, 2 LINEAR, 10
// BINARY; `eight` for the byte access (values then clamp to 0..255 before
// colouring).
std::vector<int> expected(const grid_fixture& g, const stats& st, int kind, bool eight, int first, int last, bool wrap) {
  double mn = st.min, mx = st.max, scale;
  const bool two = st.min == 0 && st.max == 1;
  if (kind == 2 && !two && st.sd >= 0) mn = st.mean - 2 * st.sd, mx = st.mean + 2 * st.sd;
  if (mx - mn > 0) scale = 255 / (mx - mn);
  else mn = 0, scale = 1;
  std::vector<int> out;
  for (double c : g.cells) {
    const bool nd = c == kNoData;
    if (kind == 10) {
      out.push_back(nd || c == 0 ? 0 : 1);
      continue;
    }
    int64_t v = static_cast<int64_t>(std::trunc(c));
    if (kind == 2) {
      double x = c;
      if (eight) x = x < mn ? std::trunc(mn) : x > mx ? std::trunc(mx) : x;
      else x = std::clamp(x, mn, mx);
      v = static_cast<int64_t>(std::trunc((x - mn) * scale));
      if (eight) v = std::clamp<int64_t>(v, 0, 255);
    }
    out.push_back(colour_index(v, nd || (eight && v == 255), first, last, wrap));
  }
  return out;
}

std::vector<int> flat(const shown& s) {
  std::vector<int> v;
  for (const auto& row : s.rows)
    for (const auto& t : row) v.push_back(std::stoi(t));
  return v;
}

class GridDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("gdisp");
    for (const grid_fixture* g : {&kByte, &kWide, &kFloat, &kTwo, &kConstant}) make_grid(*dir_, *g);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* GridDisplay::dir_ = nullptr;

TEST_F(GridDisplay, DisplayValuesFollowTheFormulas) {
  struct Grid {
    const grid_fixture* g;
    int bits;
  } grids[] = {{&kByte, 8}, {&kWide, 32}, {&kFloat, 32}, {&kConstant, 8}};
  struct Remap {
    const char* word;
    int kind;
  } remaps[] = {{"IDENTITY", 1}, {"LINEAR", 2}, {"BINARY", 10}};
  for (const Grid& gr : grids) {
    const stats st = read_stats(*dir_, gr.g->name);
    for (const Remap& rm : remaps)
      for (bool wrap : {false, true}) {
        const std::string what = std::string(gr.g->name) + " " + rm.word + (wrap ? " WRAP" : "");
        const shown s = griddisplay(*dir_, {gr.g->name, "--remap", std::string(rm.word) + (wrap ? " WRAP" : ""),
                                            "--colormap", "NOMINAL"});
        ASSERT_EQ(s.exit_code, 0) << what << s.err;
        EXPECT_EQ(s.keys.at("bits"), std::to_string(gr.bits)) << what;
        EXPECT_EQ(s.keys.at("direct"), "0") << what;
        EXPECT_EQ(s.keys.at("remap-kind"), std::to_string(rm.kind)) << what;
        EXPECT_EQ(s.keys.at("wrap"), wrap ? "1" : "0") << what;
        EXPECT_EQ(s.keys.at("colour-count"), "17") << what;
        EXPECT_EQ(flat(s), expected(*gr.g, st, rm.kind, gr.bits == 8, 0, 15, wrap)) << what;
      }
  }
}

TEST_F(GridDisplay, DirectStretchAndColourMaps) {
  // A byte grid under LINEAR with the GRAY map is shown directly: no colour
  // table, the stretch from mean -/+ 2 standard deviations, no data as 0.
  const stats st = read_stats(*dir_, "byte");
  shown s = griddisplay(*dir_, {"byte", "--remap", "LINEAR", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("direct"), "1");
  EXPECT_EQ(s.keys.at("colour-count"), "0");
  EXPECT_EQ(s.keys.at("last"), "255");
  const int lo = std::clamp(static_cast<int>(std::floor(st.mean - 2 * st.sd)), 0, 255);
  const int hi = std::clamp(static_cast<int>(std::floor(st.mean + 2 * st.sd)), 0, 255);
  EXPECT_EQ(s.keys.at("stretch-min"), std::to_string(lo));
  EXPECT_EQ(s.keys.at("stretch-max"), std::to_string(hi));
  EXPECT_FLOAT_EQ(std::stof(s.keys.at("stretch-factor")), 255.0f / static_cast<float>(hi - lo));
  EXPECT_EQ(flat(s), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 7, 8, 9, 10, 11}));

  s = griddisplay(*dir_, {"two", "--remap", "LINEAR", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("direct"), "1");
  EXPECT_EQ(s.keys.at("stretch-min") + " " + s.keys.at("stretch-max") + " " + s.keys.at("stretch-factor"), "0 1 255");

  s = griddisplay(*dir_, {"byte", "--remap", "LINEAR", "--colormap", " "});  // blank: GRAY
  EXPECT_EQ(s.keys.at("colormap"), "GRAY");
  EXPECT_EQ(s.keys.at("direct"), "1");
  s = griddisplay(*dir_, {"byte", "--remap", "IDENTITY", "--colormap", "nosuchmap"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("colormap"), "NOMINAL");
  EXPECT_NE(s.err.find("Colormap file nosuchmap not found, using default"), std::string::npos) << s.err;

  s = griddisplay(*dir_, {"float", "--remap", "EQUALAREA", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("remap-kind"), "2");
  EXPECT_NE(s.err.find("Floating Point Data : Using Linear Remap \n"), std::string::npos) << s.err;
  EXPECT_EQ(flat(s), expected(kFloat, read_stats(*dir_, "float"), 2, false, 0, 255, false));
}

TEST_F(GridDisplay, EqualAreaAndMemoryTable) {
  // Equal-area classes keep the order of the values and spread over 0..255.
  shown s = griddisplay(*dir_, {"byte", "--remap", "EQUALAREA", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("remap-kind"), "3");
  const std::vector<int> v = flat(s);
  std::vector<int> data;
  for (size_t i = 0; i < v.size(); ++i)
    if (kByte.cells[i] != kNoData) data.push_back(v[i]);
  EXPECT_TRUE(std::is_sorted(data.begin(), data.end()));
  EXPECT_LT(data.front(), 30);
  EXPECT_GT(data.back(), 225);
  EXPECT_EQ(v[6], 0);

  s = griddisplay(*dir_, {"byte", "--remap", "MEMORYTABLE", "--colormap", "GRAY", "--memtable", "0:4:10,5:20:20,2:3:1"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("memtable 0"), "1");
  EXPECT_EQ(s.keys.at("memtable 2"), "-1");
  EXPECT_EQ(flat(s), (std::vector<int>{11, 11, 11, 11, 11, 21, 0, 21, 21, 21, 21, 21}));
}

// A no-data display mode other than black keeps a byte grid off the direct path.
TEST_F(GridDisplay, NodataModeStopsTheDirectPath) {
  for (int mode : {2, 3}) {
    const int32_t colour[8] = {};
    img_nodata_set(mode, 0, colour);
    img_handle h;
    ASSERT_EQ(img_open(h, (dir_->path() / "byte").c_str(), IMG_GRID, 1, 1, "LINEAR", "GRAY"), 1);
    EXPECT_EQ(h.display->byte_data, mode == 3 ? 1 : 0) << mode;  // mode 3 with black stays direct
    img_close_free(h);
  }
  img_nodata_set(-1, 0, nullptr);
}

TEST_F(GridDisplay, RemapTablesAndChains) {
  std::string error;
  ASSERT_EQ(feat_load_text("TABLE REMAPTAB\nITEM VALUE 4 5 5 0\nITEM SYMBOL 4 5 5 0\n"
                           "ROW 1|40\nROW 2|41\nROW 3|42\nROW 7|50\n",
                           dir_->path().string(), error), 0) << error;
  shown s = griddisplay(*dir_, {"byte", "--remap", "remaptab", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("remap-kind"), "4");
  EXPECT_EQ(s.keys.at("bits"), "32");
  EXPECT_EQ(flat(s), (std::vector<int>{0, 41, 42, 43, 0, 0, 0, 51, 0, 0, 0, 0}));

  // A grid with an item: its attribute table's CLASS leads into the remap
  // table's CLASS (a character item) and its SYMBOL.
  ASSERT_EQ(feat_load_text("TABLE BYTE.VAT\nITEM VALUE 4 5 5 0\nITEM CLASS 8 8 2 0\n"
                           "ROW 0|water\nROW 1|water\nROW 4|forest\nROW 11|urban\n",
                           (dir_->path() / "byte").string(), error), 0) << error;
  ASSERT_EQ(feat_load_text("TABLE CLASSES\nITEM CLASS 8 8 2 0\nITEM SYMBOL 4 5 5 0\n"
                           "ROW water|9\nROW forest|3\n",
                           dir_->path().string(), error), 0) << error;
  s = griddisplay(*dir_, {"byte CLASS", "--remap", "classes", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(flat(s), (std::vector<int>{10, 10, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));

  s = griddisplay(*dir_, {"byte", "--remap", "missingtab", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("remap-kind"), "1");
  EXPECT_NE(s.err.find("Remap table missingtab does not exist\nCould not initialize tabular transformation\n"
                       "Using IDENTITY to display"),
            std::string::npos)
      << s.err;
}

TEST_F(GridDisplay, WindowsColumnsRectanglesAndDepth) {
  shown s = griddisplay(*dir_, {"byte", "--remap", "IDENTITY", "--colormap", "GRAY", "--window", "1", "1", "3", "2",
                                "--display-cols", "6", "--depth", "6"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(flat(s), (std::vector<int>{6, 6, 0, 0, 8, 8, 10, 10, 11, 11, 12, 12}));
  EXPECT_EQ(s.keys.at("packed-words"), "2");  // 6 pixels of 6 bits
  EXPECT_EQ(s.keys.at("image-width"), "10");
  s = griddisplay(*dir_, {"wide", "--remap", "IDENTITY", "--colormap", "GRAY", "--rect", "0", "0", "3", "2", "--runs"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[1], (std::vector<std::string>{"1*0", "1*41", "1*42"}));
  s = griddisplay(*dir_, {"constant", "--remap", "IDENTITY", "--colormap", "GRAY", "--rect", "0", "0", "2", "2", "--runs"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.rows[0], (std::vector<std::string>{"2*8"}));
  s = griddisplay(*dir_, {"byte", "--remap", "IDENTITY", "--colormap", "GRAY", "--rect", "2", "1", "2", "2"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(flat(s), (std::vector<int>{0, 8, 11, 12}));

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"nogrid", "--remap", "IDENTITY", "--colormap", "GRAY"}, "cannot open"},
      {{"byte", "--remap", "IDENTITY", "--colormap", "GRAY", "--depth", "15"}, "15-bit displays not supported"},
      {{"byte", "--remap", "IDENTITY", "--colormap", "GRAY", "--rect", "0", "0", "0", "2"}, "tile buffers"},
      {{"byte", "--remap", "IDENTITY", "--colormap", "GRAY", "--band", "0"}, "cannot open"},
  };
  for (const Bad& b : bad) {
    s = griddisplay(*dir_, b.args);
    EXPECT_EQ(s.exit_code, 1) << b.message;
    EXPECT_TRUE(s.rows.empty() && s.keys.empty()) << b.message;
    EXPECT_NE(s.err.find(b.message), std::string::npos) << s.err;
  }
}

TEST_F(GridDisplay, StackCompositesInRgbAndHsv) {
  const grid_fixture hue{"hue", "int", 2, {0, 120, 240, 60}};
  const grid_fixture sat{"sat", "int", 2, {100, 50, kNoData, 100}};
  const grid_fixture val{"val", "int", 2, {100, 100, 50, 20}};
  for (const grid_fixture* g : {&hue, &sat, &val}) make_grid(*dir_, *g);
  const GridNameList names = {(*dir_ / "hue").string(), (*dir_ / "sat").string(), (*dir_ / "val").string()};
  ASSERT_EQ(StackMake((*dir_ / "stk").c_str(), "VALUE", 1, 3, 0, names), 0);

  shown s = griddisplay(*dir_, {"stk", "--remap", "IDENTITY", "--rgb", "3", "2", "1"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("bits"), "8");
  EXPECT_EQ(s.keys.at("direct"), "1");
  EXPECT_EQ(s.keys.at("stretch-min"), "0 0 0");
  EXPECT_EQ(s.keys.at("stretch-max"), "255 255 255");
  EXPECT_EQ(s.keys.at("stretch-factor"), "0 0 0");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[1], (std::vector<std::string>{"50,0,240", "20,100,60"}));  // red is band 3

  s = griddisplay(*dir_, {"stk", "--remap", "IDENTITY", "--rgb", "1", "2", "3", "--model", "HSV"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("direct"), "0");
  EXPECT_EQ(s.keys.at("colour-count"), "257");
  ASSERT_EQ(s.rows.size(), 2u);
  auto hsv = [](double h, double sa, double v) {
    float r, g, b;
    hsvrgbC(h, sa / 100, v / 100, &r, &g, &b);
    // A byte of 255 is no data to the colour-index step: colour 0.
    auto idx = [](float x) {
      const int v = static_cast<int>(255 * x);
      return std::to_string(v == 255 ? 0 : v + 1);
    };
    return idx(r) + "," + idx(g) + "," + idx(b);
  };
  EXPECT_EQ(s.rows[0][0], hsv(0, 100, 100));
  EXPECT_EQ(s.rows[0][1], hsv(120, 50, 100));
  EXPECT_EQ(s.rows[1][0], "241,0,51");  // no data in saturation: left unconverted
  EXPECT_EQ(s.rows[1][1], hsv(60, 100, 20));

  s = griddisplay(*dir_, {"stk", "--remap", "IDENTITY", "--rgb", "3", "2", "1", "--rect", "0", "1", "2", "1"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0], (std::vector<std::string>{"50,0,240", "20,100,60"}));  // a tile of the composite

  s = griddisplay(*dir_, {"stk", "--remap", "landuse.rmp", "--rgb", "1", "2", "3"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(s.keys.at("remap-kind"), "2");  // composites take no remap tables
  for (const char* bands : {"0", "4"}) {
    s = griddisplay(*dir_, {"stk", "--remap", "IDENTITY", "--rgb", "1", bands, "3"});
    EXPECT_EQ(s.exit_code, 1) << bands;
  }
  s = griddisplay(*dir_, {"stk", "--remap", "IDENTITY", "--band", "2", "--colormap", "GRAY"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(flat(s), (std::vector<int>{101, 51, 0, 101}));  // one layer of the stack
}

}  // namespace
