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

// The programs, the feature fixture tool and the drivers among the
// benchmarks answer --help (and -h) alone with how they are run and status
// 0, writing nothing but their usage.
TEST(DriverUsage, EveryProgramAnswersHelp) {
  const char* const programs[] = {"qor",     "kestrel",         "rundle",  "tollan",     "featfix",
                                  "dbserver-sqlite", "dbserver-pg", "igl_run", "glyph_dump", "project_points"};
  testsupport::TempDir dir("program-help");
  for (const char* name : programs) {
    SCOPED_TRACE(name);
    const testsupport::fs::path exe = testsupport::bin(name);
    if (std::string(name) == "dbserver-pg" && !testsupport::fs::exists(exe)) continue;  // built with PostgreSQL only
    ASSERT_TRUE(testsupport::fs::exists(exe));
    for (const char* help : {"--help", "-h"}) {
      const RunResult r = testsupport::run({exe.string(), help}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << help << ": " << r.err;
      EXPECT_NE(r.out.find("sage: "), std::string::npos) << help << ": " << r.out;
      EXPECT_EQ(r.err, "") << help;
    }
  }
  EXPECT_TRUE(testsupport::fs::is_empty(dir.path()));
}

}  // namespace
