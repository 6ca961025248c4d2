// The PostScript driver end to end through plotdrive: document structure,
// boxes, page geometry, colours and separations, checked line by line and
// with Ghostscript; and its output streams in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "plot/metafile/metafile.h"
#include "plot/shared/options.h"
#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "fonts/font_interface.h"
#include "support/capture.h"
#include "support/outline_fonts.h"
#include "support/plot_device.h"
#include "support/plot_drive.h"
#include "support/pnm.h"
#include "support/test_support.h"
#include "drawing/colour.h"
#include "vkbase/plot_files.h"

using namespace testsupport;

namespace {

bool has_line(const std::string& text, const std::string& line) {
  const auto v = lines_of(text);
  return std::find(v.begin(), v.end(), line) != v.end();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Drive : PlotDrive {
  Drive() : PlotDrive("psdrive", "out.ps") {}
};

const std::string kSquare = "fcolor 0 0 255\nfill 1 1 2 1 2 2 1 2\n";

TEST(PostScript, BoxesOfNamedAndStandardOutput) {
  // A named output: placeholders patched at close to exactly 44 characters.
  Drive named;
  named.run(2, "page 8.5 11\n" + kSquare);
  ASSERT_EQ(named.result.exit_code, 0) << named.result.err;
  const auto v = lines_of(named.doc);
  ASSERT_GE(v.size(), 20u);
  // Paths divide by 0.013889 points: one inch is 71.9994 points.
  const std::string box = "%%BoundingBox: 71 71 144 144";
  auto at = std::find_if(v.begin(), v.end(), [](const std::string& l) { return l.rfind("%%BoundingBox:", 0) == 0; });
  ASSERT_NE(at, v.end());
  EXPECT_EQ(*at, box + std::string(44 - box.size(), ' '));
  EXPECT_EQ(at[1].size(), 44u);
  EXPECT_FALSE(contains(named.doc, "#"));

  // Standard output: the box of the INPUT, final in the header; SCALE 0
  // fits a 4 x 2 inch input to a usable page of 8 x 10.5 inches: scale 2.
  Drive out;
  const std::string input = (out.dir / "in.plt").string();
  int unit = 0, st = 0;
  PTCREA(unit, input.data(), static_cast<int>(input.size()), st);
  PTCLOS(unit);
  PTBNDW(input.data(), static_cast<int>(input.size()), 0.0f, 0.0f, 4.0f, 2.0f, st);
  ASSERT_EQ(st, 0);
  out.run(2, kSquare, "INPUT in.plt\nSCALE 0\nSTEPSIZE 1000\nPAGX1 0\nPAGY1 0\nPAGX2 8.013\nPAGY2 10.513\n", "-");
  ASSERT_EQ(out.result.exit_code, 0) << out.result.err;
  EXPECT_TRUE(has_line(out.doc, "%%BoundingBox: 0 0 576 288")) << out.doc.substr(0, 900);
  EXPECT_TRUE(has_line(out.doc, "%%EOF"));

  // Without INPUT nothing can be sized: a message and a failing run.
  Drive none;
  none.run(2, kSquare, "", "-");
  EXPECT_EQ(none.result.exit_code, 1);
  EXPECT_TRUE(contains(none.result.err, "INPUT")) << none.result.err;
}

TEST(PostScript, DocumentFormsAndSetup) {
  struct Case {
    const char* what;
    int code;
    std::string options;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"device 2 set-up", 2, "", {"gsave", "0 j", "0 J", "3.85 M", "0.72 w", "showpage", "PSSAVE restore"}, {"*u"}},
      {"device 3 set-up", 3, "",
       {"Adobe_Illustrator88 /initialize get exec", "Adobe_packedarray /terminate get exec", "%%EOF"},
       {"gsave", "0 j", "0 J", "3.85 M", "0.72 w", "showpage"}},
      {"PASS 0: no screen", 2, "SCREEN 120\n", {}, {"CynPass", "MagPass"}},
      {"screen for magenta", 2, "SCREEN 120\nPASS M\n",
       {"120 0 { dup mul exch dup mul add 1 exch sub } setscreen", "MagPass"}, {}},
      {"PELK forces portrait", 2, "PELK\nLANDSCAPE\n", {"%%Creator: QOR/TAVO Version 7.1.1 API"},
       {"clippath pathbbox pop 0 translate pop pop 90 rotate newpath"}},
      {"landscape", 2, "LANDSCAPE\n", {"clippath pathbbox pop 0 translate pop pop 90 rotate newpath"}, {}},
      {"UCR off", 2, "UCR 0\n", {"/ucrem {} def"}, {}},
      // All passes with nothing running them: one composite document.
      {"PASS A alone", 2, "PASS A\n", {"1.000 1.000 0.000 0.000 k", "showpage", "%%EOF"}, {"CynPass"}},
      {"PASS A alone, EXCLUSIVE", 2, "PASS A\nEXCLUSIVE\n", {"1.000 1.000 0.000 0.000 k"}, {"1.000 g"}},
  };
  for (const Case& c : cases) {
    Drive d;
    d.run(c.code, "page 8.5 11\n" + kSquare, c.options);
    ASSERT_EQ(d.result.exit_code, 0) << c.what << "\n" << d.result.err;
    for (const std::string& l : c.present) EXPECT_TRUE(has_line(d.doc, l)) << c.what << ": " << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(has_line(d.doc, l)) << c.what << ": " << l;
    if (std::string(c.what) == "screen for magenta") {
      EXPECT_FALSE(contains(d.doc, "setscreen\nCynPass"));
    }
  }
  // The information label names the pass and escapes the input's name.
  Drive info;
  write_file(info.dir / "a(1).eps", "%%BoundingBox: 0 0 72 72\n");
  info.run(2, kSquare, "INPUT a(1).eps\nINFORMATION\nPASS B\n", "-");
  ASSERT_EQ(info.result.exit_code, 0) << info.result.err;
  EXPECT_TRUE(contains(info.doc, "a\\0501\\051.eps (Black)) show grestore")) << info.doc;
}

TEST(PostScript, IncludeFilesAreCopiedWholeOrReported) {
  Drive d;
  const std::string longline = "% " + std::string(98, 'x');
  write_file(d.dir / "inc.ps", longline + "\n/marker 1 def\n");
  d.run(2, kSquare, "INCLUDE 1 inc.ps\n");
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  EXPECT_TRUE(has_line(d.doc, longline));
  EXPECT_TRUE(contains(d.doc, "/PSSAVE save def\n" + longline + "\n/marker 1 def\n"));

  Drive missing;
  missing.run(2, kSquare, "INCLUDE 1 nothere.ps\n");
  EXPECT_EQ(missing.result.exit_code, 1);
  EXPECT_TRUE(contains(missing.result.err, "Include file " + (missing.dir / "nothere.ps").string() + " does not exist"))
      << missing.result.err;
  EXPECT_TRUE(has_line(missing.doc, "%%EOF"));  // the document goes on without it
}

TEST(PostScript, ColourLines) {
  struct Case {
    const char* what;
    std::string options, script;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"index 0 line", "", "lpen 0\nline 1 1 2 2\n", {"0.000 0.000 0.000 0.000 K"}, {}},
      {"index 9 fill is black", "", "fpen 9\nfill 1 1 2 1 2 2\n", {"0.000 0.000 0.000 1.000 k"}, {}},
      {"same colour once", "", "lpen 2\nline 1 1 2 2\nlpen 2\nline 3 3 4 4\n", {"0.000 1.000 1.000 0.000 K"}, {}},
      {"UCR on", "PEN 3 CMYK 40 40 40 0\n", "lpen 3\nline 1 1 2 2\n", {"0.000 0.000 0.000 0.400 K"}, {}},
      {"UCR off", "PEN 3 CMYK 40 40 40 0\nUCR 0\n", "lpen 3\nline 1 1 2 2\n", {"0.400 0.400 0.400 0.000 K"}, {}},
      {"pen width", "PEN 4 CMYK 0 0 0 100 0.5\n", "lpen 4\nwidth 0.01\nline 1 1 2 2\n", {"36.00 w"}, {"0.72 w\n0.72 w"}},
      {"exclusive magenta: cyan pen", "EXCLUSIVE\nPASS M\n", "lpen 5\nline 1 1 2 2\n", {"1.000 G"}, {}},
      {"exclusive magenta: unset magenta", "EXCLUSIVE\nPASS M\nPEN 6 CMYK 50 -1 0 0\n",
       "lpen 6\nline 1 1 2 2\n", {}, {"2.00 2.00 l", "72.00 72.00 m"}},
  };
  for (const Case& c : cases) {
    Drive d;
    d.run(2, "page 8.5 11\n" + c.script, c.options);
    ASSERT_EQ(d.result.exit_code, 0) << c.what << "\n" << d.result.err;
    for (const std::string& l : c.present) EXPECT_TRUE(has_line(d.doc, l)) << c.what << ": " << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(contains(d.doc, l)) << c.what << ": " << l;
    if (std::string(c.what) == "same colour once") {
      const auto v = lines_of(d.doc);
      EXPECT_EQ(std::count(v.begin(), v.end(), "0.000 1.000 1.000 0.000 K"), 1);
    }
  }
}

