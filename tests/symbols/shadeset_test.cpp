// Shadeset files written by an independent writer (Python's struct, big
// endian) loaded into the shade table, and the table's save arrays.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/test_support.h"
#include "drawing/colour.h"
#include "symbols/shade.h"
#include "symbols/shadeset.h"

using namespace testsupport;

namespace {

// Writes the fixtures: records of 116 bytes (symbol, layer, the 27 words,
// the tile name as bytes), of 52 bytes (the oldest layout) and an empty file.
const char kWriter[] = R"PY(
import struct, sys
def rec116(sym, layer, typ, pattern=0, pen=1, tile=b'NONE', width=(0.0, 0.0), gap=(0.0, 0.0)):
    colour = struct.pack('>hhhhhh', pen, 0, 0, 0, 0, 0)
    background = struct.pack('>hhhhhh', 0, 0, 0, 0, 0, 0)
    body = struct.pack('>iiii', sym, layer, typ, pattern) + colour
    body += struct.pack('>ii', 0, 0) + struct.pack('>f', 45.0)
    body += struct.pack('>ffffff', width[0], width[1], gap[0], gap[1], 0.0, 0.0)
    body += struct.pack('>ffffii', 0.0, 0.0, 0.0, 0.0, 0, 0) + background
    return body + tile.ljust(16, b' ')
def rec52(sym, layer, typ, pattern, colour):
    return struct.pack('>iiiiiif ff ff ff'.replace(' ', ''), sym, layer, typ, pattern, colour, 0,
                       30.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6)
recs = [rec116(7, 1, 2, width=(0.1, 0.2), gap=(0.3, 0.4)), rec116(9, 1, 8, pen=4),
        rec116(20, 1, 9, tile=b'none'), rec116(21, 1, 9, tile=b'None'), rec116(7, 2, 8, pen=5),
        rec116(22, 1, 10, tile=b'brick.bmp')]
recs += [rec116(30 + k, 1, 8) for k in range(7)]
assert all(len(r) == 116 for r in recs)
open('new.shd', 'wb').write(b''.join(recs))
open('old.shd', 'wb').write(rec52(3, 1, 8, 0, 3))
open('empty.shd', 'wb').write(b'')
open('many.shd', 'wb').write(b''.join(rec116(s, l, 8) for s in range(100, 700) for l in (1, 2)))
)PY";

// Loads shadeset files into the shade table and reads the layers back, to check record length
// detection, replacement of symbols and the search for files. The suite writes its files once with
// Python into a shared temporary folder, and its tests are skipped if that did not succeed. CSHINI
// runs before each test and the table is cleared after it, so no load leaks into the next. The
// ShadeState tests further down need no files: they pass the table through its save arrays,
// including an old layout and damaged ones.
class Shadeset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("shadeset");
    const std::string python = python_with("struct", dir_->path());
    if (python.empty()) return;
    write_file(*dir_ / "writer.py", kWriter);
    RunResult r = run({python, "writer.py"}, dir_->path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Set last, so that a missing Python or a failed writer leaves it false and SetUp skips the
    // tests instead of loading absent files.
    written_ = true;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!written_) GTEST_SKIP() << "no Python 3 to write the fixtures";
    CSHINI();
  }
  // Puts the table back to its state before any CSHINI, which matters to tests in the same process
  // that expect it empty.
  void TearDown() override { cshcmn() = cshcmn_t{}; }
  static int load(const std::string& name) {
    const std::string path = (*dir_ / name).string();
    int st = 9;
    // CSHSET takes the name as a pointer and a length. The status starts at 9 so that a call which
    // never sets it is noticed.
    CSHSET(path.data(), static_cast<int>(path.size()), st);
    return st;
  }
  static cshlayer layer(int sym, int lay, int& st) {
    // Zeroed so that the conversion below has defined input even if CSHGET fails; callers judge by
    // st.
    int32_t w[CSH_WORDS] = {};
    CSHGET(sym, lay, w, st);
    return csh_from_words(w);
  }
  static int hardware(const int32_t* clr) {
    int n = -1, st = 0;
    CLRHDW(clr, n, st);
    // A failed conversion gives -1, which matches none of the expected pen numbers.
    return st == 0 ? n : -1;
  }
  static TempDir* dir_;
  static bool written_;
};
TempDir* Shadeset::dir_ = nullptr;
bool Shadeset::written_ = false;

