// Plot inputs: classifying, measuring and drawing picture directories, plot,
// graphics, EPS and missing files; the page window's limits; the picture
// status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "mapcomp/layout.h"
#include "mapslots/records.h"
#include "plot/shared/options.h"
#include "plot/shared/page_window.h"
#include "plot/shared/plot_inputs.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/field_forms.h"
#include "vkbase/plot_files.h"
#include "vkbase/user_break.h"

using namespace testsupport;

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

struct Extent {
  float e[4] = {};
  float units[2] = {};
  int status = -99;
};

Extent measure(const std::string& name) {
  Extent x;
  graext(name.data(), len(name), x.e[0], x.e[1], x.e[2], x.e[3], x.units, x.status);
  return x;
}

// A plot file with its bounds stamped.
void plot_file(const fs::path& p, float x1, float y1, float x2, float y2) {
  std::string n = p.string();
  int unit = 0, st = 0;
  PTCREA(unit, n.data(), len(n), st);
  ASSERT_EQ(st, 0);
  PTCLOS(unit);
  PTBNDW(n.data(), len(n), x1, y1, x2, y2, st);
  ASSERT_EQ(st, 0);
}

// A graphics file drawn from (x1, y1) to (x2, y2) by the graphics-file
// driver; the name gets ".GRA".
void graphics_file(const fs::path& p, float x1, float y1, float x2, float y2) {
  const fs::path script = p.parent_path() / "gra.txt";
  write_file(script, "window 0 0 100 100\n110 0 0\n2 0 2 " + std::to_string(x1) + " " + std::to_string(y1) +
                         "\n2 0 2 " + std::to_string(x2) + " " + std::to_string(y2) + "\n");
  RunResult r = run({"/bin/sh", "-c", bin("grafile").string() + " write " + p.string() + " < gra.txt"},
                    p.parent_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST(PlotInputs, ExtentsOfEveryKind) {
  TempDir dir("plotin");
  write_file(dir / "page.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\nshowpage\n");
  Extent eps = measure((dir / "page.eps").string());
  EXPECT_EQ(eps.status, 0);
  EXPECT_EQ((std::vector<float>(eps.e, eps.e + 4)), (std::vector<float>{0, 0, 612, 792}));
  EXPECT_EQ((std::vector<float>(eps.units, eps.units + 2)), (std::vector<float>{0, 72}));

  plot_file(dir / "one.plt", 1, 2, 7, 9);
  Extent plt = measure((dir / "one.plt").string());
  EXPECT_EQ(plt.status, 0);
  EXPECT_EQ((std::vector<float>(plt.e, plt.e + 4)), (std::vector<float>{1, 2, 7, 9}));
  EXPECT_EQ((std::vector<float>(plt.units, plt.units + 2)), (std::vector<float>{1, 1}));

  // A picture directory: the union of a plot picture and a graphics picture.
  fs::create_directory(dir / "pics");
  plot_file(dir / "pics" / "E0001.PLT", 1, 2, 7, 9);
  graphics_file(dir / "pics" / "E0002", 20, 30, 60, 50);
  write_file(dir / "pics" / "ENV", "");
  fs::remove(dir / "pics" / "gra.txt");
  Extent gra = measure((dir / "pics" / "E0002.GRA").string());
  EXPECT_EQ((std::vector<float>(gra.e, gra.e + 4)), (std::vector<float>{20, 30, 60, 50}));
  PICPLT("before", 6);
  Extent pics = measure((dir / "pics").string());
  EXPECT_EQ(pics.status, 0);
  EXPECT_EQ((std::vector<float>(pics.e, pics.e + 4)), (std::vector<float>{1, 2, 60, 50}));
  char saved[128];
  PICNAM(saved, 128);
  EXPECT_EQ(std::string(saved, 6), "before");  // the picture directory is put back
  PICPLT("", 0);
}

// An EPS file Ghostscript writes measures to its own box.
TEST(PlotInputs, GhostscriptEpsMeasuresToItsBox) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  TempDir dir("gseps");
  write_file(dir / "in.ps", "%!PS\n100 200 moveto 300 250 lineto 5 setlinewidth stroke showpage\n");
  RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=eps2write", "-sOutputFile=out.eps",
                     "in.ps"},
                    dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string eps = read_file(dir / "out.eps");
  size_t at = eps.find("%%BoundingBox:");
  ASSERT_NE(at, std::string::npos);
  float want[4] = {};
  ASSERT_EQ(std::sscanf(eps.c_str() + at + 14, "%f %f %f %f", &want[0], &want[1], &want[2], &want[3]), 4);
  Extent x = measure((dir / "out.eps").string());
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ((std::vector<float>(x.e, x.e + 4)), (std::vector<float>(want, want + 4)));
  EXPECT_EQ(x.units[1], 72.0f);
}

// A name that is nothing, and a file that is neither EPS nor a readable
// CGM file: the message names the input as the caller wrote it.
TEST(PlotInputs, UnreadableInputsNameTheCallersName) {
  TempDir dir("plotbad");
  write_file(dir / "junk.txt", "hello\n");
  const std::string junk = (dir / "junk.txt").string();
  for (const std::string& name : {std::string("no/such.eps"), junk}) {
    Capture cap;
    Extent x = measure(name);
    EXPECT_NE(x.status, 0) << name;
    EXPECT_TRUE(cap.has("Cannot open directory/plotfile/CGM/eps " + name)) << cap.all();
  }
}

