// A line symbol whose band width no pen gives (a plain double line with
// nothing between its rails) reaches a device that strokes widths as one
// stroke of that width: the same document and the same pixels as the line
// drawn with a pen of that width.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testsupport;

namespace {

const char kSymbols[] =
    "line 5 1 line_type=1 width=0.01 colour=rgb:0,0,0\n"
    "line 6 1 line_type=8 width=0.01 pen_width=0.01 colour=rgb:0,0,0\n";

std::string drawing(const std::string& device, int symbol) {
  return device + "\nsymbols set.txt\nset map drawing_units_code 1\nCLNSYM " + std::to_string(symbol) +
         "\nCLINE [1 1 3 1.5 5 1]\nCLINE [1 2 3 2]\n";
}

// The subpaths a document strokes: one "m" each.
size_t subpaths(const std::string& doc) {
  size_t n = 0;
  for (size_t at = doc.find(" m\n"); at != std::string::npos; at = doc.find(" m\n", at + 1)) ++n;
  return n;
}

TEST(BandStroke, OneStrokeOfTheWidthOnThePostScriptPage) {
  TempDir dir("bandps");
  std::string docs[2], renders[2];
  for (int k : {0, 1}) {
    const std::string out = "out" + std::to_string(k) + ".ps";
    const RunResult r = run_mapdraw(dir.path(), drawing("device ps " + out, 5 + k) + "close\n", kSymbols);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    docs[k] = read_file(dir / out);
    if (have_tool("gs")) {
      const RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r150", "-sDEVICE=pgmraw",
                               "-sOutputFile=" + out + ".pgm", out},
                              dir.path());
      ASSERT_EQ(g.exit_code, 0) << g.err;
      renders[k] = read_file(dir / (out + ".pgm"));
    }
  }
  EXPECT_EQ(subpaths(docs[0]), subpaths(docs[1])) << "one stroke a line, as with the pen, not its rails";
  EXPECT_EQ(subpaths(docs[0]), 3u) << "the clip and the two lines";
  EXPECT_NE(docs[0].find("\n0.72 w\n"), std::string::npos) << "a stroke 0.01 inch wide";
  EXPECT_EQ(docs[0].find("\n0.24 w\n"), std::string::npos) << "no strokes of the device's thinnest pen";
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  ASSERT_FALSE(renders[0].empty());
  EXPECT_TRUE(renders[0] == renders[1]) << "the pixels of the line drawn with the pen";
}

TEST(BandStroke, TheScreenDrawsTheBandAsThePensLine) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  TempDir dir("bandscr");
  std::string shots[2];
  for (int k : {0, 1}) {
    const std::string out = "out" + std::to_string(k) + ".png";
    const RunResult r =
        run_mapdraw(dir.path(), drawing("device screen 400 300", 5 + k) + "save " + out + "\nclose\n", kSymbols);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const RunResult p = run({"/bin/sh", "-c", "pngtopnm " + out}, dir.path());
    ASSERT_EQ(p.exit_code, 0) << p.err;
    shots[k] = p.out;
  }
  ASSERT_FALSE(shots[0].empty());
  EXPECT_TRUE(shots[0] == shots[1]);
}

}  // namespace
