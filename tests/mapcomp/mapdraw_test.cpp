// Map composition through the routine-calling driver: PostScript output
// measured by Ghostscript's bounding-box device, and canvases on the window
// system's default window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using namespace testsupport;

RunResult mapdraw(const TempDir& dir, const std::string& script) {
  return run_mapdraw(dir.path(), script);
}

// The high-resolution bounding box Ghostscript measures, in points.
std::vector<double> bbox(const TempDir& dir, const std::string& file) {
  std::vector<double> b = ghostscript_box(dir.path(), file);
  if (b.empty()) b.assign(4, -1);
  return b;
}

void expect_box(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1.5) << what << " " << k;
}

TEST(MapDraw, LineAcrossThePageIsClippedToTheMapWindow) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "MAPEXT 0 0 100 100\n"
                        "MAPLMT 1 1 5 5\n"
                        "CUNITS 3\n"
                        "VALMAP 1\n"
                        "MOVE 0 0\n"
                        "DRAW 8.5 8.5\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("VALMAP: 0.04\n"), std::string::npos) << r.out;
  expect_box(bbox(dir, "out.ps"), {72, 72, 360, 360}, "clipped to limits 1..5 inches");
}

TEST(MapDraw, RotatedMapTurnsPointsAboutThePageAnchor) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "MAPEXT 0 0 100 100\n"
                        "MAPLMT 2 2 6 6\n"
                        "MAPANG 90\n"
                        "CUNITS 3\n"
                        "TRNPG2 2 [0 0 100 0] 2\n"
                        "MOVE 2 2\n"
                        "DRAW 2 6\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The map's x axis runs up the page from the anchor at (2, 2).
  EXPECT_NE(r.out.find("TRNPG2: 2 2 2 6\n"), std::string::npos) << r.out;
  expect_box(bbox(dir, "out.ps"), {144, 144, 144, 432}, "the turned axis");
}

// A map drawn from a script alone: the kernel's own primitives and
// attributes in page units (a filled panel, a thick dashed line, a marker,
// a text), the shade records read back, and paths given as bare words.
TEST(MapDraw, KernelPrimitivesAttributesAndPathWords) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mapkernel");
  write_file(dir / "set.txt", "shade 60 1 type=8 colour=rgb:255,0,0\n");
  RunResult r = mapdraw(dir,
                        "device ps " + (dir / "out.ps").string() + "\n"
                        "symbols ./set.txt\n"
                        "CUNITS 1\n"
                        "SHDCLR [131072 0 0]\nFILPAN 0 0\nTILPAN 0 0\n"
                        "PANEL [1 1 2 1 2 2 1 2]\n"
                        "LINCLR [65536 0 0]\nPENSIZ 0.05 0.05\nPENCAP 1\nDASHPT 0\n"
                        "LINE [3 1 5 1 5 3]\nLINE2 [3 4 5 4]\n"
                        "MRKSIZ 0.2 0.2\nMARKER 6 6 1\n"
                        "TXSIZE 0 0.2 0.3\nTXANGL 0\nMOVE 1 7\nTEXT \"abc\"\n"
                        "CSHGET 60 1\nPENGET\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("CSHGET: 0 8 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PENGET: 0\n"), std::string::npos) << r.out;
  // From the panel's corner at an inch to the text above seven inches.
  const std::vector<double> b = bbox(dir, "out.ps");
  EXPECT_NEAR(b[0], 72, 2);
  EXPECT_NEAR(b[1], 72, 2);
  EXPECT_GT(b[3], 7 * 72);
  EXPECT_NEAR(b[2], 6 * 72, 0.2 * 72);
}

