// Stroke fonts read on demand from their font files, and fonts of the
// stroke-character store written to font files and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "fonts/text_state.h"
#include "mapslots/records.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "host/graphics_files.h"
#include "support/capture.h"
#include "support/test_support.h"

namespace {
using Defs = std::map<int, std::vector<int>>;  // code -> stroke words

// A font file laid out word by word (positions from 1): a directory of
// fonts 0..n and the fonts appended behind it.
struct FontFile {
  std::vector<int> w;  // w[0] is word 1
  // Keyed by position from 1. An entry replaces the word only when the file is written, which
  // allows NaN, infinity and values that no int in w can hold.
  std::map<int, uint32_t> bits;  // words written as these bits instead
  explicit FontFile(int n) {
    // Two header words, n + 1 directory entries and a terminator make n + 4 words. With n = 2 the
    // entries are words 3 to 5 and word 6 ends the directory; word 1 points at that terminator and
    // word 2 at the end of all data, which is the same word while no font is added.
    w.assign(static_cast<size_t>(n) + 4, 0);
    w[0] = w[1] = n + 4;
    w.back() = CHR_END;
  }
  int& at(int p) { return w[static_cast<size_t>(p - 1)]; }
  // Font g with codes first..last; returns the record's position.
  int add(int g, int first, int last, const Defs& defs) {
    // The record starts right behind the present end, and directory word g + 3 points to it.
    // Adding words may move the vector, so a reference from at() must not be kept across an
    // insertion.
    const int r = static_cast<int>(w.size()) + 1;
    at(g + 3) = r;
    // The first word is the position of the record's terminator: nine fixed words, then one slot
    // per code. For codes 65 to 67 the slots are r + 9 to r + 11 and the terminator is r + 12.
    w.insert(w.end(), {r + 10 + last - first, g, 0, 0, 6, 0, 11, first, last});
    // A slot left at 0 marks a code without a definition, such as 66 in kDefs.
    w.insert(w.end(), static_cast<size_t>(last - first + 1), 0);
    w.push_back(CHR_END);
    for (const auto& [code, words] : defs) {
      const int c = static_cast<int>(w.size()) + 1;
      at(r + 9 + code - first) = c;
      // A definition also starts with the position of its terminator. Five stroke words at c + 1
      // to c + 5 put it at c + 6.
      w.push_back(c + static_cast<int>(words.size()) + 1);
      w.insert(w.end(), words.begin(), words.end());
      w.push_back(CHR_END);
    }
    w[1] = static_cast<int>(w.size());
    return r;
  }
  void write(const std::string& name) const {
    std::ofstream out(name, std::ios::binary);
    // Files consist of records of 20 words, so the last one is filled up with zeros. Word 2 still
    // names the true end of data.
    std::vector<int> padded = w;
    while (padded.size() % 20) padded.push_back(0);
    for (size_t i = 0; i < padded.size(); ++i) {
      // Each word goes out as a 32-bit float with the high byte first, whatever the byte order of
      // the host.
      const float f = static_cast<float>(padded[i]);
      uint32_t u = 0;
      std::memcpy(&u, &f, 4);
      if (auto b = bits.find(static_cast<int>(i) + 1); b != bits.end()) u = b->second;
      const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
      out.write(b, 4);
    }
  }
};

// The words of a font file as integers.
std::vector<int> read_words(const std::string& name) {
  // The reverse of FontFile::write. A missing file gives an empty vector, so callers check the
  // size before indexing. It must not be used on files with NaN words, which have no integer
  // value.
  std::ifstream in(name, std::ios::binary);
  std::vector<int> words;
  unsigned char b[4];
  while (in.read(reinterpret_cast<char*>(b), 4)) {
    const uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    float f = 0;
    std::memcpy(&f, &u, 4);
    words.push_back(static_cast<int>(f));
  }
  return words;
}

const Defs kDefs{{65, {-101, 1, 2, 3, 4}}, {67, {-101, 5, 6}}};

int32_t* sto() { return chrcmn().chrsto; }
// The store keeps its directory like a file does, with font f at word 3 + f; 0 means that the font
// is not in the store.
int record_of(int font) { return sto()[3 + font]; }

// The stroke words of a character of the store, loaded as needed.
std::vector<int> strokes(int font, int code) {
  // TXTPAG may first load the character from its file, so the store is read only after the call.
  // The word at index is the position of the terminator, and the strokes lie between the two.
  int index = 0;
  TXTPAG(code, font, index);
  if (index == 0) return {};
  return std::vector<int>(sto() + index + 1, sto() + sto()[index]);
}

int open_units() {
  int n = 0;
  for (int u = 1; u <= UIO_UNITS; ++u) n += uiocmn().fu_open[u];
  return n;
}

class StrokeFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
    // The font files are opened by bare names such as FNT007, so each test works inside its own
    // temporary directory.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    close_units();
    iglcmn() = IglCmn{};
    chrcmn() = ChrCmn{};
    UIOINI();
    INIFNT();
    fntsys();
    fontindex_clear();
    // Errors raised during the start are dropped, so that the first IERRNM of a test reports only
    // what the test did.
    iglcmn().error_word = 0;
  }
  void TearDown() override {
    close_units();
    // The kernel start opened the font engine: back to the state before it.
    int st = 0;
    font_close_system(st);
    text_state_put(FontTextState{});
    fontindex_clear();
    codeset_clear();
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  static void close_units() {
    for (int u = 1; u <= UIO_UNITS; ++u)
      if (uiocmn().fu_open[u]) UIOCLS(u, 0);
  }
  testsupport::TempDir dir_{"strokefonts"};
  std::string cwd_;
};

