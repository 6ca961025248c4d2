// CGM interpreter reading: binary operands and partitions, the character
// record reader, and the character and clear-text framing and operand
// readers, each on small metafile fragments.
#include <cmath>
#include <cstring>
#include <functional>

#include "interp_read_util.h"

using namespace cgxtest;

namespace {
// Puts the high half first, so the bytes come out big-endian whatever the host's own order.
std::string be32(uint32_t v) { return Bin::u16(static_cast<int>(v >> 16)) + Bin::u16(static_cast<int>(v & 0xFFFF)); }

// Copies the bits through memcpy and sends the upper word first, giving the big-endian layout of a
// 64-bit real; bit patterns such as NaN or a subnormal pass through unchanged.
std::string double_bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return be32(static_cast<uint32_t>(u >> 32)) + be32(static_cast<uint32_t>(u));
}

const std::string kEscSt = "\x1b\\";  // an empty opening of a character metafile
}  // namespace

TEST(CgmReadBinary, FieldsSplitAcrossPartitionsAndRecordsComeOutWhole) {
  // Ten 16-bit integers in partitions of 3, 5 and 12 bytes, read through
  // 6-byte records: values straddle both kinds of boundary.
  std::string data;
  for (int k = 0; k < 10; ++k) data += Bin::u16(1000 + k * 111);
  Bin b;
  // The break after 3 bytes cuts the second integer, 1111, in two; the one after 8 bytes falls
  // between the fourth and fifth. Only the last partition may be padded, so the second partition's
  // control word follows directly on the third data byte.
  b.parts(4, 1, {data.substr(0, 3), data.substr(3, 5), data.substr(8)}).el(0, 2);
  Reader r(b.b, 1, 6);
  ASSERT_EQ(r.header(), 0);
  EXPECT_EQ(r->cdopcl, 4);
  int st = 0;
  // Asks for two more operands than the element holds; the status is then the count delivered, 10,
  // and the list shrinks to it.
  auto v = r.params(kCgxI, 12, st);
  ASSERT_EQ(st, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], 1000 + k * 111) << k;
  EXPECT_EQ(r.header(), 0);
  EXPECT_EQ(r->cdopcl * 100 + r->cdopid, 2);
}

TEST(CgmReadBinary, OddListsPadToTheNextHeader) {
  Bin b;
  // The one-byte lists of (1, 9) are odd, so el() adds a zero byte that its length field leaves
  // out. The values in file order are 7, 3, 5, 4, which gives 7 - 2k and 3 + k below.
  b.el(1, 9, std::string(1, '\x07')).el(1, 1, Bin::u16(3)).el(1, 9, std::string(1, '\x05')).el(1, 1, Bin::u16(4));
  // Records of even and odd lengths alike.
  for (int record : {80, 3}) {
    Reader r(b.b, 1, record);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(r.header(), 0) << record;
      int st = 0;
      EXPECT_EQ(r.params(kCgxCI, 1, st)[0], 7 - 2 * k) << record;
      // The operand has been read but the pad byte has not; the skip has to step over it or the
      // next header would start one byte early.
      ASSERT_EQ(r.skip(), 0);
      ASSERT_EQ(r.header(), 0) << record;
      EXPECT_EQ(r->cdopcl * 100 + r->cdopid, 101) << record;
      EXPECT_EQ(r.params(kCgxI, 1, st)[0], 3 + k) << record;
    }
  }
}

