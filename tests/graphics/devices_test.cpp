// Device selection and requests, and the drivers that record or watch.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "graphics/devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/pictures.h"
#include "rasterdisplay/display_entry.h"
#include "graphics/marker_recorder.h"

namespace {

// A terminal definition for the Tektronix 4014 family; `pens` and `prefix`
// replace the pen and enter-graphics records.
std::string definition(const std::string& prefix = "10 1 2 3 4 5 6 7 8 9 10",
                       const std::string& pens = "1\n2 70 49") {
  // Counted records hold a length and then that many codes: "3 65 66 67" is the open sequence ABC,
  // "1 90" the close sequence Z, and the default prefix has ten codes. The 2.0 is the factor
  // behind the expected screen height of 2 * 27.67 cm.
  return "4299\n4014 2\nF\n2.0\n3 65 66 67\n1 90\n0\n0\n" + prefix + "\n1 24\n0\n0\n" + pens + "\n";
}

// A function-local static, so that the plain function line_sink can reach the text without a
// context argument.
std::string& line_text() {
  static std::string text;
  return text;
}
void line_sink(const char* text, int n) { line_text().append(text, static_cast<size_t>(n)); }

// What the terminal answers next, handed out once.
std::string& answer_text() {
  static std::string text;
  return text;
}
// Hands out at most n characters and removes them from the pending answer. Once that is used up it
// returns 0, which is how a short answer is played to the driver.
int answer_source(char* text, int n) {
  const int k = std::min(n, static_cast<int>(answer_text().size()));
  std::memcpy(text, answer_text().data(), static_cast<size_t>(k));
  answer_text().erase(0, static_cast<size_t>(k));
  return k;
}

// Puts fakes in the driver slots these tests select and collects terminal output in line_text().
// Tests that call igl_install_drivers() do so after SetUp, so that the real drivers take the place
// of the fakes.
class DevicesTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    for (int d : {0, 1, 2, 100, 101, 102, 106, 107, 108, 109}) install_fake(d);
    line_text().clear();
    igl_set_terminal_sink(line_sink);
  }
  void TearDown() override {
    igl_set_terminal_sink(nullptr);
    KernelTest::TearDown();
  }
};

// Checks the row found for a type and model. A model above 100 selects the same driver with 100
// taken off and model_small cleared: 4014/102 ends as model 2 with small 0, where 4014/2 has small
// 1.
TEST_F(DevicesTest, DeviceTableSelectsDriversAndModels) {
  EXPECT_EQ(device_table_rows(), 118);
  struct Case {
    int type, model, driver, small, type_after, model_after;
  } cases[] = {{4014, 2, 2, 1, 4014, 2},   {4014, 102, 2, 0, 4014, 2}, {4014, 1, 1, 1, 4014, 1},
               {1042, 1, 108, 1, 1042, 1}, {9999, 0, 100, 1, 9999, 0}, {1041, 8, 107, 1, 1041, 8}};
  for (const Case& c : cases) {
    // NEWDEV takes the type by reference and may rewrite it, so it gets a copy and the table row
    // stays intact.
    int type = c.type;
    driver_calls().clear();
    NEWDEV(type, c.model);
    const IglCmn& g = iglcmn();
    EXPECT_EQ(g.driver, c.driver) << c.type << "/" << c.model;
    EXPECT_EQ(g.model_small, c.small) << c.type;
    EXPECT_EQ(type, c.type_after);
    EXPECT_EQ(g.device_model, c.model_after);
    ASSERT_FALSE(driver_calls().empty());
    EXPECT_EQ(driver_calls().back().kind, 'C');
    EXPECT_EQ(driver_calls().back().op, 17) << "the new driver is opened";
    EXPECT_EQ(IERRNM(1), 0);
  }
  int type = 4337;  // a table row of the 4300s
  NEWDEV(type, 2);
  // The type comes back lowered by 100, as 4399 becomes 4299 in the definition test.
  EXPECT_EQ(type, 4237);
  IERRNM(1);
}

