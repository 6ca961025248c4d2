// Colours, pens, drawing modes, panel attributes and dots.
#include "graphics/kernel_fixture.h"
#include "drawing/colour.h"

namespace {
// The three-word colour record that HDWCLR writes for pen n. The status is dropped, so a refused
// pen number would not show here.
std::vector<int32_t> pen(int n) {
  std::vector<int32_t> rec(3);
  int status = 0;
  HDWCLR(n, rec.data(), status);
  return rec;
}

// Renders the logged driver calls as kind, operation, slash and count, each followed by a blank
// ("G7/3 "), then empties the log. A second call therefore shows just what came in between, and
// expected strings need the trailing blank.
std::string sent() {
  std::string s;
  for (const DriverCall& c : driver_calls()) s += std::string(1, c.kind) + std::to_string(c.op) + "/" + std::to_string(c.count) + " ";
  driver_calls().clear();
  return s;
}

// Maps a window 50 units wide onto a viewport of 100, so one world unit is two GDU, which the pen
// size check relies on. The log is cleared last to keep the setup calls out of the first sent().
void fake_device() {
  install_fake(100);
  iglcmn().driver = 100;
  GDUNIT();
  WINDOW(0, 50, 0, 50);
  VWPORT(0, 100, 0, 100);
  driver_calls().clear();
}
}  // namespace

TEST_F(KernelTest, ColourSettersSendOnlyChanges) {
  fake_device();
  const auto red = pen(2), blue = pen(3);
  struct {
    const char* what;
    void (*set)(const int32_t*);
    int32_t* field;
    // What the first change sends. The line colour goes to the driver at once; an empty string
    // means the setter stores the colour without a driver call.
    const char* first;
  } setters[] = {{"line", LINCLR, iglcmn().line_colour, "G7/3 "},
                 {"marker", MRKCLR, iglcmn().marker_colour, ""},
                 {"shade", SHDCLR, iglcmn().shade_colour, ""},
                 {"tile background", TILBCL, iglcmn().tile_bg_colour, ""}};
  for (const auto& s : setters) {
    s.set(red.data());
    EXPECT_EQ(sent(), s.first) << s.what;
    EXPECT_EQ(std::vector<int32_t>(s.field, s.field + 3), red) << s.what;
    s.set(red.data());  // unchanged: nothing
    EXPECT_EQ(sent(), "") << s.what;
    REMOVE();
    sent();
    s.set(blue.data());  // erase mode: nothing changes
    EXPECT_EQ(std::vector<int32_t>(s.field, s.field + 3), red) << s.what;
    APPEAR();
    EXPECT_EQ(sent(), "G3/0 ") << s.what;  // the same operation as REMOVE
  }
  CLRNUL2();
  EXPECT_EQ(sent(), "G7/3 ");
  EXPECT_EQ(std::vector<int32_t>(iglcmn().text_mask_colour, iglcmn().text_mask_colour + 3), pen(1));
  REMOVE();
  // A marker value: if CLRNUL2 set the line colour in erase mode, this zero would be overwritten.
  iglcmn().line_colour[0] = 0;
  CLRNUL2();
  EXPECT_EQ(iglcmn().line_colour[0], 0);
  APPEAR();
  GRANUL();
  EXPECT_EQ(sent(), "G3/0 G3/0 G7/3 C36/0 ");  // REMOVE, APPEAR, then GRANUL
  EXPECT_EQ(std::vector<int32_t>(iglcmn().marker_colour, iglcmn().marker_colour + 3), pen(0));
  BKGCLR(4);
  CLRMAP(5, red.data());
  ASSERT_EQ(sent(), "C8/4 C7/5 ");
}

TEST_F(KernelTest, PenSettingsAndTheirChecks) {
  fake_device();
  struct {
    const char* what;
    void (*call)();
    const char* ops;
    int error;
  } cases[] = {
      {"cap", [] { PENCAP(1); }, "G52/1 ", 0},
      {"same cap", [] { PENCAP(1); }, "", 0},
      {"bad cap", [] { PENCAP(3); }, "", 62951},
      {"join", [] { PENLJN(2); }, "G53/1 ", 0},
      {"same join", [] { PENLJN(2); }, "", 0},
      {"bad join", [] { PENLJN(3); }, "", 62651},
      {"negative join", [] { PENLJN(-1); }, "", 62651},
      {"weight tested first", [] { PENTYP(3, 0.5f); }, "", 14702},
      {"bad type", [] { PENTYP(3, 50); }, "", 14701},
      {"pen type", [] { PENTYP(2, 100); }, "", 0},
      {"size in GDU", [] { PENSIZ(1, 0.5f); }, "G44/2 ", 0},
      {"quality without panels", [] { PNQUAL(1); }, "", 4151},
  };
  // The rows share one kernel state and must run in this order: "same cap" sends nothing because
  // "cap" has already stored 1.
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(sent(), c.ops) << c.what;
    EXPECT_EQ(IERRNM(1), c.error) << c.what;
  }
  EXPECT_EQ(iglcmn().pen_cap, 1.0f);
  EXPECT_EQ(iglcmn().pen_join, 2.0f);
  EXPECT_EQ(iglcmn().pen_type, 2);
  EXPECT_EQ(iglcmn().pen_type2, 100.0f);
  EXPECT_EQ(iglcmn().pen_size[1], 0.5f);
  // Unlike cap and join, an unchanged size is sent again. The loop's last sent() left the log
  // empty, so this call is entry 0: 1 and 0.5 world units arrive as 2 and 1 GDU, while pen_size
  // keeps 0.5.
  PENSIZ(1, 0.5f);
  EXPECT_FLOAT_EQ(driver_calls()[0].reals[0], 2.0f);  // two GDU per world unit
  EXPECT_FLOAT_EQ(driver_calls()[0].reals[1], 1.0f);
}

TEST_F(KernelTest, DotsOnTheDeviceOrAsAPanel) {
  fake_device();
  iglcmn().dev_dots = iglcmn().dev_clips = 1;
  const auto p5 = pen(5);
  DRWDOT(10, 20, 1, p5.data());
  ASSERT_EQ(sent(), "G45/6 ");
  // Without dots the fill attributes are set for a panel in the pen.
  iglcmn().dev_dots = 0;
  // A nonzero tile number, so that the 0 expected below can come only from DRWDOT.
  iglcmn().tile_number = 7;
  DRWDOT(10, 20, 1, p5.data());
  EXPECT_EQ(iglcmn().tile_number, 0);
  EXPECT_EQ(iglcmn().fill_mode, 5);
  EXPECT_EQ(std::vector<int32_t>(iglcmn().shade_colour, iglcmn().shade_colour + 3), pen(0));
  EXPECT_EQ(std::vector<int32_t>(iglcmn().line_colour, iglcmn().line_colour + 3), p5);
  // A process colour fills solid in that colour.
  int32_t cmyk[3] = {-1 * 65536, 100, 200};
  DRWDOT(10, 20, 1, cmyk);
  EXPECT_EQ(iglcmn().fill_mode, 0);
  EXPECT_EQ(iglcmn().shade_colour[0], cmyk[0]);
  EXPECT_EQ(iglcmn().pending_op, 0);
}