TEST_F(StrokeFonts, FontReadOnDemandFromItsOwnFileOnce) {
  FontFile file(2);
  // The font is number 0 within its own file and becomes font 7 in the store.
  file.add(0, 65, 67, kDefs);
  file.write("FNT007");
  int font = 7;
  FNTGET(font, 1);
  EXPECT_EQ(font, 7);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(fntcmn().fntsta[7], 1);
  const int r = record_of(7);
  ASSERT_GT(r, 0);
  EXPECT_LT(sto()[r + 9], 0);  // on demand: the definition stays in the file
  EXPECT_EQ(sto()[r + 10], 0);
  EXPECT_EQ(strokes(7, 65), kDefs.at(65));
  EXPECT_EQ(strokes(7, 67), kDefs.at(67));
  // The second call touches no file.
  std::remove("FNT007");
  // The file is gone now, so another attempt to read it would fall back to font 0 with a message,
  // as the next test shows.
  Capture cap;
  font = 7;
  FNTGET(font, 1);
  EXPECT_EQ(font, 7);
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
}

TEST_F(StrokeFonts, MissingFontFallsBackToFontZeroWithOneMessage) {
  Capture cap;
  int font = 7;
  FNTGET(font, 1);
  EXPECT_EQ(font, 0);
  EXPECT_EQ(fntcmn().fntsta[7], -1);
  EXPECT_EQ(IERRNM(0), 0);
  ASSERT_EQ(cap.lines.size(), 1u) << cap.all();
  EXPECT_TRUE(cap.has("Cannot read font 7 from IGLFNT.  Using font 0 instead.")) << cap.all();
  // The status -1 remembers the failure: the second call gives font 0 again without a second
  // message.
  font = 7;
  FNTGET(font, 1);
  EXPECT_EQ(font, 0);
  EXPECT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(open_units(), 0);
}

TEST_F(StrokeFonts, FontAlreadyInTheStoreCountsAsRead) {
  ADDFNT(9, 0, 0, 6, 0, 11, 32, 40);
  ASSERT_EQ(IERRNM(1), 0);
  int font = 9;
  FNTGET(font, 1);
  EXPECT_EQ(font, 9);
  EXPECT_EQ(fntcmn().fntsta[9], 1);
  EXPECT_EQ(IERRNM(0), 0);
}

TEST_F(StrokeFonts, NumbersBeyondTheSlotsGoToTheFontIndex) {
  const std::string path = "/nowhere/f.ttf";
  ASSERT_EQ(fontindex_add_font(FONT_TRUETYPE, "41", &path, 0), 0);
  ASSERT_EQ(fontindex_add_font(FONT_TRUETYPE, "150", &path, 0), 0);
  ASSERT_EQ(fontindex_add_font(FONT_IGL, "151", &path, 0), 0);
  // Index fonts keep their number, but FNTOK refuses 151, which is of the IGL type. Font 40 still
  // has a slot: its file is missing, so FNTGET gives 0 with a message, while FNTOK accepts the
  // number. 42 and -3 are in neither place.
  struct Case {
    int font, result, ok;
    bool message;
  } cases[] = {{41, 41, 1, false}, {150, 150, 1, false}, {151, 151, 0, false}, {42, 0, 0, true},
               {-3, 0, 0, true},   {0, 0, 1, false},     {40, 0, 1, true}};
  for (const Case& c : cases) {
    Capture cap;
    int font = c.font;
    FNTGET(font, 1);
    EXPECT_EQ(font, c.result) << c.font;
    // Starts at a value that is neither answer, so a call that leaves it unset is noticed.
    int ok = -1;
    FNTOK(c.font, ok);
    EXPECT_EQ(ok, c.ok) << c.font;
    EXPECT_EQ(!cap.lines.empty(), c.message) << c.font << cap.all();
  }
  fontindex_clear();
  Capture cap;
  int font = 41;
  FNTGET(font, 1);
  EXPECT_EQ(font, 0);
  EXPECT_TRUE(cap.has("Illegal font number 41")) << cap.all();
  EXPECT_TRUE(cap.has("FNTGET")) << cap.all();
  // FNTGET replaced the number with 0, so it has to be set again before the quiet call.
  font = 41;
  FNTGET(font, 0);  // quiet
  EXPECT_EQ(cap.lines.size(), 1u);
}