TEST(PostScript, ScriptErrorsLeaveNoOutput) {
  for (const char* script : {"line 1 2 3\n", "frobnicate 1\n", "lcolor 300 0 0\n", "group sideways\n"}) {
    Drive d;
    d.run(2, script);
    EXPECT_EQ(d.result.exit_code, 1) << script;
    EXPECT_TRUE(contains(d.result.err, "plotdrive: s.txt: line 1")) << d.result.err;
    EXPECT_FALSE(fs::exists(d.dir / "out.ps")) << script;
  }
  Drive no_driver;
  no_driver.run(9, "line 1 1 2 2\n");
  EXPECT_EQ(no_driver.result.exit_code, 2);
  EXPECT_TRUE(contains(no_driver.result.err, "device code")) << no_driver.result.err;
  RunResult help = run({bin("plotdrive").string(), "--help"}, fs::temp_directory_path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(contains(help.out, "usage: plotdrive CODE OUT SCRIPT [OPTIONS]"));
}

// In process: the driver opened on a file, entries called directly.
class PostScriptDriver : public ::testing::Test {
 protected:
  TempDir dir{"psunit"};
  std::string path = (dir / "u.ps").string();
  void open(const std::string& options = "") {
    write_file(dir / "o.txt", options);
    PlotDevice device;
    std::string error;
    ASSERT_TRUE(plot_device_open(2, path, (dir / "o.txt").string(), device, error)) << error;
  }
  std::string close() {
    UPDCLS();
    opt_reset();
    return read_file(path);
  }
};

TEST_F(PostScriptDriver, StepSizesAndDirectColours) {
  for (auto [code, step] : {std::pair{2, 300}, std::pair{3, 500}}) {
    PlotDevice device;
    std::string error;
    ASSERT_TRUE(plot_device_open(code, path, "", device, error));
    EXPECT_EQ(device.params[2], step);
    EXPECT_EQ(device.params[6], code == 2 ? 1 : 0);
    EXPECT_EQ(device.params[15], 1400);
    UPDCLS();
  }
  open();
  clrvalues v;
  v.pen = -1, v.c = 16000, v.pct = static_cast<std::int16_t>(-50 * 320);
  std::int32_t rec[3];
  clr_pack(v, rec);
  PSTSLC(rec);
  // Seventeen spot colours met in the first pass: the list keeps sixteen.
  pstcmn().current_pass = 1;
  for (int i = 1; i <= 17; ++i) {
    clrvalues s;
    s.pen = -1, s.c = static_cast<std::int16_t>(i * 1600), s.pct = 32000;
    clr_pack(s, rec);
    PSTSFC(rec);
  }
  EXPECT_EQ(pstcmn().spot_names.size(), 16u);
  pstcmn().current_pass = 0;
  const std::string doc = close();
  bool found = false;
  for (const std::string& l : lines_of(doc))
    if (l.size() > 6 && l.compare(l.size() - 5, 5, " -1 X") == 0) found = true;
  EXPECT_TRUE(found) << doc;
}

TEST(PostScriptStreams, LinesDataAndStandardOutput) {
  TempDir dir("psstream");
  const std::string name = (dir / "s.ps").string();
  int s = ps_open_stream(name.data(), static_cast<int>(name.size()));
  ASSERT_GE(s, 0);
  PsSlots& slots = ps_slots();
  slots = PsSlots{};
  slots.stream[1] = s;
  slots.active[1] = 1;
  ps_set_streams(slots.stream + 1, 1);
  const std::string big(600, 'a');
  PSTOUT(0, big.data(), static_cast<int>(big.size()));
  std::vector<unsigned char> bytes(40, 0xAB);
  ps_data_put(bytes.data(), 40);
  ps_data_put(nullptr, 0);
  ps_close_stream(s);
  slots = PsSlots{};
  const auto v = lines_of(read_file(name));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], std::string(512, 'a'));
  EXPECT_EQ(v[1].size(), 78u);
  EXPECT_EQ(v[2], "AB");
  int out = ps_open_stream(" ", 1);
  ASSERT_GE(out, 0);
  ps_seek_stream(out, 100, SEEK_SET);
  EXPECT_EQ(ps_tell_stream(out), 0);
  ps_close_stream(out);
}

