// The metafile device layer, driven with a recording driver in every kind's
// slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "plot/metafile/metafile.h"
#include "support/test_support.h"

namespace {

// Replaces the output drivers with one that logs its calls, then checks which calls the device
// layer passes on and in what order. The fixture puts the same driver in three slots and empties
// the log; a test selects a device code, calls the layer and compares g_calls with the expected
// list. Values the driver hands back, such as its scale and resolution, are checked where the
// layer keeps them.
std::vector<std::string> g_calls;

void rec(const std::string& s) { g_calls.push_back(s); }

// The lambdas capture nothing, so they reach the log through the global g_calls. The odd values
// they return (2.5, 100.7, -1) are there to be recognised after passing through the layer.
UpdDriver recording_driver(const std::string& tag) {
  static std::string current;
  current = tag;
  UpdDriver d;
  d.open = [](const int& code, const char*, int, float& scale, int&, char*, int) {
    scale = 2.5f;
    rec("open " + std::to_string(code));
  };
  d.ini = [](int& p1, int& p2, float& p3, int&, int&, int&, int&, int&, int&, int&, int&, int&,
             int&, int&, int&, int&, int& p17) {
    p1 = 800;
    p2 = 1000;
    p3 = 100.7f;
    p17 = 1;
    rec("ini");
  };
  d.cls = [] { rec("cls"); };
  d.pln = [](const int& n, const std::int32_t*) { rec("pln " + std::to_string(n)); };
  d.fnt = [](const int&, int& answer) {
    answer = -1;
    rec("fnt");
  };
  d.clp = [](const int&, const int&, const int&, const int& y2) {
    rec("clp " + std::to_string(y2));
  };
  d.cln = [](const int&, const int&, const int&, const int&) { rec("cln"); };
  d.txb = [](const int&, const int&, const int&, const int&) { rec("txb"); };
  d.bbx = [](const int& f) { rec("bbx " + std::to_string(f)); };
  return d;
}

class Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    upd_set_driver(UpdKind::kPostScript, &driver_);
    upd_set_driver(UpdKind::kCgm, &driver_);
    upd_set_driver(UpdKind::kWmf, &driver_);
  }
  // The slots were given the address of driver_, which dies with the fixture, so they are emptied
  // first.
  void TearDown() override {
    upd_set_driver(UpdKind::kPostScript, nullptr);
    upd_set_driver(UpdKind::kCgm, nullptr);
    upd_set_driver(UpdKind::kWmf, nullptr);
  }
  // The blank name selects a device without naming an output. Status starts at 9 so that a 0 must
  // have been written by UPDMETA.
  void select(int code) {
    int status = 9;
    UPDMETA(code, " ", 1, status);
    ASSERT_EQ(status, 0);
  }
  // The third argument is a float, so p3 stands in for it and p[2] stays unused.
  void ini() {
    int p[17] = {};
    float p3 = 0.0f;
    UPDINI(p[0], p[1], p3, p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
           p[14], p[15], p[16]);
  }
  UpdDriver driver_ = recording_driver("all");
};

TEST_F(Layer, CodesWithoutADriverAreSilent) {
  for (int code : {0, 1, 9}) {
    select(code);
    ini();
    int pts[4] = {0, 0, 1, 1}, n = 2, answer = 77, status = 0;
    UPDPLN(n, pts);
    UPDFNT(n, answer);
    // The recording driver would have answered -1; an untouched 77 shows that no driver was asked.
    EXPECT_EQ(answer, 77) << code;
    UPDRS3(n, n, n, n, status);
    EXPECT_EQ(status, -1);
    UPDCLS();
  }
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Layer, OpenCloseAndResolution) {
  select(2);
  EXPECT_EQ(updcmn().scale, 2.5f);  // the driver's open writes the record
  UPDCLS();                         // before UPDINI: nothing
  ini();
  int rx = 0, ry = 0;
  font_get_resolution(rx, ry);
  // The driver's 100.7 arrives as 100 in both directions: the fraction is dropped.
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(updcmn().open, 1);
  UPDCLS();
  UPDCLS();  // a second close: nothing
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open 2", "ini", "cls"}));
}

TEST_F(Layer, NamedOutputIsProvedAndRemoved) {
  testsupport::TempDir dir("upd");
  std::string good = (dir / "out.ps").string();
  std::string bad = (dir / "no/such/dir/out.ps").string();
  int status = 9;
  UPDMETA(3, good.c_str(), static_cast<int>(good.size()), status);
  EXPECT_EQ(status, 0);
  // The recording driver creates no file, so one found here could only be left over from the
  // layer's own trial of the name.
  EXPECT_FALSE(std::filesystem::exists(good));
  UPDMETA(5, bad.c_str(), static_cast<int>(bad.size()), status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(updcmn().device, 5);
  // The unwritable name fails before the driver's open is reached, hence no "open 5", although the
  // device code has already changed to 5.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open 3"}));
}

TEST_F(Layer, CgmGetsNoTextBoxAndWmfClipsOnlyWithPageClip) {
  int v = 4;
  select(4);
  UPDTXB(v, v, v, v);
  select(2);
  UPDTXB(v, v, v, v);
  select(7);
  UPDCLP(v, v, v, v);
  UPDPCL(1);
  UPDCLP(v, v, v, v);
  UPDBBX(1);  // forwarded to PostScript whatever the code
  // Code 4 leaves no "txb" where code 2 does. For code 7 the first UPDCLP gives a lone "cln";
  // after UPDPCL(1) "clp 4" comes before it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open 4", "open 2", "txb", "open 7", "cln",
                                               "clp 4", "cln", "bbx 1"}));
}

// The -1 starting values show that all four corners are written, not just the far one.
TEST(LayerPage, LetterPageWhenExtentIsEmpty) {
  float x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  UPDPAG(x1, y1, x2, y2);  // the page stand-in gives an empty extent
  EXPECT_EQ(x1, 0.0f);
  EXPECT_EQ(y1, 0.0f);
  EXPECT_EQ(x2, 8.5f);
  EXPECT_EQ(y2, 11.0f);
}

}  // namespace
