// Graphics files: the byte layout written, the deferred start and extent
// bookkeeping, name handling, and reading every version and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "plot/shared/plot_file.h"
#include "support/capture.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {
// A graphics file assembled unit by unit (units from 1, big-endian values).
struct Bytes {
  std::vector<unsigned char> b;
  void at(int unit, int units) {
    size_t end = 2 * static_cast<size_t>(unit - 1 + units);
    if (b.size() < end) b.resize(end, 0);
  }
  void text(int unit, const std::string& s) {
    at(unit, static_cast<int>(s.size() + 1) / 2);
    std::memcpy(&b[2 * static_cast<size_t>(unit - 1)], s.data(), s.size());
  }
  void i16(int unit, int v) {
    at(unit, 1);
    b[2 * static_cast<size_t>(unit - 1)] = static_cast<unsigned char>((v >> 8) & 0xff);
    b[2 * static_cast<size_t>(unit - 1) + 1] = static_cast<unsigned char>(v & 0xff);
  }
  void i32(int unit, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    i16(unit, static_cast<int>(u >> 16));
    i16(unit + 1, static_cast<int>(u & 0xffff));
  }
  void f32(int unit, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    i32(unit, v);
  }
  int end() const { return static_cast<int>(b.size() / 2) + 1; }
  std::string str() const { return std::string(b.begin(), b.end()); }
};

// A file of `version` with 8 header reals 1..8, a state list of n values
// (state[1] = n) and the given record units after it.
Bytes old_file(const std::string& version, int n, float e0 = 1, float page0 = 3) {
  Bytes f;
  f.text(1, "CAPT" + version);
  int v = version[1] - '0';
  int header = v <= 2 ? 52 : v == 3 ? 56 : 64, state = v <= 2 ? 92 : v == 3 ? 96 : 104;
  for (int i = 0; i < 4; ++i) f.f32(44 + 2 * i, e0 + static_cast<float>(i));
  if (v >= 3) {
    f.f32(v == 3 ? 52 : 60, page0);
    f.f32(v == 3 ? 54 : 62, page0 + 1);
  }
  for (int i = 0; i < 8; ++i) f.f32(header + 2 * i, static_cast<float>(i + 1));
  f.f32(state, 0);
  f.f32(state + 2, static_cast<float>(n));
  for (int i = 2; i < n; ++i) f.f32(state + 2 * i, static_cast<float>(10 + i));
  return f;
}

int32_t word(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

struct GraFixture : ::testing::Test {
  TempDir dir{"gra"};
  void SetUp() override { CPINI(); }
  void TearDown() override {
    for (int c = 1; c <= 5; ++c) CPCLOS(c);
    CPCLOS(0);
  }
  std::string path(const std::string& n) const { return (dir / n).string(); }
  int open(const std::string& n, int& ch, float* header, float* state) {
    int st = 99;
    CPOPEN(ch, n.data(), static_cast<int>(n.size()), 1, header, state, st);
    return st;
  }
};

const float kWindow[4] = {0, 0, 1000, 1000};
}  // namespace

