// Outline engine memory: pool charges, the font and character caches with
// eviction, font records with their open-file limit, paths and numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/outline/engine_mem.h"

using namespace outline;

namespace {

// Tests compare pool room and list sizes directly, so each starts from freshly set budgets, an
// open cache and an empty record list.
class EngineMem : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_set_budgets();
    ASSERT_EQ(cache_open(), 0);
    ASSERT_EQ(fontrec_list_open(), 0);
  }
  void TearDown() override {
    fontrec_list_close();
    cache_close();
  }
};

// The default flag 0x400 makes the number the key, so no path is needed. File requests pass 0x2000
// and a path instead.
FontRequest request(int32_t number, const char* path = nullptr, uint16_t flags = 0x400) {
  FontRequest r{};
  r.font_number = number;
  r.height_8pt = 96;
  r.flags = flags;
  r.file_path = path;
  return r;
}

// Builds a character of the current font, the way the rendering interface does.
CharRecord* add_char(int16_t code, int body) {
  // The record joins the cache only after its memory is granted, so evictions made for its sake
  // cannot pick it. If cache_alloc gives null, nothing is linked.
  auto* c = static_cast<CharRecord*>(cache_alloc(static_cast<int>(sizeof(CharRecord)) + body));
  if (c) cache_add_char(c, code);
  return c;
}

int list_size(ListNode* head) {
  int n = 0;
  for (ListNode* p = head->next; p != head; p = p->next) n++;
  return n;
}

// Compares addresses without reading the entry, so a test can ask about a font that has already
// been evicted.
bool font_listed(const CacheFont* e) {
  for (ListNode* p = cache_font_list()->next; p != cache_font_list(); p = p->next)
    if (p == &e->link) return true;
  return false;
}

