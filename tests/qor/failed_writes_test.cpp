// Writes that fail: every command under a file-size limit at several sizes,
// and in a small file system that fills up, either ends well with all its
// outputs, or fails with the system's reason and a failing exit and leaves
// nothing behind, in its folder or under TMPDIR.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "census/census_fixtures.h"
#include "convert/dted_fixture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

using namespace testsupport;

namespace {

// Every file and folder under `dir`, with the files' sizes.
std::map<std::string, std::string> listing(const fs::path& dir) {
  // Names are relative to `dir`, so listings of different folders can be compared. A folder that
  // can't be opened sets ec and gives an empty map instead of throwing.
  std::map<std::string, std::string> s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
    s[fs::relative(it->path(), dir).string()] =
        it->is_directory() ? "<folder>" : std::to_string(fs::file_size(it->path(), ec));
  return s;
}

// Each entry starts with a space, as in " o.tif(2048)", so the result can follow a word in a
// message directly; an empty listing gives an empty string.
std::string shown(const std::map<std::string, std::string>& l) {
  std::string out;
  for (const auto& [name, size] : l) out += " " + name + "(" + size + ")";
  return out;
}

// Quote for sh.
std::string q(const std::string& s) { return "'" + s + "'"; }

// Inputs are named by their full path and outputs by a bare name such as "o", so whatever a
// command creates lands in the folder it is run in.
struct Command {
  std::string name;
  std::vector<std::string> args;  // after qor, run in the work folder
};

// The inputs are built once and shared through in_, which is null outside the suite's set-up and
// tear-down; commands() follows that pointer and must not be called earlier. The tests only read
// these inputs, and each run gets a fresh folder for its outputs.
class FailedWrites : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    in_ = new TempDir("fw-in");
    const TempDir& in = *in_;
    std::string text = "ncols 150\nnrows 150\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 0; r < 150; ++r)
      for (int c = 0; c < 150; ++c) text += std::to_string((r * 7 + c * 3) % 500) + (c == 149 ? "\n" : " ");
    write_file(in / "g.asc", text);
    // The order matters: the first command makes g, and the other three turn it into the inputs
    // that FLOATGRID, MOSSGRID and IMAGEGRID need.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {"kestrel", "asciigrid", "g.asc", "g", "INT"},
             {"kestrel", "gridfloat", "g", "g.flt"},
             {"kestrel", "gridmoss", "g", "m"},
             {"kestrel", "gridimage", "g", "", "g.tif", "TIFF"}})
      ASSERT_EQ(run_qor(a, in.path()).exit_code, 0) << a[1];
    // The spacing of 30 is in tenths of a second, so 121 posts make 120 steps of 3 seconds, the 6
    // minutes between the corners.
    write_file(in / "cell.dt1", dted("300000N", "1000000W", "300600N", "0995400W", 30, 30, 121, 121,
                                     [](int p, int k) { return (p * 3 + k) % 900; }));
    censustest::census_polygons(1000, in / "p.txt", in / "i.txt");
    std::string err;
    ASSERT_EQ(feat_load_text(censustest::line_coverage_text(1000), (in / "lines").string(), err), 0) << err;
    // Files that stay in the stream's buffer until they are closed.
    fs::create_directory(in / "few");
    // With output this small a failed write may show up only at the close, so a command that
    // checks just its writes would wrongly end well.
    ASSERT_EQ(feat_load_text(censustest::line_coverage_text(10), (in / "few" / "lines").string(), err), 0) << err;
  }
  static void TearDownTestSuite() {
    delete in_;
    in_ = nullptr;
  }
  static std::vector<Command> commands() {
    const std::string in = in_->path().string() + "/";
    return {
        {"GRIDIMAGE", {"kestrel", "gridimage", in + "g", "", "o.tif", "TIFF"}},
        {"IMAGEGRID", {"kestrel", "imagegrid", in + "g.tif", "o", "", "1"}},
        {"GRIDMOSS", {"kestrel", "gridmoss", in + "g", "o"}},
        {"MOSSGRID", {"kestrel", "mossgrid", in + "m", "o"}},
        {"ASCIIGRID", {"kestrel", "asciigrid", in + "g.asc", "o", "INT"}},
        {"GRIDASCII", {"kestrel", "gridascii", in + "g", "o.asc"}},
        {"FLOATGRID", {"kestrel", "floatgrid", in + "g.flt", "o"}},
        {"GRIDFLOAT", {"kestrel", "gridfloat", in + "g", "o.flt"}},
        {"DTEDGRID", {"kestrel", "dtedgrid", in + "cell.dt1", "o"}},
        {"ADRGGRID",
         {"kestrel", "adrggrid", data("../../samples/adrg/SAMPLE01.IMG").string(), "o", "0", "0", "0", "1e9", "1e9"}},
        {"RUNDLE", {"rundle", "rundle", "o", in + "lines"}},
        {"RUNDLE of a few lines", {"rundle", "rundle", "o", in + "few/lines"}},
        {"TOLLAN", {"tollan", "tollan", "o", in + "p.txt", in + "i.txt", "", "", "", "", "", "", "", ""}},
    };
  }
  // What the command writes when nothing stops it.
  static std::map<std::string, std::string> unlimited(const Command& c) {
    TempDir d("fw-ref");
    const RunResult r = run_qor(c.args, d.path());
    // ASSERT can't be used in a function that returns a value, so a failed reference run is
    // reported and the loop goes on.
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    return listing(d.path());
  }
  // A run that failed gives the reason and a failing exit and leaves
  // nothing; one that ended well wrote all it writes unhindered.
  static void judge(const std::string& what, int exit_code, const std::string& err,
                    const std::map<std::string, std::string>& work, const std::map<std::string, std::string>& tmp,
                    const std::map<std::string, std::string>& whole, const std::string& reason, bool must_fail) {
    if (exit_code == 0) {
      EXPECT_FALSE(must_fail) << what << ": ended well";
      // Names and sizes are compared, not contents.
      EXPECT_EQ(work, whole) << what << ": ended well with" << shown(work) << " instead of" << shown(whole);
    } else {
      // Going over a file-size limit raises SIGXFSZ, which by default kills the process. Only a
      // command that ignores or handles it sees the write fail and can exit with 1 or 2.
      EXPECT_TRUE(exit_code == 1 || exit_code == 2) << what << ": exit " << exit_code << "\n" << err;
      EXPECT_NE(err.find(": " + reason + "\n"), std::string::npos) << what << ": no reason given\n" << err;
      EXPECT_TRUE(work.empty()) << what << ": left" << shown(work);
    }
    // Temporary files must be gone after success as well as failure.
    EXPECT_TRUE(tmp.empty()) << what << ": left under TMPDIR" << shown(tmp);
  }
  static TempDir* in_;
};
TempDir* FailedWrites::in_ = nullptr;

