// CCITT coding: the worked example bit for bit, round trips over awkward
// widths and patterns, and exchange with libtiff's tiffcp where installed.
#include "vkgridio/ccitt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

using namespace ccitt;
using testsupport::have_tool;
using testsupport::TempDir;

namespace {

// Bit 0 of the string becomes the top bit of byte 0, so the leftmost pixel is the most significant
// bit and '1' is black. A last partial byte is filled out with zeros: the 20 characters of kRef
// give 0x1C, 0x03, 0xC0.
std::vector<uint8_t> pack(const std::string& bits) {
  std::vector<uint8_t> row((bits.size() + 7) / 8, 0);
  for (size_t x = 0; x < bits.size(); ++x)
    if (bits[x] == '1') row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return row;
}

// Expands each byte from its top bit down, the reverse of pack, so an encoded strip can be matched
// against code words written out as text. The result includes the padding bits of the last byte.
std::string bitstring(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 7; i >= 0; --i) s += ((b >> i) & 1) ? '1' : '0';
  return s;
}

using Image = std::vector<std::vector<uint8_t>>;

// Rows start as zero bytes and just the pixels below width are set, so bits past the width stay
// zero. Callers rely on that when they compare whole images with ==.
Image random_image(int width, int rows, double p_black, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution black(p_black);
  Image img(static_cast<size_t>(rows), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8), 0));
  for (auto& row : img) {
    // Runs of random length make long make-up codes appear too.
    int x = 0, colour = black(rng);
    // The max keeps the range valid at widths 1 and 2, where width / 3 is 0 and the upper bound
    // would fall below the lower one.
    std::uniform_int_distribution<int> len(1, std::max(1, width / 3));
    while (x < width) {
      // A p_black of exactly 0.5 selects noise: one pixel per step, each with a freshly drawn
      // colour. Any other value draws run lengths, and p_black then decides just the colour of the
      // row's first run, since the colour flips after each one.
      int n = p_black == 0.5 ? 1 : len(rng);
      for (int i = 0; i < n && x < width; ++i, ++x)
        if (colour) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      colour = p_black == 0.5 ? black(rng) : colour ^ 1;
    }
  }
  return img;
}

// Each call builds a new Encoder, so a two-dimensional scheme starts without a reference row from
// an earlier strip. finish comes after the last row and yields the completed strip.
std::vector<uint8_t> encode(const Image& img, int width, Params p) {
  Encoder e(width, p);
  for (const auto& row : img) e.add_packed(row.data());
  return e.finish();
}

// A row that fails to decode is reported without stopping the test, so the image still comes back
// with the requested number of rows and the caller's comparison runs as well.
Image decode(const std::vector<uint8_t>& strip, int width, int rows, Params p) {
  Decoder d(strip, width, p);
  Image img(static_cast<size_t>(rows), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8), 0));
  for (auto& row : img)
    if (!d.next_packed(row.data())) ADD_FAILURE() << "row " << d.rows_decoded() << " did not decode";
  return img;
}

// As runs, kRef is 3 white, 3 black, 8 white, 4 black, 2 white, and kRow is 9 white, 1 black, 6
// white, 1 black, 3 white. Both add up to 20 pixels, the width given to the encoders.
const std::string kRef = "00011100000000111100";
const std::string kRow = "00000000010000001000";

}  // namespace

TEST(CcittExample, ModifiedHuffmanRowBytes) {
  Params mh{Scheme::ModifiedHuffman};
  Encoder e(20, mh);
  e.add_packed(pack(kRow).data());
  // The runs 9, 1, 6, 1, 3 code as 10100 010 1110 010 1000, which is 19 bits. Zero padding to 24
  // gives A2 E5 00.
  EXPECT_EQ(e.finish(), (std::vector<uint8_t>{0xA2, 0xE5, 0x00}));
  Params lsb = mh;
  lsb.lsb_first = true;
  Encoder e2(20, lsb);
  e2.add_packed(pack(kRow).data());
  // Same code bits with each byte mirrored: A2 (10100010) becomes 45 (01000101) and E5 becomes A7.
  EXPECT_EQ(e2.finish(), (std::vector<uint8_t>{0x45, 0xA7, 0x00}));
}

