// Every test driver answers --help with its usage and status 0, and a
// command line it cannot take with its usage on standard error and status 2
// (never by reading "--help" as a file, or standard input).
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using testsupport::RunResult;

TEST(DriverUsage, HelpAndBadCommandLines) {
  const char* const drivers[] = {"cgmdraw",   "cgmsample", "dbi_script", "display_script", "fake_dbserver",
                                 "grafile",   "griddisplay", "hostsvc",  "imgcopy",        "imgdraw",
                                 "layerscript", "libscript", "mapdraw",  "nitfdump",       "plotdrive",
                                 "read_pattern"};
  testsupport::TempDir dir("drivers");
  for (const char* name : drivers) {
    SCOPED_TRACE(name);
    const std::string exe = testsupport::bin(name).string();
    ASSERT_TRUE(testsupport::fs::exists(exe));
    RunResult r = testsupport::run({exe, "--help"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    r = testsupport::run({exe, "-h"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // No arguments (no script read from standard input), and too many.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{exe},
                                                std::vector<std::string>{exe, "--help", "x", "y", "z", "w", "v"}}) {
      r = testsupport::run(bad, dir.path());
      EXPECT_EQ(r.exit_code, 2) << bad.size() << " words: " << r.err;
      EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_TRUE(testsupport::fs::is_empty(dir.path()));
}

}  // namespace
