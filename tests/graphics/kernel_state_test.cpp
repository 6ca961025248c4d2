// Error word, re-attribution, inquiry and the error-message file.
#include <cmath>
#include <fstream>

#include "graphics/kernel_fixture.h"

using testsupport::TempDir;

namespace {
std::string report(int err) {
  char text[100];
  std::memset(text, '#', sizeof text);
  REPORT(err, text, 90);
  return std::string(text, 90);
}

std::string padded(const std::string& s, size_t n = 90) { return s + std::string(n - s.size(), ' '); }

// An error file with one list: routine 7, one entry of code 3 whose text
// claims `words` words, all "AB".
void write_error_file(const std::string& path, int words) {
  std::vector<float> w(3000 * 20, 0.0f);
  w[6] = 17;                                       // routine 7 -> list record 17
  const int list = 16 * 20;                        // word 1 of record 17
  w[list] = 1;                                     // one entry
  w[list + 1] = float(3 * 5000 + 3 * 50 + words);  // text at word 3, code 3
  for (int i = 0; i < 60; ++i) w[list + 2 + i] = float('A' * 128 + 'B');
  std::ofstream out(path, std::ios::binary);
  for (float f : w) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    unsigned char b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
    out.write(reinterpret_cast<char*>(b), 4);
  }
}
}  // namespace

TEST_F(KernelTest, ErrorNumbersAndTheirReattribution) {
  struct {
    int routine, code, word;
  } cases[] = {{20, 21, 2021}, {561, 1, 24151}, {921, 1, 60151}, {320, 49, 32049}, {321, 1, 151}};
  for (const auto& c : cases) {
    IGLERR(c.routine, c.code);
    EXPECT_EQ(IERRNM(0), c.word) << c.routine << " " << c.code;
  }
  iglcmn().error_word = 24171;
  ERRCNV(241, 20);
  EXPECT_EQ(IERRNM(0), 24171);
  EXPECT_EQ(iglcmn().error_converted, 0);
  ERRCNV(561, 20);
  EXPECT_EQ(IERRNM(0), 2021);
  EXPECT_EQ(iglcmn().error_converted, 1);
  // Reading without clearing keeps the number; clearing returns it once.
  EXPECT_EQ(IERRNM(0), 2021);
  EXPECT_EQ(IERRNM(1), 2021);
  EXPECT_EQ(IERRNM(0), 0);
}

TEST_F(KernelTest, InquiryKindsAndTheirErrors) {
  GDUNIT();
  WINDOW(-10, 30, 5, 25);
  VWPORT(10, 60, 20, 70);
  struct {
    int kind;
    float value;
    int error;
  } cases[] = {{0, 0, 3801},     {122, 0, 3801},  {-5, 0, 3801}, {52, 0, 3811}, {60, 0, 3811}, {114, 0, 3811},
               {121, 0, 0},      {18, 1, 0},      {22, -10, 0},  {23, 30, 0},   {24, 5, 0},    {25, 25, 0},
               {26, 10, 0},      {27, 60, 0},     {28, 20, 0},   {29, 70, 0},   {13, 0, 0},    {3, 0, 0},
               {19, float(3.14159265 / 180), 0}, {39, -1, 0},    {46, 1, 0}};
  for (const auto& c : cases) {
    iglcmn().error_word = 0;
    EXPECT_FLOAT_EQ(VALOF(c.kind), c.value) << "kind " << c.kind;
    EXPECT_EQ(IERRNM(1), c.error) << "kind " << c.kind;
    if (c.error) {
      EXPECT_EQ(iglcmn().error_fatal, 1);
    }
  }
  iglcmn().capture_on = 1;
  float v = 0;
  VALOFS(121, v);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(KernelTest, InquiryOfTextInWorldTerms) {
  GDUNIT();
  WINDOW(0, 50, 0, 50);  // two GDU per world unit
  VWPORT(0, 100, 0, 100);
  NEWTRN();
  iglcmn().text_size[0] = 4, iglcmn().text_size[1] = 6;
  iglcmn().text_angle = iglcmn().pi / 2;
  iglcmn().margin = 8;
  EXPECT_NEAR(VALOF(35), 90, 1e-4);
  EXPECT_NEAR(VALOF(37), 4, 1e-5);
  iglcmn().text_world = 1;
  EXPECT_NEAR(VALOF(35), 90, 1e-3);
  EXPECT_NEAR(VALOF(37), 2, 1e-5);
  EXPECT_NEAR(VALOF(38), 3, 1e-5);
  EXPECT_NEAR(VALOF(50), 4, 1e-5);
  iglcmn().margin_point[0] = 20, iglcmn().margin_point[1] = 40;
  iglcmn().vec_relative = 1;
  EXPECT_NEAR(VALOF(48), 10, 1e-5);
  EXPECT_NEAR(VALOF(49), 20, 1e-5);
  EXPECT_EQ(iglcmn().vec_relative, 1);
}

// A script whose calls leave kernel errors runs to its end, shows each
// error, and ends with a failing status that says how many calls raised one.
TEST_F(KernelTest, ScriptsThatRaiseErrorsExitNonZero) {
  auto r = run_script("GDUNIT\nMOVE 1 2\nDRAW 3 4\n");
  EXPECT_EQ(r.exit_code, kRanWithErrors) << r.out << r.err;
  EXPECT_EQ(r.out, "ERR 30121\nERR 30121\n");
  EXPECT_NE(r.err.find("2 calls raised a kernel error"), std::string::npos) << r.err;
  r = run_script("GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\nMOVE 1 2\nDRAW 3 4\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// Such a run leaves no hardcopy behind (a PostScript page or a plot file
// that may lack what the failing calls drew); the same script without the
// error writes it.
TEST_F(KernelTest, ScriptsThatRaiseErrorsLeaveNoHardcopy) {
  const std::string draw = "GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\nMOVE 1 2\nDRAW 3 4\n";
  for (const char* device : {"meta:ps:out.ps", "plt:out.PLT"}) {
    SCOPED_TRACE(device);
    const std::string file = std::string(device).substr(std::string(device).rfind(':') + 1);
    auto r = run_script(draw + "IGLERR 20 21\n", {"--device", device});
    EXPECT_EQ(r.exit_code, kRanWithErrors) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / file));
    r = run_script(draw, {"--device", device});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / file));
    std::filesystem::remove(dir / file);
  }
}

