// Intellifont typefaces: lookups in a character directory, compound
// characters with parts from plugins, data loading limits, widths, kerning,
// the space codes and damaged typefaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/outline/font_select.h"
#include "fonts/outline/ifont.h"
#include "ifont_writer.h"

namespace {

namespace fs = std::filesystem;

using ifw::kAllPlugins;

// Each test writes its typefaces into a per-process directory and reads them back through the
// engine. start() writes the library and its index and enters the engine; select() then makes a
// record of font 9000 current, which the lookups, widths and kerning calls work from, so the two
// run in that order. The configuration is global to the engine, so a copy is taken at construction
// and put back after the engine has been left and before the files go.
class Ifont : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("ifont_" + std::to_string(getpid()));
  EngineConfig saved = engine_config();
  void SetUp() override {
    fs::create_directories(dir);
    std::snprintf(engine_config().font_dir, sizeof engine_config().font_dir, "%s", dir.c_str());
    std::snprintf(engine_config().work_dir, sizeof engine_config().work_dir, "%s", dir.c_str());
    mem_set_budgets();
  }
  void TearDown() override {
    engine_exit();
    engine_config() = saved;
    fs::remove_all(dir);
  }
  // Font 9000 beside all fifteen plugins; `plugins` gives their characters.
  uint16_t start(ifw::Typeface font, std::vector<ifw::Typeface> plugins = {}) {
    std::vector<ifw::Typeface> faces = {font};
    for (int32_t n : kAllPlugins) {
      ifw::Typeface p{n};
      // A given typeface replaces the empty plugin of the same number. One whose number is not in
      // kAllPlugins is dropped without notice.
      for (const auto& given : plugins)
        if (given.number == n) p = given;
      faces.push_back(p);
    }
    std::vector<ifw::DirItem> items;
    // library() fills `items` with the block offsets, so it has to run before directory() writes
    // them out.
    std::ofstream(dir / "lib.tfl", std::ios::binary) << ifw::library(faces, "lib.tfl", items);
    std::ofstream(dir / "if.fnt", std::ios::binary) << ifw::directory(items);
    return engine_enter();
  }
  uint16_t select(int16_t symset = 0) {
    FontRequest r{};
    r.font_number = 9000;
    r.symset = symset;
    // The first nonzero status is returned, so a test can compare it whichever of the two calls
    // refused the typeface.
    if (uint16_t s = font_spec_set(r)) return s;
    FontRecord* rec = nullptr;
    return fontrec_get(0, false, rec);
  }
};

TEST_F(Ifont, EmptyCharacterDirectoryFindsNothing) {
  ASSERT_EQ(start({9000}), 0);
  ASSERT_EQ(select(-1), 0);
  FontRecord* rec = nullptr;
  // The block holds only its 6-byte head and the end marker, so there is no entry for 65 to match.
  EXPECT_EQ(find_char(65, char_parts(), rec), 64);
  EXPECT_EQ(char_width_of(65), 0);
}

TEST_F(Ifont, CompoundPartFromTheThirdPlugin) {
  ifw::Typeface font{9000};
  font.chars = {{65, ifw::kEmptyChar, 500}};
  // Code 200 is not among the font's own characters, so the second part of 300 has to be found in
  // a plugin.
  font.compounds = {{300, 900, 0, 0, {{65, 0, 0}, {200, 40, 50}}}, {301, 700, 0, 6, {{65, 10, 20}}}};
  ifw::Typeface third{5717};
  third.chars = {{200, ifw::kEmptyChar, 320}};
  ASSERT_EQ(start(font, {third}), 0);
  ASSERT_EQ(select(), 0);
  FontRecord* rec = nullptr;
  PartsState& ps = char_parts();
  ASSERT_EQ(find_char(300, ps, rec), 0);
  ASSERT_EQ(ps.count, 2);
  EXPECT_EQ(ps.parts[0].position, 0);
  EXPECT_EQ(ps.parts[1].position, 3);  // the font, 6305, 5720, then 5717
  EXPECT_EQ(ps.parts[1].index, 0);
  // 320 is the width of character 200 in typeface 5717, while the compound keeps its own width of
  // 900.
  EXPECT_EQ(ps.substitute_width, 320);
  EXPECT_EQ(fontrec_current()->typeface, 9000);
  EXPECT_EQ(char_width_of(300), 900);
  // Orientation 6 negates both offsets.
  ASSERT_EQ(find_char(301, ps, rec), 0);
  EXPECT_EQ(ps.orientation, 6);
  EXPECT_EQ(ps.parts[0].x_offset, -10);
  EXPECT_EQ(ps.parts[0].y_offset, -20);
  EXPECT_EQ(ifont_load_char(ps.parts[0]), 0);
  EXPECT_EQ(std::string(static_cast<char*>(outline_buffer()), 10), ifw::kEmptyChar.substr(0, 10));
}

