// TIFF structure layer, strip codecs, the reader's checks and completions on
// hand-built files, display rows, and malformed files that must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "image/tiff/tiff.h"
#include "support/test_support.h"
#include "tiff_helpers.h"
#include "vkgridio/ccitt_rows.h"

using namespace tifftest;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// Takes ints so that zero bytes and values above 127 can be listed directly; a string literal
// would end at the first zero.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// The tags of a 4 x 2 8-bit grey image in one strip, with one tag replaced or added.
std::vector<Tag> grey_tags(std::vector<Tag> extra = {}, std::vector<int> drop = {}) {
  // Tags 273 and 279 are left empty for tiff_bytes to fill with the real strip offsets and sizes.
  std::vector<Tag> t = {{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                        {273, 4, {}},  {277, 3, {1}}, {278, 3, {2}}, {279, 4, {}}};
  // Drops come before additions, so a tag named in both lists ends up present with the value from
  // extra.
  for (int d : drop) std::erase_if(t, [d](const Tag& x) { return x.tag == d; });
  for (const Tag& e : extra) {
    // The old entry is erased and the new one goes to the end. That is harmless, because
    // tiff_bytes sorts the tags before writing them.
    std::erase_if(t, [&](const Tag& x) { return x.tag == e.tag; });
    t.push_back(e);
  }
  return t;
}
// Pixel i holds i + 1, which is what the value checks on files that open compare against.
const std::string kGrey = bytes({1, 2, 3, 4, 5, 6, 7, 8});

// Returns default fields when the open or the header read fails, so a caller sees a failure only
// through the values it compares.
tiff_fields header_of(const std::string& path) {
  tiff_fields f;
  img_header_desc hd;
  if (img_open_rw(path.c_str(), 'r', IMG_TIFF, 1) == 1 && img_header_get(IMG_TIFF, hd, nullptr) == 0)
    f = hd.as<tiff_fields>();
  img_close_rw('r');
  return f;
}

}  // namespace

// ---- file structure layer -----------------------------------------------------

TEST(TifFile, WrittenDirectoryIsSortedAtOffsetEight) {
  TempDir dir("tiflayer");
  const std::string path = (dir / "w.tif").string();
  std::FILE* f = std::fopen(path.c_str(), "wb+");
  // A file opened for update, with the last argument 1, is the writing case; the reading tests
  // pass 0 on a file opened with rb.
  auto tf = tifOpen(f, TIF_II, 42, 1);
  ASSERT_TRUE(tf);
  // Room for 20 entries is reserved up front, and later data goes behind it, at 8 + 12 + 12 * 20 =
  // 260.
  tif_ifd* d = tifNewIFD(tf.get(), 20);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->offset, 8u);
  // Tag 300 is set before 256 on purpose: the order found in the file must come from the library,
  // not from the order of the calls.
  EXPECT_EQ(tifSetTag(tf.get(), d, 300, TIF_SHORT, 1, 7), 1);
  EXPECT_EQ(tifSetTag(tf.get(), d, 256, TIF_LONG, 1, 640), 1);
  // A LONG list of one element is held in the entry; a raw write then points it at data.
  const uint32_t zero = 0;
  ASSERT_EQ(tifSetTag(tf.get(), d, 273, TIF_LONG, 1, 0), 1);
  // Writing the one-element list must not use up file space, so next_free is still 260 afterwards.
  ASSERT_EQ(tifWriteTag(tf.get(), d, 273, TIF_LONG, -1, &zero, 1, TIF_LIST), 1);
  EXPECT_EQ(tf->next_free, 8u + 12 + 12 * 20);
  // The raw write returns its byte count, 4, and puts the bytes at the old next_free, so the
  // entry's value turns into the offset 260.
  ASSERT_EQ(tifWriteTag(tf.get(), d, 273, TIF_LONG, 0, "abcd", 4, TIF_RAW), 4);
  EXPECT_EQ(tif_find(d, 273)->value, 8u + 12 + 12 * 20);
  // The 21st tag does not fit; replacing one in a full directory does.
  for (int t = 400; t < 417; ++t) ASSERT_EQ(tifSetTag(tf.get(), d, t, TIF_SHORT, 1, 1), 1);
  {
    Capture cap;
    EXPECT_EQ(tifSetTag(tf.get(), d, 500, TIF_SHORT, 1, 1), 0);
    EXPECT_TRUE(cap.has("no more room for new tags"));
  }
  // Replacing needs no new entry, so it works in a full directory; the new number 9 is looked for
  // in the file below.
  EXPECT_EQ(tifSetTag(tf.get(), d, 300, TIF_SHORT, 1, 9), 1);
  // The file is closed before it is read back by path, so the bytes compared are the finished
  // ones.
  ASSERT_EQ(tifClose(tf, 1), 1);
  const std::string s = read_file(path);
  ASSERT_GE(s.size(), 8u + 2 + 20 * 12 + 4);
  EXPECT_EQ(s.substr(0, 8), bytes({'I', 'I', 42, 0, 8, 0, 0, 0}));
  EXPECT_EQ(static_cast<uint8_t>(s[8]), 20);
  int prev = 0;
  for (int i = 0; i < 20; ++i) {
    // Entry i starts at 10 + 12 * i with its tag, low byte first. The casts to uint8_t keep bytes
    // above 127 from turning negative. Tag 300 (0x012C) is stored as 2C 01.
    const int tag = static_cast<uint8_t>(s[10 + 12 * i]) | static_cast<uint8_t>(s[11 + 12 * i]) << 8;
    EXPECT_GT(tag, prev);
    prev = tag;
  }
  // The link to a next directory follows the last entry and must be zero. In sorted order 256 and
  // 273 come first, so tag 300 is entry 2 in the check after this one.
  EXPECT_EQ(s.substr(10 + 20 * 12, 4), bytes({0, 0, 0, 0}));
  // tag 300 (a single SHORT): its number in the first two bytes, zeros after.
  EXPECT_EQ(s.substr(10 + 2 * 12 + 8, 4), bytes({9, 0, 0, 0}));
}