TEST(CgmReadBinary, OperandsByPrecision) {
  struct Case {
    const char* name;
    std::function<void(CgxContext&)> set;
    int type;
    std::string bytes;
    std::vector<float> values;
    int status;
  };
  auto floating64 = [](CgxContext& cx) {
    cx.prec.real_floating = true;
    cx.prec.real_exp = 12;
    cx.prec.real_frac = 52;
  };
  auto vdc_fixed32 = [](CgxContext& cx) {
    cx.desc.vdc_type = 1;
    cx.prec.vdc_fixed = 32;
  };
  // A positive status is the number of operands read and a negative one an error code. Fixed-point
  // reals are a signed whole part plus an unsigned fraction: -3 with 0x40000000 / 2^32 = 0.25
  // gives -2.75, and 2 with 0x8000 / 2^16 = 0.5 gives 2.5. 1e-310 is too small for a single and is
  // refused rather than turned into zero, while a true zero passes.
  const Case cases[] = {
      {"doubles to singles", floating64, kCgxR, double_bits(1.5) + double_bits(0) + double_bits(-2.25), {1.5f, 0, -2.25f}, 3},
      {"not a number", floating64, kCgxR, double_bits(NAN), {}, -25},
      {"underflow", floating64, kCgxR, double_bits(1e-310), {}, -42},
      {"VDC fixed 32, real 16", vdc_fixed32, kCgxVDC, be32(static_cast<uint32_t>(-3)) + be32(0x40000000u), {-2.75f}, 1},
      {"real fixed 16", [](CgxContext&) {}, kCgxR, Bin::u16(2) + Bin::u16(0x8000), {2.5f}, 1},
      {"name before NAME PRECISION", [](CgxContext&) {}, kCgxName, Bin::u16(0xFFFE), {-2}, 1},
      {"unsigned colour index", [](CgxContext&) {}, kCgxCI, "\xFF", {255}, 1},
      {"run-length colour list",
       [](CgxContext& cx) { cx.run_length = true; },
       kCgxColourList,
       Bin::u16(5) + "\x02" + Bin::u16(3) + "\x09",
       {5, 2, 3, 9},
       4},
  };
  for (const Case& c : cases) {
    Bin b;
    b.el(4, 1, c.bytes);
    Reader r(b.b, 1);
    // Comes after the constructor, which sets the metafile defaults and would otherwise overwrite
    // these precisions.
    c.set(*r);
    ASSERT_EQ(r.header(), 0) << c.name;
    int st = 0;
    auto v = r.params(c.type, 8, st);
    EXPECT_EQ(st, c.status) << c.name;
    // After an error params() leaves the list at its full eight entries, so comparing it with the
    // empty expected list would fail.
    if (st > 0) {
      EXPECT_EQ(v, c.values) << c.name;
    }
  }
}

TEST(CgmReadBinary, StringsWholeInPiecesEmptyAndShort) {
  Bin b;
  std::string long_text(300, 'q');
  // The 300-character string is put together by hand: Bin::str writes a one-byte count, which
  // cannot hold 300. The byte 0xFF announces a 16-bit length instead.
  b.el(7, 1, Bin::str("") + Bin::str("abcdef") + "\xFF" + Bin::u16(300) + long_text + Bin::str("xy"));
  Reader r(b.b, 1);
  ASSERT_EQ(r.header(), 0);
  int st = 0;
  EXPECT_EQ(r.string(10, st), "");
  EXPECT_EQ(st, 1);
  // Status 2 means that the capacity ran out with text remaining, and the next call carries on
  // from there; status 1 marks the end of the string.
  EXPECT_EQ(r.string(4, st), "abcd");
  EXPECT_EQ(st, 2);
  EXPECT_EQ(r.string(4, st), "ef");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(r.string(1000, st), long_text);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(r.string(1000, st), "xy");
  EXPECT_EQ(st, 1);
  // A length past the element's data.
  Bin bad;
  // Leaves the count byte, 6, followed by just three characters.
  bad.el(7, 1, Bin::str("abcdef").substr(0, 4));
  Reader rb(bad.b, 1);
  ASSERT_EQ(rb.header(), 0);
  rb.string(100, st);
  EXPECT_EQ(st, -36);
}

