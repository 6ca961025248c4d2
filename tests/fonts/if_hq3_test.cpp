// The hq3.fnt fallback of the Intellifont load: a character whose data the
// decoder does not take comes from the negated typeface in hq3.fnt, and
// the engine's directory and font spec are its own again afterwards.
#include <gtest/gtest.h>

#include <fstream>

#include "fonts/outline/font_select.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "ifont_writer.h"
#include "support/test_support.h"

namespace {

std::string plain(int format) {
  ifw::Glyph g;
  g.contours = {{{{100, 100}, {100, 900}, {900, 900}, {900, 100}}}};
  g.format = format;
  return ifw::plain_char(g);
}

class IfHq3 : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"ifhq3"};
  EngineConfig saved = engine_config();
  void SetUp() override {
    std::snprintf(engine_config().font_dir, sizeof engine_config().font_dir, "%s", dir.path().c_str());
    std::snprintf(engine_config().work_dir, sizeof engine_config().work_dir, "%s", dir.path().c_str());
    mem_set_budgets();
    scale_forget();
    std::vector<ifw::Typeface> faces = {ifw::Typeface{9000, 0, {{65, plain(2)}, {66, plain(2)}, {67, plain(3)}}}};
    for (int32_t n : ifw::kAllPlugins) faces.push_back(ifw::Typeface{n});
    std::vector<ifw::DirItem> items;
    std::ofstream(dir.path() / "lib.tfl", std::ios::binary) << ifw::library(faces, "lib.tfl", items);
    std::ofstream(dir.path() / "if.fnt", std::ios::binary) << ifw::directory(items);
    ASSERT_EQ(engine_enter(), 0);
  }
  void TearDown() override {
    engine_exit();
    engine_config() = saved;
  }
  void write_hq3(const std::vector<ifw::Char>& chars) {
    std::vector<ifw::DirItem> items;
    std::ofstream(dir.path() / "hq3.tfl", std::ios::binary) << ifw::library({ifw::Typeface{-9000, 0, chars}}, "hq3.tfl", items);
    std::ofstream(dir.path() / "hq3.fnt", std::ios::binary) << ifw::directory(items);
  }
  // Finds the code in typeface 9000 at one pixel per design unit.
  CharPart find(int code) {
    FontRequest r{};
    r.font_number = 9000;
    r.symset = 0;
    r.width_8pt = r.height_8pt = 20000;
    r.slant_sin = 0x10000;
    r.rot_cos = 0x10000;
    r.dpm_x = r.dpm_y = 254;
    r.scale_x = r.scale_y = 0x10000;
    EXPECT_EQ(font_spec_set(r), 0);
    r.flags = static_cast<uint16_t>(0x80 | 0x400 | 3 | 3 << 14);
    FontRecord* rec = nullptr;
    EXPECT_EQ(fontrec_get(0, false, rec), 0);
    EXPECT_EQ(ifont_face_globals(*rec), 1);
    EXPECT_EQ(scale_request(r, *rec), 0);
    EXPECT_EQ(find_char(code, char_parts(), rec), 0);
    return char_parts().parts[0];
  }
};

}  // namespace

TEST_F(IfHq3, DataOfAnotherFormComeFromHq3) {
  const int count = dir_count();
  // Without hq3.fnt the character stays unreadable.
  EXPECT_EQ(ifont_load_char_hq(find(65)), 702);
  write_hq3({{65, plain(3)}});
  EXPECT_EQ(ifont_load_char_hq(find(65)), 0);
  EXPECT_EQ(if_char().contours, 1);
  EXPECT_EQ(dir_count(), count);
  EXPECT_EQ(font_spec().typeface, 9000);
  // A code hq3.fnt lacks, and data the decoder takes as they are.
  EXPECT_EQ(ifont_load_char_hq(find(66)), 702);
  EXPECT_EQ(ifont_load_char_hq(find(67)), 0);
  EXPECT_EQ(dir_count(), count);
}