TEST_F(StrokeFonts, FontsOfTheSharedFileShareOneUnit) {
  FontFile file(12);
  file.add(3, 65, 67, kDefs);
  file.add(5, 60, 70, {{66, {-101, 9}}});
  file.write("IGLFNT");
  int a = 3, b = 5;
  FNTGET(a, 1);
  FNTGET(b, 1);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(open_units(), 1);
  // Word 2 of a store record holds the unit its characters are read from; both fonts name the same
  // one.
  EXPECT_EQ(sto()[record_of(3) + 2], sto()[record_of(5) + 2]);
  EXPECT_EQ(strokes(5, 66), (std::vector<int>{-101, 9}));
  EXPECT_EQ(strokes(3, 65), kDefs.at(65));
}

TEST_F(StrokeFonts, ReadingAllCharactersClosesTheFile) {
  FontFile file(4);
  file.add(2, 65, 67, kDefs);
  file.write("FONTS");
  // The blank at the end of the name is not part of the file name. Font 2 of the file becomes font
  // 12, and the last argument 0 loads all characters at once.
  RDFONT("FONTS ", 6, 10, 2, 12, 0);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(open_units(), 0);
  const int r = record_of(12);
  // With everything loaded no unit is needed, so the word is 0 and the slots hold positive
  // positions in the store instead of negative ones.
  EXPECT_EQ(sto()[r + 2], 0);
  EXPECT_GT(sto()[r + 9], 0);
  EXPECT_EQ(strokes(12, 65), kDefs.at(65));
  EXPECT_EQ(strokes(12, 67), kDefs.at(67));
  // Font 12 is in the store already, and reading does not replace it.
  RDFONT("FONTS ", 6, 10, 2, 12, 0);
  EXPECT_EQ(IERRNM(1), 1641);
}