TEST(CgmReadCharacterRecords, LineStructureAndSubstitutions) {
  // Builds n lines of len characters plus CR LF, line k filled with the letter 'A' + k. The
  // opening counts towards the first line's length, so that line holds len - 2 letters.
  auto lines = [](int n, int len) {
    std::string s;
    for (int k = 0; k < n; ++k) {
      std::string line = k == 0 ? kEscSt : "";
      while (static_cast<int>(line.size()) < len) line += static_cast<char>('A' + k);
      s += line + "\r\n";
    }
    return s;
  };
  // Fills the record once and unpacks it as bytes. Each word holds four, the first in its top
  // bits, and buffer_bits tells how much of the record is valid.
  auto fill = [](Reader& r) {
    int st = 0;
    cgx_fill_buffer(*r, st);
    EXPECT_EQ(st, 0);
    std::string out;
    for (long i = 0; i < r->buffer_bits / 8; ++i) out += static_cast<char>((r->record[i >> 2] >> (24 - 8 * (i & 3))) & 0xFF);
    return out;
  };
  {
    Reader r(lines(6, 80), 2);
    EXPECT_EQ(r->chr.kind, 2);
    EXPECT_EQ(r->chr.q, 80);
    std::string a = fill(r), b = fill(r);
    // The two opening characters are already consumed, so an 80-byte record takes 78 letters from
    // the first line and two from the second.
    EXPECT_EQ(a, std::string(78, 'A') + std::string(2, 'B'));  // line ends dropped
    EXPECT_EQ(b.find('\r'), std::string::npos);
  }
  {
    std::string text = lines(6, 80);
    // A line with its CR LF takes 82 bytes, so this removes a character inside the fourth line.
    // One uneven line is enough to change the kind, and line ends then stay in the data.
    text.erase(3 * 82 + 5, 1);  // the fourth line is one short
    Reader r(text, 2);
    EXPECT_EQ(r->chr.kind, 3);
    EXPECT_EQ(fill(r).substr(78, 2), "\r\n");
  }
  {
    Reader r(kEscSt + std::string(300, 'z') + "\n", 2);
    EXPECT_EQ(r->chr.kind, 3);
    EXPECT_EQ(r->chr.s, 80);
  }
  {
    // "~@" declares NUL; a raw NUL is then ignored; "~A" undeclared stays.
    Reader r("~@" + kEscSt + "x~@y" + std::string(1, '\0') + "z~A\xFF\x80", 2, 9);
    // The explicit length keeps the embedded NUL, at which a plain literal would be cut off.
    EXPECT_EQ(fill(r), std::string("x\0yz~A\xFF\x80", 8));
  }
  {
    // A tilde in the last place is stored alone; its partner starts the
    // next fill.
    Reader r(kEscSt + "abc~Ade", 2, 4);
    EXPECT_EQ(fill(r), "abc~");
    EXPECT_EQ(fill(r), "Ade");
    int st = 0;
    cgx_fill_buffer(*r, st);
    EXPECT_EQ(st, -24);
  }
  {
    int st = 0;
    Reader r("~Q" + kEscSt, 2);  // Q declares control character 17
    cgx_fill_buffer(*r, st);
    EXPECT_EQ(st, 0);
    Reader bad("~!" + kEscSt, 2);
    cgx_fill_buffer(*bad, st);
    EXPECT_EQ(st, -19);
  }
}

TEST(CgmReadCharacter, BasicIntegersRealsColoursAndOpcodes) {
  // A lone byte carries a sign in 0x10 and four value bits; 0x20 says that another byte with five
  // more bits follows, so 61 40 is 1 * 32 + 0 = 32. Reals here are such integers over 1024: 61 60
  // 40 is 1024, or 1.0, and 48 is 8, or 0.0078125. Colour bytes interleave two bits each of red,
  // green and blue: 67 is 100 111, giving 3, 1, 1.
  struct Case {
    std::string bytes;
    int type;
    std::vector<float> values;
  } cases[] = {
      {"\x41\x51\x60\x45\x61\x40", kCgxI, {1, -1, 5, 32}},
      {"\x61\x60\x40\x48", kCgxR, {1.0f, 0.0078125f}},
      // Direct colours at 6 bits: three bytes each, the next on a byte.
      {"\x40\x40\x67\x40\x48\x41", kCgxCD, {3, 1, 1, 0, 0, 9}},
  };
  for (const Case& c : cases) {
    // 22 is the opcode of (4, 3); the closing 20 is another opcode, which ends the operand list.
    Reader r(kEscSt + "\x22" + c.bytes + "\x20", 2);
    ASSERT_EQ(r.header(), 0);
    EXPECT_EQ(r->cdopcl * 100 + r->cdopid, 403);
    int st = 0;
    EXPECT_EQ(r.params(c.type, 8, st), c.values) << c.bytes;
  }
  Reader bad(kEscSt + "\x38\x20", 2);
  EXPECT_EQ(bad.header(), -2);
}

TEST(CgmReadCharacter, ColourListsByPackingMode) {
  // Results are pairs of run count and index, with a count of 1 supplied where the mode has none.
  // Packed 41 5C 60 is 000001 011100 100000, which regroups into 00000101 = 5 and 11001000 = 200,
  // with two bits left over. In the last mode 47 43 is index 7 then count 3, delivered as 3, 7.
  struct Case {
    const char* name;
    std::string bytes;  // the packing mode first
    std::vector<float> values;
  } cases[] = {
      // Indexes 5 and 200 at 8 bits, six bits to a byte across bytes.
      {"packed", "\x41\x41\x5C\x60", {1, 5, 1, 200}},
      {"basic integers", "\x40\x47\x61\x48", {1, 7, 1, 40}},
      {"index then count", "\x42\x47\x43\x61\x48\x41", {3, 7, 1, 40}},
  };
  for (const Case& c : cases) {
    Reader r(kEscSt + "\x22" + c.bytes + "\x20", 2);
    ASSERT_EQ(r.header(), 0);
    // Has the next read take the packing mode from the front of the list; the read clears the
    // flag, so a later call would go on with colours.
    r->colour_list_start = true;
    r->local_colour_prec = 8;
    int st = 0;
    EXPECT_EQ(r.params(kCgxColourList, 4, st), c.values) << c.name;
    EXPECT_FALSE(r->colour_list_start);
  }
}

