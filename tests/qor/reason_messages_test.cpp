// A user's mistake and the message that answers it: what failed, the
// system's reason and the exit status of the README's table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "census/census_fixtures.h"
#include "convert/dted_fixture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

using namespace testsupport;

namespace {

// The inputs of the commands: an ASCII grid g.asc, its grid g and image
// g.tif (one band), a DTED cell cell.dt1 and a line coverage lines.
void make_inputs(const TempDir& d) {
  write_file(d / "g.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n");
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "g.asc", "g", "INT"}, d.path()).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridimage", "g", "", "g.tif", "TIFF"}, d.path()).exit_code, 0);
  // The cell spans 30 seconds of arc each way with 11 posts a side, so 10 steps of 3 seconds.
  // Heights are p + k, from 0 to 20, and stay the same if the two indexes are swapped.
  write_file(d / "cell.dt1", dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                  [](int p, int k) { return p + k; }));
  std::string err;
  ASSERT_EQ(feat_load_text(censustest::line_coverage_text(3), (d / "lines").string(), err), 0) << err;
}

// The mistakes share one folder, prepared once. Each row runs as its own process and must give its
// exit code, show its message somewhere in stderr and leave the folder's names as they were, so a
// leftover from one row also fails the rows after it.
TEST(ReasonMessages, EachMistakeGetsWhatFailedAndWhy) {
  TempDir d("reasons");
  // An ASSERT inside a helper returns from the helper only. This wrapper ends the test as well, so
  // no case runs on inputs that were not made.
  ASSERT_NO_FATAL_FAILURE(make_inputs(d));
  write_file(d / "file", "a plain file\n");
  // The link's target does not exist. mkdir does not follow such a link but fails with EEXIST, the
  // "File exists" of the second row.
  fs::create_directory_symlink(d / "nowhere", d / "link");
  // The image of a grid as large as the limit lets nothing through.
  std::string big = "ncols 100\nnrows 100\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  // Cells run from 0 to 89. Ten thousand of them take 10,000 bytes even at one byte each, so the
  // ASCII, image and grid outputs all pass the 4096 bytes of the size cases.
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 100; ++c) big += std::to_string((r + c) % 90) + (c == 99 ? "\n" : " ");
  write_file(d / "big.asc", big);
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "big.asc", "big", "INT"}, d.path()).exit_code, 0);
  // Taken after the last input is made, big included; an input added below this point would count
  // as a leftover in each case.
  std::vector<std::string> names_before;
  for (const auto& e : fs::directory_iterator(d.path())) names_before.push_back(e.path().filename().string());

  // Ends the messages of the three number cases: 10 falls in the gap between 9 and 11, 16 lies
  // above the last listed type but below 1000, and -1 is negative.
  const std::string types = "(RLC 1, SUN 2, ERDAS 3, GRASS 4, TIFF 7, BIL 8, BIP 9, BSQ 11, IMAGINE 12, ADRG 13, "
                            "BMP 14, JFIF 15, or a user-defined type from 1000)";
  struct Case {
    std::string mistake;
    std::vector<std::string> args;  // after qor, in the folder
    std::string message;
    int exit_code;
    // Left empty, the loop points TMPDIR at the test folder. The one row that sets it names a
    // folder that does not exist.
    std::vector<std::string> env = {};
    long size_limit = 0;  // bytes, 0 none
  } cases[] = {
      {"a new grid in a folder that is a file", {"kestrel", "dtedgrid", "cell.dt1", "file/o"},
       "Error: Could not rotate grid file/o: Not a directory\n", 1},
      {"a new grid over a link to nowhere", {"kestrel", "dtedgrid", "cell.dt1", "link"},
       "Error: Could not rotate grid link: File exists\n", 1},
      {"an image into a folder that is a file", {"kestrel", "imagegrid", "g.tif", "file/o", "", "1"},
       "Error: Could not create grid: file/o: Not a directory\n", 1},
      {"census files in a folder that is a file", {"rundle", "rundle", "file/t", "lines"},
       "Error creating TIGER file file/t1: Not a directory\n", 1},
      {"band 5 of a one-band image", {"kestrel", "imagegrid", "g.tif", "o", "", "5"},
       "Error: The selected layer goes beyond total number of layers: band 5 of g.tif, which has 1 band\n", 1},
      {"an ASCII file past the size limit", {"kestrel", "gridascii", "big", "o.asc"},
       "Error: Unable to write ASCII file o.asc: File too large\n", 1, {}, 4096},
      {"an image past the size limit", {"kestrel", "gridimage", "big", "", "o.bmp", "BMP"},
       "Error in writing output row: o.bmp: File too large\n", 1, {}, 4096},
      {"a grid past the size limit", {"kestrel", "asciigrid", "big.asc", "o", "INT"},
       "Error: GRID write error: o: File too large\n", 1, {}, 4096},
      {"a temporary folder that cannot be made", {"kestrel", "gridascii", "g", "o.asc"},
       "qor: cannot create a temporary folder in " + (d / "missing").string() + ": No such file or directory\n", 5,
       {"TMPDIR=" + (d / "missing").string()}},
      {"image type 10", {"kestrel", "gridimage", "g", "", "o", "10"},
       "qor: image_type 10 is not an image type " + types + "\n", 5},
      {"image type 16", {"kestrel", "gridimage", "g", "", "o", "16"},
       "qor: image_type 16 is not an image type " + types + "\n", 5},
      {"image type -1", {"kestrel", "gridimage", "g", "", "o", "-1"},
       "qor: image_type -1 is not an image type " + types + "\n", 5},
      {"an image type name not in the list", {"kestrel", "gridimage", "g", "", "o", "PNG"},
       "qor: image_type must be RLC, SUN, ERDAS, GRASS, TIFF, BIL, BIP, BSQ, IMAGINE, ADRG, BMP, JFIF, or a number: "
       "PNG\n",
       5},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv;
    if (c.size_limit > 0) {
      // Without prlimit only the rows with a size limit are passed over; the others still run.
      if (!have_tool("prlimit")) continue;
      // prlimit sets the limit on itself and then becomes qor, and the programs qor starts inherit
      // it. Going past the limit raises SIGXFSZ, which kills by default, so exit code 1 with "File
      // too large" needs the write to return EFBIG instead.
      argv = {tool_path("prlimit"), "--fsize=" + std::to_string(c.size_limit)};
    }
    argv.push_back(bin("qor").string());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = c.env;
    // With TMPDIR in the listed folder, a scratch folder left behind shows up in the comparison
    // below.
    if (env.empty()) env.push_back("TMPDIR=" + d.path().string());
    const RunResult r = run(argv, d.path(), env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.mistake << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.mistake << ": " << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
    // directory_iterator gives names in no set order, so both lists are sorted first. Only
    // top-level names are compared, not what lies inside g or lines.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = names_before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.mistake << ": the folder changed";
  }
}