TEST_F(StrokeFonts, DamagedFilesAreRefusedBeforeUse) {
  struct Case {
    const char* what;
    void (*damage)(FontFile&, int r);
    int error;
  } cases[] = {
      {"directory terminator", [](FontFile& f, int) { f.at(f.at(1)) = 5; }, 1622},
      {"directory end beyond the file", [](FontFile& f, int) { f.at(1) = 100000; }, 1622},
      {"font outside the directory", [](FontFile& f, int) { f.at(1) = 4; f.at(4) = CHR_END; }, 1603},
      {"font not in the file", [](FontFile& f, int) { f.at(4) = 0; }, 1613},
      {"record beyond the file", [](FontFile& f, int) { f.at(4) = 5000; }, 1622},
      {"record before the file", [](FontFile& f, int) { f.at(4) = -7; }, 1622},
      {"record terminator", [](FontFile& f, int r) { f.at(f.at(r)) = 0; }, 1622},
      {"record font number", [](FontFile& f, int r) { f.at(r + 1) = 4; }, 1623},
      {"codes against the record's length", [](FontFile& f, int r) { f.at(r + 8) = 1000; }, 1622},
      {"slot beyond the file", [](FontFile& f, int r) { f.at(r + 9) = 99999; }, 1622},
      // Words that are no number of the integer range, and cell bounds whose
      // differences would leave it.
      {"cell bound not a number", [](FontFile& f, int r) { f.bits[r + 3] = 0x7FC00000; }, 1622},
      {"cell bound infinite", [](FontFile& f, int r) { f.bits[r + 6] = 0xFF800000; }, 1622},
      {"cell bound out of range", [](FontFile& f, int r) { f.at(r + 4) = 1 << 30; }, 1622},
      {"record end not a number", [](FontFile& f, int r) { f.bits[r] = 0x7FC00001; }, 1622},
      {"code range beyond the integers", [](FontFile& f, int r) { f.bits[r + 8] = 0x4F800000; }, 1622},
  };
  for (const Case& c : cases) {
    FontFile file(2);
    const int r = file.add(1, 65, 67, kDefs);
    c.damage(file, r);
    file.write("BAD");
    // Read on demand, so the error must come from checking the directory and the record, not from
    // loading a character. A refused font leaves no record and no open unit, which lets every case
    // use number 20 again.
    RDFONT("BAD", 3, 5, 1, 20, 1);
    EXPECT_EQ(IERRNM(1), c.error) << c.what;
    EXPECT_EQ(record_of(20), 0) << c.what;
    EXPECT_EQ(open_units(), 0) << c.what;
  }
  // A definition whose terminator is wrong is found when it is loaded.
  FontFile file(2);
  const int r = file.add(1, 65, 67, kDefs);
  // From the slot of code 65 to its definition, from there to the terminator, which is
  // overwritten.
  file.at(file.at(file.at(r + 9))) = 3;
  file.write("BAD");
  RDFONT("BAD", 3, 5, 1, 20, 0);
  EXPECT_EQ(IERRNM(1), 1622);
  // The font itself stays in the store; only the damaged character is left undefined.
  EXPECT_EQ(sto()[record_of(20) + 9], 0);

  // A stroke word that is not a number, read with the whole font or loaded
  // on demand, leaves the character undefined.
  FontFile nan(2);
  const int rn = nan.add(1, 65, 67, kDefs);
  // Word 1 of the definition is the -101, so this spoils the first number after it.
  nan.bits[nan.at(rn + 9) + 2] = 0x7FC00000;
  nan.write("NAN");
  RDFONT("NAN", 3, 5, 1, 21, 0);
  EXPECT_EQ(IERRNM(1), 1622);
  EXPECT_EQ(sto()[record_of(21) + 9], 0);
  // On demand the same file is accepted, and the bad word shows only when code 65 is loaded. Code
  // 67 still loads afterwards.
  RDFONT("NAN", 3, 5, 1, 22, 1);
  ASSERT_EQ(IERRNM(1), 0);
  EXPECT_TRUE(strokes(22, 65).empty());
  EXPECT_EQ(IERRNM(1), 31821);
  EXPECT_EQ(strokes(22, 67), (std::vector<int>{-101, 5, 6}));
}

TEST_F(StrokeFonts, WrittenFontReadsBackWithItsUndefinedCodesEmpty) {
  const int32_t a[] = {-101, 10, 20, 30};
  const int32_t c[] = {-101, 7};
  ADDFNT(14, 0, -1, 5, -2, 9, 65, 68);
  AADDCH(14, 65, 4, a);
  AADDCH(14, 67, 2, c);
  ASSERT_EQ(IERRNM(1), 0);
  INIFIL("OUT", 3, 10, 6);
  ASSERT_EQ(IERRNM(1), 0);
  EXPECT_EQ(open_units(), 1);
  WTFONT("OUT", 3, 10, 14, 6);
  // The code is a notice here, not a refusal: the font is written, as the words read below show.
  EXPECT_EQ(IERRNM(1), 31811);  // codes 66 and 68 are not defined
  EXPECT_EQ(open_units(), 1);   // INIFIL's unit was taken
  WTFONT("OUT", 3, 10, 14, 7);
  EXPECT_EQ(IERRNM(1), 3004);
  close_units();

  const std::vector<int> w = read_words("OUT");
  ASSERT_GE(w.size(), 40u);
  // The directory entry of font 6 is word 6 + 3, which is w[8]. The directory for fonts 0 to 6
  // ends at word 10, so the first record starts at 11.
  const int r = w[6 + 3 - 1];
  EXPECT_EQ(r, 11);  // appended behind the empty directory
  EXPECT_EQ(w[r - 1], r + 13);
  EXPECT_EQ(std::vector<int>(w.begin() + r, w.begin() + r + 8), (std::vector<int>{6, 0, -1, 5, -2, 9, 65, 68}));
  // The slots of codes 65 to 68 are words r + 9 to r + 12, so w[r + 9] belongs to 66 and w[r + 11]
  // to 68.
  EXPECT_EQ(w[r + 9], 0);
  EXPECT_EQ(w[r + 11], 0);
  EXPECT_EQ(w[1], w[w[r + 10] - 1]);  // the end of data is the last terminator

  RDFONT("OUT", 3, 10, 6, 15, 0);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(strokes(15, 65), std::vector<int>(a, a + 4));
  EXPECT_EQ(strokes(15, 67), std::vector<int>(c, c + 2));
  EXPECT_TRUE(strokes(15, 66).empty());
  EXPECT_EQ(IERRNM(1), 31811);
  // Only the cell bounds and the code range are compared, since the font number has changed from 6
  // to 15.
  const int s = record_of(15);
  EXPECT_EQ(std::vector<int>(sto() + s + 3, sto() + s + 9), (std::vector<int>{-1, 5, -2, 9, 65, 68}));
}

