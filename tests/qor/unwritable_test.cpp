// An output in a folder the user cannot write: every command and every
// image type gives the same non-fatal error, naming the file and the
// system's reason, and leaves nothing. Run as "nobody" (root writes
// everywhere); skipped where no other user can be taken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// The command line that runs `args` as nobody, or empty when that cannot be.
std::vector<std::string> as_nobody(const std::vector<std::string>& args) {
  if (geteuid() != 0 || !have_tool("setpriv")) return {};
  std::vector<std::string> all{tool_path("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

TEST(UnwritableFolder, EveryOutputFailsTheSameWayWithTheReason) {
  if (as_nobody({"true"}).empty()) GTEST_SKIP() << "setpriv as root is needed to run as another user";
  TempDir d("unwritable");
  write_file(d / "small.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", "small.asc", "g", "INT"}, d.path()).exit_code, 0);
  fs::create_directory(d / "ro");
  fs::permissions(d.path(), fs::perms::all);
  fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  for (const auto& e : fs::recursive_directory_iterator(d / "g")) fs::permissions(e.path(), fs::perms::all);
  fs::permissions(d / "g", fs::perms::all);
  // The programs run as nobody from copies that user can reach.
  fs::create_directory(d / "programs");
  ASSERT_TRUE(copy_programs(d / "programs", {"qor", "kestrel"}));
  const std::string q = (d / "programs" / "qor").string();
  std::vector<std::string> env = programs_env(d / "programs");
  env.push_back("TMPDIR=" + d.path().string());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"gridascii", "g", "ro/o.asc"}, "Unable to create ASCII file ro/o.asc"},
      {{"gridfloat", "g", "ro/o.flt"}, "Unable to create header file for ro/o.flt"},
      {{"gridmoss", "g", "ro/o"}, "Unable to create MOSS file ro/o"},
      {{"asciigrid", "small.asc", "ro/gg", "INT"}, "Unable to create output grid ro/gg"},
      {{"gridimage", "g", "", "ro/o.tif", "TIFF"}, "Unable to create output image ro/o.tif"},
      {{"gridimage", "g", "", "ro/o.bil", "BIL"}, "Unable to create output image ro/o.bil"},
      {{"gridimage", "g", "", "ro/o.img", "IMAGINE"}, "Unable to create output image ro/o.img"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{q, "kestrel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(as_nobody(args), d.path(), env);
    EXPECT_EQ(r.exit_code, 1) << c.args[0] << " " << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("Error: " + c.message + ": Permission denied\n"), std::string::npos)
        << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(d / "ro")) << c.args[0];
  }
}
