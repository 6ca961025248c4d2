// End-to-end runs of the programs, through qor and directly with a base
// name: status files, the returned session state, the fatal ends of the
// argument file, the release check, the hand-off file and QOR_DEBUG.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkbase/session.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"

using namespace testsupport;

namespace {

std::vector<int32_t> file_words(const fs::path& p) {
  std::string s = read_file(p);
  std::vector<int32_t> w(s.size() / 4);
  std::memcpy(w.data(), s.data(), w.size() * 4);
  return w;
}

// The word counts of the parts in a returned state, in file order.
std::vector<int32_t> part_counts(const std::vector<int32_t>& w) {
  std::vector<int32_t> counts;
  for (size_t i = 0; i < w.size(); i += static_cast<size_t>(w[i]) + 1) counts.push_back(w[i]);
  return counts;
}

// Parts 5..11: message settings 38, workspace 1+n/4+1, 2, 2, 1, log 33, 1.
void expect_state_parts(const std::vector<int32_t>& counts, bool relates) {
  size_t first = relates ? 1 : 0;
  ASSERT_EQ(counts.size(), first + 7);
  if (relates) {
    EXPECT_EQ(counts[0], 1);
  }
  EXPECT_EQ(counts[first + 0], 38);
  EXPECT_EQ(counts[first + 2], 2);
  EXPECT_EQ(counts[first + 3], 2);
  EXPECT_EQ(counts[first + 4], 1);
  EXPECT_EQ(counts[first + 5], 33);
  EXPECT_EQ(counts[first + 6], 1);
}

void write_args(const fs::path& base, const std::vector<int32_t>& words, bool state) {
  std::string a = base.string() + ".arg";
  SSETFIL(a.c_str(), static_cast<int>(a.size()));
  int st = 0;
  SCREAT(st);
  SWRITE(static_cast<int>(words.size()), words.data(), st);
  if (state) {
    MESSND(st);
    WRKSND(st);
    // the feature library's parts, as qor writes them
    std::vector<int32_t> c{2, 1, 0};
    SWRITE(3, c.data(), st);
    PRJSND(st);
    std::vector<int32_t> isp{1, 0};
    SWRITE(2, isp.data(), st);
    LOGSND(1, st);
    CPGSND(st);
  }
  SCLOSE();
}

const std::string kAok = "AOK             \n";
const std::string kFatal = "FATAL           \n";

void no_core_dumps() {
  struct rlimit none{};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

TEST(Qor, NormalEndWritesAokAndReturnsTheState) {
  TempDir d("qor");
  // kestrel with a command number outside 1..10 runs no command.
  write_args(d / "run", {0}, false);
  RunResult r = run({bin("kestrel").string(), (d / "run").string()}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(d / "run.sta"), kAok);
  expect_state_parts(part_counts(file_words(d / "run.arg")), false);

  r = run_qor({"kestrel", "gridascii", (fs::path(GIS_SOURCE_DIR) / "samples/elev").string(),
               (d / "elev.asc").string()},
              d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(d / "elev.asc"));
}

TEST(Qor, RelatesComeBackFirstAndANonFatalErrorGivesOne) {
  TempDir d("qor");
  RunResult r = run_qor({"kestrel", "GRIDASCII", "nogrid", "out.asc", "--keep", "--base",
                         (d / "b").string()},
                        d.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(read_file(d / "b.sta"), kAok);
  expect_state_parts(part_counts(file_words(d / "b.arg")), true);
}

TEST(Qor, ShortArgumentFileEndsFatalAndStillReturnsTheState) {
  TempDir d("qor");
  // rundle's second text argument is cut after its count word.
  RunResult r = run_qor({"rundle", "rundle", "a", "b", "c", "d", "--keep", "--base", (d / "b").string()},
                        d.path(), {"QOR_TRUNCATE_ARGS=3"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("Cannot read argument (ARGRCH)"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(d / "b.sta"), kFatal);
  expect_state_parts(part_counts(file_words(d / "b.arg")), false);

  // The program itself fails too (3) after a fatal end, for a caller that
  // reads no status file.
  write_args(d / "k", {6}, false);
  r = run({bin("kestrel").string(), (d / "k").string()}, d.path());
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(read_file(d / "k.sta"), kFatal);
  EXPECT_NE(r.err.find("Cannot read argument (ARGRCH)"), std::string::npos) << r.err;
}

TEST(Qor, ReleaseMismatchStopsWithoutStatusFile) {
  struct Case {
    std::string release;
    bool passes;
  } cases[] = {{"7.1.2", true}, {"7.1.2   ", true}, {"7.1.2x", false}, {"7.1.3", false}};
  for (const Case& c : cases) {
    TempDir d("qor");
    RunResult r = run_qor({"kestrel", "mossgrid", "in", "out", "--keep", "--base", (d / "b").string()},
                          d.path(), {"VKBASE_RELEASE=" + c.release});
    if (c.passes) {
      EXPECT_TRUE(fs::exists(d / "b.sta")) << c.release;
      continue;
    }
    EXPECT_EQ(r.exit_code, 4) << c.release;
    EXPECT_FALSE(fs::exists(d / "b.sta"));
    std::string lib = c.release;
    EXPECT_NE(r.out.find("Program expects libraries for \"7.1.2\" version of QOR,\n"
                         "The dynamic libraries found are for the \"" + lib + "\" version of QOR.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Exit!"), std::string::npos) << r.err;
  }
}

// A program that is not beside qor (or cannot be run) fails the command
// with exit 5, and qor's scratch folder goes.
TEST(Qor, AProgramThatCannotBeStartedFailsAndLeavesNothing) {
  TempDir d("qor");
  fs::create_directory(d / "bin");
  fs::create_directory(d / "tmp");
  fs::copy_file(bin("qor"), d / "bin" / "qor");
  for (bool present : {false, true}) {
    // Present but not executable: refused as well.
    if (present) write_file(d / "bin" / "kestrel", "not a program\n");
    RunResult r = run({(d / "bin" / "qor").string(), "kestrel", "gridascii", "in", "out.asc"}, d.path(),
                      {"TMPDIR=" + (d / "tmp").string()});
    // Nothing ran: the command is refused as a command line qor cannot run.
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_NE(r.err.find("qor: cannot start " + (d / "bin" / "kestrel").string() + ": " +
                         (present ? "Permission denied" : "No such file or directory") + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(d / "tmp"));
    EXPECT_FALSE(fs::exists(d / "out.asc"));
  }
}

TEST(Qor, HandOffFileReplacesTheCommandLineAndIsDeleted) {
  TempDir d("qor");
  write_args(d / "hand", {0}, true);
  write_file(d / "DEBUG_RIDIZUD", "hand\n");
  write_file(d / "hand.sta", "STALE\n");
  RunResult r = run({bin("kestrel").string(), "not-this-one"}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(d / "DEBUG_RIDIZUD"));
  EXPECT_EQ(read_file(d / "hand.sta"), kAok);
  EXPECT_FALSE(fs::exists(d / "not-this-one.sta"));
}

TEST(Qor, FatalMessagesOfTheArgumentFileStart) {
  TempDir d("qor");
  RunResult r = run({bin("kestrel").string()}, d.path());
  EXPECT_NE(r.err.find("No command line argument (ARGRCV)"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 3);

  // Run by hand with no argument file: the fatal end fails and writes
  // nothing in the caller's folder.
  for (const std::string name : {"missing", "--helps"}) {
    r = run({bin("kestrel").string(), name}, d.path());
    EXPECT_NE(r.err.find("FATAL: Cannot open argument file (ARGRCV)"), std::string::npos) << r.err;
    EXPECT_EQ(r.exit_code, 3) << name;
    EXPECT_TRUE(fs::is_empty(d.path())) << name;
  }
  // An argument file that exists but cannot be opened still gets its
  // status file: a host is waiting for it.
  fs::create_directory(d / "dir.arg");
  r = run({bin("kestrel").string(), "dir"}, d.path());
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(read_file(d / "dir.sta"), kFatal);

  fs::create_directory(d / "DEBUG_RIDIZUD");
  r = run({bin("kestrel").string(), "missing"}, d.path());
  EXPECT_NE(r.err.find("Could not open IPC file sent from QOREXEC"), std::string::npos) << r.err;
}

TEST(Qor, DebugSettingOnlyBreaksWhenExactlyOn) {
  no_core_dumps();
  int plain = 0;
  {
    TempDir d("qor");
    plain = run_qor({"kestrel", "mossgrid", "in", "out"}, d.path()).exit_code;
    EXPECT_LE(plain, 1);
  }
  for (const std::string v : {"on", "ON "}) {
    TempDir d("qor");
    RunResult r = run_qor({"kestrel", "mossgrid", "in", "out"}, d.path(), {"QOR_DEBUG=" + v});
    EXPECT_EQ(r.exit_code, plain) << v << r.err;
  }
  TempDir d("qor");
  RunResult r = run_qor({"kestrel", "mossgrid", "in", "out"}, d.path(), {"QOR_DEBUG=ON"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("qor: kestrel MOSSGRID ended by"), std::string::npos) << r.err;
}

TEST(Qor, UsageLinesAndUsageErrors) {
  TempDir d("qor");
  RunResult r = run_qor({"kestrel", "gridascii", "--help"}, d.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Usage: qor kestrel GRIDASCII <input_grid> <output_ascii> [--mask NAME]", 0), 0u)
      << r.out;
  r = run_qor({"tollan", "--help"}, d.path());
  EXPECT_NE(r.out.find("Usage: qor tollan TOLLAN"), std::string::npos);
  EXPECT_EQ(run_qor({"kestrel", "nosuch"}, d.path()).exit_code, 5);
  EXPECT_EQ(run_qor({"kestrel", "gridascii", "onlyone"}, d.path()).exit_code, 5);
  EXPECT_EQ(run_qor({"kestrel", "asciigrid", "a", "b", "notatype"}, d.path()).exit_code, 5);
  EXPECT_EQ(run_qor({"kestrel", "gridascii", "a", "b", "--window", "0", "0"}, d.path()).exit_code, 5);
  EXPECT_TRUE(fs::is_empty(d.path()));  // nothing written for a refused command
}

TEST(Qor, EnvironmentOptionsTheProgramsWouldDropAreRefused) {
  TempDir d("qor");
  const std::string elev = (fs::path(GIS_SOURCE_DIR) / "samples" / "elev").string();
  const std::vector<std::vector<std::string>> refused = {
      {"--mask", "nosuch"},
      {"--mask", ""},
      {"--cellsize", "-5"},
      {"--cellsize", "0"},
      {"--cellsize", "1e-13"},
      {"--cellsize", "nan"},
      {"--window", "10", "0", "10", "5"},
      {"--window", "10", "0", "5", "5"},
      {"--window", "0", "5", "10", "5"},
      {"--window", "0", "6", "10", "5"},
  };
  for (const auto& options : refused) {
    std::vector<std::string> args = {"kestrel", "gridascii", elev, "o.asc"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run_qor(args, d.path());
    EXPECT_EQ(r.exit_code, 5) << options[0] << " " << options[1] << ": " << r.err;
    EXPECT_NE(r.err.find("qor: " + options[0]), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(d.path())) << options[0] << " " << options[1];
  }
  // A mask that is a grid, a cell size and a window are taken; a window off
  // the grid gives missing cells.
  RunResult r = run_qor({"kestrel", "gridascii", elev, "o.asc", "--mask", elev, "--cellsize", "30"}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run_qor({"kestrel", "gridascii", elev, "off.asc", "--window", "0", "0", "60", "60"}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(d / "off.asc").find("-9999 -9999"), std::string::npos);
}