TEST(CcittExample, Group4StripBits) {
  Encoder e(20, Params{Scheme::Group4});
  e.add_packed(pack(kRef).data());
  e.add_packed(pack(kRow).data());
  std::string bits = bitstring(e.finish());
  // The first piece codes kRef against an all-white line: horizontal W3 B3, horizontal W8 B4, then
  // vertical 0 for the row end. The second codes kRow against kRef: pass (0001), horizontal W3 B1
  // (001 1000 010), right 2 (000011), left 1 (010), vertical 0 (1). The third is the end-of-block
  // mark, two end-of-line codes.
  std::string expect = "001100010001100110111" "000100110000100000110101" "000000000001000000000001";
  ASSERT_GE(bits.size(), expect.size());
  EXPECT_EQ(bits.substr(0, expect.size()), expect);
  EXPECT_EQ(bits.size() % 8, 0u);
  // The codes take 21 + 24 + 24 = 69 bits, so whatever follows them up to the byte boundary must
  // be zero.
  EXPECT_EQ(bits.find('1', expect.size()), std::string::npos);
}

// Each row opens with an end-of-line code and a tag bit: 1 for a row coded on its own, 0 for one
// coded against the row above. The second row's bits equal those in the Group 4 test because the
// reference row is the same. Just the prefix is compared, so what finish appends is not checked
// here.
TEST(CcittExample, Group3TwoDimensionalAlternatesRows) {
  Params p{Scheme::Group3, true};
  Encoder e(20, p);
  e.add_packed(pack(kRef).data());
  e.add_packed(pack(kRow).data());
  std::string bits = bitstring(e.finish());
  // MH(ref) = W3 B3 W8 B4 W2.
  std::string expect = "000000000001" "1" "1000" "10" "10011" "011" "0111" "000000000001" "0" "000100110000100000110101";
  EXPECT_EQ(bits.substr(0, expect.size()), expect);
}

TEST(CcittRoundTrip, AllSchemesAndAwkwardWidths) {
  // Widths sit on either side of byte edges and of 64, where a run first needs a make-up code
  // ahead of its terminating code.
  const int widths[] = {1, 2, 7, 8, 9, 17, 31, 63, 64, 65, 127, 1728, 2560, 2561, 2624, 5200};
  const Params schemes[] = {
      {Scheme::ModifiedHuffman}, {Scheme::Group3}, {Scheme::Group3, false, true},
      {Scheme::Group3, true}, {Scheme::Group3, true, true}, {Scheme::Group4},
      {Scheme::Group4, false, false, true}};
  unsigned seed = 1;
  for (int w : widths)
    for (double p : {0.5, 0.03})
      for (const Params& s : schemes) {
        Image img = random_image(w, 5, p, seed++);
        Image back = decode(encode(img, w, s), w, 5, s);
        ASSERT_EQ(back, img) << "width " << w << " scheme " << static_cast<int>(s.scheme);
      }
}