// Outputs in a file system mounted read-only: each command names what it
// could not make and the system's reason.
TEST(ReasonMessages, OutputsInAReadOnlyFileSystem) {
  // A trial mount tells whether the test can run at all. It lives in the shell's own mount
  // namespace and goes with it, so the caller's /mnt is not changed.
  if (!have_tool("unshare") ||
      run({tool_path("unshare"), "-m", "sh", "-c", "mount -t tmpfs -o size=64k,ro none /mnt"}, fs::current_path())
              .exit_code != 0)
    GTEST_SKIP() << "no mount namespace can be made here (unshare -m, mount)";
  TempDir d("reasons-ro");
  ASSERT_NO_FATAL_FAILURE(make_inputs(d));
  // ro is the mount point of each case. tmp stays outside it, because a scratch folder that could
  // not be made would end qor before the output under test is tried.
  fs::create_directory(d / "ro");
  fs::create_directory(d / "tmp");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"kestrel", "dtedgrid", "cell.dt1", "ro/o"}, "Error: Could not rotate grid ro/o: Read-only file system\n"},
      {{"kestrel", "imagegrid", "g.tif", "ro/o", "", "1"}, "Error: Could not create grid: ro/o: Read-only file system\n"},
      {{"kestrel", "gridascii", "g", "ro/o.asc"}, "Error: Unable to create ASCII file ro/o.asc: Read-only file system\n"},
      {{"rundle", "rundle", "ro/t", "lines"}, "Error creating TIGER file ro/t1: Read-only file system\n"},
  };
  for (const auto& c : cases) {
    // Each case mounts ro in a new namespace, with the inputs still readable beside it. Status 99
    // sets a failed mount apart from qor's own exit codes; otherwise qor is the last command and
    // its status becomes the script's.
    std::string script = "mount -t tmpfs -o size=64k,ro none ro || exit 99; TMPDIR=" + (d / "tmp").string() + " " +
                         bin("qor").string();
    // The quotes keep an empty argument in its place; unquoted, the shell would drop it and shift
    // those after it. The arguments must hold no single quote themselves.
    for (const std::string& a : c.args) script += " '" + a + "'";
    const RunResult r = run({tool_path("unshare"), "-m", "sh", "-c", script}, d.path());
    ASSERT_NE(r.exit_code, 99) << r.err;
    EXPECT_EQ(r.exit_code, 1) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << ": " << r.err;
    EXPECT_TRUE(fs::is_empty(d / "tmp")) << c.args[1];
  }
  // Seen from outside the namespaces, ro is the plain folder beneath the mounts. A file here would
  // mean a case wrote without its mount in place.
  EXPECT_TRUE(fs::is_empty(d / "ro"));
}