TEST(CgmReadCharacter, IncrementalPointsAndDisplacementMode) {
  // First point (10, 20), offsets (1, -1); then a list switched to the
  // displacement mode whose codes 00 repeat the perimeter position.
  Reader r(kEscSt + "\x20" + "\x4A\x61\x44\x41\x51" + "\x21" + "\x4A\x61\x44\x50\x41\x40" + "\x20", 2);
  ASSERT_EQ(r.header(), 0);
  // Marks the first pair as absolute; later pairs are added to the point before. 61 44 is 32 + 4 =
  // 36, so the offset (1, -1) leads from (10, 36) to (11, 35).
  r->point_list_start = true;
  int st = 0;
  EXPECT_EQ(r.params(kCgxIncrPoint, 10, st), (std::vector<float>{10, 36, 11, 35}));
  ASSERT_EQ(r.skip(), 0);
  ASSERT_EQ(r.header(), 0);
  r->point_list_start = true;
  // The byte 40 holds three codes 00, but room for six values stops the read after the first point
  // and two steps.
  auto v = r.params(kCgxIncrPoint, 6, st);
  ASSERT_EQ(st, 6);
  EXPECT_TRUE(r->displacement);
  // Position 0 on the right side: one unit to the right each time.
  EXPECT_EQ(v, (std::vector<float>{10, 36, 11, 36, 12, 36}));
  // Codes 10 (1) and 1100 (2): positions 1 and 3 on the square's perimeter.
  Reader w(kEscSt + "\x20" + "\x4A\x61\x44\x50\x41\x6C" + "\x20", 2);
  ASSERT_EQ(w.header(), 0);
  w->point_list_start = true;
  // 6C holds the bits 10 1100. Each code moves the position on from the last one: 0 + 1 = 1 is the
  // step (1, 1), and 1 + 2 = 3 is the step (-1, 1).
  EXPECT_EQ(w.params(kCgxIncrPoint, 6, st), (std::vector<float>{10, 36, 11, 37, 10, 38}));
}

TEST(CgmReadCharacter, StringsComeInPiecesAndSkipsStepOverThem) {
  Reader r(kEscSt + "\x37\x21\x40\x1bXab0 1\"cd\x1b\\" + "\x20", 2);
  ASSERT_EQ(r.header(), 0);
  EXPECT_EQ(r->cdopcl * 100 + r->cdopid, 701);
  int st = 0;
  EXPECT_EQ(r.params(kCgxE, 1, st)[0], 0);
  EXPECT_EQ(r.string(5, st), "ab0 1");
  EXPECT_EQ(st, 2);
  EXPECT_EQ(r.string(5, st), "\"cd");
  EXPECT_EQ(st, 1);
  Reader s(kEscSt + "\x37\x21\x40\x1bXab0 1\"cd\x1b\\" + "\x20", 2);
  ASSERT_EQ(s.header(), 0);
  ASSERT_EQ(s.skip(), 0);  // not stopped by the opcode-like bytes inside
  ASSERT_EQ(s.header(), 0);
  EXPECT_EQ(s->cdopcl * 100 + s->cdopid, 401);
}

TEST(CgmReadClearText, NamesTerminatorsAndSkips) {
  // Names match without regard to case or underscores, empty elements are passed over, and a
  // semicolon inside quotes or a % comment does not end an element.
  Reader r("line_colr 1;;; LINE 1,2; MESSAGE 'a;b' \"c;d\" ; %; comment% CLIP on;", 3);
  struct Want {
    int cls, id;
  } want[] = {{5, 4}, {4, 1}, {7, 1}, {3, 6}};
  for (const Want& w : want) {
    ASSERT_EQ(r.header(), 0);
    EXPECT_EQ(r->cdopcl * 100 + r->cdopid, w.cls * 100 + w.id);
    ASSERT_EQ(r.skip(), 0);
  }
  EXPECT_EQ(r.header(), -24);
  Reader bad("NOSUCH 1;", 3);
  EXPECT_EQ(bad.header(), -2);
}