TEST(CcittRoundTrip, SolidRowsAndSinglePixelAlternation) {
  // Solid rows reach runs that random_image cannot, as it stops at a third of the width. A run of
  // 2561 needs the 2560 make-up code plus 1, and 5200 needs 2560 twice, then 64 and 16.
  for (int w : {1, 7, 32, 1728, 2561, 5200}) {
    Image img(3, std::vector<uint8_t>(static_cast<size_t>((w + 7) / 8), 0));
    std::fill(img[1].begin(), img[1].end(), 0xFF);
    std::fill(img[2].begin(), img[2].end(), 0xAA);  // black first, single pixels: W + 1 runs
    for (const Params& s : {Params{Scheme::ModifiedHuffman}, Params{Scheme::Group4}, Params{Scheme::Group3, true}}) {
      Image back = decode(encode(img, w, s), w, 3, s);
      // Bits past the width are padding: compare the meaningful ones.
      for (size_t r = 0; r < 3; ++r)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ((back[r][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1,
                    (img[r][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1)
              << "w " << w << " row " << r << " x " << x;
    }
  }
}

TEST(CcittDecoder, CorruptDataIsRefused) {
  std::vector<uint8_t> junk{0x00, 0x00, 0x00};  // no code starts with so many zeros
  Decoder d(junk, 20, Params{Scheme::Group4});
  std::vector<int> runs;
  EXPECT_FALSE(d.next_runs(runs));
  Decoder empty(std::span<const uint8_t>(), 20, Params{Scheme::ModifiedHuffman});
  EXPECT_FALSE(empty.next_runs(runs));
  // A run longer than the row is corrupt, not an overrun.
  Encoder e(100, Params{Scheme::ModifiedHuffman});
  // 100 white pixels take 13 bytes. Decoded at width 50, the single run of 100 overshoots the row
  // and must be refused.
  std::vector<uint8_t> row(13, 0);
  e.add_packed(row.data());
  std::vector<uint8_t> strip = e.finish();
  Decoder narrow(strip, 50, Params{Scheme::ModifiedHuffman});
  EXPECT_FALSE(narrow.next_runs(runs));
}

// ---- Exchange with tiffcp (libtiff-tools) ----

namespace {

void put16(std::string& s, uint16_t v) { s.push_back(static_cast<char>(v & 0xff)); s.push_back(static_cast<char>(v >> 8)); }
void put32(std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); }

// A minimal little-endian bilevel TIFF with one strip.
std::string tiff_file(int width, int rows, int compression, uint32_t t4opts, int fill_order,
                      const std::vector<uint8_t>& strip) {
  struct Tag { uint16_t id, type; uint32_t value; };
  // Photometric value 0 (tag 262) means white is zero, matching the set-bit-is-black rows used
  // here. Tag 273, the strip offset, holds 0 until the directory's size is known.
  std::vector<Tag> tags = {{256, 4, static_cast<uint32_t>(width)}, {257, 4, static_cast<uint32_t>(rows)},
                           {258, 3, 1}, {259, 3, static_cast<uint32_t>(compression)}, {262, 3, 0},
                           {266, 3, static_cast<uint32_t>(fill_order)}, {273, 4, 0}, {277, 3, 1},
                           {278, 4, static_cast<uint32_t>(rows)}, {279, 4, static_cast<uint32_t>(strip.size())}};
  if (compression == 3) tags.push_back({292, 4, t4opts});
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
  // The strip follows the 8-byte header, the 2-byte entry count, 12 bytes per entry and the 4-byte
  // next-directory offset. Ten tags put it at 134, eleven at 146. Any change to what is written
  // below must keep this sum right.
  uint32_t ifd = 8, data = ifd + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  std::string s = "II";
  put16(s, 42);
  put32(s, ifd);
  put16(s, static_cast<uint16_t>(tags.size()));
  for (const Tag& t : tags) {
    put16(s, t.id);
    put16(s, t.type);
    put32(s, 1);
    uint32_t v = t.id == 273 ? data : t.value;
    // A 16-bit value occupies the first half of the 4-byte value field, so the zero padding goes
    // after it.
    if (t.type == 3) { put16(s, static_cast<uint16_t>(v)); put16(s, 0); }
    else put32(s, v);
  }
  put32(s, 0);
  s.append(reinterpret_cast<const char*>(strip.data()), strip.size());
  return s;
}

// Each char passes through uint8_t first, since a signed char of 0x80 or more would otherwise
// sign-extend and spoil the higher bytes.
uint32_t get32(const std::string& s, size_t o) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[o])) | static_cast<uint32_t>(static_cast<uint8_t>(s[o + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[o + 2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[o + 3])) << 24;
}
uint16_t get16(const std::string& s, size_t o) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[o]) | static_cast<uint8_t>(s[o + 1]) << 8);
}

// The concatenated strips of a little-endian TIFF written by tiffcp, and
// its compression and options.
struct Strips { std::vector<std::vector<uint8_t>> strips; int compression = 1; uint32_t t4 = 0; int fill = 1; int rows_per_strip = 0; };
// Walks the first directory, then slices the strips. Fields whose tag is absent keep the defaults
// in Strips.
Strips read_strips(const std::string& s) {
  Strips out;
  size_t ifd = get32(s, 4);
  int n = get16(s, ifd);
  std::vector<uint32_t> offs, counts;
  auto values = [&](size_t e) {
    uint16_t type = get16(s, e + 2);
    uint32_t count = get32(s, e + 4);
    std::vector<uint32_t> v;
    size_t sz = type == 3 ? 2 : 4;
    // Values totalling 4 bytes or less sit inside the entry itself; otherwise the field holds
    // their file offset. Two 16-bit counts are inline, while three 32-bit offsets take 12 bytes
    // and live elsewhere.
    size_t at = count * sz <= 4 ? e + 8 : get32(s, e + 8);
    for (uint32_t i = 0; i < count; ++i) v.push_back(type == 3 ? get16(s, at + i * 2) : get32(s, at + i * 4));
    return v;
  };
  for (int i = 0; i < n; ++i) {
    size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
    uint16_t id = get16(s, e);
    std::vector<uint32_t> v = values(e);
    if (id == 259) out.compression = static_cast<int>(v[0]);
    if (id == 266) out.fill = static_cast<int>(v[0]);
    if (id == 278) out.rows_per_strip = static_cast<int>(v[0]);
    if (id == 292) out.t4 = v[0];
    if (id == 273) offs = v;
    if (id == 279) counts = v;
  }
  // Slicing waits until the loop ends because offsets and byte counts come from separate tags and
  // are paired by index.
  for (size_t i = 0; i < offs.size(); ++i)
    out.strips.emplace_back(s.begin() + offs[i], s.begin() + offs[i] + counts[i]);
  return out;
}

}  // namespace