TEST(TifFile, BigEndianTwinGivesTheSameNumbers) {
  TempDir dir("tifbe");
  // The tags cover both places a value can live. 640, 70000 and the two SHORTs 11 and 22 fit the
  // 4-byte entry, while the ratio (8 bytes), the doubles (24) and the six SHORTs (12) lie outside
  // it. 70000 also needs more than 16 bits.
  const std::vector<Tag> tags = {{256, 3, {640}},          {257, 4, {70000}},  {282, 5, {300, 7}},
                                 {33550, 12, {}, {}, {1.5, -2.25, 0}}, {273, 3, {11, 22}},
                                 {320, 3, {1, 2, 3, 65535, 256, 7}}};
  // The first index is the byte order. Columns 4 and 5 stay zero in both rows, so comparing whole
  // rows is valid.
  uint32_t values[2][6] = {};
  double scale[2][3] = {};
  uint32_t ratio[2][2] = {};
  uint16_t map[2][6] = {};
  for (int big = 0; big < 2; ++big) {
    const std::string path = (dir / ("t" + std::to_string(big) + ".tif")).string();
    write_file(path, tiff_bytes({"xxxx"}, tags, big == 1));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Both files are opened with the same TIF_II argument, so the order in use has to come from
    // the file's own first bytes; tifSwapped must report 1 for the MM twin.
    auto tf = tifOpen(f, TIF_II, 42, 0);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tifSwapped(tf.get()), big);
    int n = 0;
    tif_ifd* d = tifReadIFD(tf.get(), n);
    ASSERT_TRUE(d);
    EXPECT_EQ(n, 6);
    values[big][0] = tif_find(d, 256)->value;
    values[big][1] = tif_find(d, 257)->value;
    uint16_t two[2];
    // Two SHORTs fill the entry exactly. Each must be swapped on its own: swapping the four bytes
    // as one number would also exchange 11 and 22.
    ASSERT_EQ(tifReadData({tf.get(), d, 273, 0, two, 2, TIF_LIST}), 1);
    values[big][2] = two[0];
    values[big][3] = two[1];
    // One RATIONAL is asked for, but it fills two 32-bit numbers, the numerator and then the
    // denominator.
    ASSERT_EQ(tifReadData({tf.get(), d, 282, 0, ratio[big], 1, TIF_LIST}), 1);
    ASSERT_EQ(tifReadData({tf.get(), d, 33550, 0, scale[big], 3, TIF_LIST}), 1);
    ASSERT_EQ(tifReadData({tf.get(), d, 320, 0, map[big], 6, TIF_LIST}), 1);
    tifClose(tf, 1);
  }
  EXPECT_EQ(values[1][0], 640u);
  EXPECT_EQ(values[1][1], 70000u);
  EXPECT_EQ(values[1][2], 11u);
  EXPECT_EQ(values[1][3], 22u);
  // The checks above pin the MM results to known numbers; this one then ties the II results to
  // them.
  EXPECT_EQ(std::memcmp(values[0], values[1], sizeof values[0]), 0);
  EXPECT_EQ(ratio[1][0], 300u);
  EXPECT_EQ(ratio[1][1], 7u);
  EXPECT_EQ(scale[1][1], -2.25);
  EXPECT_EQ(std::memcmp(scale[0], scale[1], sizeof scale[0]), 0);
  EXPECT_EQ(map[1][3], 65535);
  EXPECT_EQ(std::memcmp(map[0], map[1], sizeof map[0]), 0);
}

