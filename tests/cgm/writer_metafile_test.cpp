// CGM writer: calling interface and states, the error report, the value
// encodings and the metafile-level elements.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cgm/writer/writer_internal.h"
#include "cgm_test_util.h"

using namespace cgmtest;
using testsupport::TempDir;

namespace {

// Runs in a scratch directory (the error file is read from the current one).
class InDir {
 public:
  // The initialiser list runs before the body, so old_ holds the directory from before the change.
  // Copying d.path() would not help here: the scratch directory has to exist until the destructor
  // has left it.
  explicit InDir(const TempDir& d) : old_(std::filesystem::current_path()) { std::filesystem::current_path(d.path()); }
  // Declare an InDir after its TempDir. Locals are destroyed in reverse order, so the process then
  // leaves the scratch directory before the TempDir goes away.
  ~InDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Collects what the writer reports.
struct ErrorStream {
  // data and size stand before f because members are initialised in declaration order:
  // open_memstream gets their addresses, and their own initialisers must have run by then.
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  // The order matters: fclose may still flush into the buffer and update data, so the buffer,
  // which belongs to the caller of open_memstream, is freed afterwards.
  ~ErrorStream() {
    if (f) std::fclose(f);
    std::free(data);
  }
  // data and size are current just after a flush or close. The text runs from the opening of the
  // stream, so later calls return the earlier messages too; tests with several errors therefore
  // search it instead of comparing it whole.
  std::string text() {
    std::fflush(f);
    return std::string(data, size);
  }
};

// Buffered octets of the open metafile from `from` on.
std::vector<uint8_t> buffered(size_t from) {
  // Needs an open metafile, since g_cgmw is dereferenced, and a from that is not beyond pos. pos
  // marks the end of what has been written, so the rest of buf is left out.
  return {g_cgmw->buf.begin() + static_cast<long>(from), g_cgmw->buf.begin() + static_cast<long>(g_cgmw->pos)};
}

}  // namespace

// Moves one metafile through its states, mixing calls that belong to the current state with calls
// that do not. Each refused call must leave the state alone, or the valid call after it would
// fail.
TEST(CgmWriterStates, CallsOutsideTheirStatesAreRefusedWithTheirCodes) {
  TempDir d("cgmw");
  std::string p = (d / "a.cgm").string(), q = (d / "b.cgm").string();
  EXPECT_EQ(CGMEndMetafile(), 12);
  ASSERT_EQ(CGMBeginMetafile(p.c_str(), 0, 0, "a", 0, stderr), 0);
  // A second metafile is refused with 1 while the first is open, and the refusal must come before
  // the output is created, as the missing b.cgm shows.
  EXPECT_EQ(CGMBeginMetafile(q.c_str(), 0, 0, "b", 0, stderr), 1);
  EXPECT_FALSE(std::filesystem::exists(q));
  EXPECT_EQ(CGMMetafileVersion(1), 0);
  int32_t x[2] = {0, 1}, y[2] = {0, 1};
  EXPECT_EQ(CGMText(x, y, 2, "a"), 14);  // final flag checked before the state
  // The same call with a valid final flag gets past that check and now fails on the state.
  EXPECT_EQ(CGMText(x, y, 1, "a"), 4);
  EXPECT_EQ(CGMBeginPictureBody(), 3);
  EXPECT_EQ(CGMBeginMetafileDef(), 0);
  // Code 12 also covers an open definition: between CGMBeginMetafileDef and CGMEndMetafileDef the
  // metafile cannot be ended.
  EXPECT_EQ(CGMEndMetafile(), 12);
  EXPECT_EQ(CGMEndMetafileDef(), 0);
  EXPECT_EQ(CGMEndMetafileDef(), 53);
  ASSERT_EQ(CGMBeginPicture("p"), 0);
  // The same call returned 0 before the picture was begun; the version belongs to the metafile
  // level.
  EXPECT_EQ(CGMMetafileVersion(1), 2);
  EXPECT_EQ(CGMPolyline(2, x, y), 4);
  EXPECT_EQ(CGMClipIndicator(1), 51);
  // x is here just to supply a pointer, as the state refuses the call with 52.
  EXPECT_EQ(CGMCharHeight(x), 52);
  ASSERT_EQ(CGMBeginPictureBody(), 0);
  // In the body the state is right, so the point count is reached: one point makes no line.
  EXPECT_EQ(CGMPolyline(1, x, y), 13);
  EXPECT_EQ(CGMScalingMode(1, 1.0), 50);
  // The metafile ends straight from the picture body, with no separate call to end the picture.
  EXPECT_EQ(CGMEndMetafile(), 0);
  // The first metafile is whole: it starts with its own BEGIN METAFILE.
  auto es = parse(bytes_of(testsupport::read_file(p)));
  ASSERT_FALSE(es.empty());
  // One count octet, then the name: the refused attempt to begin "b" left nothing in this file.
  EXPECT_EQ(es[0].params, (std::vector<uint8_t>{1, 'a'}));
  EXPECT_EQ(es.back().cls, 0);
  EXPECT_EQ(es.back().id, 2);
  EXPECT_EQ(CGMLineType(2), 51);  // no metafile: state 0
}

TEST(CgmWriterStates, ProfilesLimitPointsAndEscapes) {
  // 1025 is one more than the 1024 points that code 1 accepts, so the two polylines below test
  // both sides of the limit.
  std::vector<int32_t> x(1025), y(1025);
  for (int i = 0; i < 1025; ++i) x[static_cast<size_t>(i)] = y[static_cast<size_t>(i)] = i;
  write_metafile(1, [&] {
    open_body();
    EXPECT_EQ(CGMPolyline(1025, x.data(), y.data()), 502);
    EXPECT_EQ(CGMPolyline(1024, x.data(), y.data()), 0);
    // Under code 1 the identifier decides: -302 passes and 12 is refused with 500, both in the
    // picture body where the state allows them.
    EXPECT_EQ(CGMEscape(-302, 0, nullptr, 0, nullptr, ""), 0);
    EXPECT_EQ(CGMEscape(12, 0, nullptr, 0, nullptr, ""), 500);
  });
  write_metafile(0, [&] {
    open_body();
    EXPECT_EQ(CGMPolyline(1025, x.data(), y.data()), 0);
  });
  // MIL-D-28003A refuses every ESCAPE, before the state check.
  write_metafile(2, [&] {
    // The call is made before a picture, in a picture and in its body; 503 each time shows that
    // the answer does not depend on the state.
    EXPECT_EQ(CGMEscape(1, 0, nullptr, 0, nullptr, ""), 503);
    ASSERT_EQ(CGMBeginPicture("p"), 0);
    EXPECT_EQ(CGMEscape(1, 0, nullptr, 0, nullptr, ""), 503);
    ASSERT_EQ(CGMBeginPictureBody(), 0);
    EXPECT_EQ(CGMEscape(1, 0, nullptr, 0, nullptr, ""), 503);
  });
}

// Wrong arguments must be found before anything is opened or created. Codes: 91 for an unusable
// output name, 92 for an unknown encoding code, 501 for a third argument the encoding does not
// take.
TEST(CgmWriterStates, OutputNamesThatWouldDiscardEverythingAreRefused) {
  TempDir d("cgmw");
  EXPECT_EQ(CGMBeginMetafile("@stream", 0, 0, "", 0, stderr), 91);
  EXPECT_EQ(CGMBeginMetafile("", 0, 0, "", 0, stderr), 91);
  EXPECT_EQ(CGMBeginMetafile((d / "no/such/dir.cgm").c_str(), 0, 0, "", 0, stderr), 91);
  EXPECT_EQ(CGMBeginMetafile((d / "x.cgm").c_str(), 5, 0, "", 0, stderr), 92);
  EXPECT_EQ(CGMBeginMetafile((d / "x.cgm").c_str(), 2, 3, "", 0, stderr), 501);
  // Nothing is left open and no file was made.
  EXPECT_EQ(CGMEndMetafile(), 12);
  EXPECT_FALSE(std::filesystem::exists(d / "x.cgm"));
  // A name too long for the profile leaves no output behind.
  std::string name(255, 'n');
  // Code 0 takes a 255-character name in the long form (see NamesTakeTheShortOrTheLongForm), so
  // 502 comes from the limit of code 1.
  EXPECT_EQ(CGMBeginMetafile((d / "y.cgm").c_str(), 1, 0, name.c_str(), 0, stderr), 502);
  EXPECT_FALSE(std::filesystem::exists(d / "y.cgm"));
  EXPECT_EQ(CGMEndMetafile(), 12);
}

TEST(CgmWriterStates, EncodingCodesSelectTheirEncoding) {
  struct Case {
    int code;
    std::string start;
  };
  // The binary start needs an explicit length of 4, because its first octet is zero and would end
  // a C string. 0x0022 is class 0, element 1, two parameter octets: the count 1 and the letter t.
  for (const Case& c : {Case{10100, std::string("\x00\x22\x01t", 4)}, Case{10150, std::string("\x00\x22\x01t", 4)},
                        Case{10120, "\x30\x20\x1b\x5c"}, Case{10170, "\x30\x20\x1b\x5c"},
                        Case{10110, "    BEGMF 't';"}, Case{10160, "    BEGMF 't';"}, Case{22, "    BEGMF 't';"},
                        Case{23, std::string("\x00\x22\x01t", 4)}}) {
    // No name is passed, so the t in the expected starts is the one write_metafile supplies.
    std::string f = write_metafile(c.code, [] { open_body(); }, 1);
    EXPECT_EQ(f.substr(0, c.start.size()), c.start) << c.code;
  }
}

TEST(CgmWriterErrors, CodesAreReportedFromTheErrorFileOrAsANumber) {
  TempDir d("cgmw");
  // The scratch directory has no cgmerr.dat yet, so the first error below has to fall back to its
  // number.
  InDir in(d);
  ErrorStream err;
  ASSERT_EQ(CGMBeginMetafile("a.cgm", 0, 0, "", 0, err.f), 0);
  int32_t x[1] = {0};
  ASSERT_EQ(CGMBeginPicture("p"), 0);
  ASSERT_EQ(CGMBeginPictureBody(), 0);
  EXPECT_EQ(CGMPolyline(1, x, x), 13);
  // The whole text can be compared because this is the first message. It opens with a newline and
  // ends with a blank, not a newline.
  EXPECT_EQ(err.text(), "\n?? error number 13 encountered in routine CGMPolyline ");

  // Our shipped file: one-line and continued records, severity 2 returns.
  std::filesystem::copy_file(std::filesystem::path(GIS_SOURCE_DIR) / "share/cgm/cgmerr.dat", d / "cgmerr.dat");
  // The file arrived while the metafile was open, and the next error already uses it; a failed
  // lookup must therefore not be remembered.
  EXPECT_EQ(CGMClipIndicator(3), 14);
  EXPECT_EQ(CGMEdgeVisbility(2), 14);
  std::string t = err.text();
  EXPECT_NE(t.find("\n?? (14 / CGMClipIndicator) Enumerated value out of range\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\n?? (14 / CGMEdgeVisbility) "), std::string::npos) << t;
  EXPECT_EQ(CGMEndMetafile(), 0);
  // No metafile is open any more, yet the message still reaches err: the stream given to
  // CGMBeginMetafile stays in use after CGMEndMetafile.
  EXPECT_EQ(CGMEndMetafileDef(), 53);
  EXPECT_NE(err.text().find("\n?? (53 / CGMEndMetafileDef) "), std::string::npos);
  // Continuation lines line up under the text: the name + 11 for two digits.
  ASSERT_EQ(CGMBeginMetafile("b.cgm", 0, 0, "", 0, err.f), 0);
  EXPECT_EQ(CGMLineType(2), 51);
  t = err.text();
  EXPECT_NE(t.find("\n?? (51 / CGMLineType) Control or attribute element outside the picture body\n" +
                   std::string(std::strlen("CGMLineType") + 11, ' ') + "or metafile defaults replacement\n"),
            std::string::npos)
      << t;
  // A code the file lacks falls back to the number.
  EXPECT_EQ(cgmw_report_error(77, "CGMX", err.f), 77);
  EXPECT_NE(err.text().find("\n?? error number 77 encountered in routine CGMX "), std::string::npos);
  EXPECT_EQ(CGMEndMetafile(), 0);
}

TEST(CgmWriterErrors, EveryCodeTheWriterUsesHasAText) {
  // The added newline lets the first record be found by the same search as the others, which looks
  // for a number at the start of a line.
  std::string file = "\n" + testsupport::read_file(std::filesystem::path(GIS_SOURCE_DIR) / "share/cgm/cgmerr.dat");
  // The list is kept by hand: a new error code in the writer is checked here once it is added.
  for (int code : {1, 2, 3, 4, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 30, 33, 50, 51, 52, 53, 91, 92, 99, 100,
                   500, 501, 502, 503, 504, 505, 506}) {
    char head[8];
    // Numbers are right-aligned in four columns, so 14 is searched as two blanks, 14 and one more
    // blank. Together with the newline this keeps numbers inside a text from matching.
    std::snprintf(head, sizeof head, "%4d", code);
    EXPECT_NE(file.find("\n" + std::string(head) + " "), std::string::npos) << code;
  }
}

// ---------------------------------------------------------------------------
// Value encodings

TEST(CgmWriterValues, BinaryIntegersAndReals) {
  TempDir d("cgmw");
  ASSERT_EQ(CGMBeginMetafile((d / "v.cgm").c_str(), 0, 0, "", 0, stderr), 0);
  // s refers into the open metafile's state and must not be used after CGMEndMetafile. The test
  // sets the precisions in it directly, without writing a precision element.
  cgmw_state& s = *g_cgmw;
  s.int_prec.octets = 3;
  size_t at = s.pos;
  cgmw_put_int(1193046);
  // 1193046 is 0x123456, so its three octets are 0x12, 0x34 and 0x56, highest first.
  EXPECT_EQ(buffered(at), (std::vector<uint8_t>{18, 52, 86}));

  struct Case {
    int rep;
    double v;
    std::vector<uint8_t> out;
  };
  // rep 0 is floating point: 1.9995 snaps to 2.0 (0x40000000), and -0.0000005 becomes zero while
  // -0.000002 is kept. rep 1 is fixed point, a signed 16-bit whole part plus a 16-bit fraction:
  // -1.25 is -2 + 0.75, so 0xFFFE and 0xC000. Not-a-number gives zero, and 1e9 is held at a whole
  // part of 32767.
  const Case cases[] = {
      {0, 4.0, {64, 128, 0, 0}},       {0, 1.9995, {64, 0, 0, 0}},       {0, -1.9995, {192, 0, 0, 0}},
      {0, 0.00000005, {0, 0, 0, 0}},   {0, -0.0000005, {0, 0, 0, 0}},    {0, -0.000002, {0xB6, 0x06, 0x37, 0xBD}},
      {0, 0.1, {0x3D, 0xCC, 0xCC, 0xCC}},  // truncated, not rounded
      {1, -1.25, {0xFF, 0xFE, 0xC0, 0x00}}, {1, 2.5, {0, 2, 0x80, 0}},
      {1, std::nan(""), {0, 0, 0, 0}},  {1, 1e9, {0x7F, 0xFF, 0, 0}},
  };
  for (const auto& c : cases) {
    s.real_prec.rep = c.rep;
    at = s.pos;
    cgmw_put_real(c.v);
    EXPECT_EQ(buffered(at), c.out) << c.v;
  }
  EXPECT_EQ(CGMEndMetafile(), 0);
}

TEST(CgmWriterValues, DeclaredSixtyFourBitRealsAreWrittenAtThatPrecision) {
  write_metafile(0, [] {
    CGMRealPrec dbl;
    // 12 and 52 add up to 64 bits. 1.5 then becomes 0x3FF8 followed by zeros: exponent 1023 and
    // the top fraction bit.
    dbl.v[0] = 0, dbl.v[1] = 12, dbl.v[2] = 52;
    ASSERT_EQ(CGMRealPrecision(&dbl), 0);
    // The position is taken after CGMRealPrecision, so that the octets of the precision element
    // itself stay out of the comparison.
    size_t at = g_cgmw->pos;
    cgmw_put_real(1.5);
    EXPECT_EQ(buffered(at), (std::vector<uint8_t>{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    CGMRealPrec fixed;
    fixed.v[0] = 1, fixed.v[1] = 32, fixed.v[2] = 32;
    ASSERT_EQ(CGMRealPrecision(&fixed), 0);
    at = g_cgmw->pos;
    cgmw_put_real(-1.25);
    // The whole part is rounded down, so that the fraction is positive: -1.25 is -2 (0xFFFFFFFE)
    // plus 0.75 (0xC0000000).
    EXPECT_EQ(buffered(at), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE, 0xC0, 0, 0, 0}));
    CGMRealPrec bad;
    bad.v[0] = 0, bad.v[1] = 9, bad.v[2] = 24;
    EXPECT_EQ(CGMRealPrecision(&bad), 15);
  });
}

TEST(CgmWriterValues, CharacterAndClearTextValues) {
  TempDir d("cgmw");
  ASSERT_EQ(CGMBeginMetafile((d / "c.cgm").c_str(), 3, 0, "", 0, stderr), 0);
  struct Case {
    int64_t v;
    std::vector<uint8_t> out;
  };
  // Each octet has 64 set; 32 means another follows. The first carries the sign as 16 and four
  // value bits, later ones carry five. 1000 is 31 * 32 + 8, so 96 (no high bits), 127 (64 + 32 +
  // 31) and 72 (64 + 8); -15 is 64 + 16 + 15 = 95.
  for (const Case& c : {Case{15, {79}}, Case{-15, {95}}, Case{16, {96, 80}}, Case{0, {64}}, Case{-16, {112, 80}},
                        Case{1000, {96, 127, 72}}}) {
    size_t at = g_cgmw->pos;
    cgmw_put_int(c.v);
    EXPECT_EQ(buffered(at), c.out) << c.v;
  }
  // Reals go out as integers in units of 1/1024, in the same octet form: 0.5 is 512 = 16 * 32 + 0,
  // and 0.005 is 5.12, cut to 5, so 64 + 5 = 69.
  for (const auto& [v, out] : {std::pair<double, std::vector<uint8_t>>{0.5, {96, 112, 64}},
                               {0.005, {69}}, {-0.005, {85}}, {-0.5, {112, 112, 64}}}) {
    size_t at = g_cgmw->pos;
    cgmw_put_real(v);
    EXPECT_EQ(buffered(at), out) << v;
  }
  EXPECT_EQ(CGMEndMetafile(), 0);

  ASSERT_EQ(CGMBeginMetafile((d / "t.cgm").c_str(), 4, 0, "", 0, stderr), 0);
  // In clear text the precision is a lowest and a highest value, not a number of bits; integers
  // outside it are held at the nearer limit.
  int range[2] = {-100, 100};
  ASSERT_EQ(CGMIntPrecision(range), 0);
  size_t at = g_cgmw->pos;
  cgmw_put_int(5000);
  // The value routines add no separator of their own, so the test writes the blanks.
  cgmw_chars(" ");
  cgmw_put_int(-5000);
  cgmw_chars(" ");
  cgmw_put_real(2.5);
  auto b = buffered(at);
  EXPECT_EQ(std::string(b.begin(), b.end()), "100 -100 2.5000");
  EXPECT_EQ(CGMEndMetafile(), 0);
}

// Nothing has been set up for transformation 1 in this metafile, and it gets the same code as the
// numbers 33 and -1; 0 can be selected without preparation.
TEST(CgmWriterValues, NormalisationTransformations) {
  write_metafile(0, [] {
    EXPECT_EQ(CGMWSelectNormTran(33), 17);
    EXPECT_EQ(CGMWSelectNormTran(1), 17);
    EXPECT_EQ(CGMWSelectNormTran(-1), 17);
    EXPECT_EQ(CGMWSelectNormTran(0), 0);
  });
}

TEST(CgmWriterOutput, BinaryFilesAreWholeRecordsAndElementsStartEven) {
  // BEGIN METAFILE's parameters "ab" are odd (count and name), so one zero
  // octet follows them.
  std::string file = write_metafile(0, [] {}, 0, "ab");
  ASSERT_EQ(file.size() % 80, 0u);
  ASSERT_GE(file.size(), 6u);
  // 0x0023 is class 0, element 1, three octets: the count 2, a and b. The padding zero is not part
  // of that length. 0x1022 then opens METAFILE VERSION: class 1, element 1, two octets.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), (std::vector<uint8_t>{0x00, 0x23, 2, 'a', 'b', 0, 0x10, 0x22}));
  auto es = parse(bytes_of(file));
  ASSERT_EQ(es.size(), 3u);  // BEGIN METAFILE, METAFILE VERSION, END METAFILE
  // END METAFILE is a two-octet header without parameters, so what follows it can be nothing but
  // the zero fill of the last 80-octet record.
  size_t end = es[2].offset + 2;
  for (size_t i = end; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
  EXPECT_LT(file.size() - end, 80u);
}

TEST(CgmWriterOutput, LongStringsAreWrittenWholeInEveryEncoding) {
  std::string long_name(5000, 'x');
  // A different last letter makes a lost or cut tail visible.
  long_name[4999] = 'E';
  std::string text(5000, 't');
  // The leading apostrophe tests quoting in clear text, where it has to be doubled; the other two
  // encodings write it as it is.
  text[0] = '\'';
  for (int enc : {0, 3, 4}) {
    std::string file = write_metafile(enc, [&] {
      open_body();
      int32_t x = 1, y = 2;
      EXPECT_EQ(CGMText(&x, &y, 1, text.c_str()), 0);
      // Beginning a picture from within an open body is accepted, without a call to end the
      // previous one.
      EXPECT_EQ(CGMBeginPicture(long_name.c_str()), 0);
    }, 0, long_name.c_str());
    EXPECT_NE(file.find(long_name), std::string::npos) << enc;
    std::string body = enc == 4 ? "''" + text.substr(1) : text;
    EXPECT_NE(file.find(body), std::string::npos) << enc;
    if (enc == 0) {
      auto es = parse(bytes_of(file));
      const Element* t = find(es, 4, 4);
      ASSERT_NE(t, nullptr);
      // One length word covers the element: 5000 characters, 3 count octets (255 and a two-octet
      // length), 2 for the final flag and 4 for the point.
      EXPECT_EQ(t->words, (std::vector<int>{5000 + 3 + 2 + 4}));
    }
  }
}

// ---------------------------------------------------------------------------
// Metafile-level elements

TEST(CgmWriterMetafile, NamesTakeTheShortOrTheLongForm) {
  struct Case {
    size_t n;
    bool long_form;
    std::vector<int> words;
    size_t prefix;
  };
  // The header has five length bits, and 31 in them marks the long form. 29 letters and a count
  // octet make 30, still short; 30 letters make 31, so long. From 255 letters on, the count itself
  // takes three octets: 255 + 3 = 258.
  for (const Case& c : {Case{29, false, {}, 1}, Case{30, true, {31}, 1}, Case{254, true, {255}, 1},
                        Case{255, true, {258}, 3}}) {
    std::string name(c.n, 'm');
    auto es = parse(bytes_of(write_metafile(0, [] {}, 0, name.c_str())));
    ASSERT_FALSE(es.empty());
    EXPECT_EQ(es[0].long_form, c.long_form) << c.n;
    EXPECT_EQ(es[0].words, c.words) << c.n;
    ASSERT_EQ(es[0].params.size(), c.n + c.prefix);
    if (c.prefix == 3)
      EXPECT_EQ(std::vector<uint8_t>(es[0].params.begin(), es[0].params.begin() + 3), (std::vector<uint8_t>{255, 0, 255}));
    else
      EXPECT_EQ(es[0].params[0], c.n);
  }
}

TEST(CgmWriterMetafile, DescriptionsCarryTheProfileTexts) {
  // Writes one description and returns its text without the count prefix, or an empty string when
  // the element is absent.
  auto desc = [](int enc, int profile, const char* text) {
    std::string got;
    auto es = binary_elements([&] { EXPECT_EQ(CGMMetafileDescription(text), 0); }, enc, profile);
    const Element* e = find(es, 1, 2);
    if (!e) return got;
    size_t skip = e->params[0] == 255 ? 3 : 1;
    return std::string(e->params.begin() + static_cast<long>(skip), e->params.end());
  };
  EXPECT_EQ(desc(0, 0, "plain"), "plain");
  // Here the profile text follows the caller's text; with code 13 below, the caller's text comes
  // last.
  EXPECT_EQ(desc(1, 0, "m"), "m (MORVEL_CGM $Revision: 1.2 $) MIL-D-28003/BASIC-1");
  EXPECT_EQ(desc(2, 2, "a"), "a (MORVEL_CGM $Revision: 1.2 $) MIL-D-28003A/BASIC-1.1");
  EXPECT_EQ(desc(2, 1, "a"), "a (MORVEL_CGM $Revision: 1.2 $) MIL-D-28003A/BASIC-1.0");
  EXPECT_EQ(desc(20, 1, "t"), "t ATA Spec 100 Level 1 Class 1");
  EXPECT_EQ(desc(21, 2, "t"), "t ATA Spec 100 Level 2 Class ");

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0. Month and day are written without leading zeros.
  std::string date = "'Date: " + std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
                     std::to_string(tm.tm_mday) + "'";
  EXPECT_EQ(desc(13, 2, "x"), "'ProfileId: PIP/I/1''ColourClass: Gray''Source: MORVEL_CGM $Revision: 1.2 $'" + date +
                                  "'Extension: Extended/CR/Seismic'x");

  // Past the 1024-character scratch: refused with or without a profile.
  std::string big(1025, 'd');
  write_metafile(0, [&] { EXPECT_EQ(CGMMetafileDescription(big.c_str()), 502); });
  // The limit holds for the finished text: the suffix shown above for code 1 has 50 characters, so
  // 204 + 50 = 254 passes and 205 + 50 = 255 is refused.
  write_metafile(1, [&] { EXPECT_EQ(CGMMetafileDescription(std::string(204, 'd').c_str()), 0); });
  write_metafile(1, [&] { EXPECT_EQ(CGMMetafileDescription(std::string(205, 'd').c_str()), 502); });
}

TEST(CgmWriterMetafile, FontListsAreCheckedPerProfile) {
  struct Case {
    int enc;
    const char* name;
    int rc;
  };
  // The accepted names depend on the code: TIMES_ROMAN is refused by 1 but taken by 2 and 10,
  // which also takes it with a blank, and code 0 checks no name.
  for (const Case& c : {Case{1, "hershey:simplex_roman", 0}, Case{1, "TIMES_ROMAN", 500}, Case{2, "TIMES_ROMAN", 0},
                        Case{10, "Times Roman", 0}, Case{10, "TIMES_ROMAN", 0}, Case{10, "HERSHEY:SYMBOL_MATH", 500},
                        Case{0, "anything", 0}}) {
    write_metafile(c.enc, [&] {
      const char* names[1] = {c.name};
      EXPECT_EQ(cgmw_font_list(1, names), c.rc) << c.enc << " " << c.name;
    });
  }
}

TEST(CgmWriterMetafile, PrecisionsAndListsByEncoding) {
  auto es = binary_elements([] {
    int bits[1] = {12};
    EXPECT_EQ(CGMIntPrecision(bits), 15);
    bits[0] = 32;
    EXPECT_EQ(CGMIntPrecision(bits), 0);
    EXPECT_EQ(CGMMetafileElementList(""), 0);
  });
  // One precision element, although the call was made twice: the refused 12 bits wrote nothing.
  ASSERT_EQ(count(es, 1, 4), 1);
  const Element* list = find(es, 1, 11);
  ASSERT_NE(list, nullptr);
  // The integers have four octets each because 32 bits were declared just before: 1, -1 and 1.
  EXPECT_EQ(list->params, (std::vector<uint8_t>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}));

  std::string clear = write_metafile(4, [] {
    int range[2] = {-10, 12};
    EXPECT_EQ(CGMIntPrecision(range), 0);
    const char* names[2] = {"A", "it's"};
    EXPECT_EQ(cgmw_font_list(2, names), 0);
    int types[2] = {0, 4};
    EXPECT_EQ(cgmw_charset_list(2, types, names), 0);
    EXPECT_EQ(cgmw_char_coding(2), 0);
    EXPECT_EQ(cgmw_char_coding(3), 0);
    // 9 has no name of its own here: it is written as BASIC7BIT and still returns 0.
    EXPECT_EQ(cgmw_char_coding(9), 0);
  });
  EXPECT_NE(clear.find("        integer_prec -10,12;\n"), std::string::npos) << clear;
  // Continued entries line up under the first: 8 blanks of indent and 10 for "Font_list " make 18.
  // For Charset_list it is 8 + 13 = 21.
  EXPECT_NE(clear.find("        Font_list 'A', \n" + std::string(18, ' ') + "'it''s';\n"), std::string::npos) << clear;
  EXPECT_NE(clear.find("        Charset_list  STD94 'A', \n" + std::string(21, ' ') + " COMPLETECODE 'it''s';\n"),
            std::string::npos)
      << clear;
  EXPECT_NE(clear.find("        Char_coding EXTD7BIT;\n        Char_coding EXTD8BIT;\n        Char_coding BASIC7BIT;\n"),
            std::string::npos);
  // ENDMF;\n has 7 characters, so finding it at size - 7 means that the file ends with it.
  EXPECT_EQ(clear.rfind("ENDMF;\n"), clear.size() - 7);
}

TEST(CgmWriterMetafile, DefaultDescriptorInEachEncoding) {
  auto es = binary_elements([] { EXPECT_EQ(cgmw_default_descriptor(), 0); });
  // The descriptor writes its own METAFILE VERSION first, so element 1 occurs a second time, and
  // the order of the others is fixed as well.
  const int ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};
  size_t at = 2;  // after BEGIN METAFILE and the first METAFILE VERSION
  for (int id : ids) {
    // Stops the test before es is read past its end if elements are lacking.
    ASSERT_LT(at, es.size());
    EXPECT_EQ(es[at].cls, 1);
    EXPECT_EQ(es[at].id, id);
    ++at;
  }
  const Element* ext = find(es, 1, 10);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->params, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  std::string ch = write_metafile(3, [] { EXPECT_EQ(cgmw_default_descriptor(), 0); });
  // The text stands between the escape pairs 1b 58 and 1b 5c, which open and close a string in the
  // character encoding.
  EXPECT_NE(ch.find("\x31\x21\x1b\x58QXH graphics metafile\x1b\x5c"), std::string::npos);
  EXPECT_EQ(ch.substr(0, 4), "\x30\x20\x1b\x5c");
  std::string ct = write_metafile(4, [] { EXPECT_EQ(cgmw_default_descriptor(), 0); });
  EXPECT_NE(ct.find("        MFdesc 'QXH graphics metafile';\n        VDCtype INTEGER;\n"), std::string::npos) << ct;
}