// A grid named with a trailing slash is the folder of that name.
TEST(ReasonMessages, AGridNamedWithASlashIsMade) {
  TempDir d("reasons-slash");
  write_file(d / "g.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n");
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "g.asc", "g", "INT"}, d.path()).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridimage", "g", "", "rgb.tif", "TIFF"}, d.path()).exit_code, 0);
  // The same six cells reach a grid by two routes, from ASCII and from a one-band image, so one
  // expected text serves both.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"kestrel", "asciigrid", "g.asc", "a/", "INT"}, {"kestrel", "imagegrid", "rgb.tif", "b/", "", "1"}}) {
    const RunResult r = run_qor(args, d.path());
    EXPECT_EQ(r.exit_code, 0) << args[1] << ": " << r.err;
    // "a/" becomes "a". Taking one character works because the grid names in this list are one
    // letter long.
    const std::string name = args[3].substr(0, 1);
    EXPECT_TRUE(fs::exists(d / name / "value.bil")) << args[1];
    // Reading back under the name without the slash shows that both spellings mean the same grid.
    const RunResult back = run_qor({"kestrel", "gridascii", name, name + ".asc"}, d.path());
    EXPECT_EQ(back.exit_code, 0) << back.err;
    EXPECT_NE(read_file(d / (name + ".asc")).find("1 2 3 \n4 5 6 \n"), std::string::npos) << args[1];
  }
  // A stack so named: its layers beside it, not in it.
  const RunResult r = run_qor({"kestrel", "adrggrid", data("../../samples/adrg/SAMPLE01.IMG").string(), "s/", "0", "0",
                               "0", "1e9", "1e9"},
                              d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The layer names are the stack's name without its slash plus c1, c2 and c3: "s/" gives sc1, not
  // s/c1.
  for (const char* layer : {"sc1", "sc2", "sc3"}) EXPECT_TRUE(fs::exists(d / layer / "value.bil")) << layer;
  // A grid made by rotating a scratch grid into it.
  write_file(d / "cell.dt1", dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                  [](int p, int k) { return p + k; }));
  const RunResult dt = run_qor({"kestrel", "dtedgrid", "cell.dt1", "c/"}, d.path());
  EXPECT_EQ(dt.exit_code, 0) << dt.err;
  EXPECT_TRUE(fs::exists(d / "c" / "value.bil"));
  // The projection file is checked besides the cells, so a rotation that delivers only value.bil
  // fails here.
  EXPECT_TRUE(fs::exists(d / "c" / "value.prj"));
}

}  // namespace