// Numbers on a line are written as "%.Nf" writes them: correctly rounded,
// ties to the even digit, at every size and sign, for 0 to 6 decimals.
TEST(PostScriptStreams, NumbersAsFixedPointWritesThem) {
  auto written = [](double v, int decimals) {
    ps_line_reset();
    ps_line_real(v, decimals);
    char text[80];
    ps_line_get(text, sizeof text);
    std::string line(text, sizeof text);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  auto printed = [](double v, int decimals) {
    char text[80];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return std::string(text);
  };
  std::vector<double> values = {0,     0.49,  0.5,  0.125,        0.375,       2.675,  1.005,       -0.5,
                                -1.125, 71.9994, 1e9, 999999999.995, 999999999.5, 1e12,  -0.001, 255.5};
  // Ties of every decimal position and the doubles either side of them.
  for (int n = 1; n < 20000; n += 7) {
    const double tie = (n + 0.5) / 1000, half = (n + 0.5) / 100;
    for (double t : {tie, half, (n + 0.5) / 10, n + 0.5, n / 8.0 + 1e6})
      for (double v : {t, std::nextafter(t, 0.0), std::nextafter(t, 1e300)}) values.insert(values.end(), {v, -v});
  }
  for (double v : values)
    for (int decimals = 0; decimals <= 6; ++decimals) ASSERT_EQ(written(v, decimals), printed(v, decimals)) << v << " " << decimals;
  ps_line_reset();
}

// Ghostscript reads every card: it renders without error, passes the EPS
// test, its painted box lies within a point of the written one, and each
// colour of the card is where the card puts it, on the composite and on
// each EXCLUSIVE plate as that plate's grey.
class PostScriptCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  }
  static std::string card() { return read_file(data("plot/card.txt")); }
  // The card rendered at 20 dots per inch (5 x 3 inches: 100 x 60 pixels).
  static std::vector<unsigned char> render(const Drive& d, const std::string& prolog = "") {
    std::vector<std::string> argv = {tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor",
                                     "-dEPSCrop", "-r20", "-sDEVICE=ppmraw", "-sOutputFile=out.ppm"};
    if (!prolog.empty()) argv.push_back(prolog);
    argv.push_back("out.ps");
    RunResult r = run(argv, d.dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    std::string ppm = read_file(d.dir / "out.ppm");
    size_t at = 0;
    for (int fields = 0; fields < 4; ++fields) pnm_token(ppm, at);  // P6 W H 255
    ++at;
    return std::vector<unsigned char>(ppm.begin() + static_cast<long>(std::min(at, ppm.size())), ppm.end());
  }
  struct Spot {
    double x, y;
    std::vector<int> rgb;
  };
  static void expect_spots(const std::vector<unsigned char>& img, const std::vector<Spot>& spots) {
    for (const Spot& s : spots) {
      std::vector<int> got = pixel(img, s.x, s.y);
      ASSERT_EQ(got.size(), 3u);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], s.rgb[i], 3) << s.x << " " << s.y << " channel " << i;
    }
  }
  static std::vector<int> pixel(const std::vector<unsigned char>& img, double x, double y) {
    const int col = static_cast<int>(x * 20), row = 59 - static_cast<int>(y * 20);
    const size_t i = 3 * (static_cast<size_t>(row) * 100 + static_cast<size_t>(col));
    if (i + 2 >= img.size()) return {};
    return {img[i], img[i + 1], img[i + 2]};
  }
};

