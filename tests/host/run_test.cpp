// Start and end of a run in-process: argument words by kind, the hand-off
// file, text counts the buffer cannot hold, registrations, the error mode,
// the exit handler's parts, file names and the word-file parts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/display_settings.h"
#include "host/run.h"
#include "support/test_support.h"
#include "vkbase/basesys.h"
#include "vkbase/calltable.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/run_outputs.h"
#include "vkbase/session.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"
#include "vkfeat/feature_session.h"
#include "vkgridio/environment.h"
#include "win32/error_mode.h"

using namespace testsupport;

namespace {

// Runs a test body with the current directory set to a scratch folder.
class InDir {
 public:
  // The old folder is stored before the change, since members are initialised ahead of the
  // constructor body.
  explicit InDir(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  // The tests declare this object after their TempDir, so it is destroyed first and the process
  // has left the scratch folder by the time the TempDir goes.
  ~InDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// Writes a text as ARGRCH reads it: the character count in one word, then the characters packed
// four to a word. The division drops the remainder and one word is added, so 8 characters take
// three words after the count and 7 take two.
void put_text(const std::string& t) {
  std::vector<int32_t> w(1 + t.size() / 4 + 1);
  w[0] = static_cast<int32_t>(t.size());
  CHRSTR(t.data(), static_cast<int>(t.size()), &w[1]);
  int st = 0;
  SWRITE(static_cast<int>(w.size()), w.data(), st);
  ASSERT_EQ(st, 0);
}

void put_int(int32_t v) {
  int st = 0;
  SWRITE(1, &v, st);
  ASSERT_EQ(st, 0);
}

// Writes the session parts that close an argument file. The order matters, because a receiver
// refuses a part that is not its own.
void put_state() {
  int st = 0;
  MESSND(st);
  WRKSND(st);
  CSND(st);
  PRJSND(st);
  ISPSND(st);
  LOGSND(1, st);
  CPGSND(st);
  ASSERT_EQ(st, 0);
}

// Write BASE.arg with the words `body` writes.
void write_args(const fs::path& base, const std::function<void()>& body) {
  std::string a = base.string() + ".arg";
  // The word-file routines share one current file: the name is set first, SCREAT opens it, the
  // body writes into it and SCLOSE ends it.
  SSETFIL(a.c_str(), static_cast<int>(a.size()));
  int st = 0;
  SCREAT(st);
  ASSERT_EQ(st, 0);
  body();
  SCLOSE();
}

// The hand-off file holds the base name of the run. The tests enter its folder before ARGRCV,
// which picks it up there and removes it.
void hand_off(const fs::path& dir, const std::string& base) {
  write_file(dir / "DEBUG_RIDIZUD", base + "\n");
}

std::vector<int32_t> file_words(const fs::path& p) {
  std::string s = read_file(p);
  // Whole words only; up to three bytes left at the end would be dropped.
  std::vector<int32_t> w(s.size() / 4);
  std::memcpy(w.data(), s.data(), w.size() * 4);
  return w;
}

}  // namespace

TEST(ArgumentFile, TextsTakeCountOverFourPlusOneWords) {
  TempDir d("args");
  InDir in(d.path());
  write_args(d / "b", [] {
    put_text("ABCDEFGH");
    // The numbers between the texts are markers: each reads back right only if the text before it
    // used up exactly its own words.
    put_int(111);
    put_text("ABCDEFG");
    put_int(222);
    put_text("");
    put_int(333);
    put_state();
  });
  // A file with the state alone, whose length is taken off below to leave the words of the
  // arguments.
  write_args(d / "state", [] { put_state(); });
  // 8 characters: 1 + 3 words; 7: 1 + 2; empty: 1 + 1; plus the markers.
  EXPECT_EQ(file_words(d / "b.arg").size() - file_words(d / "state.arg").size(),
            4u + 1 + 3 + 1 + 2 + 1);
  hand_off(d.path(), (d / "b").string());
  // A status file left by an earlier run, which ARGRCV must remove.
  write_file(d / "b.sta", "STALE\n");
  ARGRCV();
  EXPECT_FALSE(fs::exists(d / "DEBUG_RIDIZUD"));
  EXPECT_FALSE(fs::exists(d / "b.sta"));
  EXPECT_EQ(f772c(argcmn().base_name, 128), (d / "b").string());
  EXPECT_EQ(f772c(argcmn().status_file, 128), (d / "b").string() + ".sta");
  char field[128];
  int marker = 0;
  ARGRCH(field, 128);
  EXPECT_EQ(f772c(field, 128), "ABCDEFGH");
  ARGRIN(marker);
  EXPECT_EQ(marker, 111);
  char short_field[4];
  ARGRCH(short_field, 4);  // cut to the field
  EXPECT_EQ(std::string(short_field, 4), "ABCD");
  // The text was cut to four characters, yet the marker still follows: all words of the text are
  // read, whatever the field holds.
  ARGRIN(marker);
  EXPECT_EQ(marker, 222);
  ARGRCH(field, 128);
  EXPECT_EQ(LENCHR(field, 128), 0);
  ARGRIN(marker);
  EXPECT_EQ(marker, 333);
  ARGEND();
}

TEST(ArgumentFile, DoublesGridEnvironmentAndRelates) {
  TempDir d("args");
  InDir in(d.path());
  write_args(d / "b", [] {
    int st = 0;
    feature_relates() = FeatureRelates{2, {7, 8, 9}};
    RELSND(st);
    // Cleared after sending, so the values checked later can come only from the file. The grid
    // environment below is treated the same way.
    feature_relates() = FeatureRelates{};
    std::vector<int32_t> w;
    // A double takes two words, hence the count of 2 in the next write.
    words_put_double(w, -12.5);
    SWRITE(2, w.data(), st);
    grid_environment() = GridEnvironment{"maskgrid", 30.0, {1, 2, 3, 4}};
    GRDSND(st);
    grid_environment() = GridEnvironment{};
    put_state();
  });
  hand_off(d.path(), "b");
  AEXBLK();
  ARGRCV();
  // The reads must follow the order of the writes: relates, double, grid environment, then the
  // state through ARGEND.
  ARGRRE();
  EXPECT_EQ(aexit().relates, 1);
  EXPECT_EQ(feature_relates().count, 2);
  EXPECT_EQ(feature_relates().words, (std::vector<int32_t>{7, 8, 9}));
  double v = 0;
  ARGRDB(v);
  EXPECT_EQ(v, -12.5);
  ARGRGR();
  char mask[128];
  double cs = 0, box[4];
  GRDMSK(mask, 128);
  GRDCSZ(cs);
  GRDWND(box);
  EXPECT_EQ(f772c(mask, 128), "maskgrid");
  EXPECT_EQ(cs, 30.0);
  EXPECT_EQ(box[2], 3.0);
  ARGEND();
  AEXBLK();
}

// Counts the 80-word buffer cannot hold end the run as a failed read; the
// exit handler still writes the status file.
TEST(ArgumentFileDeathTest, TextCountOutsideTheBufferIsARefusedRead) {
  // 320 is the first count that does not fit: 320 / 4 + 1 is 81 words against a buffer of 80,
  // while 319 gives 80. Negative counts are refused too and not taken as empty.
  for (int32_t count : {320, 100000, -1, -400}) {
    TempDir d("args");
    write_args(d / "b", [count] {
      put_int(count);
      // For a count of 320 the file holds more than the 81 words needed, so the refusal comes from
      // the count and not from the end of the file.
      std::vector<int32_t> filler(200, 0x41414141);
      int st = 0;
      SWRITE(200, filler.data(), st);
    });
    EXPECT_EXIT(
        {
          InDir in(d.path());
          hand_off(d.path(), "b");
          AENTER();
          ARGRCV();
          char field[128];
          ARGRCH(field, 128);
        },
        ::testing::ExitedWithCode(3), "Cannot read argument \\(ARGRCH\\)")
        << count;
    // The run ended in the death test's child process; the status file on disk is what the parent
    // can still check.
    EXPECT_EQ(read_file(d / "b.sta"), "FATAL           \n") << count;
  }
}

TEST(StartOfRun, RegistersEverySlotAndTheReleaseMatches) {
  unsetenv("QOR_DEBUG");
  unsetenv("VKBASE_RELEASE");
  AENTER();
  EXPECT_EQ(CALL_GetCall(CallTable::Base, 65), reinterpret_cast<CallFn>(AEXHND));
  EXPECT_NE(CALL_GetCall(CallTable::Base, 78), nullptr);
  EXPECT_NE(CALL_GetCall(CallTable::Base, 79), nullptr);
  for (int slot = 1; slot <= 64; ++slot) EXPECT_NE(CALL_GetCall(CallTable::Feature, slot), nullptr) << slot;
  EXPECT_TRUE(feature_access_started());
  char rel[64];
  PRGREL(rel, 64);
  // Five characters and 59 blanks fill the 64 columns; no terminating null is stored.
  EXPECT_EQ(std::string(rel, 64), "7.1.2" + std::string(59, ' '));
  EXPECT_EQ(aexit().send_state, 1);
  EXPECT_EQ(aexit().relates, 0);
}

TEST(StartOfRun, QuietErrorModeUnlessExactlyOn) {
  for (const char* v : {"on", "ON ", "On", "", "OFF"}) {
    setenv("QOR_DEBUG", v, 1);
    // Cleared in each round, so the value checked was set by this call and not left over from the
    // last.
    SetErrorMode(0);
    set_error_mode();
    EXPECT_EQ(win32_error_mode(), 0x8003u) << '"' << v << '"';
  }
  unsetenv("QOR_DEBUG");
  set_error_mode();
  EXPECT_EQ(win32_error_mode(), 0x8003u);
}

TEST(StartOfRunDeathTest, DebugModeBreaks) {
  auto debug_on = [] {
    // No core file is wanted from a trap that is raised on purpose.
    struct rlimit none{};
    setrlimit(RLIMIT_CORE, &none);
    setenv("QOR_DEBUG", "ON", 1);
    set_error_mode();
  };
  EXPECT_EXIT(debug_on(), ::testing::KilledBySignal(SIGTRAP), "");
}

TEST(DisplaySettings, StartValues) {
  DVIBD();
  // Starts at -7 so that the 0 expected below must have been written by DVISIZ.
  int pos[7], size[3], fourth = -7, a = 0, b = 0;
  DVIPOS(pos);
  EXPECT_EQ(std::vector<int>(pos, pos + 7), (std::vector<int>{-99999, 0, 0, 0, 0, 0, 0}));
  DVISIZ(size, fourth);
  EXPECT_EQ(std::vector<int>(size, size + 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(fourth, 0);
  DVICLR(a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
}

TEST(ExitHandler, DisplayAndEventSourcePartsHaveTheirWordCounts) {
  TempDir d("parts");
  std::string f = (d / "parts").string();
  SSETFIL(f.c_str(), static_cast<int>(f.size()));
  int st = 0;
  DVIBD();
  EVSBD();
  SCREAT(st);
  EVSSND();
  SCLOSE();
  EXPECT_EQ(file_words(f), std::vector<int32_t>{0});  // empty table: one word 0
  std::memcpy(evsrc().name[3], "SOURCE1 ", 8);
  std::memcpy(evsrc().text[3], "T", 1);
  SCREAT(st);
  EVSSND();
  DVISND();
  SCLOSE();
  std::vector<int32_t> w = file_words(f);
  // One word for the number of sources, 91 for the single source filled in, then 229 for the
  // display settings: 321 in all. The display part therefore starts at word 92, with a double in
  // its first two words.
  ASSERT_EQ(w.size(), 1u + 91 + 37 + 6 * 32);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1] & 0xff, 'T');
  double first;
  std::memcpy(&first, &w[92], sizeof first);
  EXPECT_EQ(first, 1.0);
  EXPECT_EQ(w[92 + 31], -99999);
  // The table is shared by the whole process; emptied again for the tests that follow.
  EVSBD();
}

TEST(SessionState, PartsRoundTripAndAWrongCountFails) {
  TempDir d("state");
  std::string f = (d / "state").string();
  SSETFIL(f.c_str(), static_cast<int>(f.size()));
  int st = 0;
  SCREAT(st);
  message_settings().nonfatal_count = 2;
  MESSND(st);
  // Zeroed between sending and receiving, so the 2 must come back from the file.
  message_settings().nonfatal_count = 0;
  LOGSND(1, st);
  SCLOSE();
  SOPEN(st);
  MESRCV(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(message_settings().nonfatal_count, 2);
  message_settings().nonfatal_count = 0;
  CPGRCV(st);  // the log part is not a code page part
  EXPECT_EQ(st, -1);
  SCLOSE();
}

// A word file created again over an older, longer one holds only the new
// words, and one created again longer holds all of them; a file that cannot
// be created fails.
TEST(SessionState, WordFileCreatedAgainHoldsOnlyTheNewWords) {
  TempDir d("words");
  const std::string f = (d / "run.arg").string();
  SSETFIL(f.c_str(), static_cast<int>(f.size()));
  auto write = [](std::vector<int32_t> words) {
    int st = 0;
    SCREAT(st);
    ASSERT_EQ(st, 0);
    SWRITE(static_cast<int>(words.size()), words.data(), st);
    ASSERT_EQ(st, 0);
    SCLOSE();
  };
  auto read_all = [&] {
    std::vector<int32_t> got(fs::file_size(f) / 4);
    int st = 0;
    SOPEN(st);
    SREAD(static_cast<int>(got.size()), got.data(), st);
    SCLOSE();
    return got;
  };
  write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  write({7, 8, 9});
  // Three words of four bytes: nothing of the ten older words remains behind the new ones.
  EXPECT_EQ(fs::file_size(f), 12u);
  EXPECT_EQ(read_all(), (std::vector<int32_t>{7, 8, 9}));
  write({4, 5, 6, 7, 8});
  EXPECT_EQ(read_all(), (std::vector<int32_t>{4, 5, 6, 7, 8}));
  write({});
  EXPECT_EQ(fs::file_size(f), 0u);
  // The folder is not there and SCREAT does not make it, so the creation fails.
  const std::string none = (d / "missing" / "run.arg").string();
  SSETFIL(none.c_str(), static_cast<int>(none.size()));
  int st = 0;
  SCREAT(st);
  EXPECT_EQ(st, -1);
}

TEST(FileNames, GensfnDerivesBothNames) {
  // The fields have 128 columns and the suffix takes four, so a base of 124 characters just fits.
  // With 125 both names come back blank instead of cut, as they do for an empty base.
  struct Case {
    std::string base, arg, sta;
  } cases[] = {{"run", "run.arg", "run.sta"},
               {"/tmp/Q/Run", "/tmp/Q/Run.arg", "/tmp/Q/Run.sta"},
               {std::string(124, 'x'), std::string(124, 'x') + ".arg", std::string(124, 'x') + ".sta"},
               {std::string(125, 'x'), "", ""},
               {"", "", ""}};
  for (const Case& c : cases) {
    char base[128], arg[128], sta[128];
    c2f77(c.base, base, 128);
    GENSFN(arg, sta, base);
    EXPECT_EQ(f772c(arg, 128), c.arg) << c.base;
    EXPECT_EQ(f772c(sta, 128), c.sta) << c.base;
  }
}

TEST(ExitHandler, DisconnectsOnlyFromQorAndReturnsForANormalEnd) {
  struct Case {
    bool open;
    std::string partner;
    int disconnects;
  } cases[] = {{true, "QOR", 1}, {true, "QOR   ", 1}, {true, "OTHER", 0}, {false, "QOR", 0}};
  for (const Case& c : cases) {
    TempDir d("exit");
    AEXBLK();
    // The names are filled in by hand, since no ARGRCV runs here to derive them from a hand-off
    // file.
    c2f77((d / "b").string(), argcmn().base_name, 128);
    c2f77((d / "b.sta").string(), argcmn().status_file, 128);
    iac_set_partner(c.open, c.partner);
    // The count runs on across the cases, so only the difference belongs to this one.
    int before = iac_disconnect_count(), status = 1;
    AEXHND(status);  // returns for status 1
    iac_set_partner(false, "");
    EXPECT_EQ(iac_disconnect_count() - before, c.disconnects) << c.partner;
    EXPECT_EQ(read_file(d / "b.sta"), "AOK             \n");
    EXPECT_FALSE(feature_access_started());
  }
}

TEST(ExitHandlerDeathTest, ErrorEndWritesErrorAndExitsWithTwo) {
  TempDir d("exit");
  // Runs in the child process. The error does not end it but is counted in the message settings,
  // which the exit handler then writes to the base name with .arg.
  auto error_end = [&] {
    AENTER();
    c2f77((d / "b").string(), argcmn().base_name, 128);
    c2f77((d / "b.sta").string(), argcmn().status_file, 128);
    errorC("something went wrong", 0);  // reported; the run goes on
    AEXEND(2);                           // until it ends in error
  };
  EXPECT_EXIT(error_end(), ::testing::ExitedWithCode(2), "something went wrong");
  EXPECT_EQ(read_file(d / "b.sta"), "ERROR           \n");
  // The state written back: parts 5..11, message settings first.
  std::vector<int32_t> w = file_words(d / "b.arg");
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0], 38);
  EXPECT_EQ(w[6], 1);  // one error-level message counted
}

TEST(FileNames, ExpansionKeepsTheCase) {
  char out[128];
  // 17 is the whole length with two blanks on each side; the blanks go and the letters keep their
  // case.
  ANAME("  Data/File.TXT  ", 17, out, 128, -17);
  EXPECT_EQ(f772c(out, 128), "Data/File.TXT");
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may make the pointer from getenv invalid.
  std::string saved = home ? home : "";
  setenv("HOME", "/home/Someone", 1);
  ANAME("~/Maps", 6, out, 128, 0);
  EXPECT_EQ(f772c(out, 128), "/home/Someone/Maps");
  if (home) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
}

// A command that ends FATAL leaves none of what it had begun: a new output
// folder goes with what was written in it, and a file it was replacing is
// there as it was.
TEST(EndOfRun, AFatalEndRemovesWhatTheCommandBegan) {
  // The command runs in a process started afresh, as a program's would:
  // not in a copy of this one, where an earlier test may have ended a run.
  // The death test's child runs this test again from its start and takes
  // the parent's folder from the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* given = std::getenv("GIS_TEST_FATALEND_DIR");
  // Stays empty in the child, so only the parent owns the folder and it outlasts the child's end.
  std::optional<TempDir> own;
  if (!given) {
    own.emplace("fatalend");
    write_file(*own / "old.txt", "the user's file\n");
    write_args(*own / "b", [] { put_state(); });
    // Set before the death test starts, so that the child inherits it and skips this preparation.
    setenv("GIS_TEST_FATALEND_DIR", own->path().c_str(), 1);
  }
  const fs::path d = given ? fs::path(given) : own->path();
  EXPECT_EXIT(
      {
        InDir in(d);
        watch_interrupts("test");
        hand_off(d, "b");
        AENTER();
        ARGRCV();
        output_begun("newgrid");
        fs::create_directory("newgrid");
        write_file("newgrid/value.bil", "cells");
        std::string staged;
        std::FILE* f = output_open("old.txt", staged);
        std::fputs("half of a new file", f);
        std::fclose(f);
        fatalC("Stopped on purpose", 0);
      },
      ::testing::ExitedWithCode(3), "Stopped on purpose");
  // Only the parent gets here. Left set, the variable would make a repeated run of this test take
  // itself for the child.
  unsetenv("GIS_TEST_FATALEND_DIR");
  EXPECT_EQ(read_file(d / "b.sta"), "FATAL           \n");
  EXPECT_FALSE(fs::exists(d / "newgrid"));
  EXPECT_EQ(read_file(d / "old.txt"), "the user's file\n");
  // Temporary outputs have names that begin with a dot, so such a name here would be the
  // half-written replacement of old.txt.
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
}
