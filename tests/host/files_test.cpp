// Text files on logical units, workspaces, message switching and the bin
// file test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display_settings.h"
#include "host/text_files.h"
#include "support/test_support.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace testsupport;

namespace {
// Exercises the host layer's file and message calls, whose names go in as a pointer with a length
// and whose results come back through reference arguments. Units, the message sink and the message
// switch are process-wide state, so a test that opens a unit closes it and one that sets a sink
// clears it. This helper serves the text file tests; it presets status and unit to odd values so
// that a call which sets neither is noticed.
int open_file(void (*fn)(int&, const char*, int, int&), const std::string& name, int& unit) {
  int status = 99;
  unit = -5;
  fn(unit, name.c_str(), static_cast<int>(name.size()), status);
  return status;
}
}  // namespace

TEST(TextFiles, DirectoryOrMissingFileTakesNoUnit) {
  TempDir d("files");
  int before = lun_taken_count(), unit = 0;
  EXPECT_EQ(open_file(AOPEN, d.path().string(), unit), -1);
  EXPECT_EQ(open_file(AOPEN, (d / "missing").string(), unit), -1);
  EXPECT_EQ(open_file(ACREAT, d.path().string(), unit), -1);
  // A name of blanks alone is refused like a missing file.
  EXPECT_EQ(open_file(ACREAT, "    ", unit), -1);
  EXPECT_EQ(lun_taken_count(), before);
}

TEST(TextFiles, CreateReplacesReadBackCloseFreesTheUnit) {
  TempDir d("files");
  fs::path p = d / "Out.Txt";
  write_file(p, "old contents that are longer\n");
  int unit = 0;
  ASSERT_EQ(open_file(ACREAT, p.string(), unit), 0);
  EXPECT_TRUE(lun_taken(unit));
  EXPECT_TRUE(file_registered("AFILE", p.string()));
  lun_write_line(unit, "new");
  ACLOSE(unit);
  EXPECT_FALSE(lun_taken(unit));
  EXPECT_FALSE(file_registered("AFILE", p.string()));
  // The old text was longer than "new", so leftover bytes would show here if the file were not
  // emptied on creation.
  EXPECT_EQ(read_file(p), "new\n");

  ASSERT_EQ(open_file(AOPEN, p.string(), unit), 0);
  std::string line;
  EXPECT_EQ(lun_read_line(unit, line), 0);
  EXPECT_EQ(line, "new");
  // Status 1 marks the end of the file, distinct from the 0 of a line read.
  EXPECT_EQ(lun_read_line(unit, line), 1);
  ACLOSE(unit);
  // Names keep their case: the small-letter name is another file.
  EXPECT_EQ(open_file(AOPEN, (d / "out.txt").string(), unit), -1);
}

TEST(Workspace, CreateThenRefuseAnExistingOne) {
  TempDir d("wrk");
  std::string w = (d / "ws").string();
  int status = 99;
  WRKCRE(w.c_str(), static_cast<int>(w.size()), status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_directory(d / "ws" / "info"));
  WRKCRE(w.c_str(), static_cast<int>(w.size()), status);
  EXPECT_EQ(status, -1);
  char cur[256];
  WRKGET(cur, 256);
  // Creating a workspace does not move into it: the current one is still the process's directory.
  EXPECT_EQ(f772c(cur, 256), fs::current_path().string());
}

TEST(MessageSwitch, TwoOffsNeedOneOn) {
  TempDir d("mes");
  std::vector<std::string> seen;
  mes_set_sink([&](int, const std::string& line) { seen.push_back(line); });
  std::string watch = (d / "watch.txt").string();
  MESWAT(2, watch.c_str(), static_cast<int>(watch.size()));
  MESSAG(0);
  MESSAG(0);
  informC("hidden", 0);
  // Switching off does not nest: after two offs this single on is enough for "shown" to get
  // through.
  MESSAG(1);
  informC("shown", 0);
  // The sink holds a reference to seen, so it must be removed before seen goes out of scope.
  mes_set_sink(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"shown"});
  EXPECT_EQ(VALMES(1), 1);
  EXPECT_NE(VALMES(9), -1);  // the watch file is open again
  // Closes the watch file before it is read back; the hidden line must be absent there too.
  MESWAT(0, " ", 1);
  EXPECT_EQ(read_file(watch), "shown\n");
}

TEST(BinFiles, MissingCoverageIsReported) {
  TempDir d("bin");
  std::string cover = (d / "nocover").string();
  int exists = 5, status = 0;
  // Keeps the expected message out of the test output; mes_last still returns its text.
  mes_set_sink([](int, const std::string&) {});
  BINEXI(cover.c_str(), static_cast<int>(cover.size()), 2, exists, status);
  mes_set_sink(nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(mes_last(), "Coverage " + cover + " does not exist.");
}