TEST(CcittTiffcp, ToolReadsWhatWeWrite) {
  if (!have_tool("tiffcp")) GTEST_SKIP() << "tiffcp (libtiff-tools) not installed";
  TempDir dir("ccitt");
  struct Case { int compression; uint32_t t4; Params p; };
  // The second number is the T4 options field: 1 marks two-dimensional coding, 4 marks fill bits
  // before end-of-line codes, and 5 is both.
  const Case cases[] = {{2, 0, {Scheme::ModifiedHuffman}}, {3, 0, {Scheme::Group3}},
                        {3, 1, {Scheme::Group3, true}}, {3, 5, {Scheme::Group3, true, true}},
                        {4, 0, {Scheme::Group4}}};
  for (int w : {9, 65, 1728, 2625}) {
    Image img = random_image(w, 1, 0.03, static_cast<unsigned>(w));  // one row: avoids the tool's multi-row MH defect
    for (const Case& c : cases) {
      for (int fill_order : {1, 2}) {
        Params p = c.p;
        // The encoder's bit order and the file's fill order tag must agree, or the tool would read
        // each byte mirrored.
        p.lsb_first = fill_order == 2;
        std::string f = tiff_file(w, 1, c.compression, c.t4, fill_order, encode(img, w, p));
        testsupport::write_file(dir / "in.tif", f);
        auto r = testsupport::run({"/bin/sh", "-c", "tiffcp -c none in.tif out.tif"}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Strips s = read_strips(testsupport::read_file(dir / "out.tif"));
        ASSERT_EQ(s.compression, 1);
        std::vector<uint8_t> raw = s.strips.at(0);
        // Fill order 2 stores the leftmost pixel in the lowest bit, so each byte is mirrored back
        // (0x01 becomes 0x80) before comparing with img.
        if (s.fill == 2)
          for (uint8_t& b : raw) { uint8_t r2 = 0; for (int i = 0; i < 8; ++i) r2 = static_cast<uint8_t>(r2 | (((b >> i) & 1) << (7 - i))); b = r2; }
        raw.resize(img[0].size());
        EXPECT_EQ(raw, img[0]) << "width " << w << " compression " << c.compression << " t4 " << c.t4;
      }
    }
  }
}

// Checks both directions on the same strips: the tool's bytes must decode to the source rows, and
// encoding those rows must reproduce the tool's bytes, end codes and padding included.
TEST(CcittTiffcp, WeReadWhatToolWritesByteForByte) {
  if (!have_tool("tiffcp")) GTEST_SKIP() << "tiffcp (libtiff-tools) not installed";
  TempDir dir("ccitt");
  const int w = 131, rows = 7;
  Image img = random_image(w, rows, 0.03, 99);
  std::vector<uint8_t> raw;
  for (auto& r : img) raw.insert(raw.end(), r.begin(), r.end());
  testsupport::write_file(dir / "plain.tif", tiff_file(w, rows, 1, 0, 1, raw));
  struct Case { const char* opt; Params p; };
  const Case cases[] = {{"g3", {Scheme::Group3}}, {"g3:fill", {Scheme::Group3, false, true}},
                        {"g3:2d", {Scheme::Group3, true}}, {"g3:2d:fill", {Scheme::Group3, true, true}},
                        {"g4", {Scheme::Group4}}};
  for (const Case& c : cases) {
    std::string cmd = std::string("tiffcp -c ") + c.opt + " -r 3 plain.tif coded.tif";
    auto r = testsupport::run({"/bin/sh", "-c", cmd}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Strips s = read_strips(testsupport::read_file(dir / "coded.tif"));
    // The row arithmetic below assumes three rows per strip, so a different layout stops the test
    // here.
    ASSERT_EQ(s.rows_per_strip, 3);
    for (size_t k = 0; k < s.strips.size(); ++k) {
      // The last strip is short: 7 rows split as 3, 3, 1, and for k = 2 this gives min(3, 7 - 6) =
      // 1.
      int n = std::min(3, rows - static_cast<int>(k) * 3);
      Image part(img.begin() + static_cast<long>(k) * 3, img.begin() + static_cast<long>(k) * 3 + n);
      EXPECT_EQ(decode(s.strips[k], w, n, c.p), part) << c.opt << " strip " << k;
      EXPECT_EQ(encode(part, w, c.p), s.strips[k]) << c.opt << " strip " << k << " bytes differ";
    }
  }
}