TEST_F(PostScriptCard, RendersCheckedAndBoxed) {
  Drive d;
  d.run(2, card());
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  if (have_tool("epstool")) {
    RunResult e = run({tool_path("epstool"), "--test-eps", "out.ps"}, d.dir.path());
    EXPECT_EQ(e.exit_code, 0) << e.out << e.err;
  }
  RunResult b = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", "out.ps"},
                    d.dir.path());
  ASSERT_EQ(b.exit_code, 0) << b.err;
  int painted[4] = {}, written[4] = {};
  ASSERT_EQ(std::sscanf(b.err.c_str() + b.err.find("%%BoundingBox:") + 14, "%d %d %d %d", &painted[0], &painted[1],
                        &painted[2], &painted[3]),
            4)
      << b.err;
  ASSERT_EQ(std::sscanf(d.doc.c_str() + d.doc.find("%%BoundingBox:") + 14, "%d %d %d %d", &written[0], &written[1],
                        &written[2], &written[3]),
            4);
  for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(painted[i] - written[i]), 1) << i << "\n" << b.err;

  expect_spots(render(d), {{2.5, 2.5, {255, 0, 0}},
                           {1.0, 0.8, {0, 160, 0}},
                           {2.5, 1.0, {0, 0, 255}},
                           {4.0, 0.8, {0, 255, 255}},
                           {4.0, 1.9, {255, 220, 0}},
                           {1.5, 1.9, {255, 0, 255}},
                           {3.5, 1.9, {255, 255, 255}},
                           {1.5, 1.2, {255, 255, 255}}});
}

// The illustration-program form, line by line and rendered with the
// published operators; it ignores clipping, so the magenta line runs on.
TEST_F(PostScriptCard, IllustrationFormRendersWithItsOperators) {
  Drive d;
  d.run(3, card());
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  for (const char* l : {"0.000 0.000 0.000 1.000 K", "0.000 1.000 1.000 0.000 k", "F", "S", "u", "U"})
    EXPECT_TRUE(has_line(d.doc, l)) << l;
  EXPECT_TRUE(contains(d.doc, "%%BoundingBox: 0 0 360 216 "));
  for (const char* part : {"F3", "F4", "clip", "grestore gsave", "BeginResource"})
    EXPECT_FALSE(contains(d.doc, part)) << part;
  expect_spots(render(d, data("plot/ai88_prolog.ps").string()),
               {{2.5, 2.5, {255, 0, 0}}, {2.5, 1.0, {0, 0, 255}}, {4.0, 0.8, {0, 255, 255}},
                {4.0, 1.78, {255, 220, 0}}, {3.5, 1.9, {255, 0, 255}}, {1.5, 1.2, {255, 255, 255}}});
}

TEST_F(PostScriptCard, ExclusivePlatesShowTheirInkAsGrey) {
  // The blue square (C 1, M 1, Y 0) and the red band (M 1, Y 1).
  struct Plate {
    const char* pass;
    int blue, red;
  } plates[] = {{"C", 0, 255}, {"M", 0, 0}, {"Y", 255, 0}, {"B", 255, 255}};
  for (const Plate& p : plates) {
    Drive d;
    d.run(2, card(), std::string("EXCLUSIVE\nPASS ") + p.pass + "\n");
    ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
    const auto img = render(d);
    std::vector<int> blue = pixel(img, 2.5, 1.0), red = pixel(img, 2.5, 2.5);
    ASSERT_EQ(blue.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(blue[i], p.blue, 3) << p.pass;
      EXPECT_NEAR(red[i], p.red, 3) << p.pass;
    }
  }
}

// On the composite page a process grey paints as a grey and a colour
// without black as red, green and blue, with the ink process colour gives
// them: the page renders pixel for pixel as with every colour painted as
// process colour, and with setcmykcolor made to paint green only the
// four-ink square turns green. The plates are made as before.
TEST_F(PostScriptCard, CompositeGreysAndColoursWithoutBlackKeepTheirInk) {
  const std::string options = "PEN 3 CMYK 0 0 0 50\nPEN 4 CMYK 20 40 60 0\nPEN 6 CMYK 20 40 60 30\n";
  const std::string picture =
      "page 5 3\nfpen 3\nfill 0.5 0.5 1.5 0.5 1.5 2.5 0.5 2.5\nfpen 4\nfill 2 0.5 3 0.5 3 2.5 2 2.5\n"
      "fpen 6\nfill 3.5 0.5 4.5 0.5 4.5 2.5 3.5 2.5\nlpen 3\nwidth 0.05\nline 0.2 2.8 4.8 2.8\n"
      "lpen 4\nline 0.2 0.2 4.8 0.2\n"
      // The frame makes the box the page's.
      "lpen 1\nwidth 0.02\nline 0 0 5 0 5 3 0 3 0 0\n";
  // Ghostscript's rendering at 100 dpi of `file` after the prolog files.
  auto render100 = [](const Drive& d, const std::vector<std::string>& files) {
    std::vector<std::string> argv = {tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor",
                                     "-dEPSCrop", "-r100", "-sDEVICE=ppmraw", "-sOutputFile=out.ppm"};
    argv.insert(argv.end(), files.begin(), files.end());
    RunResult r = run(argv, d.dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    return read_file(d.dir / "out.ppm");
  };
  // The document with every process colour painted by the plate procedure.
  auto process_only = [](const Drive& d) {
    std::string doc = d.doc;
    const size_t at = doc.find("%%EndProlog");
    EXPECT_NE(at, std::string::npos);
    doc.insert(at, "/_mkcmyk {[5 1 roll /_cmyk_paint cvx] cvx} bind def\n");
    write_file(d.dir / "process.ps", doc);
  };
  for (const char* pass : {"", "PASS C\n", "PASS M\n", "PASS Y\n", "PASS B\n"}) {
    Drive d;
    d.run(2, picture, options + pass);
    ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
    process_only(d);
    const std::string ours = render100(d, {"out.ps"});
    ASSERT_GT(ours.size(), 500u * 300u * 3u);
    EXPECT_TRUE(ours == render100(d, {"process.ps"})) << "pixels differ, " << (*pass ? pass : "composite");
  }
  Drive d;
  d.run(2, picture, options);
  write_file(d.dir / "green.ps", "/setcmykcolor {pop pop pop pop 0 1 0 setrgbcolor} def\n");
  const std::string ppm = render100(d, {"green.ps", "out.ps"});
  size_t at = 0;
  for (int fields = 0; fields < 4; ++fields) pnm_token(ppm, at);
  ++at;
  auto spot = [&](double x, double y) {
    const size_t i = at + 3 * (static_cast<size_t>(299 - static_cast<int>(y * 100)) * 500 + static_cast<size_t>(x * 100));
    return std::vector<int>{static_cast<unsigned char>(ppm[i]), static_cast<unsigned char>(ppm[i + 1]),
                            static_cast<unsigned char>(ppm[i + 2])};
  };
  const struct {
    double x, y;
    std::vector<int> rgb;
  } spots[] = {{1.0, 1.5, {128, 128, 128}}, {2.5, 1.5, {204, 153, 102}}, {4.0, 1.5, {0, 255, 0}},
               {2.5, 2.8, {128, 128, 128}}, {2.5, 0.2, {204, 153, 102}}};
  for (const auto& s : spots) {
    const std::vector<int> got = spot(s.x, s.y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], s.rgb[i], 1) << s.x << " " << s.y << " channel " << i;
  }
}

}  // namespace

