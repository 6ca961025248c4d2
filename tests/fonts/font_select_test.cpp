// Outline engine start and font selection: the plugin check of the font
// directory, the search list of a font, font records by request, symbol sets.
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
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Counts the calls of fake_open. SearchListOfABoldItalicFont sets it back to 0 and then shows that
// a record found again is not opened a second time.
int opens = 0;
uint16_t fake_open(const char*, FontRecord&) {
  opens++;
  return 0;
}
void fake_close(FontRecord&) {}
// Opening succeeds without reading a file, so a request may name a font that does not exist. The
// other five entries are null: tests on this handler stop at font records and ask for no
// characters.
const FormatHandler kFake{fake_open, fake_close, nullptr, nullptr, nullptr, nullptr, nullptr};

class FontSelect : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("font_select_" + std::to_string(getpid()));
  // Copied when the fixture is built, before SetUp changes font_dir, so that TearDown can put the
  // whole configuration back.
  EngineConfig saved = engine_config();
  void SetUp() override {
    fs::create_directories(dir);
    std::snprintf(engine_config().font_dir, sizeof engine_config().font_dir, "%s", dir.c_str());
    mem_set_budgets();
    for (int f : {0, 0x1000, 0x2000}) format_handler_install(f, &kFake);
  }
  // The engine is left before the handlers under it are changed. Format 0 gets the real
  // Intellifont handler back instead of null, because it was replaced, not added, by SetUp.
  void TearDown() override {
    engine_exit();
    for (int f : {0x1000, 0x2000}) format_handler_install(f, nullptr);
    format_handler_install(0, &ifont_handler());
    engine_config() = saved;
    fs::remove_all(dir);
  }
  void write_dir(const std::vector<ifw::DirItem>& items) { write_raw(ifw::directory(items)); }
  void write_raw(const std::string& bytes) { std::ofstream(dir / "if.fnt", std::ios::binary) << bytes; }
};

// Every entry names the same library, which is never written, since the fake handler reads
// nothing. Number and flags are what the tests vary.
std::vector<ifw::DirItem> typefaces(std::vector<int32_t> numbers, int flags = 0) {
  std::vector<ifw::DirItem> v;
  for (int32_t n : numbers) v.push_back({n, "lib.tfl", 0, 0, flags});
  return v;
}

using ifw::kAllPlugins;

// Each plugin typeface adds its bit to the set: three of them give 0x4300, and 5723 with 5724 add
// 0x0C00, which makes 0x4F00. Typeface 9000 adds none. Without 5719 the status is 5; 5723 without
// 5724 gives 8.
TEST_F(FontSelect, PluginSetsOfTheDirectory) {
  struct Case {
    std::vector<int32_t> numbers;
    uint16_t status, set;
  } cases[] = {
      {{9000, 5720, 5721, 5719}, 0, 0x4300},
      {{5720, 5721, 5723}, 5, 0},
      {{5720, 5721, 5719, 5723}, 8, 0},
      {{9000}, 8, 0},
      {{5720, 5721, 5723, 5724, 5719}, 0, 0x4F00},
      {kAllPlugins, 0, 0x7FFF},
  };
  for (const auto& c : cases) {
    write_dir(typefaces(c.numbers));
    EXPECT_EQ(engine_enter(), c.status) << c.numbers.size();
    if (c.status == 0) {
      EXPECT_EQ(plugin_set(), c.set);
    }
    // Needed before the next round, because entering an engine that is already started gives 33.
    engine_exit();
  }
}

TEST_F(FontSelect, DirectoryWithoutTypefacesServesOtherFormats) {
  // No if.fnt at all, and one holding only its count.
  EXPECT_EQ(engine_enter(), 0);
  EXPECT_EQ(engine_enter(), 33);
  engine_exit();
  write_dir({});
  ASSERT_EQ(engine_enter(), 0);
  FontRequest r{};
  r.flags = 0x2000;
  r.symset = -1;
  r.file_path = "a.ttf";
  FontRecord* rec = nullptr;
  ASSERT_EQ(font_spec_set(r), 0);
  EXPECT_EQ(fontrec_get(0, false, rec), 0);
  // font_spec_set still accepts this format. The missing handler shows only when fontrec_get wants
  // to open a record.
  r.flags = 0x3400;  // a format no handler serves
  ASSERT_EQ(font_spec_set(r), 0);
  EXPECT_EQ(fontrec_get(0, false, rec), 52);
  // An Intellifont typeface that is not in the directory.
  r.flags = 0;
  // For Intellifont the directory is consulted by font_spec_set itself, so the request fails
  // before any record is asked for.
  r.font_number = 5720;
  EXPECT_EQ(font_spec_set(r), 65);
}

TEST_F(FontSelect, DamagedDirectoriesAreRefused) {
  std::string good = ifw::directory(typefaces({5720, 5721, 5719}));
  std::string count_too_big = good;
  count_too_big[0] = 9;
  std::string name_outside = good;
  // The table starts after a count of 4 bytes and has 16 bytes an entry, so the second entry
  // begins at byte 20 and its name offset at 24.
  name_outside[4 + 16 + 4] = 100;  // second entry's name offset
  // Cutting at 30 bytes ends inside the second entry, which covers bytes 20 to 35. There is no
  // engine_exit between rounds: a refused start gives 4 each time and not 33, so it does not count
  // as started.
  for (const std::string& bytes : {good.substr(0, 30), count_too_big, name_outside, good.substr(0, good.size() - 1)}) {
    write_raw(bytes);
    EXPECT_EQ(engine_enter(), 4);
    EXPECT_NE(engine_flags & 0x2, 0);
  }
}

