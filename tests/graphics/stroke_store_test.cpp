// The stroke-character store: font 0, fonts and characters, characters
// loaded from font files on demand, compaction and eviction.
#include <fstream>

#include "graphics/kernel_fixture.h"

namespace {
int32_t* sto() { return chrcmn().chrsto; }

std::vector<int32_t> definition(int index) {
  std::vector<int32_t> w;
  for (int k = index + 1; k < sto()[index]; ++k) w.push_back(sto()[k]);
  return w;
}

std::vector<int32_t> lookup(int code, int font) {
  int index = 0;
  TXTPAG(code, font, index);
  return index > 0 ? definition(index) : std::vector<int32_t>{};
}

int page_entries() {
  const int g = sto()[2];
  return (sto()[g] - g - 1) / 4;
}

// Words of one file character: a polyline command, `n - 2` words, the end.
std::vector<int32_t> file_char(int code, int n) {
  std::vector<int32_t> w{-101};
  for (int i = 0; i < n - 2; ++i) w.push_back(code * 1000 + i);
  w.push_back(CHR_END);
  return w;
}

// A stroke font file of `count` characters of `n` words each (codes 0 on):
// at word p the word position e of the definition's last word, then its
// words; 20 big-endian reals a record. Returns each character's p.
std::vector<int> write_font_file(const std::string& name, int count, int n, int& records,
                                 int bad_end = 0) {
  std::vector<float> words;
  std::vector<int> starts;
  for (int c = 0; c < count; ++c) {
    const std::vector<int32_t> def = file_char(c, n);
    const int p = static_cast<int>(words.size()) + 1;
    starts.push_back(p);
    words.push_back(static_cast<float>(c == 0 && bad_end ? bad_end : p + static_cast<int>(def.size())));
    for (int32_t v : def) words.push_back(static_cast<float>(v));
  }
  while (words.size() % 20) words.push_back(0);
  records = static_cast<int>(words.size() / 20);
  std::ofstream out(name, std::ios::binary);
  for (float f : words) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    out.write(b, 4);
  }
  return starts;
}

// A font read from a file: its record, with every slot naming its place in
// the file, on an open unit.
void file_font(int font, int unit, const std::string& name, int count, int n, int bad_end = 0) {
  int records = 0;
  const std::vector<int> starts = write_font_file(name, count, n, records, bad_end);
  if (!uiocmn().fu_open[unit]) UIOOPN(unit, name.data(), static_cast<int>(name.size()), 6, records, 20);
  ASSERT_EQ(IERRNM(1), 0);
  ADDFNT(font, unit, 0, 6, 0, 11, 0, count - 1);
  ASSERT_EQ(IERRNM(1), 0);
  const int r = sto()[3 + font];
  for (int c = 0; c < count; ++c) sto()[r + 9 + c] = -starts[static_cast<size_t>(c)];
}
}  // namespace

TEST_F(KernelTest, FontZeroIsBuiltWordForWord) {
  int index = -1;
  TXTPAG(65, 0, index);
  EXPECT_EQ(index, 0);  // nothing before the store is built
  EXPECT_EQ(IERRNM(1), 31802);
  INIFNT();
  EXPECT_EQ(sto()[0], 41);
  EXPECT_EQ(sto()[1], 45);
  EXPECT_EQ(sto()[3], 46);
  EXPECT_EQ(sto()[45], CHR_END);
  EXPECT_EQ(sto()[46], 183);
  EXPECT_EQ(sto()[54], 127);
  EXPECT_EQ(sto()[183], CHR_END);
  EXPECT_EQ(chrcmn().chrlim, 6000);
  EXPECT_EQ(chrcmn().chrnxt, sto()[2] + 6);
  EXPECT_EQ(page_entries(), 1);
  struct {
    int code;
    std::vector<int32_t> words;
    int error;
  } cases[] = {
      {65, {-101, 0x033E, 0x6380, -101, 0x1656}, 0},
      {0, {-101, 0x272A, 0x4A47, 0x274A, 0x2A47}, 0},
      {32, {-101, 0x0380}, 0},
      {37, {-101, 0x036E, -101, 0x1E0C, 0x1A2C, 0x1E80, -101, 0x5745, 0x5365, 0x5780}, 0},
      {126, {-101, 0x0A1B, 0x2B49, 0x596A}, 0},
      {16, {}, 31811},
      {127, {}, 31811},
      {128, {}, 31801},
      {-1, {}, 31801},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup(c.code, 0), c.words) << c.code;
    EXPECT_EQ(IERRNM(1), c.error) << c.code;
  }
  EXPECT_EQ(iglcmn().error_fatal, 1);
  TXTPAG(16, 0, index);
  EXPECT_EQ(iglcmn().error_fatal, 0);  // an undefined character is a warning
  lookup(65, 42);
  EXPECT_EQ(IERRNM(1), 31802);
}