TEST_F(StrokeFonts, WritingNeedsADirectoryThatCoversTheFont) {
  // Three refusals in turn: a file without a directory, font 30, which is not in the store, and
  // 99, which is beyond its slots.
  WTFONT("NEWF", 4, 5, 0, 0);
  EXPECT_EQ(IERRNM(1), 3004);  // a new file is all zeros
  WTFONT("NEWF", 4, 5, 30, 0);
  EXPECT_EQ(IERRNM(1), 3021);
  WTFONT("NEWF", 4, 5, 99, 0);
  EXPECT_EQ(IERRNM(1), 3003);
  const int32_t a[] = {-101, 1};
  ADDFNT(3, 0, 0, 6, 0, 11, 65, 66);
  AADDCH(3, 65, 2, a);
  ASSERT_EQ(IERRNM(1), 0);
  INIFIL("DIR", 3, 10, 2);
  // Numbers 0 to 2 are all the directory holds. Each write reports 31811 because code 66 has no
  // definition; 3 and -1 lie just outside and are refused.
  for (int g = 0; g <= 2; ++g) {
    WTFONT("DIR", 3, 10, 3, g);
    EXPECT_EQ(IERRNM(1), 31811) << g;
  }
  WTFONT("DIR", 3, 10, 3, 3);
  EXPECT_EQ(IERRNM(1), 3004);
  WTFONT("DIR", 3, 10, 3, -1);
  EXPECT_EQ(IERRNM(1), 3004);
}

TEST_F(StrokeFonts, FailedWriteLeavesTheFileFontsAsTheyWere) {
  // Font 0 does not fit into two records: the write fails part way.
  INIFIL("SMALL", 5, 2, 2);
  WTFONT("SMALL", 5, 2, 0, 1);
  EXPECT_NE(IERRNM(1), 0);
  close_units();
  const std::vector<int> w = read_words("SMALL");
  ASSERT_EQ(w.size(), 40u);
  // For a directory of fonts 0 to 2 both header words are 6. The end of data has not moved, so
  // whatever part of the font was written lies outside the data in use.
  EXPECT_EQ(w[0], 6);
  EXPECT_EQ(w[1], 6);
  EXPECT_EQ(w[3], 0);  // no directory entry for font 1
  RDFONT("SMALL", 5, 2, 1, 20, 1);
  EXPECT_EQ(IERRNM(1), 1613);
}
}  // namespace

namespace {
TEST_F(StrokeFonts, ReadingAndWritingAreRecordedOnce) {
  FontFile file(2);
  file.add(0, 65, 67, kDefs);
  file.write("fnt1");
  cancmn().current = 1;
  int status = 0;
  OPNCAP("rec.GRA", 7, status);
  ASSERT_EQ(status, 0);
  RDFONT("fnt1", 4, 600, 0, 7, 1);  // its ADDFNT is not recorded
  EXPECT_EQ(IERRNM(1), 0);
  INIFIL("OUT", 3, 10, 2);
  WTFONT("out", 3, 10, 7, 1);
  IERRNM(1);
  const float box[4] = {0, 0, 1, 1};
  PSCAP(-9999, 0, nullptr, 4, box);  // something with an extent keeps the file
  CPCLOS(0);
  // Turns recording off, so that later calls in this process are not captured.
  iglcmn().capture_on = iglcmn().capture_open = 0;
  // The records as the independent reader lists them.
  const std::string python = testsupport::python_with("struct", dir_.path());
  if (python.empty()) GTEST_SKIP() << "no Python";
  const auto r = testsupport::run({python, std::string(GIS_SOURCE_DIR) + "/tests/graphics/read_capture.py", "rec.GRA"},
                                  dir_.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u) << r.out;  // the version and three calls
  // The second number counts the words after the 0: six characters of the name, padded with
  // blanks, and the four numbers 600, 0, 7 and 1 make 10.
  EXPECT_EQ(lines[1], "16 10 0 70 78 84 49 32 32 600 0 7 1");  // "FNT1  " in upper case
  EXPECT_EQ(lines[2], "176 8 0 79 85 84 32 32 32 10 2");
  EXPECT_EQ(lines[3], "30 9 0 79 85 84 32 32 32 10 7 1");
}
}  // namespace