TEST_F(Shadeset, LongRecordsAreToldFromShortOnesAndReplaceWholeSymbols) {
  // Symbol 7 has a third layer before the load; the file names 7 in
  // records 1 and 5, so it ends with exactly the file's two layers.
  cshlayer extra;
  // This layer is in the table but not in the file, so it shows whether the load replaces the
  // symbol or merely merges into it.
  extra.type = 8;
  int32_t w[CSH_WORDS];
  csh_to_words(extra, w);
  int st = 0;
  CSHPUT(7, 3, w, st);
  ASSERT_EQ(st, 0);
  char path[128];
  int reclen = 0;
  const std::string name = (*dir_ / "new.shd").string();
  CSHVER(name.data(), static_cast<int>(name.size()), path, 128, reclen, st);
  EXPECT_EQ(st, 0);
  // The file has 13 records of 116 bytes, 1508 in all, which is also 29 times 52, so the size
  // alone cannot settle the record length.
  EXPECT_EQ(reclen, 116) << "the file's size is a multiple of 52 too";
  ASSERT_EQ(load("new.shd"), 0);

  cshlayer a = layer(7, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(a.type, 2);
  EXPECT_FLOAT_EQ(a.angle, 45.0f);
  EXPECT_FLOAT_EQ(a.width[1], 0.2f);
  EXPECT_FLOAT_EQ(a.gap[0], 0.3f);
  EXPECT_EQ(hardware(a.colour), 1);
  // Symbol 7 comes up again in the fifth record. That must add layer 2 without clearing the layer
  // 1 loaded from the first record.
  cshlayer b = layer(7, 2, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(hardware(b.colour), 5);
  layer(7, 3, st);
  EXPECT_EQ(st, 1) << "the old third layer is gone";
  EXPECT_EQ(hardware(layer(9, 1, st).colour), 4);

  struct TileCase {
    int sym;
    const char* tile;
  };
  // Names are padded with blanks to 16 characters. An all lower case none becomes NONE, while None
  // and a file name keep their spelling.
  for (const TileCase& c : {TileCase{20, "NONE            "}, TileCase{21, "None            "},
                            TileCase{22, "brick.bmp       "}})
    EXPECT_EQ(std::string(layer(c.sym, 1, st).tile, 16), c.tile) << c.sym;
}

TEST_F(Shadeset, OldestRecordsEmptyFilesAndMissingFiles) {
  ASSERT_EQ(load("old.shd"), 0);
  int st = 0;
  const cshlayer r = layer(3, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(r.type, 8);
  // The oldest record holds its colour as one plain integer, 3, which has to arrive as hardware
  // colour 3. Background and tile are not in its 52 bytes and take the defaults 0 and NONE.
  EXPECT_EQ(hardware(r.colour), 3);
  EXPECT_EQ(hardware(r.background), 0);
  EXPECT_FLOAT_EQ(r.angle, 30.0f);
  EXPECT_FLOAT_EQ(r.offset[1], 0.6f);
  EXPECT_EQ(std::string(r.tile, 16), "NONE            ");

  const int before = cshcmn().count;
  EXPECT_EQ(load("empty.shd"), 0) << "an empty file passes the first probe";
  EXPECT_EQ(cshcmn().count, before);
  EXPECT_EQ(load("absent.shd"), -1);
  EXPECT_EQ(cshsetC("../absent"), -1);
}

TEST_F(Shadeset, NamesAreFoundInTheSymbolFoldersOfTheProductHome) {
  TempDir home("shadehome");
  fs::create_directories(home / "share/symbols/shadesets");
  fs::copy_file(*dir_ / "old.shd", home / "share/symbols/shadesets/roads.shd");
  const char* saved = std::getenv("QORHOME");
  // Copied at once, because the text getenv points to may change when setenv runs.
  const std::string keep = saved ? saved : "";
  setenv("QORHOME", home.path().c_str(), 1);
  // CSHINI has already defined symbol 3, so it is removed first; finding it afterwards proves that
  // the file was loaded.
  CSHDEL(3);
  const int st = cshsetC("roads");
  // The variable is put back before the checks, and removed if it was not set before, since unset
  // and empty are different states.
  if (saved) setenv("QORHOME", keep.c_str(), 1);
  else unsetenv("QORHOME");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(cshexiC(3), 1);
}

TEST_F(Shadeset, AFullTableStopsTheLoadWithAMessage) {
  Capture cap;
  // The file holds 600 symbols of two layers, 1200 records against room for 1060. The load stops
  // when the table is full but still returns 0, so the message is the only sign of it.
  EXPECT_EQ(load("many.shd"), 0);
  EXPECT_TRUE(cap.has("Shade symbol table full")) << cap.all();
  EXPECT_EQ(cshcmn().count, CSH_MAXREC);
  int st = 0;
  layer(100, 2, st);
  EXPECT_EQ(st, 0) << "the records stored before stay";
}

// Clears the table afterwards like the fixture above but has no SetUp, so each test calls CSHINI
// itself and none depends on Python.
struct ShadeState : ::testing::Test {
  void TearDown() override { cshcmn() = cshcmn_t{}; }
};

TEST_F(ShadeState, SaveAndRestoreGiveTheTableBack) {
  CSHINI();
  CSHSCL(2.5f);
  // Exactly the space needed for the 18 default records: 6 + 522 = 528 words.
  std::vector<int32_t> saved(6 + 29 * 18);
  int used = 0;
  cshsavC(saved.data(), static_cast<int>(saved.size()), &used);
  EXPECT_EQ(used, 6 + 29 * 18);
  // The first word marks the generation of the layout and the second holds the number of words
  // used, header included.
  EXPECT_EQ(saved[0], 99904);
  EXPECT_EQ(saved[1], used);

  // Table and scale are both changed here, so the checks below pass only if the restore brings
  // back each of them.
  CSHNEW();
  CSHSCL(1.0f);
  cshrstC(saved.data(), used);
  EXPECT_EQ(VALCSH(1), 1000.0f);
  EXPECT_EQ(VALCSH(17), 2.5f);
  EXPECT_EQ(cshcmn().count, 18);
  for (int s = 1; s <= 16; ++s) EXPECT_EQ(cshexiC(s), 1) << s;
  int32_t w[CSH_WORDS];
  ASSERT_EQ(cshgetC(5, 1, w), 0);
  EXPECT_EQ(csh_from_words(w).pattern, 4);
  EXPECT_EQ(std::string(csh_from_words(w).tile, 4), "NONE");
}

TEST_F(ShadeState, TheOldestArraysRestoreWhatTheyHold) {
  CSHINI();
  // Generation 1: 19-word blocks (owner .. marker offset), no cap, join,
  // pen width, background or tile.
  std::vector<int32_t> a = {99901, 6 + 2 * 19, 7, 2, std::bit_cast<int32_t>(15.0f), std::bit_cast<int32_t>(2.0f)};
  for (int layer = 1; layer <= 2; ++layer) {
    std::vector<int32_t> b(19, 0);
    b[0] = 7, b[1] = layer, b[2] = 2, b[3] = 10 + layer;
    // Floats travel as their bit patterns inside integer words. Layer 2 gets 30 * 2 = 60 degrees,
    // the angle checked at the end.
    b[10] = std::bit_cast<int32_t>(30.0f * layer);  // angle
    b[18] = std::bit_cast<int32_t>(0.5f);          // second marker offset
    a.insert(a.end(), b.begin(), b.end());
  }
  cshrstC(a.data(), static_cast<int>(a.size()));
  // A restore replaces the whole table: the 18 records of CSHINI give way to the two in the array,
  // and symbol 1 is gone.
  EXPECT_EQ(cshcmn().count, 2);
  EXPECT_EQ(cshexiC(7), 1);
  EXPECT_EQ(cshexiC(1), 0);
  EXPECT_EQ(VALCSH(1), 7.0f);
  EXPECT_EQ(VALCSH(14), 15.0f);
  int32_t w[CSH_WORDS];
  ASSERT_EQ(cshgetC(7, 2, w), 0);
  const cshlayer r = csh_from_words(w);
  EXPECT_EQ(r.pattern, 12);
  EXPECT_FLOAT_EQ(r.angle, 60.0f);
  EXPECT_FLOAT_EQ(r.markerOffset[1], 0.5f);
  EXPECT_EQ(std::string(r.tile, 4), "NONE") << "the slot keeps what the generation lacks";
}

TEST_F(ShadeState, ShortArraysAndBadArraysEndTheRun) {
  CSHINI();
  // Room for 17 records while the table holds 18, so the save is 29 words short.
  std::vector<int32_t> a(6 + 29 * 17);
  int used = 0;
  EXPECT_EXIT(CSHSAV(a.data(), static_cast<int>(a.size()), used), testing::ExitedWithCode(3),
              "Not enough room to save CSHSYS state.");
  // Five words cannot hold even the six-word header.
  EXPECT_EXIT(CSHSAV(a.data(), 5, used), testing::ExitedWithCode(3), "CSHSAV");

  std::vector<int32_t> good(6 + 29 * 18);
  CSHSAV(good.data(), static_cast<int>(good.size()), used);
  struct BadCase {
    const char* what;
    int word;
    int32_t value;
    int size;
  };
  const int n = static_cast<int>(good.size());
  // Each case spoils one word of a good array of n = 528 words. A count of 527 leaves 521 words of
  // records, not a multiple of 29; 557 is 19 whole blocks but more than the array has; 1061 blocks
  // are one more than the table holds. Word 6 is the owner of the first record.
  for (const BadCase& c : {BadCase{"unknown mark", 0, 12345, n}, BadCase{"partial block", 1, n - 1, n},
                           BadCase{"count past the array", 1, n + 29, n},
                           BadCase{"count past the table", 1, 6 + 29 * 1061, 6 + 29 * 1061},
                           BadCase{"owner outside the table", 6, 5000, n}}) {
    // Sized to the larger of the two lengths, so the case of 1061 blocks really has the words it
    // claims and is refused for the table's limit alone.
    std::vector<int32_t> bad(static_cast<size_t>(std::max(c.size, n)), 0);
    std::copy(good.begin(), good.end(), bad.begin());
    bad[static_cast<size_t>(c.word)] = c.value;
    // Each restore runs in a child process, so the table here stays as it was for the next case.
    EXPECT_EXIT(CSHRST(bad.data(), c.size), testing::ExitedWithCode(3), "Bad CSHSYS State Array") << c.what;
  }
}

}  // namespace