namespace {

// Tiles paint their set bits in the first colour, on the second colour or,
// for a negative tile number, on what is beneath; an EPS file lands at its
// position and scale. At 20 steps an inch a tile bit is one pixel of a
// 20 dots-an-inch rendering.
TEST_F(PostScriptCard, TilesAndIncludedEpsPaintWhereSet) {
  Drive d;
  RunResult g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=eps2write", "-sOutputFile=g.eps",
                     "-c", "0 1 0 setrgbcolor 120 210 50 20 rectfill showpage"},
                    d.dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  d.run(2,
        "page 5 3\nlpen 1\nline 0 0 5 0 5 3 0 3 0 0\n"
        "tile 3 8 8 F0 F0 F0 F0 F0 F0 F0 F0\n"
        "tfill 3 255 0 0 255 255 255 0.5 0.5 2 0.5 2 2 0.5 2\n"
        "fcolor 0 0 255\nfill 2.5 0.5 4.5 0.5 4.5 2 2.5 2\n"
        "tfill -3 255 0 0 255 255 255 2.5 0.5 4.5 0.5 4.5 2 2.5 2\n"
        "eps 1 2.2 0.5 g.eps\n",
        "STEPSIZE 20\n");
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  EXPECT_TRUE(has_line(d.doc, "/t3 28.80 28.80 TF"));  // 8 bits of one step
  EXPECT_TRUE(has_line(d.doc, "trTb"));
  // The grid of 0.4-inch cells starts at 0.4 inches: bits 0 to 3 of each
  // cell are set. The EPS's box (its green rectangle) has its corner at
  // (1, 2.2), half size.
  expect_spots(render(d), {{0.875, 1.0, {255, 0, 0}},
                           {1.075, 1.0, {255, 255, 255}},
                           {2.875, 1.0, {255, 0, 0}},
                           {3.075, 1.0, {0, 0, 255}},
                           {1.17, 2.27, {0, 255, 0}}});
}

TEST_F(PostScriptDriver, IncludedEpsLines) {
  write_file(dir / "inc.ps", "/included 1 def\n");
  open();
  auto words = [](std::string s) {
    s.resize((s.size() + 3) / 4 * 4, ' ');
    std::vector<std::int32_t> w(s.size() / 4);
    std::memcpy(w.data(), s.data(), s.size());
    return w;
  };
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir.path());
  Capture cap;
  std::int32_t box[4] = {0, 0, 100, 100};
  PSTEPB(300, 300, 1.0f, box);
  for (const std::string& l : {std::string("abc\nX"), std::string("%%IncludeFile inc.ps"),
                               std::string("%%IncludeFile /etc/passwd"), std::string("%%IncludeFile a/../../x"),
                               std::string(5000, 'y')}) {
    std::vector<std::int32_t> w = words(l);
    PSTEPI(static_cast<int>(w.size()), w.data());
  }
  PSTEPE();
  fs::current_path(cwd);
  const std::string doc = close();
  EXPECT_TRUE(contains(doc, "BEGINEPSFILE\n72 72 translate\n1.000000 1.000000 scale\nabc\nX\n/included 1 def\n"));
  EXPECT_TRUE(contains(doc, "\n" + std::string(4096, 'y') + "\nENDEPSFILE\n"));
  EXPECT_FALSE(contains(doc, "root:"));
  EXPECT_TRUE(cap.has("Cannot open include file /etc/passwd")) << cap.all();
  EXPECT_TRUE(cap.has("Cannot open include file a/../../x")) << cap.all();
}

}  // namespace

namespace {

// A 4 x 3 PPM of twelve distinct colours.
const std::vector<std::vector<int>> kCells = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
                                              {0, 255, 255}, {255, 0, 255},   {0, 0, 0},       {128, 128, 128},
                                              {255, 255, 255}, {200, 100, 50}, {50, 100, 200}, {10, 200, 90}};

void write_ppm(const fs::path& p) {
  std::string s = "P6\n# twelve cells\n4 3\n255\n";
  for (const auto& c : kCells)
    for (int v : c) s += static_cast<char>(v);
  write_file(p, s);
}