TEST_F(KernelTest, MessagesFromTheErrorFileThroughTheDriver) {
  auto r = run_script("IGLERR 20 21\nREPORT 30148 ?\nREPORT 0 ?\nREPORT 3801 ?\nREPORT 24199 ?\nREPORT 99999 ?\n");
  ASSERT_EQ(r.exit_code, kRanWithErrors) << r.err;
  EXPECT_EQ(r.out,
            "ERR 2021\n"
            "OUT \"30148   ROUTINE # 301 NOT SYSGENED\"\n"
            "OUT \"00000   CAN'T FIND THIS ERROR\"\n"
            "OUT \"03801   INQUIRY KIND OUT OF RANGE\"\n"
            "OUT \"24199   ROUTINE # 561 DOES NOT EXIST\"\n"
            "OUT \"99999   CAN'T FIND THIS ERROR\"\n");
  // Without the file: a product home that has none.
  TempDir home("home");
  r = run_script("REPORT 2021 ?\n", {}, {"QORHOME=" + home.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "OUT \"02021   CAN'T OPEN THE ERROR FILE\"\n");
}

TEST_F(KernelTest, ReportFillsEightyColumnsAndKeepsTheErrorWord) {
  write_error_file("IGLERR", 5);
  iglcmn().error_word = 4711;
  EXPECT_EQ(report(703), padded("00703   ABABABABAB"));
  EXPECT_EQ(IERRNM(0), 4711);
  EXPECT_EQ(uiocmn().fu_open[1], 0);  // the unit it opened is closed again
  // A text that claims more words than the line holds stops at column 80.
  write_error_file("IGLERR", 45);
  std::string line = report(703);
  EXPECT_EQ(line.substr(0, 8), "00703   ");
  std::string pairs;
  for (int i = 0; i < 36; ++i) pairs += "AB";
  EXPECT_EQ(line.substr(8, 72), pairs);
  EXPECT_EQ(line.substr(80), std::string(10, ' '));
  EXPECT_EQ(report(704), padded("00704   CAN'T FIND THIS ERROR"));
  EXPECT_EQ(report(-3), padded("000-3   CAN'T FIND THIS ERROR"));
}

TEST_F(KernelTest, ReportWithoutAFreeUnitLeavesTheTextAndSetsItsError) {
  for (int u = 1; u <= 8; ++u) {
    const std::string name = "FILE" + std::to_string(u);
    UIOOPN(u, name.data(), static_cast<int>(name.size()), 4, 0, 0);
    ASSERT_EQ(IERRNM(1), 0);
  }
  char text[80];
  std::memset(text, '#', sizeof text);
  REPORT(2021, text, 80);
  EXPECT_EQ(std::string(text, 80), std::string(80, '#'));
  EXPECT_EQ(IERRNM(0), 16121);
  EXPECT_EQ(iglcmn().error_fatal, 1);
}
