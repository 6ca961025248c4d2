// A full disk: a command writing into a small filesystem of its own (a
// tmpfs mounted in a mount namespace of the run) fails with a non-fatal
// error, leaves an older output byte for byte as it was and nothing else
// (a new image fails the same way and leaves nothing).
// Skipped where no mount namespace can be made (not root).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

bool can_mount() {
  return have_tool("unshare") &&
         run({tool_path("unshare"), "-m", "sh", "-c", "mount -t tmpfs -o size=64k none /mnt"}, fs::current_path())
                 .exit_code == 0;
}

// Quote for sh.
std::string q(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(FullDisk, AnOutputThatDoesNotFitLeavesTheOlderOne) {
  if (!can_mount()) GTEST_SKIP() << "no mount namespace can be made here (unshare -m, mount)";
  TempDir d("fulldisk");
  std::string row;
  for (int c = 0; c < 400; ++c) row += std::to_string(c % 97) + ' ';
  row.back() = '\n';
  std::string text = "ncols 400\nnrows 400\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
  for (int r = 0; r < 400; ++r) text += row;
  write_file(d / "in.asc", text);
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "in.asc", "big", "INT"}, d.path()).exit_code, 0);
  fs::create_directory(d / "small");
  const std::string qor = bin("qor").string(), big = (d / "big").string();
  struct Case {
    std::vector<std::string> args;  // run in the small filesystem
    std::vector<std::string> files;
    std::string message;
  } cases[] = {
      {{"gridascii", big, "o.asc"}, {"o.asc"}, "Error: Unable to write ASCII file o.asc: No space left on device\n"},
      {{"gridfloat", big, "o.flt"}, {"o.flt", "o.hdr"}, "Error: Output file write error: o.flt: No space left on device\n"},
      {{"gridmoss", big, "o"}, {"o.ex", "o.dat"}, "Error: Unable to write MOSS file o: No space left on device\n"},
      // A new image (an existing one is refused).
      {{"gridimage", big, "", "o.bmp", "BMP"}, {}, "Error in writing output row: o.bmp: No space left on device\n"},
  };
  for (const Case& c : cases) {
    // In the namespace: a 128 KB filesystem holding the older outputs, the
    // command, then what the folder holds afterwards.
    std::string script = "set -e; mount -t tmpfs -o size=128k none " + q((d / "small").string()) + "; cd " +
                         q((d / "small").string()) + "; ";
    for (const std::string& f : c.files) script += "echo keep-me " + f + " > " + f + "; ";
    script += "set +e; " + q(qor) + " kestrel";
    for (const std::string& a : c.args) script += " " + q(a);
    script += " 2>&1; echo \"exit $?\"; ls -A; cat /dev/null";
    for (const std::string& f : c.files) script += " " + f;
    const RunResult r = run({tool_path("unshare"), "-m", "sh", "-c", script}, d.path(), {"TMPDIR=" + d.path().string()});
    std::string expected_listing;
    for (const std::string& f : std::set<std::string>(c.files.begin(), c.files.end())) expected_listing += f + "\n";
    std::string expected_content;
    for (const std::string& f : c.files) expected_content += "keep-me " + f + "\n";
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args[0] << ": " << r.out;
    EXPECT_NE(r.out.find("exit 1\n" + expected_listing + expected_content), std::string::npos)
        << c.args[0] << ": " << r.out;
  }
}

// The file-size limit: a small image whose writes stay in the stream's
// buffer until it is closed fails when the close cannot write it out,
// as a full disk does, and leaves nothing.
TEST(FileSizeLimit, AnImageThatPassesTheLimitFailsAndLeavesNothing) {
  if (!have_tool("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  TempDir d("fsizelimit");
  std::string text = "ncols 40\nnrows 40\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) text += std::to_string((r * 7 + c * 3) % 200) + (c == 39 ? "\n" : " ");
  write_file(d / "in.asc", text);
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "in.asc", "g", "INT"}, d.path()).exit_code, 0);
  const std::string grid = (d / "g").string();
  // Every image is above the 512-byte limit and far below a stream buffer.
  for (const char* type : {"SUN", "ERDAS", "TIFF", "BIL", "BIP", "BSQ", "IMAGINE", "BMP", "JFIF", "GRASS"}) {
    const fs::path work = d / "work";
    fs::create_directories(work / "loc" / "PERM");
    const std::string out = std::string(type) == "GRASS" ? "loc:PERM:o" : "o";
    const RunResult r = run({tool_path("prlimit"), "--fsize=512", bin("qor").string(), "kestrel", "gridimage", grid,
                             "", out, type},
                            work, {"TMPDIR=" + d.path().string()});
    EXPECT_EQ(r.exit_code, 1) << type << ": " << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Error in writing"), std::string::npos) << type << ": " << r.out << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(work))
      if (!e.is_directory()) left.push_back(e.path().lexically_relative(work).string());
    EXPECT_TRUE(left.empty()) << type << ": left " << left.front();
    fs::remove_all(work);
  }
}

// Below the size of qor's own argument file: qor reports that it cannot
// write it, runs nothing and removes its folder.
TEST(FileSizeLimit, AnArgumentFileThatPassesTheLimitRunsNothing) {
  if (!have_tool("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  TempDir d("fsizeargs");
  fs::create_directory(d / "tmp");
  const RunResult r = run({tool_path("prlimit"), "--fsize=100", bin("qor").string(), "kestrel", "gridascii",
                           data("../../samples/elev").string(), "e.asc"},
                          d.path(), {"TMPDIR=" + (d / "tmp").string()});
  EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
  EXPECT_NE(r.err.find("qor: cannot write "), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(d / "tmp")) << "qor's folder is left";
  EXPECT_FALSE(fs::exists(d / "e.asc"));
}