TEST(PlotInputs, PictureDirectoryListingAndBoxes) {
  TempDir dir("pictures");
  for (const char* n : {"E0012.PLT", "E0003.GRA", "ENV", "LAYOUT", "EXYZW.PLT"}) write_file(dir / n, "");
  int highest = 0, st = 9;
  std::string d = dir.path().string();
  PICEXI(d.data(), len(d), highest, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(highest, 12);
  PICPLT(d.data(), len(d));
  std::vector<std::string> names;
  int listing = 0;
  DOPEN(d.data(), len(d), listing, st);
  ASSERT_EQ(st, 0);
  char name[256];
  int entry = 0;
  for (PICENT(listing, name, 256, entry, st); st == 0; PICENT(listing, name, 256, entry, st))
    names.push_back(fs::path(std::string(name, 256).substr(0, std::string(name, 256).find(' '))).filename());
  DCLOSE(listing);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(names, (std::vector<std::string>{"E0003.GRA", "E0012.PLT"}));
  write_file(dir / "E12.PLT", "");  // not a candidate: a foreign entry
  PICEXI(d.data(), len(d), highest, st);
  EXPECT_EQ(st, 1);
  PICPLT("", 0);

  // EPS boxes: a box deferred to the trailer past the first 8192 bytes, and
  // no box at all.
  std::string big = "%!PS\n%%BoundingBox: (atend)\n" + std::string(9000, 'x') + "\n%%BoundingBox: 1 2 3 4\n";
  write_file(dir / "atend.eps", big);
  write_file(dir / "none.eps", "%!PS\n");
  struct Case {
    const char* file;
    int status;
    std::vector<int32_t> box;
  } cases[] = {{"atend.eps", 4, {1, 2, 3, 4}}, {"none.eps", 0, {0, 0, 612, 792}}, {"absent.eps", 1, {}}};
  for (const Case& c : cases) {
    std::string n = (dir / c.file).string();
    int32_t box[4] = {};
    eps_file_bbox(n.data(), len(n), box, st);
    EXPECT_EQ(st, c.status) << c.file;
    if (!c.box.empty()) {
      EXPECT_EQ(std::vector<int32_t>(box, box + 4), c.box) << c.file;
    }
  }
}

// The kernel's draws.
std::vector<std::string>& draw_log() {
  static std::vector<std::string> log;
  return log;
}
void note_draws(char kind, int op, int, const void*, const int*) {
  if (kind == 'G' && op == 2) draw_log().push_back("DRAW");
}

TEST(PlotInputs, DrawingDispatchesInNumberOrderUntilABreak) {
  TempDir dir("plotdraw");
  plot_file(dir / "E0002.PLT", 0, 0, 1, 1);
  {
    // One line in the plot file.
    const std::string n = (dir / "E0002.PLT").string();
    int unit = 0, st = 0;
    PTCREA(unit, n.data(), len(n), st);
    const float a[2] = {0, 0}, b[2] = {1, 1};
    const int ij[2] = {};
    PTWRIT(unit, 1, a, ij, "        ", 8, st);
    PTWRIT(unit, 2, b, ij, "        ", 8, st);
    PTCLOS(unit);
  }
  UIOINI();
  igl_set_dispatch_observer(note_draws);
  graphics_file(dir / "E0001", 20, 30, 60, 50);
  fs::remove(dir / "gra.txt");
  std::string d = dir.path().string();
  draw_log().clear();
  int st = 9;
  graplt(d.data(), len(d), 2.0f, 1.0f, 0.5f, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(draw_log().size(), 2u);  // the graphics file's line and the plot file's
  std::string plt = d + "/E0002.PLT";
  draw_log().clear();
  BRKSET();  // the user has asked to break before the drawing starts
  std::raise(SIGINT);
  graplt(d.data(), len(d), 1.0f, 0.0f, 0.0f, st);
  graplt(plt.data(), len(plt), 1.0f, 0.0f, 0.0f, st);
  BRKCLR();
  EXPECT_TRUE(draw_log().empty());
  graplt(plt.data(), len(plt), 1.0f, 0.0f, 0.0f, st);
  EXPECT_EQ(draw_log().size(), 1u);
  igl_set_dispatch_observer(nullptr);
}

TEST(PlotInputs, PageWindowSetsThePageLimits) {
  opt_reset();
  float x = 3, y = 4;
  GRPPGW(0.0f, x, y, 1.0f);  // no window: no shift, no limits
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  for (const char* l : {"PAGX1 1", "PAGY1 2", "PAGX2 5", "PAGY2 4"}) opt_add_line(l);
  x = 10, y = 20;
  GRPPGW(2.0f, x, y, 1.0f);
  EXPECT_EQ(x, -2.0f);
  EXPECT_EQ(y, -4.0f);
  const float* limits = pgecmn().cur().limits;
  EXPECT_EQ((std::vector<float>(limits, limits + 4)), (std::vector<float>{10, 20, 18, 24}));
  PGEEXT(0.0f, 0.0f, 8.5f, 11.0f);  // the letter page the other tests draw on
  opt_reset();
}

TEST(PlotInputs, PictureStatus) {
  int named = 9, used = 9;
  PIESTA(named, used);
  EXPECT_EQ(named, 0);
  EXPECT_EQ(used, 0);
  piccmn().pic_slots[5] = 1;
  PIESTA(named, used);
  EXPECT_EQ(used, 0);  // no directory set
  PICPLT("pics", 4);
  PIESTA(named, used);
  EXPECT_EQ(named, 1);
  EXPECT_EQ(used, 1);
  piccmn().pic_slots[5] = 0;
  PIESTA(named, used);
  EXPECT_EQ(used, 0);
  PICPLT("", 0);
}

}  // namespace
