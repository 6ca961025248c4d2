// The painting procedures of the PostScript prologue set a colour only when
// it is not the one applied last, without saving the state per stroke:
// Ghostscript paints the same pixels as with procedures that save the
// state and set the colour for every stroke and fill.
#include <gtest/gtest.h>

#include <string>

#include "support/plot_drive.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Procedures that save the state and set the colour for every paint.
const char kSavingProcedures[] =
    "/S {gsave _sc stroke grestore newpath} bdef\n"
    "/F {gsave _fc fill grestore newpath} bdef\n"
    "/B {gsave _fc fill grestore S} bdef\n";

TEST(PostScriptPaint, PixelsAsWithAStateSavedForEveryPaint) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  // The card (fills, clipped lines, dots), then lines of alternating
  // colours around text, a clip reset and a tile fill, each of which
  // restores a saved state of its own.
  const std::string script = read_file(data("plot/card.txt")) +
                             "clip 0 0 5 3\nwidth 0.01\nlcolor 0 0 0\nline 0.2 0.2 4.8 0.2\n"
                             "lcolor 0 0 255\nline 0.2 0.3 4.8 0.3\nfont 0\ntext 0.5 2.0 0.2 0 Paint\n"
                             "line 0.2 0.4 4.8 0.4\nlcolor 0 0 0\nline 0.2 0.45 4.8 0.45\n"
                             "tile 1 8 8 FF 81 81 81 81 81 81 FF\n"
                             "tfill 1 255 0 0 255 255 255 3 2 4 2 4 2.5 3 2.5\n"
                             "line 0.2 0.5 4.8 0.5\nfill 0.2 2.9 0.4 2.9 0.4 2.95\nline 0.2 0.55 4.8 0.55\n"
                             "lcolor 0 0 255\nline 0.2 0.65 4.8 0.65\nclip 0 0 4.9 3\nline 0.2 0.7 4.8 0.7\n"
                             "fcolor 0 160 0\nfill 1 1 1.2 1 1.2 1.2\nclip 0 0 4.8 3\nfill 1.3 1 1.5 1 1.5 1.2\n";
  PlotDrive d("pspaint", "out.ps");
  d.run(2, script);
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  const std::string first = "userdict /_ap null put\n", last = "/B {/_fc load _paint gsave fill grestore S} bdef\n";
  const size_t from = d.doc.find(first), to = d.doc.find(last);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string saving = d.doc;
  saving.replace(from, to + last.size() - from, kSavingProcedures);
  write_file(d.dir / "saving.ps", saving);
  for (const char* ps : {"out.ps", "saving.ps"}) {
    const RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r100", "-sDEVICE=png16m",
                             "-sOutputFile=" + std::string(ps) + ".png", ps},
                            d.dir.path());
    ASSERT_EQ(g.exit_code, 0) << ps << g.err;
  }
  const std::string painted = read_file(d.dir / "out.ps.png");
  ASSERT_FALSE(painted.empty());
  EXPECT_TRUE(painted == read_file(d.dir / "saving.ps.png"));
  // No stroke or fill saves a state of its own.
  EXPECT_EQ(d.doc.find("gsave _sc stroke"), std::string::npos);
}

}  // namespace