TEST(MapDraw, BadScriptsFailAndLeaveNoOutput) {
  TempDir dir("mapdraw");
  for (const char* script : {"device ps out.ps\nNOSUCH 1\n", "device ps out.ps\nMAPEXT 1 2\n",
                             "device ps out.ps\nCANSBX [1 2\n", "device tape x\n"}) {
    RunResult r = mapdraw(dir, script);
    EXPECT_EQ(r.exit_code, 1) << script;
    EXPECT_NE(r.err.find("mapdraw: script.txt:"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.ps")) << script;
  }
  RunResult r = mapdraw(dir, "device ps out.ps\nVALPGE 22\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("BAD KINFO (VALPGE)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.ps")) << "a fatal message leaves no output";
}

TEST(MapDraw, MessagesOfTheLayout) {
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "PGESIZ -1 5\n"
                        "MAPPOS 6 0 0 1 0 0\n"
                        "MAPSHT 3 0 0\n"
                        "MAPSET\n"
                        "MAPSET\n"
                        "VALPGE 17\n"
                        "CANZM2 9999 3 8 6 2 1\n"
                        "CANRBX\n"
                        "graxtn 5 0 5 10\n"
                        "VALGRA 3\n"
                        "VALGRA 5\n"
                        "set alias 3 [0 9 4]\n"
                        "AKAGET 3 2\n"
                        "AKAGET 3 4\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* m : {"Page dimensions must be greater than zero.", "Illegal positioning flag",
                        "Illegal shift type"})
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  EXPECT_EQ(r.err.find("WARNING the Map extent is not defined"), r.err.rfind("WARNING the Map extent is not defined"))
      << "once";
  EXPECT_NE(r.out.find("MAPSET: -1\n"), std::string::npos);
  EXPECT_NE(r.out.find("CANRBX: 2 1 8 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VALGRA: 4\nVALGRA: 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AKAGET: 9\nAKAGET: 0\n"), std::string::npos) << r.out;
}

// The page-size warning compares with the open device's surface (a letter
// page on PostScript, also in centimetres) from the first call on, the
// first after the device opened included.
TEST(MapDraw, PageSizeWarnsOnlyBeyondTheDevicesSurface) {
  TempDir dir("pgesiz");
  struct Case {
    std::string units, sizes;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"", "PGESIZ 1 1\n", false},
      {"", "PGESIZ 8.5 11\n", false},
      {"", "PGESIZ 0 0\n", false},
      {"", "PGESIZ 8.6 11\n", true},
      {"", "PGESIZ 8.5 11.1\n", true},
      {"", "PGESIZ 1 1\nPGESIZ 2 2\n", false},
      {"set page units_code 2\n", "PGESIZ 21 27\n", false},
      {"set page units_code 2\n", "PGESIZ 22 27\n", true},
  };
  for (const Case& c : cases) {
    RunResult r = mapdraw(dir, "device ps out.ps\n" + c.units + c.sizes + "close\n");
    ASSERT_EQ(r.exit_code, 0) << c.sizes << r.err;
    EXPECT_EQ(r.err.find("Pagesize exceeds device limits") != std::string::npos, c.warns) << c.units << c.sizes << r.err;
    EXPECT_EQ(r.err.find("Warning: Warning"), std::string::npos) << r.err;
  }
}

// Red pixels of a PNG the driver saved, read through netpbm.
int red_pixels(const TempDir& dir, const std::string& png) {
  RunResult r = run({tool_path("pngtopnm"), png}, dir.path());
  PnmImage image;
  if (r.exit_code != 0 || !pnm_read(r.out, image) || image.channels != 3) return -1;
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) n += image.at(x, y, 0) == 255 && image.at(x, y, 1) == 0;
  return n;
}