TEST_F(FontSelect, SearchListOfABoldItalicFont) {
  auto items = typefaces(kAllPlugins);
  items.push_back({9000, "lib.tfl", 0, 0, 5});
  write_dir(items);
  ASSERT_EQ(engine_enter(), 0);
  FontRequest r{};
  r.font_number = 9000;
  r.symset = 0;
  ASSERT_EQ(font_spec_set(r), 0);
  FontRecord* rec = nullptr;
  ASSERT_EQ(fontrec_get(0, false, rec), 0);
  EXPECT_EQ(rec->typeface, 9000);
  // Entry 0 is the requested typeface itself; the four others are substitutes, collected in search
  // order below.
  EXPECT_EQ(font_spec().search_count, 5);
  std::vector<int32_t> order;
  for (int i = 1; i < font_spec().search_count; i++) {
    ASSERT_EQ(fontrec_get(i, false, rec), 0);
    order.push_back(rec->typeface);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{6310, 5721, 5718, 5719}));
  // Records found again are not opened again.
  opens = 0;
  ASSERT_EQ(fontrec_get(0, false, rec), 0);
  ASSERT_EQ(fontrec_get(2, false, rec), 0);
  EXPECT_EQ(opens, 0);
  // The record found last stands first in the list, here that of entry 2.
  EXPECT_EQ(fontrec_list()->next, &rec->link);
}

// The list is a ring through its head, which holds no record and is not counted; an empty ring
// gives 0.
int list_size(ListNode* head) {
  int n = 0;
  for (ListNode* p = head->next; p != head; p = p->next) n++;
  return n;
}

TEST_F(FontSelect, RecordsOfTrueTypeAndNamedFonts) {
  ASSERT_EQ(engine_enter(), 0);
  static const char path[] = "f.ttf";
  FontRequest r{};
  r.flags = 0x2400;
  r.file_path = path;
  FontRecord* rec = nullptr;
  for (int16_t symset : {-1, 0}) {
    r.symset = symset;
    ASSERT_EQ(font_spec_set(r), 0);
    ASSERT_EQ(fontrec_get(0, false, rec), 0);
  }
  EXPECT_EQ(rec->cmap_platform, 3);
  EXPECT_EQ(list_size(fontrec_list()), 2);
  // Given by name: one record, with the latest symbol set.
  char name[16] = "g.ttf";
  r.flags = 0x2000;
  // Symbol sets 0 and 1 share a cmap and so a record, whose symbol_set is overwritten. Three
  // requests therefore add two records to the two above.
  for (int16_t symset : {-1, 0, 1}) {
    r.symset = symset;
    r.file_path = name;
    ASSERT_EQ(font_spec_set(r), 0);
    ASSERT_EQ(fontrec_get(0, false, rec), 0);
    EXPECT_EQ(rec->symbol_set, symset);
  }
  EXPECT_EQ(list_size(fontrec_list()), 4);  // cmaps (0, 0) and (3, 1)
  // With true as the second argument the current record is dropped from the list, 4 to 3.
  ASSERT_EQ(fontrec_get(0, true, rec), 0);
  EXPECT_EQ(list_size(fontrec_list()), 3);
}

TEST_F(FontSelect, OnlyTheCurrentSymbolSetIsFound) {
  ASSERT_EQ(engine_enter(), 0);
  EXPECT_EQ(symset_select(0, 0), 1);
  EXPECT_EQ(symset_select(1, 0), 0);
  EXPECT_EQ(symset_select(1, 0x2000), 0);
}

TEST(GlyphDump, StartWithoutIntellifontTypefaces) {
  using namespace testsupport;
  TempDir dir("glyphdump_start");
  write_file(dir / "fontindex", "TRUETYPE t /f/t.ttf\n");
  auto r = run({bin("glyph_dump").string(), "start", (dir / "fontindex").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "enter 0\ncache 0\nplugins 0x0000\ntypefaces 0\n");
  // The directory built from the index is taken before any if.fnt.
  std::ofstream(dir / "if.fnt", std::ios::binary) << ifw::directory(typefaces({5720, 5721, 5723}));
  // This if.fnt alone would stop the start with status 5, since 5719 is missing. Exit code 0 shows
  // that it was not used.
  r = run({bin("glyph_dump").string(), "start", (dir / "fontindex").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run({bin("glyph_dump").string(), "start", (dir / "missing").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open VKFONTINDEX file"), std::string::npos) << r.err;
  // Widths need a typeface of the directory.
  r = run({bin("glyph_dump").string(), "width", (dir / "fontindex").string(), "9000", "65"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("status 65"), std::string::npos) << r.err;
  // A malformed argument ends with 2, a failure in the engine with 1.
  r = run({bin("glyph_dump").string(), "width", (dir / "fontindex").string(), "9000", "x"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
}

}  // namespace