TEST_F(FailedWrites, UnderAFileSizeLimit) {
  if (!have_tool("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  for (const Command& c : commands()) {
    const auto whole = unlimited(c);
    // The limit holds for each file, not for their sum. At 2048 bytes every command has to fail;
    // at the larger sizes either outcome passes as long as it is a complete one.
    for (const long limit : {2048L, 16384L, 65536L}) {
      TempDir d("fw-fsize");
      fs::create_directory(d / "work");
      fs::create_directory(d / "tmp");
      // prlimit sets the limit on itself and then becomes qor, which inherits it; this process
      // keeps its own limits.
      std::vector<std::string> argv{tool_path("prlimit"), "--fsize=" + std::to_string(limit), bin("qor").string()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const RunResult r = run(argv, d / "work", {"TMPDIR=" + (d / "tmp").string()});
      judge(c.name + " under a limit of " + std::to_string(limit) + " bytes", r.exit_code, r.out + r.err,
            listing(d / "work"), listing(d / "tmp"), whole, "File too large", limit == 2048);
    }
  }
}

TEST_F(FailedWrites, InASmallFileSystemThatFillsUp) {
  // Having the tool isn't enough, as mounting needs rights the user may lack, so a mount is tried
  // first. It lives in its own namespace and vanishes with the shell.
  if (!have_tool("unshare") ||
      run({tool_path("unshare"), "-m", "sh", "-c", "mount -t tmpfs -o size=64k none /mnt"}, fs::current_path())
              .exit_code != 0)
    GTEST_SKIP() << "no mount namespace can be made here (unshare -m, mount)";
  const std::string qor = bin("qor").string();
  for (const Command& c : commands()) {
    const auto whole = unlimited(c);
    for (const int kb : {16, 64}) {
      TempDir d("fw-full");
      fs::create_directory(d / "small");
      const std::string small = (d / "small").string();
      // In the namespace: the work folder and TMPDIR in a small file system,
      // the run, then what each holds (copied out, the mount being gone).
      std::string script = "mount -t tmpfs -o size=" + std::to_string(kb) + "k none " + q(small) + " || exit 99; cd " +
                           q(small) + " && mkdir work tmp && cd work && TMPDIR=" + q(small + "/tmp") + " " + q(qor);
      // Quoting keeps empty arguments in place as ''. An argument holding a single quote would
      // break the script.
      for (const std::string& a : c.args) script += " " + q(a);
      // The status is printed at once, before cp replaces $?. The script's own exit code is
      // therefore that of cp and says nothing about qor, except for 99, which means the mount
      // failed.
      script += " 2>&1; echo \"exit $?\"; cp -a " + q(small + "/work") + " " + q(small + "/tmp") + " " +
                q(d.path().string());
      const RunResult r = run({tool_path("unshare"), "-m", "sh", "-c", script}, d.path());
      ASSERT_NE(r.exit_code, 99) << r.out << r.err;
      // The last match is taken because the command's own output may contain "exit " too. From
      // "exit 2" the number starts 5 characters on, and the text before it is the command's
      // output.
      const size_t at = r.out.rfind("exit ");
      ASSERT_NE(at, std::string::npos) << r.out << r.err;
      // The size is shared by work and tmp, so temporary files use up room for the outputs. At 16
      // KB every command must fail; at 64 KB it may go either way.
      judge(c.name + " in " + std::to_string(kb) + " KB", std::stoi(r.out.substr(at + 5)), r.out.substr(0, at),
            listing(d / "work"), listing(d / "tmp"), whole, "No space left on device", kb == 16);
    }
  }
}

}  // namespace