// Every cell of the image drawn at one inch a cell comes back, in each
// coding; grey and one-bit images too.
TEST_F(PostScriptCard, ImagesGiveBackEveryCell) {
  for (const char* coding : {"0", "2", "1"}) {
    Drive d;
    write_ppm(d.dir / "c.ppm");
    write_file(d.dir / "g.pgm", std::string("P5\n2 1\n255\n") + static_cast<char>(0) + static_cast<char>(200));
    write_file(d.dir / "m.pbm", std::string("P4\n2 1\n") + static_cast<char>(0x80));
    d.run(2,
          "page 5 3\nlpen 1\nline 0 0 5 0 5 3 0 3 0 0\nimage 0 0 4 3 c.ppm\n"
          "image 4 2 1 0.5 g.pgm\nimage 4 1 1 0.5 m.pbm\n",
          std::string("COMPRESS ") + coding + "\n");
    ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
    std::vector<Spot> spots;
    for (size_t i = 0; i < kCells.size(); ++i)
      spots.push_back({static_cast<double>(i % 4) + 0.5, 2.5 - static_cast<double>(i / 4), kCells[i]});
    for (auto [x, y, v] : {std::tuple{4.25, 2.25, 0}, std::tuple{4.75, 2.25, 200}, std::tuple{4.25, 1.25, 0},
                           std::tuple{4.75, 1.25, 255}})
      spots.push_back({x, y, {v, v, v}});
    SCOPED_TRACE(std::string("COMPRESS ") + coding);
    expect_spots(render(d), spots);
  }
}

}  // namespace

TEST_F(PostScriptDriver, ImageCodings) {
  auto data_lines = [](const std::string& doc) {
    std::vector<std::string> v;
    bool in = false;
    for (const std::string& l : lines_of(doc)) {
      if (l == "IMGSAVE restore") in = false;
      if (in && !l.empty() && l.find_first_not_of("0123456789ABCDEF>") == std::string::npos) v.push_back(l);
      if (l == "/IMGSAVE save def") in = true;
    }
    return v;
  };
  // Red, green and blue as device colours (cyan, magenta, yellow ink).
  const std::int32_t colours[3] = {0x00FFFF00, static_cast<std::int32_t>(0xFF00FF00u),
                                   static_cast<std::int32_t>(0xFFFF0000u)};
  std::vector<std::string> first;
  for (const char* bits : {"8", "3"}) {
    open(std::string("COMPRESS 0\nIMGBITS ") + bits + "\n");
    PSTIMB(0, 3, 1, 300, 100, 0, 0);
    PSTIMR(0, 0, 300, 100, 3, 1, colours);
    const auto lines = data_lines(close());
    ASSERT_EQ(lines.size(), 1u) << bits;
    EXPECT_EQ(lines[0], "00FFFFFF00FFFFFF00") << bits;  // cyan, magenta, yellow inks
  }
  // One-bit pixels of grey ink 128 and 127 against MONOTHRESH 50 (128).
  open("COMPRESS 2\nMONOTHRESH 50\n");
  const std::int32_t greys[2] = {static_cast<std::int32_t>(0x80808000u), 0x7F7F7F00};  // grey 127, 128
  PSTIMB(-1, 2, 1, 300, 100, 0, 0);
  PSTIMR(0, 0, 300, 100, 2, 1, greys);
  const std::string doc = close();
  EXPECT_TRUE(contains(doc, "\n0080" "80\n>\nIMGSAVE restore\n")) << doc;  // literal 1: 80, then the end 80

  // The codings themselves: RunLengthDecode's and the driver's run codes.
  std::vector<unsigned char> run(200, 7);
  std::vector<unsigned char> rle = ps_rle_pack(run.data(), run.size());
  EXPECT_EQ(rle, (std::vector<unsigned char>{129, 7, 185, 7}));
  EXPECT_EQ(ps_run_codes({1, 2, 2, 2, 3}, 1), (std::vector<unsigned char>{1, 1, 131, 2, 1, 3}));
}

TEST_F(PostScriptDriver, PelkImagesShareOneFileCreatedAfresh) {
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir.path());
  write_file(dir / "brimages.000", "keep");
  open("PELK\n");
  std::vector<std::int32_t> grey(200, static_cast<std::int32_t>(0xBFBFBF00u));  // grey 64
  PSTIMB(1, 200, 1, 300, 100, 0, 0);
  PSTIMR(0, 0, 300, 100, 200, 1, grey.data());
  PSTIMB(1, 200, 1, 300, 100, 300, 0);
  PSTIMR(0, 0, 300, 100, 200, 1, grey.data());
  const std::string doc = close();
  fs::current_path(cwd);
  EXPECT_EQ(read_file(dir / "brimages.000"), "keep");
  const auto v = lines_of(doc);
  EXPECT_EQ(std::count(v.begin(), v.end(), "%%PELK Images: " + (dir / "brimages.001").string()), 1) << doc;
  const std::string f = read_file(dir / "brimages.001");
  // Two records: 8 header words, one row offset, the row 200 inks of 191
  // as runs of 128 and 72.
  ASSERT_EQ(f.size(), 2u * (36 + 4));
  const unsigned char ink = static_cast<unsigned char>((25501 - 100 * 64) / 100);
  EXPECT_EQ(f.substr(36, 4), std::string({static_cast<char>(129), static_cast<char>(ink), static_cast<char>(185),
                                          static_cast<char>(ink)}));
  EXPECT_EQ(f.substr(0, 4), std::string({0, 0, 0, 40}));       // the first record ends at 40
  EXPECT_EQ(f.substr(32, 4), std::string({0, 0, 0, 36}));      // its row starts at 36
  EXPECT_EQ(f.substr(40, 4), std::string({0, 0, 0, 80}));
}

