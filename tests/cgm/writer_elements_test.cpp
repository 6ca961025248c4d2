// CGM writer: picture, control, primitive and attribute elements, byte for
// byte in the binary encoding and line for line in clear text.
#include <algorithm>
#include <numeric>

#include "cgm/writer/writer_internal.h"
#include "cgm_test_util.h"

using namespace cgmtest;

namespace {

// Index of the n-th (from 0) element of a class and id.
size_t nth(const std::vector<Element>& es, int cls, int id, int n) {
  // The countdown sits last in the condition, so n drops on matching elements alone: with n = 1
  // the first match takes it to 0 and the second is returned.
  for (size_t i = 0; i < es.size(); ++i)
    if (es[i].cls == cls && es[i].id == id && n-- == 0) return i;
  // A failed search is reported without stopping the test, and the result is then one past the
  // end. A caller has to compare it with es.size(), or count the elements first, before it uses
  // the index.
  ADD_FAILURE() << "no element " << cls << "/" << id;
  return es.size();
}

// Elements of one class and id between two indexes.
int count_between(const std::vector<Element>& es, int cls, int id, size_t from, size_t to) {
  int n = 0;
  // The range is half open, so the element at "to" is not counted. The second bound keeps the loop
  // inside the list when "to" is the es.size() that nth returns for a failed search.
  for (size_t i = from; i < to && i < es.size(); ++i) n += es[i].cls == cls && es[i].id == id;
  return n;
}

// The values 0 to n - 1. As each coordinate is its point's own index, a test can tell from the
// last one written whether a point was lost or shifted at a partition boundary.
std::vector<int32_t> ramp(int n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Sums the partition lengths. Each control word holds its length in the low 15 bits, and the top
// bit says that another partition follows, so it is masked off: 0x8000 | 32760 and 8 give 32768.
int words_total(const Element& e) {
  int t = 0;
  for (int w : e.words) t += w & 0x7FFF;
  return t;
}

// Meant for long-form elements: a short-form one has no control words, so its sum of 0 would not
// match its parameters.
void expect_partitions_sound(const Element& e) {
  for (size_t i = 0; i < e.words.size(); ++i) {
    EXPECT_LE(e.words[i] & 0x7FFF, 32767);
    // The continuation bit must be set on each partition but the last. Set on the last, it would
    // make a reader take the next element's header for a control word; clear on an earlier one, it
    // would end the element too soon.
    EXPECT_EQ((e.words[i] & 0x8000) != 0, i + 1 < e.words.size()) << i;
  }
  EXPECT_EQ(static_cast<size_t>(words_total(e)), e.params.size());
}

}  // namespace

TEST(CgmWriterPictures, PicturesEndBeforeTheNextAndAtTheEnd) {
  auto es = binary_elements([] {
    open_body("one");
    open_body("two");
  });
  // The body of "one" is left open by the calls above, so the END PICTURE (0/5) looked for just
  // before the second BEGIN PICTURE has to come from the writer itself. The same goes for the one
  // before the last element.
  size_t second = nth(es, 0, 3, 1);
  ASSERT_LT(second, es.size());
  EXPECT_EQ(es[second - 1].cls, 0);
  EXPECT_EQ(es[second - 1].id, 5);
  ASSERT_GE(es.size(), 2u);
  EXPECT_EQ(es[es.size() - 2].id, 5);
  EXPECT_EQ(count(es, 0, 5), 2);
}

TEST(CgmWriterPictures, ChangedDescriptorValuesAreWrittenAgainInEachPicture) {
  auto es = binary_elements([] {
    ASSERT_EQ(CGMBeginPicture("one"), 0);
    ASSERT_EQ(CGMColourSelectionMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    open_body("two");
  });
  size_t two = nth(es, 0, 3, 1), body = nth(es, 0, 4, 1);
  // The mode was set in picture "one" alone. It must turn up between the second BEGIN PICTURE and
  // its body, as a reader goes back to the defaults at each new picture.
  ASSERT_EQ(count_between(es, 2, 2, two, body), 1);
  EXPECT_EQ(find(es, 2, 2, two)->params, (std::vector<uint8_t>{0, 1}));
}

TEST(CgmWriterPictures, PictureNamesShortAndLongAndQuotedInClearText) {
  // A binary header has five bits for the length, and 31 marks the long form, so 30 octets are the
  // most a short element can hold. The name takes one count octet more than its characters: 29
  // make 30 and stay short, 30 make 31 and go long.
  for (auto [n, long_form] : {std::pair<size_t, bool>{29, false}, {30, true}}) {
    std::string name(n, 'p');
    auto es = binary_elements([&] { open_body(name.c_str()); });
    const Element* e = find(es, 0, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->long_form, long_form);
    EXPECT_EQ(e->params.size(), n + 1);
  }
  std::string t = write_metafile(4, [] {
    ASSERT_EQ(CGMBeginPicture("it's"), 0);
    ASSERT_EQ(CGMScalingMode(1, 0.0635), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
  });
  // An apostrophe inside a clear-text string is doubled, since a single one would end the string.
  EXPECT_NE(t.find("    BEGPIC 'it''s';\n        scale_mode METRIC, 0.0635;\n    BEGPICBODY;\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("    ENDPIC;\nENDMF;\n"), std::string::npos);
}

TEST(CgmWriterPictures, DefaultsReplacementWrapsAndRecordsTheDefaults) {
  auto es = binary_elements([] {
    ASSERT_EQ(CGMBeginMetafileDef(), 0);
    int32_t ext[4] = {0, 0, 100, 200};
    ASSERT_EQ(CGMVDCExtent(ext), 0);
    std::vector<int> colours(30);
    for (int i = 0; i < 30; ++i) colours[static_cast<size_t>(i)] = i;
    ASSERT_EQ(CGMColourTable(0, 10, colours.data()), 0);
    ASSERT_EQ(CGMColourSelectionMode(1), 0);  // the default mode: not written again
    ASSERT_EQ(CGMEndMetafileDef(), 0);
    ASSERT_EQ(CGMBeginPicture("p"), 0);
    ASSERT_EQ(CGMVDCExtent(ext), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    open_body("q");  // the extent is the default now: not written again
  });
  ASSERT_EQ(count(es, 1, 12), 3);
  // The counts see top-level elements only. What a METAFILE DEFAULTS REPLACEMENT (1/12) wraps lies
  // in its parameters and has to be parsed separately, as is done below.
  EXPECT_EQ(count(es, 2, 2), 0);
  const Element* wrap = find(es, 1, 12);
  EXPECT_FALSE(wrap->long_form);
  // The wrapped VDC EXTENT with its own header: 2 octets of header and four 16-bit coordinates, 2
  // + 8 = 10, which still fits the short form.
  ASSERT_EQ(wrap->params.size(), 10u);
  auto inner = parse(wrap->params);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].cls, 2);
  EXPECT_EQ(inner[0].id, 6);
  EXPECT_EQ(inner[0].params, (std::vector<uint8_t>{0, 0, 0, 0, 0, 100, 0, 200}));

  // The search resumes one past the first wrapper; its index comes from the distance of the found
  // pointer to the start of the list.
  const Element* table = find(es, 1, 12, static_cast<size_t>(wrap - es.data()) + 1);
  // The nested header, its long-form length word, then 31 octets: one for the start index and 30
  // for ten colours of three components. 31 is one too many for the short form, so both the inner
  // element and its wrapper are long.
  EXPECT_EQ(table->words, (std::vector<int>{2 + 2 + 31}));
  inner = parse(table->params);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].id, 34);
  EXPECT_EQ(inner[0].words, (std::vector<int>{31}));
  EXPECT_EQ(inner[0].params[0], 0);
  EXPECT_EQ(inner[0].params[30], 29);
  EXPECT_EQ(count(es, 2, 6), 1);  // the call in picture "p" only
}

TEST(CgmWriterPrimitives, PointListsInShortFormLongFormAndPartitions) {
  struct Case {
    int vdc_bits;
    int n;
    bool polymarker;
    std::vector<int> words;  // empty: short form
  };
  // A point takes 4 octets at 16 bits and 8 at 32. Three points (12 octets) are short, four (16)
  // already long. 8191 points make 32764 octets and fit one partition; 8192 make 32768 and are cut
  // at 32760, a multiple of both 4 and 8, so no point is split. A polymarker of exactly 32760
  // octets is followed by an empty closing partition.
  const Case cases[] = {
      {16, 3, false, {}},
      {16, 4, false, {16}},
      {16, 8191, false, {32764}},
      {16, 8192, false, {0x8000 | 32760, 8}},
      {16, 8190, true, {0x8000 | 32760, 0}},
      {16, 8189, true, {32756}},
      {32, 5000, false, {0x8000 | 32760, 7240}},
      {32, 4096, false, {0x8000 | 32760, 8}},
  };
  for (const Case& c : cases) {
    auto x = ramp(c.n), y = ramp(c.n);
    auto es = binary_elements([&] {
      open_body();
      int bits[2] = {c.vdc_bits, 0};
      ASSERT_EQ(CGMVDCIntPrecision(bits), 0);
      int rc = c.polymarker ? CGMPolymarker(c.n, x.data(), y.data()) : CGMPolyline(c.n, x.data(), y.data());
      ASSERT_EQ(rc, 0);
    });
    const Element* e = find(es, 4, c.polymarker ? 3 : 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->words, c.words) << c.n;
    ASSERT_EQ(e->params.size(), static_cast<size_t>(c.n) * c.vdc_bits / 4);
    int o = c.vdc_bits / 8;
    // Offset of the last point's x, past n - 1 points of two coordinates each. For 5000 points at
    // 32 bits it is 4999 * 8 = 39992, and the octets there, most significant first, must give
    // 4999.
    size_t last = static_cast<size_t>(c.n - 1) * 2 * static_cast<size_t>(o);
    int32_t got = 0;
    for (int k = 0; k < o; ++k) got = (got << 8) | e->params[last + static_cast<size_t>(k)];
    EXPECT_EQ(got, c.n - 1);
  }
}

TEST(CgmWriterPrimitives, PolygonSetFlagsInEveryPartition) {
  // A vertex takes 6 octets (x, y and edge flag at 16 bits), so 32000 / 6 = 5333 vertices fill a
  // partition of 31998 octets. Two full partitions and seven vertices more give n = 10673 and a
  // last partition of 42 octets.
  int n = 2 * (32000 / 6) + 7;
  auto x = ramp(n), y = ramp(n);
  std::vector<int> flags(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) flags[static_cast<size_t>(i)] = i % 4;
  auto es = binary_elements([&] {
    open_body();
    ASSERT_EQ(CGMPolygonSet(n, x.data(), y.data(), flags.data()), 0);
  });
  const Element* e = find(es, 4, 8);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->words, (std::vector<int>{0x8000 | 31998, 0x8000 | 31998, 42}));
  ASSERT_EQ(e->params.size(), static_cast<size_t>(n) * 6);
  // The flag is the third 16-bit value of each vertex. Checking all of them, in a cycle of 0 to 3,
  // shows that no partition boundary shifts or drops a flag.
  for (int i = 0; i < n; ++i) ASSERT_EQ(be16(e->params, static_cast<size_t>(i) * 6 + 4), i % 4) << i;

  std::string t = write_metafile(4, [&] {
    open_body();
    int32_t px[4] = {0, 1, 2, 3}, py[4] = {5, 6, 7, 8};
    int f[4] = {1, 0, 3, 2};
    ASSERT_EQ(CGMPolygonSet(4, px, py, f), 0);
  });
  EXPECT_NE(t.find("        POLYGON_SET 0,5 VIS, \n             1,6 INVIS,  2,7 CLOSEVIS,  3,8 CLOSEINVIS, ;\n"),
            std::string::npos)
      << t;
}

TEST(CgmWriterPrimitives, TextForms) {
  struct Case {
    size_t n;
    bool long_form;
    size_t params;
  };
  // Ahead of the characters come 4 octets of position, 2 of final flag and a count octet, so 19
  // characters make 26 octets and 20 make 27. The text goes long at 27, sooner than the picture
  // names do. With 255 characters the count itself takes 3 octets: 6 + 3 + 255 = 264.
  for (const Case& c : {Case{19, false, 26}, Case{20, true, 27}, Case{255, true, 264}}) {
    std::string s(c.n, 'a');
    auto es = binary_elements([&] {
      open_body();
      int32_t x = 7, y = 9;
      ASSERT_EQ(CGMText(&x, &y, 1, s.c_str()), 0);
    });
    const Element* e = find(es, 4, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->long_form, c.long_form) << c.n;
    ASSERT_EQ(e->params.size(), c.params);
    EXPECT_EQ(be16(e->params, 4), 1);  // final flag
    if (c.n > 254) {
      // A string of 255 or more octets has the count octet 255 as a mark, followed by its real
      // length in a 16-bit word, here 0, 255.
      EXPECT_EQ(std::vector<uint8_t>(e->params.begin() + 6, e->params.begin() + 9), (std::vector<uint8_t>{255, 0, 255}));
    }
  }
  std::string t = write_metafile(4, [] {
    open_body();
    int32_t x = 1, y = 2;
    ASSERT_EQ(CGMText(&x, &y, 0, "it's"), 0);
  });
  EXPECT_NE(t.find("        TEXT 1,2 NOTFINAL\n              'it''s';\n"), std::string::npos) << t;
}

TEST(CgmWriterPrimitives, TextProfileChecks) {
  int32_t x = 0, y = 0;
  // The calls share one metafile and their order matters: text is refused with 505 until a font
  // list has been given, and after that the characters are checked against the font, lower case
  // giving 504.
  write_metafile(10, [&] {
    open_body();
    EXPECT_EQ(CGMText(&x, &y, 1, "A"), 505);
    const char* names[1] = {"HELVETICA"};
    ASSERT_EQ(cgmw_font_list(1, names), 0);
    EXPECT_EQ(CGMText(&x, &y, 1, "lower"), 504);
    EXPECT_EQ(CGMText(&x, &y, 1, "UPPER"), 0);
  });
}

TEST(CgmWriterCells, CellArrayRowsPrecisionsAndPartitions) {
  // Direct colour at local precision 8, 3 cells a row: 9 octets and a pad.
  auto es = binary_elements([] {
    ASSERT_EQ(CGMColourPrecision(16), 0);
    ASSERT_EQ(CGMBeginPicture("p"), 0);
    ASSERT_EQ(CGMColourSelectionMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    int cells[18];
    for (int i = 0; i < 18; ++i) cells[i] = i + 1;
    int32_t px = 0, py = 0, qx = 10, qy = 10, rx = 10, ry = 0;
    ASSERT_EQ(CGMCellArray(&px, &py, &qx, &qy, &rx, &ry, 3, 2, 8, cells), 0);
    int c[3] = {1, 2, 3};
    ASSERT_EQ(CGMColourTable(4, 1, c), 0);
  });
  const Element* e = find(es, 4, 9);
  ASSERT_NE(e, nullptr);
  // The first partition holds what precedes the cells: three corner points (12 octets), then nx,
  // ny, local precision and representation mode at 2 octets each, 20 in all. The second holds two
  // rows of 10 octets, each padded to an even length.
  EXPECT_EQ(e->words, (std::vector<int>{0x8000 | 20, 20}));
  ASSERT_EQ(e->params.size(), 40u);
  EXPECT_EQ(be16(e->params, 16), 8);  // local precision
  EXPECT_EQ(std::vector<uint8_t>(e->params.begin() + 20, e->params.end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0}));
  // The colour precision in force before the cell array is back: 2 octets.
  const Element* table = find(es, 5, 34);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->params, (std::vector<uint8_t>{4, 0, 1, 0, 2, 0, 3}));