TEST(TifFile, ShortValueAndHeaderChecks) {
  TempDir dir("tifhdr");
  // The 4-byte strip puts the directory at 12, and its only entry at 14 after the 2-byte count.
  std::string s = tiff_bytes({"xxxx"}, {{256, 3, {640}}});
  // The other two bytes of a single SHORT are ignored.
  const size_t entry = 8 + 4 + 2;
  // The value field starts 8 bytes into the entry and the SHORT uses the first two, so these are
  // the unused ones. Read as a LONG, the field would give 0x66550280 instead of 640.
  s[entry + 10] = 0x55;
  s[entry + 11] = 0x66;
  const std::string p = (dir / "s.tif").string();
  write_file(p, s);
  {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    auto tf = tifOpen(f, TIF_II, 42, 0);
    int n = 0;
    tif_ifd* d = tifReadIFD(tf.get(), n);
    ASSERT_TRUE(d);
    EXPECT_EQ(tif_find(d, 256)->value, 640u);
    tifClose(tf, 1);
  }
  // The first header is one byte short of the required 8; the second is complete but carries 43
  // where the caller asked for 42.
  for (const std::string& bad : {bytes({'I', 'I', 42, 0, 8, 0, 0}), bytes({'I', 'I', 43, 0, 8, 0, 0, 0})}) {
    write_file(p, bad);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    EXPECT_FALSE(tifOpen(f, TIF_II, 42, 0));
    // A refused open leaves the FILE with the caller, so the test closes it here; after a
    // successful open tifClose is used.
    std::fclose(f);
  }
}

// ---- codecs -----------------------------------------------------------------------

TEST(TiffCodecs, PackBits) {
  uint8_t out[64];
  const std::string same(130, 'b');
  // One run holds at most 128 bytes, so 130 split into 128 and 2. A header byte n above 128 means
  // 257 - n copies: 0x81 gives 128 and 0xFF gives 2.
  ASSERT_EQ(packbits_encode(reinterpret_cast<const uint8_t*>(same.data()), out, 130), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), bytes({0x81, 'b', 0xFF, 'b'}));
  // The pair in the middle stays inside one literal. Header 3 and four bytes take 5 bytes, while
  // literal, run, literal would take 6.
  ASSERT_EQ(packbits_encode(reinterpret_cast<const uint8_t*>("abba"), out, 4), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), bytes({3, 'a', 'b', 'b', 'a'}));
  // Random rows with runs of every length come back the same.
  std::mt19937 rng(3);
  // Lengths from 1 to 140 go past the 128 limit, and with only three byte values neighbouring runs
  // often join into longer ones.
  for (int t = 0; t < 200; ++t) {
    std::vector<uint8_t> in;
    while (in.size() < 600) in.insert(in.end(), rng() % 140 + 1, static_cast<uint8_t>(rng() % 3));
    std::vector<uint8_t> enc(in.size() * 2), dec(in.size());
    const int64_t n = packbits_encode(in.data(), enc.data(), static_cast<int64_t>(in.size()));
    // The output limit is set by its own call, and packbits_decode uses the latest one, so it has
    // to come before the decode.
    packbits_decode_size(static_cast<int64_t>(dec.size()));
    ASSERT_EQ(packbits_decode(enc.data(), dec.data(), n), 0);
    ASSERT_EQ(dec, in);
  }
  // Output beyond the buffer, or a literal beyond the input, is refused.
  Capture cap;
  uint8_t wide[256];
  // The same two bytes expand to 128. They fit a limit of 128 exactly and must be refused at 100.
  // The real buffer holds 256, so the set limit is what is tested.
  packbits_decode_size(128);
  const uint8_t big_run[2] = {0x81, 7};
  EXPECT_EQ(packbits_decode(big_run, wide, 2), 0);
  packbits_decode_size(100);
  EXPECT_EQ(packbits_decode(big_run, wide, 2), -1);
  EXPECT_TRUE(cap.has("PackBitsDecode Error: Strip Buffer Overrun"));
  // Header 10 announces 11 literal bytes but only 2 follow. Eleven would fit the limit of 100
  // still in force, so the refusal has to come from the end of the input.
  const uint8_t short_literal[3] = {10, 1, 2};
  EXPECT_EQ(packbits_decode(short_literal, out, 3), -1);
}