TEST_F(KernelTest, FontsAndCharactersComeAndGo) {
  INIFNT();
  ADDFNT(3, 0, 0, 6, 0, 11, 65, 90);
  ASSERT_EQ(IERRNM(1), 0);
  const int next = chrcmn().chrnxt;
  struct {
    const char* what;
    void (*call)();
    int error;
  } cases[] = {
      {"font again", [] { ADDFNT(3, 0, 0, 6, 0, 11, 65, 90); }, 1911},
      {"font out of range", [] { ADDFNT(42, 0, 0, 6, 0, 11, 65, 90); }, 1901},
      {"first above last", [] { ADDFNT(4, 0, 0, 6, 0, 11, 90, 65); }, 1901},
      {"code outside", [] { const int32_t w[1] = {1}; AADDCH(3, 91, 1, w); }, 23152},
      {"no such font", [] { const int32_t w[1] = {1}; AADDCH(4, 65, 1, w); }, 23171},
      {"font out of range", [] { const int32_t w[1] = {1}; AADDCH(-1, 65, 1, w); }, 23151},
      {"negative count", [] { const int32_t w[1] = {1}; AADDCH(3, 65, -1, w); }, 23151},
      {"delete undefined", [] { ADELCH(3, 66); }, 23762},
      {"delete from no font", [] { ADELCH(5, 66); }, 23761},
      {"delete no font", [] { DELFNT(5); }, 2811},
      {"delete out of range", [] { DELFNT(50); }, 2801},
      {"add through the character", [] { const int32_t w[1] = {1}; ADDCHR(4, "A", 1, 1, w); }, 2621},
      {"delete through the character", [] { DELCHR(3, "B", 1); }, 2912},
  };
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(IERRNM(1), c.error) << c.what;
  }
  EXPECT_EQ(chrcmn().chrnxt, next);  // nothing was stored

  const int32_t a[3] = {-101, 0x033E, 0x6380};
  ADDCHR(3, "A", 1, 3, a);
  EXPECT_EQ(IERRNM(1), 0);
  AADDCH(3, 65, 3, a);
  EXPECT_EQ(IERRNM(1), 23174);
  EXPECT_EQ(lookup(65, 3), std::vector<int32_t>(a, a + 3));
  iglcmn().error_word = 4711;  // an earlier error survives a delete that works
  DELCHR(3, "A", 1);
  EXPECT_EQ(IERRNM(1), 4711);
  lookup(65, 3);
  EXPECT_EQ(IERRNM(1), 31811);
  AADDCH(3, 65, 2, a);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(lookup(65, 3), std::vector<int32_t>(a, a + 2));

  // A deleted font's record becomes garbage that compaction removes.
  const int before = chrcmn().chrnxt;
  DELFNT(3);
  ADDFNT(3, 0, 0, 6, 0, 11, 65, 66);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(chrcmn().chrnxt, before + 12);
  GARBC();
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(chrcmn().chrnxt, before - (90 - 65 + 11) - 5 - 4 + 12);
  EXPECT_EQ(lookup(65, 0), (std::vector<int32_t>{-101, 0x033E, 0x6380, -101, 0x1656}));
  lookup(65, 3);
  EXPECT_EQ(IERRNM(1), 31811);
}

TEST_F(KernelTest, FileCharactersGrowThePageTable) {
  INIFNT();
  file_font(6, 2, "FNT006", 12, 6);
  std::vector<int> sizes;
  for (int c = 0; c < 12; ++c) {
    std::vector<int32_t> want = file_char(c, 6);
    want.pop_back();
    EXPECT_EQ(lookup(c, 6), want);
    ASSERT_EQ(IERRNM(1), 0) << c;
    sizes.push_back(page_entries());
  }
  EXPECT_EQ(sizes, (std::vector<int>{1, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 21}));
  // A resident character is looked up without touching the file.
  UIOCLS(2, 0);
  EXPECT_EQ(lookup(3, 6).size(), 5u);
  EXPECT_EQ(IERRNM(1), 0);
}