  // Local precision 0 (and 4, replaced by 0) means the precision in force.
  es = binary_elements([] {
    int bits[1] = {16};
    ASSERT_EQ(CGMColourIndexPrecision(bits), 0);
    open_body();
    // With indexed colour one value in three is used, the first of each cell's triple: 258, 3 and
    // 65535, written in 16 bits as 1 2, 0 3 and 255 255.
    int cells[9] = {258, 0, 0, 3, 0, 0, 65535, 0, 0};
    int32_t p = 0;
    ASSERT_EQ(CGMCellArray(&p, &p, &p, &p, &p, &p, 3, 1, 0, cells), 0);
    // Precision 4 is reported with 30, yet the array is still written, which is why two cell
    // arrays are counted below.
    EXPECT_EQ(CGMCellArray(&p, &p, &p, &p, &p, &p, 3, 1, 4, cells), 30);
  });
  ASSERT_EQ(count(es, 4, 9), 2);
  for (int k = 0; k < 2; ++k) {
    const Element& c = es[nth(es, 4, 9, k)];
    ASSERT_EQ(c.params.size(), 26u);
    EXPECT_EQ(std::vector<uint8_t>(c.params.begin() + 20, c.params.end()), (std::vector<uint8_t>{1, 2, 0, 3, 255, 255}));
  }