TEST(TiffCodecs, Lzw) {
  uint8_t out[16];
  // Five codes of 9 bits make 45 bits, which need 6 bytes. The 3 spare bits at the end are why the
  // expected number is shifted left by 3.
  ASSERT_EQ(img_lzw_encode(reinterpret_cast<const uint8_t*>("abc"), out, 3), 6);
  // Clear, 97, 98, 99, EOI in 9 bits each.
  const uint64_t bits = uint64_t{out[0]} << 40 | uint64_t{out[1]} << 32 | uint64_t{out[2]} << 24 |
                        uint64_t{out[3]} << 16 | uint64_t{out[4]} << 8 | out[5];
  const uint64_t want = ((((uint64_t{256} << 9 | 97) << 9 | 98) << 9 | 99) << 9 | 257) << 3;
  EXPECT_EQ(bits, want);
  // Long random data: several Clears, each right after code 4093 is assigned.
  std::mt19937 rng(9);
  std::vector<uint8_t> in(60000);
  // Mostly random bytes give few repeats, so the code table fills up again and again; every
  // seventh byte is from 0 to 3 to add some.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i % 7 == 0 ? rng() % 4 : rng());
  std::vector<uint8_t> enc(in.size() * 2 + 64), dec(in.size());
  const int64_t n = img_lzw_encode(in.data(), enc.data(), static_cast<int64_t>(in.size()));
  // The decoder is told the output size before its first use. That state serves both decodes below
  // and is released at the end of the test.
  ASSERT_EQ(lzw_decode_alloc(static_cast<int64_t>(dec.size())), 0);
  ASSERT_EQ(lzw_decode(enc.data(), dec.data(), n), static_cast<int64_t>(in.size()));
  EXPECT_EQ(dec, in);
  // The second Clear comes after 4093 - 258 + 1 codes and is 12 bits wide.
  int64_t at = 9;
  // Steps over the codes between the two Clears. There are 254 of 9 bits, 512 of 10, 1024 of 11
  // and 2046 of 12; with the first Clear that puts the second one at bit 43231.
  for (int k = 258; k <= 4093; ++k) at += k <= 511 ? 9 : k <= 1023 ? 10 : k <= 2047 ? 11 : 12;
  int clear = 0;
  // Codes are packed from the highest bit down: at >> 3 picks the byte, and 7 - (at & 7) the bit
  // within it.
  for (int k = 0; k < 12; ++k, ++at) clear = clear << 1 | ((enc[static_cast<size_t>(at >> 3)] >> (7 - (at & 7))) & 1);
  EXPECT_EQ(clear, 256);
  int after = 0;
  // After a Clear the width drops back to 9 bits and the table is empty, so the next code can only
  // be a plain byte, below 256.
  for (int k = 0; k < 9; ++k, ++at) after = after << 1 | ((enc[static_cast<size_t>(at >> 3)] >> (7 - (at & 7))) & 1);
  EXPECT_LT(after, 256);
  // A stream cut short keeps what it decoded and says the end code is missing.
  Capture cap;
  // Half the stream has no end code. The count returned is how many bytes are valid, so only that
  // many are compared.
  const int64_t got = lzw_decode(enc.data(), dec.data(), n / 2);
  EXPECT_TRUE(cap.has("END-OF-INFORMATION code is missing"));
  EXPECT_GT(got, 0);
  EXPECT_TRUE(std::equal(dec.begin(), dec.begin() + got, in.begin()));
  lzw_decode_free();
}

