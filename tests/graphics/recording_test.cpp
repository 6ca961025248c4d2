// Recording kernel calls into graphics files.
#include "graphics/kernel_fixture.h"
#include <algorithm>
#include <filesystem>

#include "host/graphics_files.h"

// The expected list at the end shows what recording keeps: GDUNIT leaves 91 without operands,
// TRIDNT 77 with one integer, MTRAN 73 with one integer and six reals, while DEGREE is absent
// because canvas 2 was current.
TEST_F(KernelTest, OnlyTheOutermostCallIsRecorded) {
  start_capture("one.GRA");
  EXPECT_EQ(iglcmn().capture_on, 1);
  EXPECT_EQ(iglcmn().capture_open, 1);
  GDUNIT();
  TRIDNT(1);
  EXPECT_EQ(iglcmn().pending_op, 0);
  cancmn().current = 2;  // another canvas records nothing
  DEGREE();
  cancmn().current = 1;
  // A singular matrix: 1 * 4 - 2 * 2 = 0, which MTRAN answers with 7301.
  const float m[6] = {1, 2, 2, 4, 0, 0};
  MTRAN(m, 1);  // refused, still recorded, and pending_op cleared
  EXPECT_EQ(IERRNM(1), 7301);
  EXPECT_EQ(iglcmn().pending_op, 0);
  end_capture();
  EXPECT_EQ(capture_records("one.GRA"), (std::vector<std::string>{"91 0 0", "77 1 0 1", "73 1 6 1"}));
}

// The table mixes refused calls with accepted ones, since a routine that returns early could leave
// pending_op set.
TEST_F(KernelTest, PendingOpReturnsToZeroOnEveryPath) {
  start_capture("paths.GRA");
  struct {
    const char* what;
    void (*call)();
  } calls[] = {
      {"window refused", [] { WINDOW(1, 1, 0, 1); }},
      {"viewport refused", [] { VWPORT(1, 0, 0, 1); }},
      {"aspect", [] { ASPECT(); }},
      {"page scale zero", [] { IGLPGU(0); }},
      {"font out of range", [] { ADDFNT(99, 0, 0, 6, 0, 11, 0, 10); }},
      {"first above last", [] { ADDFNT(3, 0, 0, 6, 0, 11, 10, 0); }},
      {"store not built", [] { DELFNT(0); }},
      {"character into no font", [] { const int32_t w[1] = {5}; ADDCHR(7, "A", 1, 1, w); }},
      {"character not there", [] { DELCHR(0, "A", 1); }},
      {"null colour", [] { CLRNUL(); }},
      {"identity", [] { TRIDNT(1); }},
  };
  for (const auto& c : calls) {
    c.call();
    // Reading the error also clears it, so a refused row does not leave its number to the next.
    IERRNM(1);
    EXPECT_EQ(iglcmn().pending_op, 0) << c.what;
  }
  end_capture();
  // Recording off: pending_op is never set.
  TRIDNT(1);
  INIFNT();
  EXPECT_EQ(iglcmn().pending_op, 0);
}

TEST_F(KernelTest, RecordingWithoutAFileAndOversizedRecords) {
  iglcmn().capture_on = 1;  // switched on, no file open
  DEGREE();
  EXPECT_EQ(IERRNM(1), 30721);
  EXPECT_EQ(iglcmn().error_fatal, 1);
  EXPECT_FLOAT_EQ(iglcmn().angle_factor, iglcmn().pi / 180);  // the call still did its work
  // The flag was set by hand, without start_capture, so it is also cleared by hand before a real
  // capture begins.
  iglcmn().capture_on = 0;

  start_capture("big.GRA");
  std::vector<int32_t> ints(10000, 1);
  std::vector<float> reals(3, 2.0f);
  // The limit is 10002 words of integers and reals together: 10000 + 3 is refused, 10000 + 2 below
  // still fits.
  PSCAP(500, 10000, ints.data(), 3, reals.data());  // 10003 words: not written
  EXPECT_EQ(IERRNM(1), 30722);
  EXPECT_EQ(iglcmn().error_fatal, 0);
  // PSCAP leaves its opcode pending even when the record is refused; igl_done with the same opcode
  // ends it before the next PSCAP.
  EXPECT_EQ(iglcmn().pending_op, 500);
  igl_done(500);
  PSCAP(501, 10000, ints.data(), 2, reals.data());  // exactly the work area
  EXPECT_EQ(IERRNM(1), 0);
  igl_done(501);
  end_capture();
  // The skip stands after the error checks, so those run even without python3.
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string reader = std::string(GIS_SOURCE_DIR) + "/tests/graphics/read_capture.py";
  auto list = testsupport::run({testsupport::tool_path("python3"), reader, (dir / "big.GRA").string()}, dir.path());
  ASSERT_EQ(list.exit_code, 0) << list.err;
  std::vector<std::string> heads;
  for (size_t at = 0; at < list.out.size();) {
    size_t end = list.out.find('\n', at);
    std::string line = list.out.substr(at, end - at);
    // Twelve characters are just enough for "501 10000 2 ", the opcode and both counts, and drop
    // the ten thousand operands.
    heads.push_back(line.substr(0, std::min<size_t>(line.size(), 12)));
    at = end == std::string::npos ? list.out.size() : end + 1;
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"version 5", "501 10000 2 "}));
}

TEST_F(KernelTest, CaptureThroughTheDriverReadsBackIndependently) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto r = run_script("GDUNIT\nTRIDNT 1\nPIVOT 2.5 -1\nMTRAN [1, 0, 0, 1, 5, 5] 1\nINIFNT\n"
                      "ADDFNT 3 0 0 6 0 11 65 70\nAADDCH 3 65 [-101, 830]\nDELCHR 3 \"A\"\n"
                      "PSCAP -9999 [] [0, 0, 10, 10]\n",
                      {"--capture", "cap.GRA"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string reader = std::string(GIS_SOURCE_DIR) + "/tests/graphics/read_capture.py";
  auto list = testsupport::run({testsupport::tool_path("python3"), reader, (dir / "cap.GRA").string()}, dir.path());
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // Each line is opcode, integer count, real count, then the integers and the reals. In 551 the
  // stroke words -101 and 830 are the integers, while font 3, character 65 and the word count 2
  // travel as reals. PSCAP -9999 adds no line.
  EXPECT_EQ(list.out,
            "version 5\n"
            "91 0 0\n"
            "77 1 0 1\n"
            "78 0 2 2.5 -1\n"
            "73 1 6 1 1 0 0 1 5 5\n"
            "177 0 0\n"
            "19 8 0 3 0 0 6 0 11 65 70\n"
            "551 2 3 -101 830 3 65 2\n"
            "29 2 0 3 65\n");
  // A failing script leaves no capture behind.
  r = run_script("GDUNIT\nNOSUCH 1\n", {"--capture", "bad.GRA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("unknown routine NOSUCH"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.GRA"));
}