  // Rows longer than a partition are cut in pieces of whole cells.
  int nx = 6000, ny = 2;
  std::vector<int> big(static_cast<size_t>(nx * ny * 3), 7);
  es = binary_elements([&] {
    ASSERT_EQ(CGMColourPrecision(16), 0);
    ASSERT_EQ(CGMBeginPicture("p"), 0);
    ASSERT_EQ(CGMColourSelectionMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    int32_t p = 0;
    ASSERT_EQ(CGMCellArray(&p, &p, &p, &p, &p, &p, nx, ny, 16, big.data()), 0);
  });
  e = find(es, 4, 9);
  ASSERT_NE(e, nullptr);
  // A row is 6000 cells of 6 octets, 36000 in all. The first piece takes 5460 whole cells (32760
  // octets) and the second the other 540 (3240). The second row starts a partition of its own, and
  // its last piece is the one without the continuation bit.
  EXPECT_EQ(e->words, (std::vector<int>{0x8000 | 20, 0x8000 | 32760, 0x8000 | 3240, 0x8000 | 32760, 3240}));
  expect_partitions_sound(*e);
}

TEST(CgmWriterCells, LargePatternTablesAreWrittenInPartitions) {
  int nx = 110, ny = 100;
  std::vector<int> cells(static_cast<size_t>(nx * ny * 3), 5);
  auto es = binary_elements([&] {
    ASSERT_EQ(CGMBeginPicture("p"), 0);
    ASSERT_EQ(CGMColourSelectionMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    ASSERT_EQ(CGMPatternTable(1, nx, ny, 8, cells.data()), 0);
  });
  const Element* e = find(es, 5, 32);
  ASSERT_NE(e, nullptr);
  // Index, nx, ny and local precision take 8 octets, and 110 * 100 cells of three 8-bit components
  // take 33000. That is over the 32767 octets one partition can hold.
  EXPECT_EQ(e->params.size(), 8u + 33000u);
  EXPECT_GT(e->words.size(), 1u);
  expect_partitions_sound(*e);
}

TEST(CgmWriterCells, LargeColourTablesAreWrittenInPartitions) {
  int n = 11000;
  std::vector<int> colours(static_cast<size_t>(3 * n), 9);
  auto es = binary_elements([&] {
    open_body();
    ASSERT_EQ(CGMColourTable(0, n, colours.data()), 0);
  });
  const Element* e = find(es, 5, 34);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->params.size(), 1u + 3u * static_cast<size_t>(n));
  // The first partition holds the start index octet and 10921 whole colours, 1 + 32763 octets; the
  // other 79 colours make 237. No colour is split between the two.
  EXPECT_EQ(e->words, (std::vector<int>{0x8000 | 32764, 237}));
  expect_partitions_sound(*e);
}

TEST(CgmWriterPrimitives, EscapeRecords) {
  auto es = binary_elements([] {
    open_body();
    int ints[2] = {10, 20};
    double reals[1] = {0.5};
    ASSERT_EQ(CGMEscape(-7, 2, ints, 1, reals, "ab"), 0);
    std::string big(1100, 'e');
    // A record too long is refused before anything is written: the count at the end of the test
    // finds the first escape alone.
    EXPECT_EQ(CGMEscape(-7, 0, nullptr, 0, nullptr, big.c_str()), 502);
  });
  const Element* e = find(es, 6, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(be16(e->params, 0), -7);
  std::string rec(e->params.begin() + 3, e->params.end());
  EXPECT_EQ(e->params[2], 25);
  // The data record is text: the number of integers and the integers, the number of reals and the
  // reals, then the string's length and the string in quotes. These 25 characters are what the
  // count octet before them gives.
  EXPECT_EQ(rec, "2 10 20 1 0.500000 2 \"ab\"");
  EXPECT_EQ(count(es, 6, 1), 1);
}

TEST(CgmWriterAttributes, WhenAttributesAreWritten) {
  auto es = binary_elements([] {
    ASSERT_EQ(CGMBeginPicture("one"), 0);
    ASSERT_EQ(CGMLineWidthSpecMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    int32_t w = cgm_real_word(2.0f);
    ASSERT_EQ(CGMLineWidth(&w), 0);
    ASSERT_EQ(CGMLineWidth(&w), 0);
    int c[3] = {3, 0, 0};
    ASSERT_EQ(CGMLineColour(c), 0);
    ASSERT_EQ(CGMLineColour(c), 0);
    ASSERT_EQ(CGMCharSpacing(0.00005), 0);
    ASSERT_EQ(CGMTextPrecision(2), 0);
    ASSERT_EQ(CGMTextPrecision(2), 0);
    ASSERT_EQ(CGMLineType(2), 0);
    ASSERT_EQ(CGMBeginPicture("two"), 0);
    ASSERT_EQ(CGMLineWidthSpecMode(1), 0);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    ASSERT_EQ(CGMLineWidth(&w), 0);
  });
  size_t one = nth(es, 0, 4, 0), two = nth(es, 0, 4, 1);
  EXPECT_EQ(count_between(es, 5, 3, one, two), 1);
  // A width of 2.0 as a 32-bit fixed-point real: the whole part 2 in the first 16 bits, the
  // fraction 0 in the last.
  EXPECT_EQ(find(es, 5, 3, one)->params, (std::vector<uint8_t>{0, 2, 0, 0}));
  // A repeated colour is written each time, unlike the repeated width and text precision, which
  // are written once. The tiny character spacing does not count as a change and is not written at
  // all.
  EXPECT_EQ(count_between(es, 5, 4, one, two), 2);
  EXPECT_EQ(count(es, 5, 13), 0);
  EXPECT_EQ(count_between(es, 5, 11, one, two), 1);
  // The second picture's body starts with the carried attributes, LINE TYPE
  // 2 first; its LINE WIDTH call adds nothing to the re-emitted one.
  ASSERT_LT(two + 1, es.size());
  EXPECT_EQ(es[two + 1].id, 2);
  EXPECT_EQ(es[two + 1].params, (std::vector<uint8_t>{0, 2}));
  EXPECT_EQ(count_between(es, 5, 3, two, es.size()), 1);

  std::string t = write_metafile(4, [] {
    open_body();
    ASSERT_EQ(CGMFillIntStyle(1), 0);
    ASSERT_EQ(CGMCharSpacing(0.5), 0);
    ASSERT_EQ(CGMCharSpacing(0.50005), 0);
  });
  // 0.50005 is too close to the 0.5 in force to be written. ENDPIC right after the first spacing
  // shows that the second call added nothing.
  EXPECT_NE(t.find("        int_style SOLID;\n        char_space 0.5000;\n    ENDPIC;"), std::string::npos) << t;
}

TEST(CgmWriterAttributes, AttributeArgumentAndProfileChecks) {
  // Here the values are wrong in themselves: negative colours and indexes, zero where counting
  // starts at 1, types beyond the range. The metafile opened with 1 below refuses values for its
  // own narrower limits, with 500, while taking line type -11305.
  write_metafile(0, [] {
    open_body();
    int neg[3] = {-1, 0, 0};
    EXPECT_EQ(CGMLineColour(neg), 20);
    EXPECT_EQ(CGMLineType(0), 19);
    EXPECT_EQ(CGMMarkerType(6), 19);
    EXPECT_EQ(CGMHatchIndex(7), 18);
    EXPECT_EQ(CGMPatternIndex(0), 18);
    EXPECT_EQ(CGMCharExpansionFactor(-1.0), 21);
    EXPECT_EQ(CGMFillIntStyle(5), 14);
    EXPECT_EQ(CGMColourTable(-1, 1, neg), 20);
    int one[3] = {1, 2, 3};
    EXPECT_EQ(CGMPatternTable(1, 1, 1, 4, one), 30);  // reported, still written
  });
  write_metafile(1, [] {
    open_body();
    EXPECT_EQ(CGMLineType(6), 500);
    EXPECT_EQ(CGMLineType(-11305), 0);
    EXPECT_EQ(CGMHatchIndex(-11408), 500);
    EXPECT_EQ(CGMPatternIndex(9), 500);
    EXPECT_EQ(CGMTransparency(0), 500);
    EXPECT_EQ(cgmw_text_font_index(5), 500);
  });
  write_metafile(10, [] {
    open_body();
    int flags[2] = {0, 1}, values[2] = {0, 1};
    EXPECT_EQ(cgmw_aspect_source_flags(2, flags, values), 506);
  });
}

TEST(CgmWriterAttributes, CharacterEncodingColoursAndOpcodes) {
  testsupport::TempDir d("cgmw");
  ASSERT_EQ(CGMBeginMetafile((d / "c.cgm").c_str(), 3, 0, "", 0, stderr), 0);
  // The position before and after a call bounds the octets it put into the writer's buffer, so
  // they can be compared without reading the file back.
  size_t at = g_cgmw->pos;
  cgmw_put_colour_bits(255, 0, 128);
  EXPECT_EQ(std::vector<uint8_t>(g_cgmw->buf.begin() + static_cast<long>(at), g_cgmw->buf.begin() + static_cast<long>(g_cgmw->pos)),
            (std::vector<uint8_t>{0x6C, 0x64, 0x64, 0x64}));
  open_body();
  at = g_cgmw->pos;
  ASSERT_EQ(CGMTextPrecision(2), 0);
  int32_t x[3] = {10, 15, 5}, y[3] = {0, 0, 0};
  ASSERT_EQ(CGMPolyline(3, x, y), 0);
  // TEXT PRECISION 0x35 0x32 with 0x42; LINE with the first point absolute
  // and the others as displacements (5, 0) and (-10, 0).
  EXPECT_EQ(std::vector<uint8_t>(g_cgmw->buf.begin() + static_cast<long>(at), g_cgmw->buf.begin() + static_cast<long>(g_cgmw->pos)),
            (std::vector<uint8_t>{0x35, 0x32, 0x42, 0x20, 0x4A, 0x40, 0x45, 0x40, 0x5A, 0x40}));
  ASSERT_EQ(CGMEndMetafile(), 0);
}