TEST(PostScriptText, FontsAndTextLines) {
  struct Case {
    const char* what;
    int code;
    std::string options, script;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"font 0: Times-Roman", 2, "", "font 0\ntext 1 1 0.5 0 \"a(b\"\n",
       {"/Times-Roman 54.3807 0 0 0 z", "[ 1 0 0 1 72 72 ] e 3 (a\\050b) t T"}, {"save /krnary"}},
      {"font 0: the pen's font", 2, "PEN 3 CMYK 0 0 0 100 -1 Helvetica\n", "lpen 3\nfont 0\ntext 1 1 0.5 0 Hi\n",
       {"/Helvetica 36 0 0 0 z"}, {}},
      {"device 3: one re-encoding", 3, "", "font 0\ntext 1 1 0.5 0 A\nfont 0\ntext 1 2 0.5 0 B\n",
       {"%%BeginEncoding: _Times-Roman Times-Roman", "[144/dotlessi/grave/acute/circumflex/tilde",
        "/thorn/ydieresis]", "/_Times-Roman /Times-Roman 0 Z", "/_Times-Roman 54.3807 0 0 0 z"},
       {}},
      {"clip change: the font again", 2, "",
       "font 0\ntext 1 1 0.5 0 A\nclip 0 0 4 4\ntext 1 2 0.5 0 B\n", {}, {}},
  };
  for (const Case& c : cases) {
    Drive d;
    d.run(c.code, "page 8.5 11\n" + c.script, c.options);
    ASSERT_EQ(d.result.exit_code, 0) << c.what << "\n" << d.result.err;
    for (const std::string& l : c.present) EXPECT_TRUE(has_line(d.doc, l)) << c.what << ": " << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(contains(d.doc, l)) << c.what << ": " << l;
    const auto v = lines_of(d.doc);
    if (c.code == 3) {
      EXPECT_EQ(std::count(v.begin(), v.end(), "%%EndEncoding"), 1) << c.what;
    }
    if (std::string(c.what).rfind("clip", 0) == 0) {
      EXPECT_EQ(std::count(v.begin(), v.end(), "/Times-Roman 54.3807 0 0 0 z"), 2) << d.doc;
    }
  }
}

// Ghostscript prints resident strings as written, parentheses included,
// and a string longer than a line continues after a backslash.
TEST(PostScriptText, GhostscriptReadsTheStrings) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  Drive d;
  const std::string parens(320, '(');
  d.run(2, "page 8.5 11\nfont 0\ntext 1 2 0.2 0 \"(x) y\"\ntext 0.1 1 0.02 0 \"" + parens + "\"\n");
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  for (const std::string& l : lines_of(d.doc)) EXPECT_LT(l.size(), 255u);
  EXPECT_TRUE(contains(d.doc, "\\\n\\050"));
  RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-",
                     "out.ps"},
                    d.dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "(x) y")) << r.out;
  EXPECT_TRUE(contains(r.out, parens)) << r.out;
}

TEST_F(PostScriptDriver, FontModesAndGlyphs) {
  // An IGL font of the index has a PostScript name but cannot be selected.
  OutlineFonts fonts(dir.path(), "IGL 5 /none\nPS-NAME = Courier Bold\n");
  ASSERT_EQ(fonts.status, 0);
  open("FONT 5 DOWNLOAD\n");
  int answer = 9;
  PSTFNT(5, answer);  // cannot be selected: used as a resident font
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(pstcmn().font_mode, 3);
  PSTFNT(7, answer);  // unknown to the engine: the kernel draws it
  EXPECT_EQ(answer, -1);
  std::int32_t black[3];
  int st = 0;
  RGBCLR(0, 0, 0, 0, black, st);
  char text[320];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, "AB", 2);
  PSTTXT(text, 320, 2, 2, 150.0f, 150.0f, 0.0f, 0.0f, 0.0f, black, 300, 300);
  PSTTXT(text, 320, 1, 2, 150.0f, 150.0f, 0.0f, 0.0f, 0.0f, black, 300, 600);
  // One closed contour from the font engine: a move, lines, a two-point
  // curve and the closing move.
  const std::int32_t pts[] = {0, 0, 300, 0, 300, 150, 150, 300, 0, 0};
  const std::uint16_t codes[] = {0, 1, 2, 0};
  PSTGOL(5, pts, 4, codes);
  const std::string doc = close();
  EXPECT_TRUE(has_line(doc, "/Courier-Bold 36 0 0 0 z")) << doc;
  const auto v = lines_of(doc);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l.rfind("save /krnary [", 0) == 0; }),
            1);  // the one-character string has none
  // The engine makes no glyph of an IGL font: its advances are 0.
  EXPECT_TRUE(contains(doc, "save /krnary [ 0 ] def\n[ 1 0 0 1 72 72 ] e 2 (AB) t T\nrestore\n")) << doc;
  EXPECT_TRUE(contains(doc, "0.00 0.00 m\n72.00 0.00 l\n72.00 36.00 72.00 36.00 36.00 72.00 c\n0.00 0.00 m\nF\n"))
      << doc;
}

TEST_F(PostScriptDriver, IllustrationGlyphsFillEveryContour) {
  write_file(dir / "o.txt", "");
  PlotDevice device;
  std::string error;
  ASSERT_TRUE(plot_device_open(3, path, (dir / "o.txt").string(), device, error));
  const std::int32_t pts[] = {0, 0, 500, 0, 500, 500, 0, 0};
  const std::uint16_t codes[] = {0, 1, 1, 0};
  PSTGOL(4, pts, 4, codes);
  const std::string doc = close();
  EXPECT_TRUE(contains(doc, "0.00 0.00 m\n72.00 0.00 l\n72.00 72.00 l\nF\n")) << doc;
}