TEST_F(KernelTest, LeastRecentlyUsedCharactersAreEvictedAndReloadIdentically) {
  INIFNT();
  file_font(5, 2, "FNT005", 30, 300);
  std::vector<std::vector<int32_t>> first(30);
  // The record may move when the store is compacted: look it up each time.
  auto resident = [](int c) { return sto()[sto()[3 + 5] + 9 + c] > 0; };
  int evicted_at = -1;
  for (int c = 0; c < 30 && evicted_at < 0; ++c) {
    first[static_cast<size_t>(c)] = lookup(c, 5);
    ASSERT_EQ(IERRNM(1), 0);
    lookup(0, 5);  // character 0 stays the most recently used
    if (c >= 1 && !resident(1)) evicted_at = c;
  }
  // The store filled up: character 1 went first, character 0 stayed.
  ASSERT_GT(evicted_at, 1);
  EXPECT_TRUE(resident(0));
  EXPECT_TRUE(resident(evicted_at));
  EXPECT_EQ(sto()[sto()[3 + 5] + 9 + 1], -302);  // back to its place in the file
  EXPECT_EQ(lookup(1, 5), first[1]);
  EXPECT_EQ(IERRNM(1), 0);
  for (int c = 0; c <= evicted_at; ++c) EXPECT_EQ(lookup(c, 5), first[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(IERRNM(1), 0);
}

TEST_F(KernelTest, AFullStoreRefusesWithoutChangingIt) {
  INIFNT();
  // Fill the store with resident characters: nothing can be evicted.
  std::vector<int32_t> words(400, 7);
  int code = 0;
  ADDFNT(9, 0, 0, 6, 0, 11, 0, 99);
  for (; code < 100; ++code) {
    AADDCH(9, code, 400, words.data());
    if (IERRNM(1)) break;
  }
  ASSERT_LT(code, 100);
  std::vector<int32_t> before(sto(), sto() + CHR_LAST + 1);
  const int next = chrcmn().chrnxt;
  AADDCH(9, code, 400, words.data());
  EXPECT_EQ(IERRNM(1), 23175);
  ADDFNT(10, 0, 0, 6, 0, 11, 0, 500);
  EXPECT_EQ(IERRNM(1), 1921);
  EXPECT_EQ(std::vector<int32_t>(sto(), sto() + CHR_LAST + 1), before);
  EXPECT_EQ(chrcmn().chrnxt, next);
}

TEST_F(KernelTest, BadFileDefinitionsAreRefused) {
  INIFNT();
  struct {
    int end;  // the file word giving the last word of character 0
    int error;
  } cases[] = {{-5, 31821}, {1, 31821}, {100000, 31821}};
  int font = 11;
  for (const auto& c : cases) {
    const std::string name = "BAD" + std::to_string(font);
    file_font(font, font - 8, name, 2, 6, c.end);
    const int next = chrcmn().chrnxt;
    int index = -1;
    TXTPAG(0, font, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(IERRNM(1), c.error) << c.end;
    EXPECT_EQ(chrcmn().chrnxt, next);
    EXPECT_EQ(lookup(1, font).size(), 5u);  // the next one is fine
    ++font;
  }
  // A unit out of the directory's range.
  ADDFNT(20, 99, 0, 6, 0, 11, 0, 1);
  sto()[sto()[3 + 20] + 9] = -1;
  lookup(0, 20);
  EXPECT_EQ(IERRNM(1), 31822);
}

TEST_F(KernelTest, TwoFontsOnOneUnit) {
  INIFNT();
  file_font(7, 4, "FNT007", 3, 6);
  file_font(8, 4, "FNT007", 3, 6);
  EXPECT_EQ(lookup(2, 7), lookup(2, 8));
  DELFNT(7);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(uiocmn().fu_open[4], 1);
  EXPECT_EQ(lookup(1, 8).size(), 5u);
  DELFNT(8);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(uiocmn().fu_open[4], 0);
  int first = sto()[2] + 1;
  for (int k = 0; k < page_entries(); ++k) EXPECT_EQ(sto()[first + 4 * k + 2], -1);
}