TEST_F(Ifont, CharacterDataFitTheBuffer) {
  ifw::Typeface font{9000};
  const std::string& e = ifw::kEmptyChar;
  // The filler brings the data to exactly 16384 bytes, the largest size accepted, and to one byte
  // more.
  font.chars = {{65, e + std::string(16384 - e.size(), 'a')}, {66, e + std::string(16385 - e.size(), 'b')}};
  ASSERT_EQ(start(font), 0);
  ASSERT_EQ(select(), 0);
  FontRecord* rec = nullptr;
  PartsState& ps = char_parts();
  struct Case { int code; uint16_t status; } cases[] = {{65, 0}, {66, 703}};
  for (auto c : cases) {
    ASSERT_EQ(find_char(c.code, ps, rec), 0);
    EXPECT_EQ(ifont_load_char(ps.parts[0]), c.status) << c.code;
  }
}

TEST_F(Ifont, WidthsInEmUnits) {
  struct Case { int unit; int32_t width; } cases[] = {{2000, 1234}, {1000, 2468}};
  for (auto c : cases) {
    ifw::Typeface font{9000};
    font.unit = c.unit;
    font.chars = {{65, "a", 1234}};
    ASSERT_EQ(start(font), 0);
    ASSERT_EQ(select(), 0);
    EXPECT_EQ(char_width_of(65), c.width) << c.unit;
    EXPECT_EQ(ifont_unit_x(), 8782);
    // The space codes take the widths of segment 105.
    FontRecord* rec = nullptr;
    EXPECT_EQ(find_char(813, char_parts(), rec), 607);
    // The integer division gives the unit's factor, 1 for 2000 and 2 for 1000, so the second space
    // width becomes 4391 or 8782.
    EXPECT_EQ(char_width_of(813), c.width / 1234 * 4391);
    EXPECT_EQ(find_char(815, char_parts(), rec), 69);
    // The next round rewrites the same files and enters the engine anew.
    engine_exit();
  }
}

TEST_F(Ifont, KerningTakesTheTightestBand) {
  ifw::Typeface font{9000};
  font.chars = {{65, "a", 100, 0x03040506}, {66, "b", 100, 0x10101010}, {67, "c", 100, 0}};
  ASSERT_EQ(start(font), 0);
  ASSERT_EQ(select(), 0);
  EXPECT_EQ(kern_pair(0, 65, 66), 651);
  // Code 99 is not in the font.
  EXPECT_EQ(kern_pair(0, 65, 99), 0);
  EXPECT_EQ(kern_pair(1, 65, 66), 0);  // no segment 103
}

TEST_F(Ifont, DamagedTypefacesAreRefused) {
  ifw::Typeface bad_segment{9000};
  bad_segment.bad_segment = true;
  ifw::Typeface no_end{9000};
  no_end.chars = {{65}};
  no_end.no_end = true;
  struct Case { ifw::Typeface face; uint16_t status; } cases[] = {{bad_segment, 68}, {no_end, 67}};
  for (const auto& c : cases) {
    // The damage lies inside the typeface, so entering the engine still succeeds and the refusal
    // is expected from select().
    ASSERT_EQ(start(c.face), 0);
    EXPECT_EQ(select(), c.status);
    engine_exit();
  }
}

}  // namespace