TEST(TiffCodecs, CcittRowCallsOfTheGridLibrary) {
  // The worked example row as modified Huffman: A2 E5 00 is 20 pixels of which 9 and 16 are black.
  const int32_t row[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  uint8_t out[64];
  // The runs 9, 1, 6, 1, 3 are coded as 10100, 010, 1110, 010, 1000. These 19 bits read A2 E5 and
  // then 000, which is padded to a third byte.
  ASSERT_EQ(G1DSave(row, out, 20), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), bytes({0xA2, 0xE5, 0x00}));
  // The same row as runs: the lengths add up to 20 and the values alternate from white, so both
  // encoders must give equal bytes.
  const uint16_t lengths[5] = {9, 1, 6, 1, 3};
  const uint8_t values[5] = {0, 1, 0, 1, 0};
  uint8_t out2[64];
  ASSERT_EQ(G1DSaveRuns8(5, lengths, values, out2), 3);
  EXPECT_EQ(std::memcmp(out, out2, 3), 0);
  // Decoding into a bound window, with and without inversion.
  uint8_t row8[20] = {};
  // Binds the coded bytes and the target row, with a window over pixels 8 to 17. Black pixels 9
  // and 16 therefore land at indexes 1 and 8.
  set_g3_globals(8, 10, 0, out, row8, nullptr, nullptr);
  // The decoder also needs the length of the coded strip, given after binding and before the first
  // row is expanded.
  G3StripBytes(3);
  ASSERT_EQ(G1DExpand(1, 1, 0, 20), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row8), 10), bytes({0, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
  // The same row is decoded once more, now inverted: black pixel 9 gives 0 and white pixel 8 gives
  // 1.
  ASSERT_EQ(G1DExpand(0, 0, 0, 20), 0);
  EXPECT_EQ(row8[1], 0);
  EXPECT_EQ(row8[0], 1);
  EXPECT_EQ(G1DExpand(1, 0, 1, 20), 1);  // no second row in the strip
  int16_t count = 0;
  uint16_t lens[32];
  uint8_t vals[32];
  // The runs describe the whole row, not the bound window: the first is 9 long although the window
  // begins at pixel 8.
  ASSERT_EQ(G1DExpandRuns8(1, 1, 0, 20, count, lens, vals), 0);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(lens[0], 9);
  EXPECT_EQ(vals[1], 1);
  G3Free();
  // Two rows of T.6 and back through the column table.
  const uint8_t packed[6] = {0x1C, 0x03, 0xC0, 0x00, 0x40, 0x80};
  // Each row takes 3 bytes, with the last 4 bits unused. Row 0 is black at 3 to 5 and 14 to 17,
  // row 1 at 9 and 16.
  const int n = G2DSave(packed, out, 20, 2);
  ASSERT_GT(n, 0);
  int32_t cols[3] = {3, 9, 16};
  int32_t sampled[3] = {};
  // With a column table the decoder fills sampled with one value per listed column. Row 1 gives 0,
  // 1, 1 at columns 3, 9 and 16, while row 0 would give 1, 0, 1, so picking the wrong row would
  // show.
  set_g4_globals(0, 20, 3, out, nullptr, sampled, cols);
  G4StripBytes(n);
  ASSERT_EQ(G4Expand(1, 1, 1, 20), 0);
  EXPECT_EQ(sampled[0], 0);
  EXPECT_EQ(sampled[1], 1);
  EXPECT_EQ(sampled[2], 1);
  G4Free();
}

// ---- reader checks on hand-built files ------------------------------------------------

TEST(TiffReader, ChecksAndCompletions) {
  TempDir dir("tiffchk");
  struct Row {
    std::string what;
    std::vector<std::string> strips;
    std::vector<Tag> tags;
    // The expected result of read_tiff, which needs every row to be read as well as a successful
    // open.
    bool opens;
    // Part of a message that must appear. An empty string means no message is checked, apart from
    // the extra check on the plain case.
    std::string message;
    bool strips_last = false;
  };
  // The first three bytes split into 000001 000001 000010 000011, the next three into 000011
  // 000100 000100 000000. Each row fills whole bytes, so no padding is involved.
  const std::string six = bytes({0x04, 0x10, 0x83, 0x0c, 0x41, 0x00});  // rows of four six-bit values
  // Each case changes the accepted grey image by as little as it can, so the outcome depends on
  // the named tag. Tags 293 and 317 are checked even though the image is uncompressed. Cases with
  // strips_last end the file with the strip, so the space left for it is known exactly: 9 bytes
  // for the PackBits case, a header and 8 pixels.
  const std::vector<Row> rows = {
      {"plain", {kGrey}, grey_tags(), true, ""},
      {"rgb 8,8,16", {kGrey}, grey_tags({{277, 3, {3}}, {258, 3, {8, 8, 16}}}), false,
       "Non_Standard true color image (8,8,16)"},
      {"12 bits", {kGrey}, grey_tags({{258, 3, {12}}}), false, "BitsPerSample = 12 is not supported"},
      {"compression 7", {kGrey}, grey_tags({{259, 3, {7}}}), false, "Unknown compression(7)"},
      {"group 4 options 1", {kGrey}, grey_tags({{293, 4, {1}}}), false, "Unknown CCITT group 4 options(1)"},
      {"group 4 options 4", {kGrey}, grey_tags({{293, 4, {4}}}), false, "Unknown CCITT group 4 options(4)"},
      {"group 4 options 2", {kGrey}, grey_tags({{293, 4, {2}}}), true, ""},
      {"predictor", {kGrey}, grey_tags({{317, 3, {2}}}), false, "Can't handle PREDICTION scheme"},
      {"orientation", {kGrey}, grey_tags({{274, 3, {3}}}), false, "Can't handle Orientation (3)"},
      {"palette without map", {kGrey}, grey_tags({{262, 3, {3}}}), false, "ColorMap is missing"},
      {"no byte counts", {kGrey}, grey_tags({}, {279}), true, ""},
      {"no rows per strip", {kGrey}, grey_tags({}, {278}), true, ""},
      {"two strips without counts", {kGrey.substr(0, 4), kGrey.substr(4)}, grey_tags({{278, 3, {1}}}, {279}), true, ""},
      {"reduced image", {kGrey}, grey_tags({{254, 4, {1}}}), true, "It is a reduced image"},
      {"page", {kGrey}, grey_tags({{254, 4, {2}}}), true, "It is a page of a multi-page document"},
      {"mask", {kGrey}, grey_tags({{254, 4, {4}}}), true, "It is a transparency mask"},
      {"reduced mask", {kGrey}, grey_tags({{254, 4, {5}}}), true, "It is a reduced image and a transparency mask"},
      {"old-style page", {kGrey}, grey_tags({{255, 3, {3}}}), true, "It is a page of a multi-page document"},
      {"threshold", {kGrey}, grey_tags({{263, 3, {2}}}), true, "Tag THRESHOLD = 2 is ignored"},
      {"six bits", {six}, grey_tags({{258, 3, {6}}, {256, 3, {4}}}), true, ""},
      {"packbits without counts", {bytes({0x07, 1, 2, 3, 4, 5, 6, 7, 8})}, grey_tags({{259, 3, {32773}}}, {279}), true,
       "StripByteCount is Adjusted to: 9", true},
      // Raised to the image's 8 bytes, then cut to the 6 the file holds: the second row is missing.
      {"short uncompressed strip", {kGrey.substr(0, 6)}, grey_tags({{279, 4, {5}}}), false,
       "StripByteCount is Adjusted to: 6", true},
  };
  for (const Row& r : rows) {
    const std::string path = (dir / "c.tif").string();
    write_file(path, tiff_bytes(r.strips, r.tags, false, r.strips_last));
    // A new capture for each case keeps a message of an earlier file from satisfying this one.
    Capture cap;
    Img img;
    const bool ok = read_tiff(path, img, 1);
    EXPECT_EQ(ok, r.opens) << r.what;
    if (!r.message.empty()) {
      EXPECT_TRUE(cap.has(r.message)) << r.what << ": " << (cap.lines.empty() ? "" : cap.lines.back());
    }
    // The files that open hold the same eight pixels however they were stored or completed; the
    // six-bit case has its own values.
    if (ok && r.what != "six bits") {
      ASSERT_EQ(img.px.size(), 8u) << r.what;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(img.px[static_cast<size_t>(i)], i + 1) << r.what;
    }
    if (ok && r.what == "six bits") {
      // Rows of four six-bit values take 3 bytes each: 1, 1, 2, 3 and 3, 4, 4, 0.
      EXPECT_EQ(img.px, (std::vector<int32_t>{1, 1, 2, 3, 3, 4, 4, 0})) << r.what;
    }
    // An ordinary file must be read without a single message.
    if (r.what == "plain") {
      EXPECT_TRUE(cap.lines.empty());
    }
  }
}

TEST(TiffReader, ResolutionsMakeAndColourMaps) {
  TempDir dir("tiffres");
  const std::string path = (dir / "r.tif").string();
  // Only the horizontal resolution, 300/1, is given; the vertical one must be completed from it.
  write_file(path, tiff_bytes({kGrey}, grey_tags({{282, 5, {300, 1}}})));
  tiff_fields f = header_of(path);
  EXPECT_EQ(f.XResolution, 300);
  EXPECT_EQ(f.YResolution, 300);
  double w[6];
  ASSERT_EQ(tiff_world_get(path.c_str(), w), 1);
  // Without other position tags the cell size is one over the resolution. The fourth number is
  // negative because rows run downwards.
  EXPECT_DOUBLE_EQ(w[0], 1.0 / 300);
  EXPECT_DOUBLE_EQ(w[3], -1.0 / 300);
  // The file says photometric 1, but this maker's text turns it into 0. The next file, with
  // another maker, must keep 1.
  write_file(path, tiff_bytes({kGrey}, grey_tags({{271, 2, {}, "Optimum Scan"}})));
  EXPECT_EQ(header_of(path).PhotometricInterpretation, 0u);
  write_file(path, tiff_bytes({kGrey}, grey_tags({{271, 2, {}, "Other"}})));
  EXPECT_EQ(header_of(path).PhotometricInterpretation, 1u);
  // Tag 34442 wins over the GeoTIFF tags.
  write_file(path, tiff_bytes({kGrey}, grey_tags({{34442, 2, {}, "2 0 0 -2 100 200"},
                                                  {33922, 12, {}, {}, {0, 0, 0, 5, 6, 0}},
                                                  {33550, 12, {}, {}, {1, 1, 0}}})));
  ASSERT_EQ(tiff_world_get(path.c_str(), w), 1);
  // The two sources disagree on purpose: the text gives a cell size of 2 and an origin of 100,
  // 200, the other tags a scale of 1 and a point at 5, 6.
  EXPECT_EQ(w[0], 2);
  EXPECT_EQ(w[5], 200);
  // Colour maps: 8-bit values stay, an all-zero map is blank.
  for (const bool blank : {false, true}) {
    // A map for 8 bits is 256 reds, then 256 greens, then 256 blues. Only the reds are filled,
    // which is enough for it not to be blank.
    std::vector<uint32_t> map(768, 0);
    if (!blank)
      for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    write_file(path, tiff_bytes({kGrey}, grey_tags({{262, 3, {3}}, {320, 3, map}})));
    Capture cap;
    ASSERT_EQ(img_open_rw(path.c_str(), 'r', IMG_TIFF, 1), 1);
    EXPECT_EQ(cap.has("Blank color map"), blank);
    uint8_t r[256], g[256], b[256];
    int first = 0, last = 0;
    ASSERT_EQ(img_colormap_get(first, last, r, g, b), 1);
    // Entry 200 holds 200 and must come back as it is. Treated as a 16-bit level and cut to its
    // high byte, it would be 0.
    EXPECT_EQ(r[200], blank ? 0 : 200);
    img_close_rw('r');
  }
}

TEST(TiffReader, DisplayRowsInvertForWhiteAndBlack) {
  TempDir dir("tiffdisp");
  const std::string path = (dir / "d.tif").string();
  // 1-bit rows 0xA0 (pixels 1 0 1 0), BlackIsZero: the display shows 1 where the bit is 0.
  for (const int compression : {1, 2}) {
    std::string strip = bytes({0xA0, 0x50});
    if (compression == 2) {
      // Here each row is coded by itself and starts on a new byte, so the strip is simply the two
      // results joined.
      const int32_t r0[4] = {1, 0, 1, 0}, r1[4] = {0, 1, 0, 1};
      uint8_t a[16], b[16];
      const int na = G1DSave(r0, a, 4), nb = G1DSave(r1, b, 4);
      strip = std::string(reinterpret_cast<char*>(a), static_cast<size_t>(na)) +
              std::string(reinterpret_cast<char*>(b), static_cast<size_t>(nb));
    }
    write_file(path, tiff_bytes({strip}, grey_tags({{258, 3, {1}}, {259, 3, {static_cast<uint32_t>(compression)}}})));
    img_handle h;
    ASSERT_EQ(img_open(h, path.c_str(), IMG_TIFF, 1, 1, nullptr, nullptr), 1);
    // The window covers columns 0 to 3 and rows 0 to 1, the whole image.
    ASSERT_EQ(img_window_set(h, IMG_TIFF, 0, 3, 0, 1), 1);
    img_window_prepare(h);
    ASSERT_EQ(img_row_alloc(h, IMG_TIFF), 1);
    // Row 1 is stored as 0 1 0 1, so the inverted display row is 1 0 1 0.
    ASSERT_EQ(h.row_transfer(h, 1), 0) << compression;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h.row8), 4), bytes({1, 0, 1, 0})) << compression;
    img_close_free(h);
  }
  // Display columns through the column map: window-relative source columns into the integer row.
  for (const int compression : {1, 4}) {
    std::string strip = bytes({0xA0, 0x50});
    if (compression == 4) {
      // Group 4 codes a row against the one above it, so both rows go through one call instead of
      // being joined afterwards.
      const uint8_t packed[2] = {0xA0, 0x50};
      uint8_t coded[64];
      strip = std::string(reinterpret_cast<char*>(coded), static_cast<size_t>(G2DSave(packed, coded, 4, 2)));
    }
    // Photometric 0 replaces the 1 used above, and the bits now reach the display row as stored.
    write_file(path, tiff_bytes({strip}, grey_tags({{258, 3, {1}}, {259, 3, {static_cast<uint32_t>(compression)}},
                                                     {262, 3, {0}}})));
    img_handle h;
    ASSERT_EQ(img_open(h, path.c_str(), IMG_TIFF, 1, 1, nullptr, nullptr), 1);
    ASSERT_EQ(img_window_set(h, IMG_TIFF, 1, 3, 0, 1), 1);
    // Five display columns are drawn from three window columns, the outer ones twice. Window
    // values 0 1 0 therefore become 0 0 1 0 0.
    h.col_list = {0, 0, 1, 2, 2};
    h.col_list_count = 5;
    // Starting from -1 makes a display column that was not written stand out, since pixels are 0
    // or 1.
    h.sampled_row.assign(5, -1);
    // The buffers are allocated before the window is prepared here, the reverse of the loop above,
    // so both orders are exercised.
    ASSERT_EQ(img_row_alloc(h, IMG_TIFF), 1);
    img_window_prepare(h);
    // Row 0 holds 1 0 1 0: window columns 1..3 are 0 1 0.
    ASSERT_EQ(h.row_transfer(h, 0), 0) << compression;
    EXPECT_EQ(h.sampled_row, (std::vector<int32_t>{0, 0, 1, 0, 0})) << compression;
    img_close_free(h);
  }
  // 16-bit big-endian samples: values in host order, the display shows the low byte.
  const std::string be = bytes({0x12, 0x34, 0x00, 0xFF, 0xAB, 0xCD, 0x01, 0x02});
  // tiff_bytes orders only the header, directory and tag data; strip bytes are copied as they are,
  // so the samples are listed high byte first by hand.
  write_file(path, tiff_bytes({be}, grey_tags({{258, 3, {16}}, {256, 3, {2}}}), true));
  Img img;
  ASSERT_TRUE(read_tiff(path, img, 1));
  EXPECT_EQ(img.px, (std::vector<int32_t>{0x1234, 0x00FF, 0xABCD, 0x0102}));
  img_handle h;
  ASSERT_EQ(img_open(h, path.c_str(), IMG_TIFF, 1, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_TIFF, 0, 1, 0, 1), 1);
  img_window_prepare(h);
  ASSERT_EQ(img_row_alloc(h, IMG_TIFF), 1);
  ASSERT_EQ(h.row_transfer(h, 1), 0);
  // Row 1 holds 0xABCD and 0x0102, of which the low bytes are 0xCD and 0x02.
  EXPECT_EQ(h.row16[0], 0xCD);
  EXPECT_EQ(h.row16[1], 0x02);
  img_close_free(h);
}