// The failure is a warning: type and driver become 0, but the requested model is kept and the
// device-independent resolution is in place.
TEST_F(DevicesTest, UnknownDeviceWarnsAndLeavesNone) {
  int type = 4321;
  NEWDEV(type, 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(iglcmn().driver, 0);
  EXPECT_EQ(iglcmn().device_model, 1);
  EXPECT_EQ(iglcmn().error_fatal, 0);
  EXPECT_EQ(IERRNM(1), 15721);
  EXPECT_FLOAT_EQ(iglcmn().dev_resolution, 780.0f) << "device-independent defaults";
}

TEST_F(DevicesTest, TerminalDefinitionOfThe4300sIsLoadedThenLowered) {
  igl_install_drivers();
  // The file name carries the type as requested, 4399, although the device ends up as 4299.
  testsupport::write_file(dir / "T4399", definition());
  int type = 4399;
  NEWDEV(type, 1);
  ASSERT_EQ(IERRNM(1), 0);
  EXPECT_EQ(type, 4299);
  EXPECT_EQ(iglcmn().driver, 101);
  EXPECT_EQ(iglcmn().device_type, 4299);
  EXPECT_NEAR(iglcmn().dev_height_cm, 2 * 27.67f, 1e-3);
  // Sequence 9 (ten codes) is the prefix of every buffer.
  EXPECT_EQ(iglcmn().buf_prefix[0], 10);
  // Element 0 holds the count and the codes start at 1, so element 10 is the tenth code.
  EXPECT_EQ(iglcmn().buf_prefix[10], 10);
  int none[3] = {};
  GFLUSH();
  MOVE(10, 10);
  DRAW(20, 20);
  DDCNTL(15, 0, none);
  // Open sequence, the family's size command, the prefix, the close sequence.
  ASSERT_GE(line_text().size(), 3u);
  EXPECT_EQ(line_text().substr(0, 3), "ABC");
  EXPECT_NE(line_text().find(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a")), std::string::npos);
  EXPECT_EQ(line_text().back(), 'Z');
}

// Each coordinate comes as two characters, each offset by 32, with the high one worth 32 of the
// low. 0x2c 0x26 gives 12 * 32 + 6 = 390, and 390 * 100 / 780 = 50 GDU. On the 4014 family the
// result is also multiplied by 4 and divided by 3120 instead.
TEST_F(DevicesTest, TerminalInputReportsDecodeToGdu) {
  igl_install_drivers();
  igl_set_terminal_source(answer_source);
  testsupport::write_file(dir / "T4399", definition());
  struct Case {
    int type, model, driver;
    std::string answer;  // key or status, high x, low x, high y, low y
    int key;
    float x, y;
  } cases[] = {
      // The 4010 family: (390, 390) of 1024 points at 780 per 100 GDU is (50, 50).
      {4014, 1, 1, "A\x2c\x26\x2c\x26", 'A', 50, 50},
      // The 4014 family: addresses in steps of four of 4096 points at 3120 per 100.
      {4014, 2, 2, " \x38\x20\x2c\x26", ' ', 24 * 32 * 4 * 100.0f / 3120, 390 * 4 * 100.0f / 3120},
      {4399, 1, 101, "z\x20\x21\x20\x22", 'z', 4 * 100.0f / 3120, 8 * 100.0f / 3120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int type = c.type;
    NEWDEV(type, c.model);
    ASSERT_EQ(iglcmn().driver, c.driver);
    const IglDriver& d = igl_driver(c.driver);
    // nout starts at -1 so that the 0 expected below has to be written by the driver.
    int keys[8] = {}, nout = -1, flag = 0;
    float xy[2] = {};
    // A terminal line that is not open: no report and a kernel error.
    uiocmn().term_open = 0;
    d.input(7, 1, nout, keys, xy, flag);
    EXPECT_EQ(nout, 0);
    EXPECT_NE(IERRNM(1), 0);
    // Opens the terminal line again after term_open was cleared; the same request then succeeds.
    UIOTRM();
    line_text().clear();
    answer_text() = c.answer;
    d.input(7, 1, nout, keys, xy, flag);
    ASSERT_EQ(nout, 1);
    EXPECT_EQ(keys[0], c.key);
    EXPECT_NEAR(xy[0], c.x, 1e-4);
    EXPECT_NEAR(xy[1], c.y, 1e-4);
    EXPECT_NE(line_text().find("\x1f\x1b\x1a"), std::string::npos) << "US ESC SUB asks for the crosshair";
    // A short answer gives no report; a position report asks with ENQ.
    answer_text() = "A\x2c";
    d.input(3, 1, nout, keys, xy, flag);
    EXPECT_EQ(nout, 0);
    EXPECT_NE(line_text().find("\x1f\x1b\x05"), std::string::npos);
    // Reading codes of the line.
    answer_text() = "xyz";
    // Asks for two codes while three are waiting, so the count has to follow the request and not
    // the length of the answer.
    d.input(1, 2, nout, keys, xy, flag);
    EXPECT_EQ(nout, 2);
    EXPECT_EQ(keys[1], 'y');
    d.input(9, 1, nout, keys, xy, flag);
    EXPECT_EQ(nout, 0);
    EXPECT_NE(IERRNM(1), 0);
    // Drops unread characters, which would otherwise become the start of the next case's report.
    answer_text().clear();
  }
  // TearDown takes out the sink but not the source, so this test removes its own.
  igl_set_terminal_source(nullptr);
}

// Eleven prefix codes are one more than the ten accepted above. A negative count, a pen record of
// 13 codes and a file that ends after its first number fail with the same error as an unknown
// device, and the type becomes 0.
TEST_F(DevicesTest, DefinitionsOverTheirCapacityAreRefused) {
  igl_install_drivers();
  for (const std::string& bad : {definition("11 1 2 3 4 5 6 7 8 9 10 11"), definition("-1"),
                                 definition("0", "1\n13 1 2 3 4 5 6 7 8 9 10 11 12 13"), std::string("4399\n")}) {
    testsupport::write_file(dir / "T4399", bad);
    int type = 4399;
    NEWDEV(type, 1);
    EXPECT_EQ(IERRNM(1), 15721) << bad;
    EXPECT_EQ(type, 0);
  }
  char name[6];
  tek_terminal_file(0, name);
  // The name fills six characters, zero-padded to four digits and then a blank. The string is
  // built with an explicit length, so no terminator is needed.
  EXPECT_EQ(std::string(name, 6), "T0000 ");
  tek_terminal_file(4010, name);
  EXPECT_EQ(std::string(name, 5), "T4010");
}

TEST_F(DevicesTest, RequestsRecordAndCheckTheirArguments) {
  BAUDRT(9600);
  // The rate is stored divided by ten, and the refused -1 below leaves that value in place.
  EXPECT_EQ(iglcmn().baud_rate, 960);
  BAUDRT(-1);
  EXPECT_EQ(IERRNM(1), 15401);
  EXPECT_EQ(iglcmn().baud_rate, 960);
  SETGIN(-2);
  EXPECT_EQ(IERRNM(1), 4801);
  SETGIN(3);
  EXPECT_EQ(iglcmn().gin_mode, 3);

  iglcmn().driver = 100;
  driver_calls().clear();
  GRPBEG();
  GRPEND();
  EXPECT_TRUE(driver_calls().empty()) << "no groups on the device";
  iglcmn().dev_groups = 1;
  GRPBEG();
  ASSERT_EQ(driver_calls().size(), 1u);
  EXPECT_EQ(driver_calls()[0].op, 40);

  // n is the number of characters to take: -1 takes the whole name, 2 cuts "xyz" to XY, and 40
  // stops at the end of "q9". Accepted names are upper-cased and blank-padded to six.
  struct Case {
    int n;
    const char* name;
    const char* stored;  // nullptr: refused
  } cases[] = {{-1, "ab1", "AB1   "}, {2, "xyz", "XY    "},   {-1, "1ab", nullptr},
               {-1, "a b", nullptr},  {40, "q9", "Q9    "},   {-7, "qq", "      "}};
  for (const Case& c : cases) {
    // A known name is put back before each case, so a refusal can be seen to leave the stored file
    // name alone.
    const int before[6] = {'K', 'E', 'E', 'P', ' ', ' '};
    std::copy(before, before + 6, iglcmn().device_file);
    CHGFIL(c.n, c.name, static_cast<int>(std::strlen(c.name)));
    std::string stored;
    for (int w : iglcmn().device_file) stored += static_cast<char>(w);
    const int err = IERRNM(1);
    // The row with n = -7 has a non-null stored text, so the test on n is what sends it to the
    // refusal branch.
    if (c.stored && c.n >= -1) {
      EXPECT_EQ(err, 0) << c.name;
      EXPECT_EQ(stored, c.stored) << c.name;
    } else {
      EXPECT_EQ(err, 28861) << c.name << " " << c.n;
      EXPECT_EQ(stored, "KEEP  ");
    }
  }
}

// The box is given as two opposite corners. After the outline the path runs up one diagonal, back
// along the top edge and down the other, so a single move is enough and the current point ends at
// (30, 20).
TEST_F(DevicesTest, EpsPlaceholderIsACrossedBoxInPenOne) {
  fake_surface();
  const int32_t red[3] = {-65536, 2097184000, 32000};
  LINCLR(red);
  driver_calls().clear();
  const float box[4] = {10, 20, 30, 40};
  EPSSTR(0, 0, 1, box);
  std::vector<std::pair<int, std::pair<float, float>>> moves;
  std::vector<int32_t> colours;
  for (const DriverCall& c : driver_calls()) {
    if (c.op == 1 || c.op == 2) moves.push_back({c.op, {c.reals[0], c.reals[1]}});
    // Keeps the first word of each line colour sent: one on the way into pen 1 and one on the way
    // back to red.
    if (c.op == 7) colours.push_back(c.words[0]);
  }
  // A move, the outline and both diagonals.
  const std::vector<std::pair<int, std::pair<float, float>>> expected = {
      {1, {10, 20}}, {2, {10, 40}}, {2, {30, 40}}, {2, {30, 20}}, {2, {10, 20}},
      {2, {30, 40}}, {2, {10, 40}}, {2, {30, 20}}};
  EXPECT_EQ(moves, expected);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0], 1 << 16) << "pen 1";
  EXPECT_EQ(colours[1], red[0]) << "restored";
  EXPECT_FLOAT_EQ(iglcmn().cur_x, 30);
  EXPECT_FLOAT_EQ(iglcmn().cur_y, 20);
}

// Of the 40 words in two records, the first two hold the length 34, words 2 to 32 are zero, and
// word 33, the last of the 34, is the end mark -9999.
TEST_F(DevicesTest, InifilWritesTheEmptyFontFile) {
  INIFIL("fnt1", 4, 3, 30);  // W = 34 words: two records of 20
  ASSERT_EQ(IERRNM(1), 0);
  int open_units = 0;
  for (int u = 1; u <= UIO_UNITS; ++u) open_units += uiocmn().fu_open[u];
  EXPECT_EQ(open_units, 1) << "the unit stays open";
  std::ifstream in((dir / "fnt1").string(), std::ios::binary);
  ASSERT_TRUE(in) << "opened under the name's own case";
  std::vector<float> words;
  unsigned char b[4];
  while (in.read(reinterpret_cast<char*>(b), 4)) {
    // The file stores the high byte first. Assembling the word by shifts gives the same value
    // whatever the byte order of the host; memcpy then reads its bits as a float.
    const uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    float f;
    std::memcpy(&f, &v, 4);
    words.push_back(f);
  }
  ASSERT_GE(words.size(), 40u);
  EXPECT_EQ(words[0], 34.0f);
  EXPECT_EQ(words[1], 34.0f);
  for (int k = 2; k < 33; ++k) EXPECT_EQ(words[static_cast<size_t>(k)], 0.0f) << k;
  EXPECT_EQ(words[33], -9999.0f);
}

TEST_F(DevicesTest, WatcherMarksOnlyVisibleDrawing) {
  igl_install_drivers();
  const IglDriver& d = igl_driver(108);
  float xy[12] = {5, 6};
  struct Case {
    char kind;
    int op;
    int changes;
  } cases[] = {{'G', 1, 0}, {'G', 3, 0}, {'O', 3, 0}, {'G', 2, 1}, {'G', 10, 1},
               {'G', 42, 1}, {'G', 45, 1}, {'O', 1, 1}, {'G', 5, 1}};
  for (const Case& c : cases) {
    // Cleared for each case, since a change left by an earlier one would hide an operation that
    // marks nothing.
    piccmn().pic_changed = 0;
    int codes[3] = {};
    if (c.kind == 'G') d.graphics(c.op, 2, xy);
    else d.output(c.op, 0, codes, xy);
    EXPECT_EQ(VALPIC(7), static_cast<float>(c.changes)) << c.kind << c.op;
  }
  int codes[3] = {};
  d.output(6, 1, codes, xy);
  EXPECT_EQ(IERRNM(1), 1) << "font selection refused";
}

// 25.4 cm is 10 inches for 100 GDU, so a GDU is a tenth of an inch: the line from (10, 10) to (20,
// 10) is recorded as two points, 1 1 and 2 1. For operation 10 the count is a step: 0 or -1 starts
// a panel, 2 adds a point and 3 ends it.
TEST_F(DevicesTest, MarkerRecorderInInches) {
  igl_install_drivers();
  const IglDriver& d = igl_driver(109);
  IglCmn& g = iglcmn();
  g.dev_height_cm = 25.4f;
  mrkrec_reset(0.0, 0.0);
  float a[12] = {10, 10}, b[12] = {20, 10};
  d.graphics(1, 2, a);
  d.graphics(2, 2, b);
  ASSERT_EQ(mrkrec_count(), 1);
  EXPECT_EQ(mrkrec_describe(0), "line 2 1 1 2 1");
  // A tile panel records nothing; unsupported operations are refused.
  d.graphics(10, -1, a);
  d.graphics(10, 2, b);
  d.graphics(10, 3, a);
  EXPECT_EQ(mrkrec_count(), 1);
  d.graphics(47, 2, a);
  EXPECT_EQ(IERRNM(1), 22021);
  // A panel grows past the old buffer's 1024 points and stops at the
  // kernel's longest panel; the recorder keeps 500 of its points, closed.
  float start[12] = {};
  d.graphics(10, 0, start);
  for (int k = 0; k < IGL_PANEL_POINTS; ++k) d.graphics(10, 2, a);
  d.graphics(10, 3, b);
  EXPECT_EQ(IERRNM(1), 0);
  // The line from the start of the test is still recorded, so the panel adds two entries to it.
  ASSERT_EQ(mrkrec_count(), 3) << "fill colour and polygon";
  // rfind with position 0 matches at the start alone, so this tests the prefix and leaves the
  // coordinates open.
  EXPECT_EQ(mrkrec_describe(2).rfind("polygon 500 ", 0), 0u);
  d.graphics(10, 0, start);
  // Twenty points past the limit raise the error, where exactly IGL_PANEL_POINTS passed above.
  for (int k = 0; k < IGL_PANEL_POINTS + 20; ++k) d.graphics(10, 2, a);
  EXPECT_EQ(IERRNM(1), 22021);
  mrkrec_clear();
}

TEST_F(DevicesTest, CaptureDeviceDefaultsAndClose) {
  igl_install_drivers();
  iglcmn().device_type = 1040;
  int none[3] = {};
  // Control 17 is the open request, which fills in the defaults read below. A height of 254 cm is
  // 100 inches, so one of the 100 device units is one inch.
  igl_driver(106).control(17, 0, none);
  const IglCmn& g = iglcmn();
  EXPECT_FLOAT_EQ(g.dev_resolution, 50000);
  EXPECT_FLOAT_EQ(g.dev_width, 100);
  EXPECT_FLOAT_EQ(g.dev_height, 100);
  EXPECT_NEAR(g.dev_height_cm, 254, 1e-3);
  EXPECT_EQ(g.dev_dashes, 999999999);
  clocap();
  EXPECT_EQ(IERRNM(1), 15921);
}

}  // namespace

namespace {
TEST_F(DevicesTest, PictureNamesPreferThePlotFile) {
  const std::string pics = (dir / "pics").string();
  std::filesystem::create_directory(pics);
  PICPLT(pics.c_str(), static_cast<int>(pics.size()));
  // PIENAM fills all 256 characters, padded with blanks, so the lambda cuts out what lies between
  // the last slash and the last nonblank character.
  auto name_of = [](int number) {
    char name[256];
    int extra = -1;
    PIENAM(0, number, name, 256, extra);
    std::string s(name, 256);
    return s.substr(s.find_last_of('/') + 1, s.find_last_not_of(' ') - s.find_last_of('/'));
  };
  // The files appear one at a time, so the order of these checks matters: with neither the plot
  // name is the default, with .GRA alone that one is taken, and with both .PLT wins.
  EXPECT_EQ(name_of(5), "E0005.PLT") << "neither exists";
  testsupport::write_file(std::filesystem::path(pics) / "E0005.GRA", "");
  EXPECT_EQ(name_of(5), "E0005.GRA");
  testsupport::write_file(std::filesystem::path(pics) / "E0005.PLT", "");
  EXPECT_EQ(name_of(5), "E0005.PLT");
  EXPECT_EQ(name_of(42), "E0042.PLT");
}
}  // namespace

namespace {
TEST_F(DevicesTest, ImageReplayModeFollowsTheDevice) {
  struct Case {
    int type, mode;
  } cases[] = {{9999, 1}, {1041, 4}, {1040, 2}, {108, 5}, {4014, 0}};
  // Static, so that the hook can append to it without a capture.
  static std::vector<std::string> log;
  set_replay_hook([](int mode, int channel, int erase) {
    log.push_back("IMGRPL " + std::to_string(mode) + " " + std::to_string(channel) + " " + std::to_string(erase));
  });
  for (const Case& c : cases) {
    iglcmn().device_type = c.type;
    log.clear();
    // The argument reaches the hook as the channel, with erase 0; the mode comes from device_type
    // alone, as nothing else changes between cases.
    IMGREP(3);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "IMGRPL " + std::to_string(c.mode) + " 3 0") << c.type;
  }
  set_replay_hook(nullptr);
}
}  // namespace
