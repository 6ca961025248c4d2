// Outputs written under a temporary name beside their final one: the name
// is new and hidden, a replaced file keeps its permissions, a given-up
// output leaves the older one as it was, a folder written over keeps the
// files that are not the new output's, and what was replaced comes back
// on a stop until the command ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkbase/run_outputs.h"

using namespace testsupport;

TEST(StagedOutputs, ReplaceOnlyWhenCommittedAndKeepPermissions) {
  TempDir d("staged");
  const fs::path out = d / "o.txt";
  write_file(out, "old\n");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string staged;
  std::FILE* f = output_open(out.string(), staged);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs::path(staged).parent_path(), fs::absolute(d.path()));
  EXPECT_EQ(fs::path(staged).filename().string().rfind(".o.txt.", 0), 0u) << staged;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(staged)));
  EXPECT_EQ(output_final_name(staged), fs::absolute(out).lexically_normal().string());
  std::fputs("new\n", f);
  std::fclose(f);
  EXPECT_EQ(read_file(out), "old\n");
  // Given up: the older file stays, the temporary goes.
  output_abandon(staged);
  EXPECT_EQ(read_file(out), "old\n");
  EXPECT_FALSE(fs::exists(staged));
  // Committed: the new content under the old name and permissions.
  f = output_open(out.string(), staged);
  std::fputs("new\n", f);
  std::fclose(f);
  ASSERT_TRUE(output_commit(staged));
  EXPECT_EQ(read_file(out), "new\n");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);
}

TEST(StagedOutputs, AFolderWrittenOverKeepsWhatIsNotItsOwn) {
  TempDir d("staged-dir");
  fs::create_directory(d / "g");
  write_file(d / "g" / "value.bil", "old cells");
  write_file(d / "g" / "mine.txt", "the user's own file\n");
  const std::string staged = output_stage((d / "g").string(), true);
  ASSERT_FALSE(staged.empty());
  EXPECT_TRUE(fs::is_empty(staged));
  write_file(fs::path(staged) / "value.bil", "new cells");
  EXPECT_EQ(output_current((d / "g" / "value.bil").string()), staged + "/value.bil");
  ASSERT_TRUE(output_commit(staged));
  EXPECT_EQ(read_file(d / "g" / "value.bil"), "new cells");
  EXPECT_EQ(read_file(d / "g" / "mine.txt"), "the user's own file\n");
  EXPECT_FALSE(fs::exists(staged));
  // A file cannot be staged over a folder, nor a folder over a file.
  EXPECT_TRUE(output_stage((d / "g").string()).empty());
  EXPECT_TRUE(output_stage((d / "g" / "mine.txt").string(), true).empty());
}

// In a program that watches for stops, outputs put in place over older ones
// (a file, and a folder merged into an older one) still give way to those
// older ones when a stop comes before the command ends; once it has ended,
// the new ones stay and nothing is left beside them.
TEST(StagedOutputs, AStopAfterTheCommitPutsTheOlderOutputsBack) {
  for (const bool stopped : {true, false}) {
    TempDir d("staged-stop");
    write_file(d / "o.txt", "old\n");
    fs::create_directory(d / "g");
    write_file(d / "g" / "value.bil", "old cells");
    write_file(d / "g" / "mine.txt", "the user's own file\n");
    const auto run = [&] {
      watch_interrupts("test");
      std::string staged;
      std::FILE* f = output_open((d / "o.txt").string(), staged);
      if (!f || std::fputs("new\n", f) < 0 || std::fclose(f) != 0 || !output_commit(staged)) _exit(3);
      const std::string folder = output_stage((d / "g").string(), true);
      write_file(fs::path(folder) / "value.bil", "new cells");
      write_file(fs::path(folder) / "value.hdr", "new header");
      if (!output_commit(folder)) _exit(3);
      if (stopped) raise(SIGTERM);
      outputs_kept();
      _exit(0);
    };
    if (stopped)
      EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGTERM),
                  "test: stopped by a termination request; what the command had begun to write is removed");
    else
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(d / "o.txt"), stopped ? "old\n" : "new\n");
    EXPECT_EQ(read_file(d / "g" / "value.bil"), stopped ? "old cells" : "new cells");
    EXPECT_EQ(fs::exists(d / "g" / "value.hdr"), !stopped);
    EXPECT_EQ(read_file(d / "g" / "mine.txt"), "the user's own file\n");
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(d.path())) names.push_back(fs::relative(e.path(), d.path()));
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        stopped ? std::vector<std::string>{"g", "g/mine.txt", "g/value.bil", "o.txt"}
                : std::vector<std::string>{"g", "g/mine.txt", "g/value.bil", "g/value.hdr", "o.txt"};
    EXPECT_EQ(names, expected) << (stopped ? "stopped" : "ended");
  }
}

// A folder merged over an older one takes the older one's files that the
// new one lacks (named by the caller) away with the rest of what it
// replaced: gone once the command has ended, back on a stop before then.
// A name that is not a plain file name of the folder is not taken.
TEST(StagedOutputs, FilesTheNewFolderLacksGoWithTheOlderOne) {
  for (const bool stopped : {true, false}) {
    TempDir d("staged-gone");
    write_file(d / "o.txt", "the user's file beside it\n");
    fs::create_directory(d / "g");
    write_file(d / "g" / "value.bil", "old cells");
    write_file(d / "g" / "value.prj", "old projection");
    write_file(d / "g" / "mine.txt", "the user's own file\n");
    const auto run = [&] {
      watch_interrupts("test");
      const std::string folder = output_stage((d / "g").string(), true);
      write_file(fs::path(folder) / "value.bil", "new cells");
      if (!output_commit(folder, {"value.prj", "vat.txt", "../o.txt", ""})) _exit(3);
      if (fs::exists(d / "g" / "value.prj")) _exit(4);
      if (stopped) raise(SIGTERM);
      outputs_kept();
      _exit(0);
    };
    if (stopped)
      EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGTERM), "what the command had begun to write is removed");
    else
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(d / "g" / "value.bil"), stopped ? "old cells" : "new cells");
    EXPECT_EQ(fs::exists(d / "g" / "value.prj"), stopped);
    if (stopped) {
      EXPECT_EQ(read_file(d / "g" / "value.prj"), "old projection");
    }
    EXPECT_EQ(read_file(d / "g" / "mine.txt"), "the user's own file\n");
    EXPECT_EQ(read_file(d / "o.txt"), "the user's file beside it\n");
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(d.path())) names.push_back(fs::relative(e.path(), d.path()));
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        stopped ? std::vector<std::string>{"g", "g/mine.txt", "g/value.bil", "g/value.prj", "o.txt"}
                : std::vector<std::string>{"g", "g/mine.txt", "g/value.bil", "o.txt"};
    EXPECT_EQ(names, expected) << (stopped ? "stopped" : "ended");
  }
}