TEST(PostScriptDrawing, PathsPolygonsAndClips) {
  struct Case {
    const char* what;
    int code;
    std::string script;
    std::string expected;  // consecutive lines
  } cases[] = {
      {"joined polylines make one path, one elsewhere a subpath of it", 2, "line 1 1 2 1\nline 2 1 2 2\nline 3 3 4 4\n",
       "72.00 72.00 m\n144.00 72.00 l\n144.00 144.00 l\n216.00 216.00 m\n288.00 288.00 l\nS\n"},
      {"a new line colour strokes the path", 2, "line 1 1 2 1\nlcolor 255 0 0\nline 3 3 4 4\n",
       "72.00 72.00 m\n144.00 72.00 l\nS\n"},
      {"a segment of no length is one step long", 2, "line 1 1 1 1\n", "72.00 72.00 m\n72.24 72.24 l\n"},
      {"a closed triangle is one F3 line", 2, "fill 1 1 2 1 2 2 1 1\n", "72.00 72.00 144.00 72.00 144.00 144.00 F3\n"},
      {"a figure eight is two rings", 3, "fill 1 1 2 1 2 2 1 1 0 1 0 0 1 0 1 1\n",
       "*u\n72.00 72.00 m\n144.00 72.00 l\n144.00 144.00 l\n72.00 72.00 l\nF\n"},
      {"the same clip twice is written once", 2, "clip 0 0 4 4\nline 1 1 2 2\nclip 0 0 4 4\nline 3 3 1 1\n",
       "clip newpath\n0.000 0.000 0.000 1.000 K\n72.00 72.00 m\n144.00 144.00 l\nS\n216.00 216.00 m\n"},
      {"a width of 0 is one step", 2, "width 0\nline 1 1 2 2\n", "0.24 w\n"},
  };
  for (const Case& c : cases) {
    Drive d;
    d.run(c.code, "page 8.5 11\nlpen 1\n" + c.script);
    ASSERT_EQ(d.result.exit_code, 0) << c.what << "\n" << d.result.err;
    EXPECT_TRUE(contains(d.doc, c.expected)) << c.what << "\n" << d.doc.substr(d.doc.find("%%EndSetup"));
  }
}

// A glyph bitmap from the font engine paints where its bits are set, down
// and right from its origin, the top left corner.
TEST_F(PostScriptDriver, GlyphMasksPaintWhereSet) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  open("STEPSIZE 16\n");
  std::int32_t red[3];
  int st = 0;
  RGBCLR(255, 0, 0, 0, red, st);
  // 16 x 16 bits: the left half set.
  std::vector<std::uint16_t> bits(16);
  for (auto& w : bits) {
    const unsigned char row[2] = {0xFF, 0x00};
    std::memcpy(&w, row, 2);
  }
  const std::int32_t frame[] = {0, 0, 32, 0, 32, 32, 0, 32, 0, 0};
  PSTPLN(5, frame);
  PSTGBM(bits.data(), 1, 16, red, 16, 32);
  close();
  RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor", "-dEPSCrop", "-r16",
                     "-sDEVICE=ppmraw", "-sOutputFile=m.ppm", path},
                    dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ppm = read_file(dir / "m.ppm");
  size_t at = 0;
  std::string w = pnm_token(ppm, at), width = pnm_token(ppm, at), height = pnm_token(ppm, at);
  pnm_token(ppm, at);
  ++at;
  const int cols = std::stoi(width), rows = std::stoi(height);
  auto pixel = [&](int x, int y) {  // 16 pixels an inch, y up
    const size_t i = at + 3 * (static_cast<size_t>(rows - 1 - y) * static_cast<size_t>(cols) + static_cast<size_t>(x));
    return std::vector<int>{static_cast<unsigned char>(ppm[i]), static_cast<unsigned char>(ppm[i + 1]),
                            static_cast<unsigned char>(ppm[i + 2])};
  };
  EXPECT_EQ(pixel(20, 24), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(28, 24), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(pixel(20, 8), (std::vector<int>{255, 255, 255}));
}

// A downloaded font is written once as a Type 3 font that Ghostscript
// takes, and its text is drawn with it.
TEST_F(PostScriptDriver, DownloadedFontsAreType3Fonts) {
  if (dejavu_serif().empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  OutlineFonts fonts(dir.path(), "TRUETYPE 6 " + dejavu_serif() + "\nPS-NAME = My Font\n");
  ASSERT_EQ(fonts.status, 0);
  open("FONT 6 DOWNLOAD\n");
  int answer = 9;
  PSTFNT(6, answer);
  PSTFNT(6, answer);
  EXPECT_EQ(pstcmn().font_mode, 2);
  std::int32_t black[3];
  int st = 0;
  RGBCLR(0, 0, 0, 0, black, st);
  char text[320];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, "Ab", 2);
  PSTTXT(text, 320, 2, 2, 150.0f, 150.0f, 0.0f, 0.0f, 0.0f, black, 300, 300);
  const std::string doc = close();
  const auto v = lines_of(doc);
  EXPECT_EQ(std::count(v.begin(), v.end(), "/My-Font fontdic0 definefont pop"), 1) << doc;
  // The glyphs' outlines and the kerned advance of "A" before "b".
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l.rfind("save /krnary [ ", 0) == 0; }),
            1) << doc;
  EXPECT_TRUE(has_line(doc, "  /FontType 3 def"));
  EXPECT_TRUE(has_line(doc, "/My-Font 36 0 0 0 z"));
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed: the document was not interpreted";
  RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", path}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}