// ---- malformed files ------------------------------------------------------------------

TEST(TiffReader, MalformedFilesAreRefused) {
  TempDir dir("tiffbad");
  const std::string path = (dir / "m.tif").string();
  std::vector<std::pair<std::string, std::string>> files;
  std::string s = tiff_bytes({kGrey}, grey_tags());
  {
    std::string t = s;
    // Byte 4 is the low byte of the directory offset, so 16 becomes 240 in a file of 130 bytes.
    t[4] = static_cast<char>(0xF0);  // directory offset past the end
    files.emplace_back("ifd offset", t);
    t = s;
    // The directory starts at 16 with its entry count; E8 03 is 1000, low byte first.
    t[16] = static_cast<char>(0xE8), t[17] = 0x03;  // 1000 entries in a short file
    files.emplace_back("ifd count", t);
  }
  files.emplace_back("strip past the end", tiff_bytes({kGrey}, grey_tags({{273, 4, {5000}}})));
  // Each size is just below 2^31, so their sum no longer fits a signed 32-bit number.
  files.emplace_back("huge strip count", tiff_bytes({kGrey, kGrey}, grey_tags({{278, 3, {1}}, {279, 4, {0x7FFFFFF0, 0x7FFFFFF0}}})));
  {
    // A list of 2^30 offsets that the file cannot hold.
    std::string t = tiff_bytes({kGrey, kGrey}, grey_tags({{278, 3, {1}}}));
    // Two strips of 8 bytes end at 24, and the 2-byte entry count puts the first entry at 26. The
    // loop finds tag 273 (0x0111) by its two bytes and changes the top byte of its count.
    const size_t ifd = 8 + 16 + 2;
    for (size_t e = 0; e < 9; ++e)
      if (static_cast<uint8_t>(t[ifd + 12 * e]) == (273 & 0xFF) && static_cast<uint8_t>(t[ifd + 12 * e + 1]) == 1)
        t[ifd + 12 * e + 7] = 0x40;
    files.emplace_back("absurd offset list", t);
  }
  // Header 0x7F announces 128 literal bytes, but the strip holds only 2 more.
  files.emplace_back("packbits literal past the end", tiff_bytes({bytes({0x7F, 1, 2})}, grey_tags({{259, 3, {32773}}})));
  files.emplace_back("g4 garbage", tiff_bytes({bytes({0x00, 0x00, 0x01})}, grey_tags({{259, 3, {4}}, {258, 3, {1}}})));
  files.emplace_back("huge width", tiff_bytes({kGrey}, grey_tags({{256, 4, {0x7FFFFFFF}}})));
  // One strip of 60000 by 60000 pixels would decode to 3.6 billion bytes, beyond a signed 32-bit
  // size, while the file supplies only eight.
  files.emplace_back("huge lzw strip",
                     tiff_bytes({kGrey}, grey_tags({{256, 4, {60000}}, {257, 4, {60000}}, {278, 4, {60000}}, {259, 3, {5}}})));
  files.emplace_back("huge text", [&] {
    // The text takes 12 bytes with its closing zero, so it lies outside the entry. Setting the top
    // byte of the count makes it claim 0x7F00000C bytes. Tag 270 is 0x010E, stored as 14 and 1.
    std::string t = tiff_bytes({kGrey}, grey_tags({{270, 2, {}, "hello world"}}));
    const size_t ifd = 8 + 8 + 2;
    for (size_t e = 0; e < 10; ++e)
      if (static_cast<uint8_t>(t[ifd + 12 * e]) == 14 && static_cast<uint8_t>(t[ifd + 12 * e + 1]) == 1)
        t[ifd + 12 * e + 7] = 0x7F;
    return t;
  }());
  files.emplace_back("no strips", tiff_bytes({kGrey}, grey_tags({}, {273})));
  files.emplace_back("empty", "");
  // LZW codes that make no sense decode to nothing: the strip's rows are missing, not made up.
  files.emplace_back("lzw nonsense", tiff_bytes({bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}, grey_tags({{259, 3, {5}}})));
  for (const auto& [what, content] : files) {
    write_file(path, content);
    Capture cap;
    Img img;
    // A refusal may come at the open or at a later row; read_tiff reports both as false.
    EXPECT_FALSE(read_tiff(path, img, 1)) << what;
    int rows = 0, cols = 0;
    // In these three files no directory can be read, so the size and world calls must fail as
    // well. The other files are damaged elsewhere, and nothing is required of those calls there.
    if (what == "ifd offset" || what == "ifd count" || what == "empty") {
      EXPECT_EQ(tiff_size_get(path.c_str(), rows, cols), -1) << what;
      double w[6];
      EXPECT_EQ(tiff_world_get(path.c_str(), w), -1) << what;
    }
  }
}