// One file written through the driver, checked unit by unit against the
// layout: tag, extent twice, page values, header reals, doubles, state
// list, records in both forms and the end marker.
TEST_F(GraFixture, WrittenFileMatchesTheLayoutByteForByte) {
  RunResult r = run({bin("grafile").string(), "write", path("pic")}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;  // no input: nothing drawn, no file
  EXPECT_FALSE(fs::exists(dir / "pic.GRA"));

  write_file(dir / "in.txt", "window 0 0 100 100\n50 1 0 7\n1 0 2 20 30\n77 0 0\n2 0 2 150 -5\n");
  r = run({"/bin/sh", "-c", bin("grafile").string() + " write " + path("pic") + " < in.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Bytes want;
  want.text(1, "CAPT05");
  const float extent[4] = {20, 0, 100, 30};  // (150, -5) clamped to (100, 0)
  for (int i = 0; i < 4; ++i) {
    want.f32(44 + 2 * i, extent[i]);
    want.f32(52 + 2 * i, extent[i]);
  }
  want.f32(60, 1.0f);  // page units code and units factor of the start page
  want.f32(62, 1.0f);
  for (int i = 0; i < 8; ++i) want.f32(64 + 2 * i, 0);
  want.at(80, 24);  // six doubles, 0
  want.f32(104, 0);
  want.f32(106, 2);  // state list of two values
  int u = 108;
  want.i16(u++, 50), want.i16(u++, 1), want.i16(u++, 0), want.i32(u, 7), u += 2;
  want.i16(u++, 1), want.i16(u++, 0), want.i16(u++, 2), want.f32(u, 20), want.f32(u + 2, 30), u += 4;
  want.i16(u++, -77);
  want.i16(u++, 2), want.i16(u++, 0), want.i16(u++, 2), want.f32(u, 150), want.f32(u + 2, -5), u += 4;
  want.at(u, 4);  // end marker
  EXPECT_EQ(read_file(dir / "pic.GRA"), want.str());

  r = run({bin("grafile").string(), "dump", path("pic")}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "version 5\nextent 20 0 100 30\npage 1 1\n50 1 0 7\n1 0 2 20 30\n77 0 0\n2 0 2 150 -5\n");
}

// Leading pen-up skips and draw-tos are held back: alone they leave
// nothing drawn and the file is removed at close; before a drawing command
// the last held point is written as a skip and a draw-to and widens the
// extent.
TEST_F(GraFixture, DeferredStartAndExtentRecords) {
  const float state[2] = {0, 2};
  int ch = 0, st = 0;
  int32_t p1[2] = {word(5), word(6)}, p2[2] = {word(7), word(8)};
  CPCREA(ch, path("a").data(), static_cast<int>(path("a").size()), nullptr, state, st);
  ASSERT_EQ(st, 0);
  CPWRIT(110, 0, 0, nullptr, kWindow, st);
  CPWRIT(2, 0, 2, p1, kWindow, st);
  CPCLOS(0);
  EXPECT_FALSE(fs::exists(dir / "a.GRA"));
  int current = 0;
  CPCHN(current);
  EXPECT_EQ(current, -1);

  CPCREA(ch, path("b").data(), static_cast<int>(path("b").size()), nullptr, state, st);
  CPWRIT(110, 0, 0, nullptr, kWindow, st);
  CPWRIT(2, 0, 2, p1, kWindow, st);
  CPWRIT(110, 0, 0, nullptr, kWindow, st);
  CPWRIT(2, 0, 2, p2, kWindow, st);  // replaces the held point
  CPWRIT(60, 0, 0, nullptr, kWindow, st);
  int32_t box[4] = {word(-10), word(1), word(2000), word(9)};
  CPWRIT(-9999, 0, 4, box, kWindow, st);  // widens only, clamped
  float e[4];
  CPBNDC(e[0], e[1], e[2], e[3]);
  EXPECT_EQ(std::vector<float>(e, e + 4), (std::vector<float>{0, 1, 1000, 9}));
  CPCLOS(0);
  RunResult r = run({bin("grafile").string(), "dump", path("b")}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "version 5\nextent 0 1 1000 9\npage 1 1\n110 0 0\n2 0 2 7 8\n60 0 0\n");

  CPBNDC(e[0], e[1], e[2], e[3]);  // nothing being written
  EXPECT_EQ(std::vector<float>(e, e + 4), (std::vector<float>{9.99e9f, 9.99e9f, -9.99e9f, -9.99e9f}));
}

// Counts that do not fit the 16-bit fields are refused without writing.
TEST_F(GraFixture, OversizedCountsWriteNothing) {
  const float state[2] = {0, 2};
  int ch = 0, st = 0;
  CPCREA(ch, path("c").data(), static_cast<int>(path("c").size()), nullptr, state, st);
  std::vector<int32_t> big(40000, word(1));
  int pos0 = 0, pos1 = 0;
  CPPOS(ch, pos0, st);
  for (auto [ni, nr] : {std::pair{32768, 0}, std::pair{0, 32768}, std::pair{-1, 2}}) {
    CPWRIT(1, ni, nr, big.data(), kWindow, st);
    EXPECT_EQ(st, -2) << ni << " " << nr;
  }
  CPPOS(ch, pos1, st);
  EXPECT_EQ(pos0, pos1);
  // Closed by its channel number, the file being written still gets its end
  // and header fields.
  int32_t p[2] = {word(3), word(4)};
  CPWRIT(1, 0, 2, p, kWindow, st);
  CPCLOS(ch);
  CPCHN(ch);
  EXPECT_EQ(ch, -1);
  RunResult r = run({bin("grafile").string(), "dump", path("c")}, dir.path());
  EXPECT_EQ(r.out, "version 5\nextent 3 4 3 4\npage 1 1\n1 0 2 3 4\n");
}

// While the plot file is suspended, records are dropped; the count of
// suspensions is nested.
TEST_F(GraFixture, NoRecordsWhilePlotOutputIsSuspended) {
  const float state[2] = {0, 2};
  int ch = 0, st = 0;
  CPCREA(ch, path("s").data(), static_cast<int>(path("s").size()), nullptr, state, st);
  ASSERT_EQ(st, 0);
  int32_t p[2] = {word(3), word(4)}, q[2] = {word(5), word(6)};
  PLTSUS(1);
  PLTSUS(1);
  CPWRIT(1, 0, 2, p, kWindow, st);
  PLTSUS(0);
  CPWRIT(1, 0, 2, p, kWindow, st);
  PLTSUS(0);
  CPWRIT(1, 0, 2, q, kWindow, st);
  CPCLOS(0);
  RunResult r = run({bin("grafile").string(), "dump", path("s")}, dir.path());
  EXPECT_EQ(r.out, "version 5\nextent 5 6 5 6\npage 1 1\n1 0 2 5 6\n");
}

// The page values the writer gives before it closes are recorded.
TEST_F(GraFixture, PageValuesFromTheWriter) {
  const float state[2] = {0, 2};
  int ch = 0, st = 0;
  CPCREA(ch, path("u").data(), static_cast<int>(path("u").size()), nullptr, state, st);
  ASSERT_EQ(st, 0);
  int32_t p[2] = {word(3), word(4)};
  CPWRIT(1, 0, 2, p, kWindow, st);
  cp_set_page_values(3.0f, 2.5f);
  CPCLOS(0);
  cp_set_page_values(1.0f, 1.0f);
  RunResult r = run({bin("grafile").string(), "dump", path("u")}, dir.path());
  EXPECT_EQ(r.out, "version 5\nextent 3 4 3 4\npage 3 2.5\n1 0 2 3 4\n");
}

// Names: ".GRA" added unless the name has it in any case; a name that
// cannot take it within 128 characters fails; a file that is not a
// graphics file is reported and never deleted.
TEST_F(GraFixture, NamesTagsAndDeletion) {
  write_file(dir / "x.GRA", old_file("05", 2).str());
  write_file(dir / "y.gra", old_file("05", 2).str());
  write_file(dir / "z.GRA", "NOTAGRAPHICSFILE");
  struct Case {
    std::string name;
    int status;
  } cases[] = {{path("x"), 0},         {path("x.GRA"), 0}, {path("y.gra"), 0}, {path("y"), -1},
               {path("z"), -2},        {path("missing"), -1},
               {std::string(125, 'n'), -1}, {"", -1}};
  for (const Case& c : cases) {
    int st = 99;
    CPEXIS(c.name.data(), static_cast<int>(c.name.size()), st);
    EXPECT_EQ(st, c.status) << c.name;
  }
  int st = 0;
  CPDELE(path("z").data(), static_cast<int>(path("z").size()), st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(fs::exists(dir / "z.GRA"));
  RunResult r = run({bin("grafile").string(), "delete", path("x")}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "x.GRA"));
}

// Every version's header positions: header reals, state list, extent and
// page values (1, 1 before version 3).
TEST_F(GraFixture, ReadsEveryVersionsHeader) {
  for (const char* v : {"01", "02", "03", "04", "05"}) {
    Bytes f = old_file(v, 5);
    f.at(f.end(), 4);
    write_file(dir / "v.GRA", f.str());
    float header[8], state[CP_STATE_MAX], page[2], e[4];
    int ch = 0;
    ASSERT_EQ(open("" + path("v"), ch, header, state), 0) << v;
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[7], 8);
    EXPECT_EQ(std::vector<float>(state, state + 5), (std::vector<float>{0, 5, 12, 13, 14})) << v;
    EXPECT_EQ(cpcmn().channel[ch - 1].version, v[1] - '0');
    CPCLOS(ch);
    int st = 0;
    CPBNDR(path("v").data(), static_cast<int>(path("v").size()), e[0], e[1], e[2], e[3], page, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(e[3], 4);
    EXPECT_EQ(page[0], v[1] <= '2' ? 1.0f : 3.0f) << v;
  }
}

// Files that must be refused: an unknown version, a state list whose
// length is outside 2 to 228 (also one far beyond any int, or not a number).
TEST_F(GraFixture, RefusesBadVersionsAndStateLists) {
  Capture cap;
  Bytes huge = old_file("05", 2), nan = old_file("05", 2);
  huge.f32(106, 5.9e20f);
  nan.f32(106, std::nanf(""));
  struct Case {
    Bytes file;
    int status;
  } cases[] = {{old_file("07", 2), -3}, {old_file("05", 1), -2}, {old_file("05", 229), -2},
               {old_file("05", 228), 0},  {huge, -2},              {nan, -2}};
  for (Case& c : cases) {
    write_file(dir / "s.GRA", c.file.str());
    float header[8], state[CP_STATE_MAX];
    int ch = 0;
    EXPECT_EQ(open(path("s"), ch, header, state), c.status);
    if (ch) CPCLOS(ch);
  }
  EXPECT_TRUE(cap.has("Unrecognized graphics file version."));
  for (const CpChannel& c : cpcmn().channel) EXPECT_EQ(c.unit, 0);
}

// Records read back: short forms as their command, the end marker as 0,
// the end of data as -1; damaged records end the read with a status.
TEST_F(GraFixture, ReadsRecordsAndStopsAtDamage) {
  Bytes f = old_file("05", 2);
  int u = f.end();
  f.i16(u++, 3), f.i16(u++, 1), f.i16(u++, 1), f.i32(u, 42), f.f32(u + 2, 2.5f), u += 4;
  f.i16(u++, -40);
  f.at(u, 4);
  write_file(dir / "r.GRA", f.str());
  float header[8], state[CP_STATE_MAX];
  int ch = 0, cmd = 0, ni = 0, nr = 0, st = 0, pos = 0;
  ASSERT_EQ(open(path("r"), ch, header, state), 0);
  int32_t data[4];
  CPPOS(ch, pos, st);
  CPREAD(ch, cmd, ni, nr, data, 4, st);
  EXPECT_EQ(std::vector<int>({cmd, ni, nr, data[0], st}), (std::vector<int>{3, 1, 1, 42, 0}));
  CPREW(ch, pos, st);  // back to the first record
  CPREAD(ch, cmd, ni, nr, data, 4, st);
  EXPECT_EQ(cmd, 3);
  CPREAD(ch, cmd, ni, nr, data, 4, st);
  EXPECT_EQ(std::vector<int>({cmd, ni, nr, st}), (std::vector<int>{40, 0, 0, 0}));
  CPREAD(ch, cmd, ni, nr, data, 4, st);
  EXPECT_EQ(std::vector<int>({cmd, ni, nr, st}), (std::vector<int>{0, 0, 0, 0}));
  for (int i = 0; i < 4; ++i) CPREAD(ch, cmd, ni, nr, data, 4, st);  // the marker's other units, then past the end
  EXPECT_EQ(std::vector<int>({cmd, ni, nr, st}), (std::vector<int>{-1, 0, 0, 0}));
  CPCLOS(ch);

  // Damaged: more data than the caller's array, negative counts, a cut
  // record, a version-1 length that disagrees with the counts.
  auto damaged = [&](const std::string& version, std::vector<int> units) {
    Bytes d = old_file(version, 2);
    int at = d.end();
    for (int v : units) d.i16(at++, v);
    d.at(at, 4);
    return d;
  };
  Bytes bad[] = {damaged("05", {5, 0, 3, 0, 1, 0, 2, 0, 3}), damaged("05", {5, -1, 2}),
                 damaged("05", {5, 0, 30000}), damaged("01", {6, 5, 0, 1, 0, 0}),
                 damaged("01", {2, 5, -1, 2})};
  for (Bytes& b : bad) {
    write_file(dir / "d.GRA", b.str());
    ASSERT_EQ(open(path("d"), ch, header, state), 0);
    CPREAD(ch, cmd, ni, nr, data, 2, st);
    EXPECT_EQ(std::vector<int>({cmd, ni, nr}), (std::vector<int>{-1, 0, 0}));
    EXPECT_EQ(st, -2);
    CPCLOS(ch);
  }
}

TEST_F(GraFixture, SixthOpenIsFatal) {
  write_file(dir / "f.GRA", old_file("05", 2).str());
  auto six = [this] {
    float header[8], state[CP_STATE_MAX];
    int ch = 0;
    for (int i = 0; i < 6; ++i) open(path("f"), ch, header, state);
  };
  EXPECT_EXIT(six(), testing::ExitedWithCode(3), "No free channels.");
}