TEST(CgmReadClearText, NumbersKeywordsAndTheirFailures) {
  // Digits must suit their base, so 2#102 fails, as do lower-case hexadecimal digits and a value
  // beyond 32 bits. Keyword values depend on the element: RIGHT is 0 for (5, 17) but 3 for (5,
  // 18). In the colour list each direct colour is preceded by a run count of 1.
  struct Case {
    const char* text;
    int type;
    int cls, id;
    std::vector<float> values;
    int status;
  } cases[] = {
      {"16#1F -8#17 12", kCgxI, 4, 1, {31, -15, 12}, 3},
      {"2#102", kCgxI, 4, 1, {}, -13},
      {"16#ff", kCgxI, 4, 1, {}, -13},
      {"99999999999", kCgxI, 4, 1, {}, -13},
      {"1.5E-2 -.5 3e2", kCgxR, 4, 1, {0.015f, -0.5f, 300}, 3},
      {"1.2x", kCgxR, 4, 1, {}, -13},
      {"solid SOLID HAT_CH", kCgxE, 5, 22, {1, 1, 3}, 3},
      {"RIGHT DOWN", kCgxE, 5, 17, {0, 3}, 2},
      {"RIGHT", kCgxE, 5, 18, {3}, 1},
      {"SIDEWAYS", kCgxE, 5, 18, {}, -16},
      {"(1 2 3) (4 5 6);", kCgxColourList, 5, 34, {1, 1, 2, 3, 1, 4, 5, 6}, 8},
      {"(1,2) (3, 4);", kCgxPoint, 4, 1, {1, 2, 3, 4}, 4},
  };
  for (const Case& c : cases) {
    Reader r(std::string("X ") + c.text + ";", 3);
    r->desc.colour_mode = 1;
    // Set by hand because no header is read here; the keyword lookup needs to know the element.
    // The X merely stands where its name would be.
    r->cdopcl = c.cls;
    r->cdopid = c.id;
    std::string name;
    int st = 0;
    cgx_clear_token(*r, name, st);  // the element name
    auto v = r.params(c.type, 9, st);
    EXPECT_EQ(st, c.status) << c.text;
    if (st > 0) {
      EXPECT_EQ(v, c.values) << c.text;
    }
  }
  Reader end("X 5,6;", 3);
  std::string name;
  int st = 0;
  cgx_clear_token(*end, name, st);
  // Running into the terminator early is no error: the status is the 2 values found, and
  // element_end records that the element is finished.
  end.params(kCgxPoint, 10, st);
  EXPECT_EQ(st, 2);
  EXPECT_TRUE(end->element_end);
}

TEST(CgmReadClearText, StringsWithDoubledQuotesAndCapacity) {
  Reader r("X 'it''s' \"abcdef\" 7;", 3);
  std::string name;
  int st = 0;
  cgx_clear_token(*r, name, st);
  EXPECT_EQ(r.string(20, st), "it's");
  EXPECT_EQ(st, 1);
  // Text beyond the capacity is dropped with status 1, unlike the binary and character readers,
  // which keep the rest for another call. Reading 7 next shows that the whole string was consumed.
  EXPECT_EQ(r.string(3, st), "abc");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(r.params(kCgxI, 1, st), std::vector<float>{7});
}

TEST(CgmReadElementLists, EachEncodingChecksTheListedElements) {
  struct Case {
    const char* name;
    std::string bytes;
    int encoding;
    int status;
  } cases[] = {
      {"binary (6, 99)", Bin().el(1, 11, Bin::u16(2) + Bin::u16(-1) + Bin::u16(1) + Bin::u16(6) + Bin::u16(99)).b, 1, 0},
      {"binary (3, 7)", Bin().el(1, 11, Bin::u16(1) + Bin::u16(3) + Bin::u16(7)).b, 1, -2},
      {"clear", "MFELEMLIST 'DRAWINGPLUS line_colr';", 3, 0},
      {"clear unknown", "MFELEMLIST 'DRAWINGPLUS SPLINE';", 3, -2},
      {"clear unquoted", "MFELEMLIST DRAWINGPLUS;", 3, -12},
      {"character", kEscSt + "\x31\x2A\x1bX\x41\x20\x35\x25\x1b\\\x20", 2, 0},
      {"character class 4 id 5", kEscSt + "\x31\x2A\x1bX\x24\x1b\\\x20", 2, -2},
  };
  for (const Case& c : cases) {
    Reader r(c.bytes, c.encoding);
    ASSERT_EQ(r.header(), 0) << c.name;
    EXPECT_EQ(r->cdopcl * 100 + r->cdopid, 111) << c.name;
    // Starts at a value no case expects, so a 0 must have been written by the check itself.
    int st = 1;
    cgx_element_list(*r, st);
    EXPECT_EQ(st, c.status) << c.name;
  }
}