TEST(MapDraw, CanvasesOnTheWindowSystem) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device screen 400 300\n"
                        "MAPEXT 0 0 100 100\n"
                        "CUNITS 2\n"
                        "CANSP2 \"Second\" 0 0 100 100 1\n"
                        "VALCAN 4\n"
                        "CANZM2 1 3 40 40 60 60\n"
                        "CANRBX\n"
                        "CANPN2 1 60 50\n"
                        "CANRBX\n"
                        "CANS12 1 0 0 0\n"
                        "VALCAN 2\n"
                        "set overflow mode 1\n"
                        "CANKUR 1\n"
                        "LINCLR [-65536 2097184000 32000]\n"
                        "CANLOP 1\n"
                        "CANLOP 2\n"
                        "VALCAN 2\n"
                        "MOVE 0 0\n"
                        "DRAW 4 3\n"
                        "CANLOP 2\n"
                        "VALCAN 2\n"
                        "MOVE 0 0\n"
                        "DRAW 4 3\n"
                        "CANLOP 2\n"
                        "save one.png\n"
                        "save two.png 1\n"
                        "CANCLR 1\n"
                        "VALCAN 4\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("CANSP2: 1\nVALCAN: 2\n"), std::string::npos) << r.out;
  // The window's box zoomed to (40, 40, 60, 60), widened to the window's shape,
  // then moved to centre on x 60.
  const size_t zoom = r.out.find("CANRBX: "), pan = r.out.find("CANRBX: ", zoom + 1);
  ASSERT_NE(pan, std::string::npos) << r.out;
  double b[4], p[4];
  ASSERT_EQ(std::sscanf(r.out.c_str() + zoom, "CANRBX: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]), 4);
  ASSERT_EQ(std::sscanf(r.out.c_str() + pan, "CANRBX: %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]), 4);
  EXPECT_NEAR((b[0] + b[2]) / 2, 50, 1e-6);
  EXPECT_NEAR(b[1], 40, 1e-6);
  EXPECT_NEAR(b[3], 60, 1e-6);
  EXPECT_NEAR((p[0] + p[2]) / 2, 60, 1e-6);
  EXPECT_NEAR(p[3] - p[1], 20, 1e-6);
  EXPECT_NE(r.out.find("CANLOP: 1\nCANLOP: 1\nVALCAN: 1\nMOVE:\nDRAW:\nCANLOP: 1\nVALCAN: 2\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("CANLOP: 0\n"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.rfind("VALCAN: ")), "VALCAN: 1\n") << "the closed canvas is freed";
  EXPECT_GT(red_pixels(dir, "one.png"), 100) << "drawn on the default window";
  EXPECT_GT(red_pixels(dir, "two.png"), 100) << "and again on the second canvas";
}

// The slots follow the kernel's device through a run: no device, the
// metafile device, the marker recorder taking it over and giving it back,
// the device closed (its code stays) and the screen opened after it. At
// each step the page's point size (VALPGE 5) is the kernel's (VALOF 6) over
// the page scale, and the default canvas counts only with a device.
TEST(MapDraw, TheSlotsFollowTheKernelsDevice) {
  TempDir dir("mapdraw");
  const std::string ask = "VALOF 1\nVALOF 6\nVALPGE 1\nVALPGE 5\nVALCAN 4\n";
  struct Step {
    const char* lines;  // what runs before the values are asked
    float device;
  };
  const std::vector<Step> steps = {{"", 0},
                                   {"device ps out.ps\n", 1041},
                                   {"MRKCPON\n", 109},
                                   {"MRKCPOF\n", 1041},
                                   {"close\n", 1041},
                                   {"device screen 300 200\n", 9999}};
  std::string script;
  for (const Step& s : steps) script += s.lines + ask;
  RunResult r = mapdraw(dir, script);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  std::istringstream out(r.out);
  std::vector<float> values;
  for (std::string line; std::getline(out, line);) {
    const size_t colon = line.find(": ");
    if (line.rfind("VAL", 0) == 0 && colon != std::string::npos) values.push_back(std::stof(line.substr(colon + 2)));
  }
  ASSERT_EQ(values.size(), 5 * steps.size()) << r.out;
  for (size_t k = 0; k < steps.size(); ++k) {
    const float* v = &values[5 * k];
    const std::string what = std::string("after \"") + steps[k].lines + "\"";
    EXPECT_EQ(v[0], steps[k].device) << what;
    if (std::isinf(v[1])) EXPECT_TRUE(std::isinf(v[3])) << what;
    else EXPECT_FLOAT_EQ(v[3], v[1] / v[2]) << what;
    EXPECT_EQ(v[4], v[0] < 2 ? 0 : 1) << what;
  }
  EXPECT_NE(values[5 * 5 + 1], values[5 * 1 + 1]) << "the screen's points are not the page's";
}

// A coverage polygon shaded through the layer manager's entries: the 10 by
// 10 square at separation 2 gives the lines y = 0, 2, 4, 6, 8 from x 0 to 10.
TEST(MapDraw, LayerPolygonShadeLines) {
  TempDir dir("mapdraw");
  std::string error;
  ASSERT_EQ(feat_load_text("COVERAGE\nARC 1 1 1 1 2\n0 0\n0 10\n10 10\n10 0\n0 0\nEND\n"
                           "PAL -1 -1 11 11\n-1 0 0\nEND\nPAL 0 0 10 10\n1 0 1\nEND\nBND 0 0 10 10\n",
                           (dir / "cover").string(), error),
            0)
      << error;
  std::string script = "MAPEXT -100 -100 100 100\nLYRINI\nLYRDEF \"P\" 4 \"cover\" \"\" \"POLYGON\"\n"
                       "LYROPN \"P\"\nLYRFST 0\nLGPSTA 0 0 2 0 0 0\n";
  for (int k = 0; k < 6; ++k) script += "LGPNXT 0\n";
  RunResult r = mapdraw(dir, script + "LYRCLS 0\nLYRTRM\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("LYRFST: 2 0\nLGPSTA: 0 0\nLGPNXT: 0 10 0 0\nLGPNXT: 0 10 2 0\nLGPNXT: 0 10 4 0\n"
                       "LGPNXT: 0 10 6 0\nLGPNXT: 0 10 8 0\nLGPNXT: 0 10 8 -1\nLYRCLS: 0\n"),
            std::string::npos)
      << r.out;
}

// A symbol window of three line symbols on a page-unit canvas window: the
// cells run 1, 2, 3 from the top (red, green, blue), a pick finds the
// middle one, and a symbol that does not exist is not there.
TEST(MapDraw, SymbolWindowOfLineSymbols) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  TempDir dir("mapdraw");
  write_file(dir / "set.txt",
             "line 1 1 line_type=8 width=0.05 colour=rgb:255,0,0\n"
             "line 2 1 line_type=8 width=0.05 colour=rgb:0,255,0\n"
             "line 3 1 line_type=8 width=0.05 colour=rgb:0,0,255\n");
  RunResult r = mapdraw(dir,
                        "device screen 400 300\nsymbols set.txt\nCANSP2 \"Symbols\" 0 0 2 3 2\n"
                        "SYMOPN 1 \"1-3\" 1 0 1\nSYMDRW 1\nSYMPIK 1 0.5\nSYMEXI 1 9\nsave sym.png 1\n"
                        "SYMCLS 1\nclose\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("SYMOPN: 0\nSYMDRW:\nSYMPIK: 2\nSYMEXI: 0\n"), std::string::npos) << r.out;
  RunResult p = run({tool_path("pngtopnm"), "sym.png"}, dir.path());
  PnmImage image;
  ASSERT_TRUE(p.exit_code == 0 && pnm_read(p.out, image) && image.channels == 3);
  // The mean row of each colour's pixels.
  auto row = [&](int channel) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.at(x, y, channel) == 255 && image.at(x, y, (channel + 1) % 3) == 0 &&
            image.at(x, y, (channel + 2) % 3) == 0)
          sum += y, ++n;
    return n > 20 ? sum / n : -1.0;
  };
  const double red = row(0), green = row(1), blue = row(2);
  ASSERT_GT(red, 0);
  EXPECT_LT(red, green);
  EXPECT_LT(green, blue);
}

}  // namespace

// The routines of plain values reached from a script: each piece of a map
// drawn by one of them lands where its coordinates say, read back from
// Ghostscript's pixels (inches, 36 dots an inch, y from the page's foot).
TEST(MapDraw, PlainRoutinesDrawAMapFromAScript) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  struct Case {
    const char* calls;
    double x1, y1, x2, y2;  // the ink's box, inches
  };
  const Case cases[] = {
      {"SHDCLR [131072 0 0]\nFILPAN 0 0\nvk_panel [1 2 2 1] [1 1 2 2]\n", 1, 1, 2, 2},
      {"LINCLR [65536 0 0]\nPENSIZ 0.05 0.05\nWRKOUT [3 1 5 1 5 3]\n", 3, 1, 5, 3},
      {"SHDCLR [131072 0 0]\nGENDOT 6 6 0.5 0\n", 5.75, 5.75, 6.25, 6.25},
      {"CSHSYM 60\nCPOLY2 [3 5 5 3] [5 5 6 6]\n", 3, 5, 5, 6},
      {"CSHSYM 60\ncpolyC [1 4 4 1] [8 8 9 9]\n", 1, 8, 4, 9},
      {"CSHSYM 60\ncpatchC [5 8 7 10]\n", 5, 8, 7, 10},
  };
  const int dpi = 36;
  for (const Case& c : cases) {
    TempDir dir("mapplain");
    RunResult r = run_mapdraw(dir.path(), std::string("device ps out.ps\nsymbols set.txt\nCUNITS 1\n") + c.calls + "close\n",
                              "shade 60 1 type=8 colour=rgb:255,0,0\n");
    ASSERT_EQ(r.exit_code, 0) << c.calls << r.err;
    RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw",
                       "-r" + std::to_string(dpi), "-sOutputFile=out.ppm", "out.ps"},
                      dir.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    PnmImage img;
    ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), img));
    int x1 = img.width, y1 = img.height, x2 = -1, y2 = -1;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y, 0) + img.at(x, y, 1) + img.at(x, y, 2) < 3 * 250)
          x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    ASSERT_GE(x2, 0) << "no ink: " << c.calls;
    // Pixel columns and rows to inches; one dot and the half pen of slack.
    const double tol = 1.5 / dpi + 0.03;
    EXPECT_NEAR(double(x1) / dpi, c.x1, tol) << c.calls;
    EXPECT_NEAR(double(x2 + 1) / dpi, c.x2, tol) << c.calls;
    EXPECT_NEAR(double(img.height - y2 - 1) / dpi, c.y1, tol) << c.calls;
    EXPECT_NEAR(double(img.height - y1) / dpi, c.y2, tol) << c.calls;
  }
}