TEST_F(EngineMem, ChargesAreHeaderPlusSizeRoundedToEight) {
  // A block is charged an 8-byte header plus its size rounded up to 8: size 1 costs 8 + 8 = 16,
  // size 9 costs 8 + 16 = 24, and size 0 still costs the header.
  struct Case { int size, charge; } cases[] = {{0, 8}, {1, 16}, {8, 16}, {9, 24}, {16384, 16392}};
  for (auto c : cases) {
    int32_t before = mem_budget(1);
    void* b = mem_alloc(1, c.size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(before - mem_budget(1), c.charge) << c.size;
    for (int i = 0; i < c.size; i++) ASSERT_EQ(static_cast<uint8_t*>(b)[i], 0);
    mem_free(1, b);
    EXPECT_EQ(mem_budget(1), before);
  }
  EXPECT_EQ(mem_alloc(1, mem_budget(1)), nullptr);  // the header does not fit
}

TEST_F(EngineMem, FullCachePoolEvictsLeastRecentCharactersAndTheirFonts) {
  FontRequest a = request(5001), b = request(5002), c = request(5003);
  ASSERT_EQ(cache_select_font(a), 0);
  CacheFont* fa = cache_current();
  for (int i = 0; i < 3; i++) ASSERT_NE(add_char(static_cast<int16_t>(65 + i), 15000), nullptr);
  ASSERT_EQ(cache_select_font(b), 0);
  CacheFont* fb = cache_current();
  ASSERT_NE(add_char(65, 15000), nullptr);
  EXPECT_EQ(list_size(cache_font_list()), 2);
  // The pool holds four characters; a fifth evicts the oldest of font a.
  ASSERT_NE(add_char(66, 15000), nullptr);
  EXPECT_EQ(fa->char_count, 2);
  EXPECT_TRUE(font_listed(fa));
  // A new font takes room from a's last characters: a goes with them.
  ASSERT_EQ(cache_select_font(c), 0);
  ASSERT_NE(add_char(65, 15000), nullptr);
  ASSERT_NE(add_char(66, 15000), nullptr);
  EXPECT_FALSE(font_listed(fa));
  EXPECT_TRUE(font_listed(fb));
  // The current font's entry stays when its last character is evicted.
  CacheFont* fc = cache_current();
  ASSERT_NE(add_char(67, 15000), nullptr);
  ASSERT_NE(add_char(68, 15000), nullptr);
  ASSERT_NE(add_char(69, 15000), nullptr);
  // Characters 67 and 68 pushed out b's last two and with them its entry; 69 already took c's own
  // oldest, 65.
  EXPECT_FALSE(font_listed(fb));
  ASSERT_NE(add_char(70, 60000), nullptr);
  // A body of 60000 needs the room of c's four older characters, so they went first. The count of
  // 1 is the new record, attached to the same entry.
  EXPECT_EQ(fc->char_count, 1);
  EXPECT_EQ(cache_current(), fc);
  EXPECT_TRUE(font_listed(fc));
}

TEST_F(EngineMem, SameRequestTwiceChangesNothing) {
  FontRequest a = request(5001), b = request(5002);
  ASSERT_EQ(cache_select_font(a), 0);
  CharRecord* x = add_char(65, 10);
  ASSERT_EQ(cache_select_font(b), 0);
  CharRecord* y = add_char(65, 10);
  ASSERT_EQ(cache_select_font(a), 0);
  // Two font switches followed x and only one followed y, yet both read 1: age is not a count of
  // switches.
  EXPECT_EQ(x->age, 1);
  EXPECT_EQ(y->age, 1);
  ASSERT_EQ(cache_find_char(65), x);  // a hit of age 1 comes to the front
  EXPECT_EQ(x->age, 0);
  ListNode* front = cache_char_list()->next;
  ASSERT_EQ(cache_select_font(a), 0);
  EXPECT_EQ(x->age, 0);
  EXPECT_EQ(cache_char_list()->next, front);
  EXPECT_EQ(cache_font_list()->next, &cache_current()->link);
}

// The first character of the current font with the code in list order.
CharRecord* walk(int16_t code) {
  // Linear search, the reference for cache_find_char. Casting a link to its record works only
  // while the link is the first member of CharRecord.
  for (ListNode* p = cache_char_list()->next; p != cache_char_list(); p = p->next) {
    auto* c = reinterpret_cast<CharRecord*>(p);
    if (c->code == code && c->font == cache_current()) return c;
  }
  return nullptr;
}

TEST_F(EngineMem, FindAnswersAsAWalkOfTheList) {
  // Fonts switched, characters added until the pool evicts, fonts
  // forgotten, and once a second record under a code already cached.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so a failing step can be repeated. Its low
  // bits have short periods, hence the shift before the remainder.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t op = next(20);
    // The operation already drawn is dropped at this step. Both adds skip the lookup, so code 7 of
    // font 5001 gets two records and a find must return the first in list order.
    if (step == 1500) {
      ASSERT_EQ(cache_select_font(request(5001)), 0);
      add_char(7, 8);
      add_char(7, 8);
    } else if (op < 3) {
      ASSERT_EQ(cache_select_font(request(static_cast<int32_t>(5001 + next(4)))), 0);
    } else if (op == 3) {
      ASSERT_EQ(cache_forget_font(request(static_cast<int32_t>(5001 + next(4)))), 0);
    } else {
      const auto code = static_cast<int16_t>(next(40));
      if (!cache_current()) {
        ASSERT_EQ(cache_select_font(request(5001)), 0);
      }
      if (!cache_find_char(code)) add_char(code, static_cast<int>(8 + next(3000)));
    }
    for (int16_t code = 0; code < 40; ++code) {
      // The walk must come before the find, because a find can move its hit to the front and
      // change the order the walk sees.
      CharRecord* want = walk(code);
      ASSERT_EQ(cache_find_char(code), want) << "step " << step << " code " << code;
    }
  }
}

TEST_F(EngineMem, FileRequestsAreKeyedByTheirPathText) {
  char path[64] = "fonts/a.ttf";
  FontRequest r = request(0, path, 0x2000);
  ASSERT_EQ(cache_select_font(r), 0);
  CacheFont* first = cache_current();
  add_char(65, 10);
  std::snprintf(path, sizeof path, "%s", "fonts/b.ttf");  // same pointer, other text
  ASSERT_EQ(cache_select_font(r), 0);
  EXPECT_NE(cache_current(), first);
  add_char(65, 10);
  EXPECT_EQ(list_size(cache_font_list()), 2);
  // By number (0x400 set) only the record counts.
  FontRequest n = request(0, path, 0x2400);
  ASSERT_EQ(cache_select_font(n), 0);
  CacheFont* by_number = cache_current();
  add_char(65, 10);
  std::snprintf(path, sizeof path, "%s", "fonts/c.ttf");
  ASSERT_EQ(cache_select_font(n), 0);
  EXPECT_EQ(cache_current(), by_number);
}