TEST(TiffReader, DamagedFilesNeverReadOutOfBounds) {
  // Files of every compression with random bytes overwritten: whatever the
  // reader makes of them, it stays inside its buffers (checked under the
  // address sanitizer) and returns.
  TempDir dir("tiffdamage");
  std::vector<std::string> bases;
  const std::string path = (dir / "b.tif").string();
  struct Base {
    int bits, bands, option;
  } const kinds[] = {{8, 1, 5}, {8, 3, 32773}, {1, 1, 1}, {1, 1, 4}, {16, 1, 0}, {4, 1, 5}};
  for (const Base& k : kinds) {
    // A width of 45 does not fill whole bytes at 1 or 4 bits, so these files include rows that end
    // inside a byte.
    ASSERT_EQ(write_tiff(path, pattern(45, 30, k.bands, k.bits, 5, k.bits == 1), k.option), 1);
    bases.push_back(read_file(path));
  }
  // The fixed seed makes a failing round repeat in the next run.
  std::mt19937 rng(17);
  for (int t = 0; t < 600; ++t) {
    // Each round damages a new copy, so hits do not pile up. The 600 rounds give each of the six
    // files 100 turns.
    std::string s = bases[static_cast<size_t>(t) % bases.size()];
    const int hits = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < hits; ++i) s[rng() % s.size()] = static_cast<char>(rng());
    // Every seventh file is also cut short, by at least one byte and possibly to nothing. As 7 and
    // 6 share no factor, the cuts reach each kind of file in turn.
    if (t % 7 == 0) s.resize(rng() % s.size());
    write_file(path, s);
    Capture quiet;
    Img img;
    // The result is ignored because a damaged file may still be readable; what counts is that the
    // call returns. Band 0 asks for all bands, which takes the three-band file through its
    // multi-band path.
    read_tiff(path, img, 0);
    int rows = 0, cols = 0;
    double w[6];
    tiff_size_get(path.c_str(), rows, cols);
    tiff_world_get(path.c_str(), w);
  }
}