// Every routine of plain values is known to the driver: a call with one
// argument too many is refused for its count, not for its name.
TEST(MapDraw, PlainRoutinesAreKnown) {
  const char* names =
      "PICEXI PICENT PICNAM PICPLT FDWPLT REPLAY cgm_file_draw cgm_file_extent eps_file_bbox graphic_file_exists "
      "GRAEXI EMTEXT VALOFS GETTRN GETTRR TRAN2 TYPSET TYPENT TXTENT2 MRKMSK REMOVE APPEAR GRANUL GRPBEG GRPEND "
      "IGLERR PSCAP CANINI graini trnini pgekur trnkur GRACPY CANCUR CANGUI CANGZM CANINT CANSBD GTOBND IGLRESIZE "
      "CMPPGE CMPMAP CMPGRA MMULT TRNPGS TRNPRJ TRNDIS2 TRNRAS TRNRST akamgr RGLEND rglini VESKGT VESKPF VESKSP "
      "VESKST CLAOPN CLAIGT CLAGET CLACLS ILISTI OVPTX2 TMPINI TMPCLA TMPDLA TMPCLR TMPDEL TMPDFT TMPFND NTLSET "
      "NTLBLD SDRSET SDINIT SDSCAN SDEND SDTOL SEGDLN WEDPTS SGRSET SGINIT SGSCAN SGEND SECEXT SEGCLP SEGGLN CLRCMY "
      "CLRCMYK CLRHDW CLRRGB CMYCLR RGBCLR HDWCLR HLSCMY HLSRGB HSVCMY HSVRGB RGBHLS RGBHSV HUEVAL clrcmyC clrcmykC "
      "clrrgbC cmyclrC rgbclrC hdwclrC hlsrgbC hsvcmyC hsvrgbC rgbhlsC rgbhsvC CSHEXI CSHFIX CSHGCL CSHGSZ CSHPAT "
      "CSHPUT CSHRMP CSHTRU CSHTYP CSHVAL CSHVER CSHTLD cshiniC cshnewC cshsymC cshlayC cshdelC cshcpyC cshexiC "
      "cshgclC cshgetC cshputC cshrmpC cshtruC cshtypC valcshC cshsetC cpatchC cpolyC CSHDRW CPOLY2 vk_panel TILDLD "
      "GENDOT polydice_begin polydice_point polydice_close polydice_end polydice_hook polydice_shade "
      "polydice_trapezoid mfill_inside mfill_cross GAPDST GAPPOL GAPREV GAPTGL GAPXCR GAPYCR SRTGAP GAPSTA GAPBLD "
      "LGPBLD cshspt CLNEXI CMKEXI CLNGCL CLNGSZ CMKGSZ CLNTRU VALCLNS VALCMKS CLNBAT CLNDRW CMKDRW CMARK2 CLINE2 "
      "GENLIN DBLLER WRKOUT intadj brkup LDRLIN LDRPOL drwarw CTXGCL CTXTRU VALCTXS SYMINI SYMLAY SYMCEL SYMRDW TXESC "
      "ATXESC SYMCHG SYMUPD DRPSET DRPSRF DRPVAL DRPLIN DRPMRK DRPPLY DRPTXT";
  TempDir dir("mapknown");
  std::istringstream in(names);
  for (std::string name; in >> name;) {
    // Twenty-one arguments: more than any of them takes.
    RunResult r = run_mapdraw(dir.path(), name + " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.err.find(" arguments, has 21"), std::string::npos) << name << ": " << r.err;
  }
}

// The numbers a routine printed after "NAME:" on its line of the output.
static std::vector<double> printed(const std::string& out, const std::string& name) {
  std::vector<double> v;
  const size_t at = out.find(name + ":");
  if (at == std::string::npos) return v;
  std::istringstream line(out.substr(at + name.size() + 1, out.find('\n', at) - at - name.size() - 1));
  for (double x; line >> x;) v.push_back(x);
  return v;
}

// Typeset text from a fresh kernel: the controls are written with "!", the
// escape the kernel starts with. A completed line is drawn inside the box
// the typeset measure gives (inches, turned into points); a line without
// its end stays pending and draws nothing; a text symbol of the typesetting
// kind is drawn like a plain one; a plain text lies inside its measured
// extent.
TEST(MapDraw, TypesetTextFromAFreshKernelIsDrawnInsideItsMeasuredBox) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("maptypeset");
  write_file(dir / "sym.txt", "text 1 1 font=0 size=0.3,0.4 colour=rgb:0,0,0 kind=1\n");
  const std::string start = "CUNITS 1\nTXSIZE 0 0.3 0.4\nMOVE 1 7\n";
  struct Case {
    const char* name;
    std::string calls, measure;  // the calls drawing, the routine whose box holds the ink
  };
  const std::vector<Case> cases = {
      {"typeset line", start + "MARGIN 5\nTYPENT \"AB!LIN;\"\nTYPSET \"AB!LIN;\"\n", "TYPENT"},
      {"pending line", start + "MARGIN 5\nTYPSET \"AB\"\n", ""},
      {"typeset symbol", "symbols sym.txt\nCTXSYM 1\nCTXIGL\n" + start + "CTEXT \"AB\"\n", ""},
      {"plain text", start + "TXTENT2 \"AB\" 0\nTEXT \"AB\"\n", "TXTENT2"},
  };
  for (const Case& c : cases) {
    RunResult r = mapdraw(dir, "device ps out.ps\n" + c.calls + "close\n");
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    const std::vector<double> ink = bbox(dir, "out.ps");
    if (std::string(c.name) == "pending line") {
      EXPECT_EQ(ink, std::vector<double>(4, 0)) << c.name;
      continue;
    }
    // Ink of two characters about 0.4 inch tall below 7 inches.
    EXPECT_GT(ink[2] - ink[0], 0.3 * 72) << c.name;
    EXPECT_GT(ink[3] - ink[1], 0.2 * 72) << c.name;
    EXPECT_LT(ink[3], 7.5 * 72) << c.name;
    if (c.measure.empty()) continue;
    const std::vector<double> box = printed(r.out, c.measure);
    ASSERT_EQ(box.size(), 4u) << c.name << ": " << r.out;
    EXPECT_LE(box[0] * 72, ink[0] + 0.5) << c.name;
    EXPECT_LE(box[1] * 72, ink[1] + 0.5) << c.name;
    EXPECT_GE(box[2] * 72, ink[2] - 0.5) << c.name;
    // Font 0 as device Times is scaled to its capitals: the apex of A
    // overshoots them by some 2 %.
    EXPECT_GE(box[3] * 72, ink[3] - 1.0) << c.name;
  }
}