TEST_F(EngineMem, ForgettingAFontReleasesItsCharacters) {
  FontRequest a = request(5001), b = request(5002);
  ASSERT_EQ(cache_select_font(a), 0);
  add_char(65, 100);
  add_char(66, 100);
  ASSERT_EQ(cache_select_font(b), 0);
  add_char(65, 100);
  int32_t before = mem_budget(0);
  ASSERT_EQ(cache_forget_font(a), 0);
  EXPECT_EQ(list_size(cache_char_list()), 1);
  EXPECT_EQ(list_size(cache_font_list()), 1);
  EXPECT_GT(mem_budget(0), before);
  // A bitmap over bitmap_limit (0 here) is the large character, the first
  // victim of the next allocation.
  ASSERT_EQ(cache_select_font(b), 0);
  // Built by hand because rows and row_bytes must be set before cache_add_char, which add_char has
  // no way to do. The bitmap is 10 × 10 = 100 bytes.
  auto* big = static_cast<CharRecord*>(cache_alloc(sizeof(CharRecord) + 100));
  big->rows = 10;
  big->row_bytes = 10;
  cache_add_char(big, 67);
  EXPECT_EQ(cache_large_char(), big);
  // Only small records are cached here, so 67 goes because it is the large character and not for
  // lack of room; 65 stays.
  ASSERT_NE(add_char(68, 10), nullptr);
  EXPECT_EQ(cache_large_char(), nullptr);
  EXPECT_EQ(cache_find_char(67), nullptr);
  EXPECT_NE(cache_find_char(65), nullptr);
}

TEST_F(EngineMem, CloseGivesEveryCacheByteBack) {
  cache_close();
  int32_t empty = mem_budget(0);
  ASSERT_EQ(cache_open(), 0);
  // A second open returns 32 and leaves the open cache usable, as the selections below show.
  EXPECT_EQ(cache_open(), 32);
  ASSERT_EQ(cache_select_font(request(5001)), 0);
  add_char(65, 500);
  ASSERT_EQ(cache_select_font(request(5002)), 0);
  add_char(65, 500);
  cache_close();
  EXPECT_EQ(mem_budget(0), empty);
  // TearDown closes the cache again, so it is left open as SetUp made it.
  ASSERT_EQ(cache_open(), 0);
}

int closes = 0;
void count_close(FontRecord&) { closes++; }
const FormatHandler kHandler{nullptr, count_close, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(EngineMem, InUseLeastRecentRecordFailsFontPoolAllocation) {
  FontRecord* old = fontrec_new(sizeof(FontRecord), &kHandler);
  FontRecord* free_rec = fontrec_new(sizeof(FontRecord), &kHandler);
  ASSERT_NE(free_rec, nullptr);
  old->in_use = 1;
  closes = 0;
  // A request for the whole remaining budget falls 8 bytes short because of the header, so a
  // record would have to go. The least recent one is in use, and the allocation fails rather than
  // taking free_rec, which is idle.
  EXPECT_EQ(fontrec_alloc(mem_budget(1)), nullptr);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(list_size(fontrec_list()), 2);
  old->in_use = 0;
  // Room is made by discarding the least recent record, closed first.
  void* big = fontrec_alloc(mem_budget(1) + 8);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(list_size(fontrec_list()), 1);
  // From here on old points to a discarded record and must not be read.
  EXPECT_EQ(fontrec_list()->next, &free_rec->link);
  mem_free(1, big);
}

TEST_F(EngineMem, OpenFileLimitClosesTheLeastRecentFile) {
  auto dir = std::filesystem::temp_directory_path() / ("engine_mem_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "lib.dat") << "0123456789";
  EngineConfig& config = engine_config();
  EngineConfig saved = config;
  std::snprintf(config.work_dir, sizeof config.work_dir, "%s", dir.c_str());
  config.max_open_files = 2;
  std::vector<FontRecord*> recs;
  for (int i = 0; i < 3; i++) recs.push_back(fontrec_new(sizeof(FontRecord), nullptr));
  // recs[0] is the least recent.
  ASSERT_EQ(fontrec_open_file("lib.dat", recs[0]), 0);
  ASSERT_EQ(fontrec_open_file("lib.dat", recs[1]), 0);
  ASSERT_EQ(fontrec_open_file("lib.dat", recs[2]), 0);
  EXPECT_EQ(recs[0]->file, -1);
  EXPECT_NE(recs[1]->file, -1);
  EXPECT_EQ(fontrec_open_count(), 2);
  ASSERT_EQ(fontrec_open_file("lib.dat", recs[0]), 0);
  EXPECT_EQ(recs[1]->file, -1);
  char buf[4];
  // The file has ten bytes: 4 bytes from offset 6 end exactly at its end and give 1, while 4 from
  // offset 7 would need an eleventh byte and give 0.
  EXPECT_EQ(file_read_at(recs[0]->file, 6, 4, buf), 1);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(file_read_at(recs[0]->file, 7, 4, buf), 0);
  EXPECT_EQ(file_read_new(recs[0]->file, 11, 0), nullptr);
  EXPECT_EQ(fontrec_open_file("missing.dat", recs[1]), 66);
  EXPECT_EQ(recs[1]->file, -1);
  config.max_open_files = 0;
  // With both files closed and a limit of 0 there is no file to close for room, so the open is
  // refused with 803.
  fontrec_close_file(recs[0]);
  fontrec_close_file(recs[2]);
  EXPECT_EQ(fontrec_open_file("lib.dat", recs[1]), 803);
  config = saved;
  std::filesystem::remove_all(dir);
}

TEST(EnginePaths, PathJoin) {
  // One slash separates directory and name unless the directory is empty or already ends in one. A
  // name with a slash of its own replaces the directory.
  struct Case { const char *dir, *name, *out; } cases[] = {
      {"fonts", "a.lib", "fonts/a.lib"},
      {"fonts/", "a.lib", "fonts/a.lib"},
      {"fonts", "x/a.lib", "x/a.lib"},
      {"", "a.lib", "a.lib"},
  };
  for (auto c : cases) {
    std::string out;
    EXPECT_TRUE(path_join(out, c.dir, c.name));
    EXPECT_EQ(out, c.out) << c.dir << " + " << c.name;
  }
  std::string out;
  EXPECT_FALSE(path_join(out, std::string(63, 'd'), std::string(300, 'n')));
}

TEST(EngineNumbers, RangeAndDivisionStatuses) {
  // Conversion truncates toward zero and the range is symmetric: −32767.9 gives −32767, while
  // −32768.0, though an int16_t can hold it, gives 0 and status 9000.
  struct Case { double x; int16_t out; uint16_t status; } c16[] = {
      {32767.9, 32767, 0}, {32768.0, 0, 9000}, {-32767.9, -32767, 0}, {-32768.0, 0, 9000}, {-2.5, -2, 0}};
  for (auto c : c16) {
    num_status = 0;
    EXPECT_EQ(to_int16(c.x), c.out) << c.x;
    EXPECT_EQ(num_status, c.status) << c.x;
  }
  // Out of range, the 32-bit conversion clamps to ±2147483647 with the same status, where the
  // 16-bit one returns 0.
  struct Case32 { double x; int32_t out; uint16_t status; } c32[] = {
      {3e9, 2147483647, 9000}, {-3e9, -2147483647, 9000}, {2147483647.5, 2147483647, 0}, {-7.9, -7, 0}};
  for (auto c : c32) {
    num_status = 0;
    EXPECT_EQ(to_int32(c.x), c.out) << c.x;
    EXPECT_EQ(num_status, c.status) << c.x;
  }
  num_status = 0;
  EXPECT_EQ(outline::fdiv(3.0, 0.0), 0.0);
  EXPECT_EQ(num_status, 9005);
  EXPECT_EQ(outline::fdiv(3.0, 2.0), 1.5);
  // The second argument is the power of two to divide by: 3 / 2^2 = 0.75, and with −2, 3 × 2^2 =
  // 12.
  EXPECT_EQ(int_scaled(3, 2), 0.75);
  EXPECT_EQ(int_scaled(3, -2), 12.0);
  int16_t m, e;
  frexp15(3.0, m, e);  // 0.75 × 2^2
  // The mantissa is 0.75 × 2^15 = 24576, and the exponent 15 − 2 = 13 is the power of two to
  // divide it by: 24576 / 2^13 = 3.
  EXPECT_EQ(m, 24576);
  EXPECT_EQ(e, 13);
}

}  // namespace
