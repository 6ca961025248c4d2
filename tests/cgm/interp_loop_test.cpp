// CGM interpreter element loop on whole metafiles: picture selection and
// listing, positioning after a rewind, descriptor and external elements,
// damaged files, and the same drawing read from every encoding.
#include <algorithm>

#include "cgm_test_util.h"
#include "interp_read_util.h"

using namespace cgxtest;
using testsupport::TempDir;

namespace {
// The names follow the picture order, so the names a device records show which pictures were drawn
// and in what sequence.
std::string four_pictures() {
  Bin b;
  b.begin();
  for (const char* name : {"1", "2", "3", "4"}) b.picture(name);
  return b.end();
}

using Names = std::vector<std::string>;
}  // namespace

TEST(CgmLoop, PictureSelectorsAndPositioning) {
  struct Case {
    // A zero leaves one end of a range open: {2, 0} runs from picture 2 to the last, and {0, 5}
    // draws all four although 5 lies past the end. {3, 1} is not a range but two single pictures,
    // drawn in the order given.
    std::vector<int> selectors;
    Names drawn;
  } cases[] = {
      {{2, 0}, {"2", "3", "4"}},
      {{0, 5}, {"1", "2", "3", "4"}},
      {{3, 1}, {"3", "1"}},
  };
  for (const Case& c : cases) {
    // Each case needs a session of its own, because the record of drawn pictures and the position
    // in the file both carry over from one interpret call to the next.
    Session s(four_pictures());
    ASSERT_EQ(s.open_status, 0);
    EXPECT_EQ(s.interpret(c.selectors), 0);
    EXPECT_EQ(s.rec.drawn, c.drawn) << c.selectors[0];
  }
  // Picture 2 after picture 3: the file is rewound and picture 1 is passed
  // over unread (its BEGIN PICTURE was interpreted only by the open).
  Session s(four_pictures());
  s.interpret({3});
  s.interpret({2});
  EXPECT_EQ(s.rec.drawn, (Names{"3", "2"}));
  EXPECT_EQ(s.rec.pictures, (Names{"1", "3", "2"}));
  // Selecting a picture beyond the last one is reported through the return value; four pictures
  // hold no ninth.
  EXPECT_EQ(s.interpret({9}), -22);
}

TEST(CgmLoop, ListingPictureNames) {
  Bin b;
  b.begin().picture("A").picture("BB").picture("");
  Session s(b.end());
  // Cell 0 carries input, cells 1 and 2 receive results, and the name list starts at cell 3 with
  // 2000 cells of room.
  std::vector<CgxCell> cells(3 + 2000);
  cells[0].i = 1;
  // The status starts at a value other than the expected 0, so a call that never sets it fails the
  // check.
  int st = 1;
  cgx_call(s.cx.get(), 5, static_cast<int>(cells.size()), cells.data(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(cells[1].i, 2);
  EXPECT_EQ(cells[2].i, 3);
  std::vector<int> list;
  // Each entry is the picture number, the length of the name and one character code per cell. "A"
  // gives 1 1 65, "BB" gives 2 2 66 66 and the empty name 3 0, which makes 3 + 4 + 2 = 9 cells,
  // numbers 3 to 11.
  for (int k = 3; k < 12; ++k) list.push_back(cells[k].i);
  EXPECT_EQ(list, (std::vector<int>{1, 1, 65, 2, 2, 66, 66, 3, 0}));
}

TEST(CgmLoop, MetafileLevelFailuresStopTheOpen) {
  // In "length past the end" the string's count byte says 32 but only three characters follow. In
  // "endless continuation" each partition word 0x8002 announces two bytes and, by its high bit, a
  // further partition, so the file ends while the last one still promises more.
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    int reported = 0;  // when another code than the status was reported first
  } cases[] = {
      {"no version", Bin().begin(false).picture("p").end(), -4},
      {"version 4", Bin().el(0, 1, Bin::str("m")).el(1, 1, Bin::u16(4)).picture("p").end(), -4},
      {"maximum VDC extent", Bin().begin().el(1, 17, std::string(8, '\0')).picture("p").end(), -2},
      {"real precision without widths", Bin().begin().el(1, 5, Bin::u16(0)).picture("p").end(), 0, -35},
      {"truncated", Bin().begin().b.substr(0, 9), -24},
      {"length past the end", Bin().begin().el(1, 2, std::string("\x20") + "abc").b, -24, -36},
      {"endless continuation", Bin().begin().b + Bin::u16(1 << 12 | 2 << 5 | 31) + Bin::u16(0x8002) + "ab" +
                                   Bin::u16(0x8002) + "cd",
       -24},
      {"character, unterminated string", "0 \x1b\\\x1bXname", -24},
      {"clear text, unterminated string", "BEGMF 'name", -24},
      {"clear text, unterminated comment", "BEGMF 'm'; % no end", -24},
      {"clear text, bad number", "BEGMF 'm'; MFVERSION 1x;", -13},
  };
  for (const Case& c : cases) {
    Session s(c.bytes);
    EXPECT_EQ(s.open_status, c.status) << c.name;
    // The returned status and the recorded codes are checked separately, since they can differ:
    // the real precision case opens with status 0 yet records -35, and the overlong length records
    // -36 while the open returns -24.
    int code = c.reported ? c.reported : c.status;
    EXPECT_TRUE(std::find(s.rec.codes.begin(), s.rec.codes.end(), code) != s.rec.codes.end()) << c.name;
  }
}

TEST(CgmLoop, ClearTextRecordsAreBoundedByTheBuffer) {
  TempDir d("cgxrec");
  testsupport::write_file(d / "c.cgm", "BEGMF 'm'; MFVERSION 1; BEGPIC 'p'; ENDMF;");
  // The file holds only 42 characters, so it is the declared record length that is refused, not
  // the data: 180 is the largest accepted and 181 gives -6.
  for (int record : {180, 181}) {
    ContextPtr cx = create_context();
    // The test opens and closes the file itself, and a new handle for each record length makes
    // every open start at the first byte.
    FILE* f = std::fopen((d / "c.cgm").c_str(), "rb");
    CgxCell open[3] = {};
    open[0].p = f;
    open[1].i = 3;
    open[2].i = record;
    int st = 1;
    cgx_call(cx.get(), 1, 3, open, st);
    EXPECT_EQ(st, record > 180 ? -6 : 0) << record;
    std::fclose(f);
  }
}

TEST(CgmLoop, SegmentsMessagesAndDescriptors) {
  // A text of 3000 characters does not fit a one-byte count, so the element below writes \xFF and
  // then a 16-bit length. The recorded message is cut to 1999 characters.
  std::string text(3000, 'm');
  Bin body;
  body.el(3, 2, Bin::u16(0) + Bin::u16(9) + Bin::u16(23))  // VDC REAL PRECISION: floating singles
      .el(8, 5, std::string(4, '\0'))   // accepted unread: extra data
      .el(8, 6, std::string(1, '\0'))   // one byte is padding, no warning
      .el(7, 1, Bin::u16(0) + "\xFF" + Bin::u16(3000) + text);
  Bin b;
  // The length 4 is given explicitly because the bytes of the floating 1.0 end in two zeros, at
  // which a plain C string would stop.
  b.begin().el(0, 3, Bin::str("p")).el(2, 1, Bin::u16(1) + std::string("\x3F\x80\0\0", 4)).el(2, 6, Bin::u16(0) + Bin::u16(0) +
                                                                                        Bin::u16(100) + Bin::u16(50));
  // The body already consists of encoded elements, so its bytes are appended as they are and not
  // wrapped in another element.
  b.el(0, 4).b += body.b;
  b.el(0, 5).el(0, 3, Bin::str("q")).el(2, 6, Bin::u16(5) + Bin::u16(0) + Bin::u16(5) + Bin::u16(9));
  b.el(0, 4).el(0, 5);
  Session s(b.end());
  ASSERT_EQ(s.open_status, 0);
  EXPECT_EQ(s.interpret({1}), 0);
  // The count matters, not just the presence: one -37 comes from the element with four extra
  // bytes, and a second would mean that the single padding byte was reported too.
  EXPECT_EQ(std::count(s.rec.codes.begin(), s.rec.codes.end(), -37), 1);
  EXPECT_EQ(std::count(s.rec.codes.begin(), s.rec.codes.end(), -41), 1);  // the picture drew nothing
  ASSERT_EQ(s.rec.messages.size(), 1u);
  EXPECT_EQ(s.rec.messages[0], std::string(1999, 'm'));
  // SCALING MODE metric 1.0 (a floating real) and the VDC extent.
  EXPECT_EQ(s.rec.descriptors, (std::vector<float>{1, 1, 0, 0, 100, 50}));
  EXPECT_EQ(s.interpret({2}), -29);  // equal x corners
}

TEST(CgmLoop, EscapesOfTheClearingRectangle) {
  // Bin::str serves texts below 255 bytes. Longer ones, such as the 2001 characters below, take
  // the \xFF marker and a 16-bit length.
  auto escape = [](int id, const std::string& text) {
    std::string s = text.size() < 255 ? Bin::str(text) : "\xFF" + Bin::u16(static_cast<int>(text.size())) + text;
    return Bin().el(6, 1, Bin::u16(id) + s).b;
  };
  Bin b;
  // The first rectangle mixes blanks and commas as separators and is complete; the second has only
  // two numbers. The pictures must be interpreted in this order on one session, because the second
  // check expects 3 and 4 to be left over from the first: 1 2 3 4 becomes 5 6 3 4.
  b.begin().picture("1", escape(-302, "1, 2 ,3,4")).picture("2", escape(-302, "5 6") + escape(7, std::string(2001, 'e')));
  b.picture("3", escape(-301, ""));
  Session s(b.end());
  s.interpret({1});
  EXPECT_TRUE(s.cx->clearing_given);
  EXPECT_EQ(std::vector<float>(s.cx->clearing_rect, s.cx->clearing_rect + 4), (std::vector<float>{1, 2, 3, 4}));
  s.interpret({2});
  EXPECT_FALSE(s.cx->clearing_given);
  EXPECT_EQ(std::vector<float>(s.cx->clearing_rect, s.cx->clearing_rect + 4), (std::vector<float>{5, 6, 3, 4}));
  EXPECT_EQ(std::count(s.rec.codes.begin(), s.rec.codes.end(), -21), 1);  // data over 2000 characters
  EXPECT_TRUE(s.cx->clearing);
  // Escape -301 with an empty text turns clearing off, so this picture comes last, after clearing
  // has been seen to be still on.
  s.interpret({3});
  EXPECT_FALSE(s.cx->clearing);
}

TEST(CgmLoop, TheSampleReadsAlikeInEveryEncoding) {
  TempDir d("cgxsample");
  std::vector<std::vector<std::string>> walks;
  for (const char* enc : {"binary", "character", "cleartext"}) {
    auto r = testsupport::run({testsupport::bin("cgmsample").string(), enc, "s.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << enc << r.err;
    Session s(testsupport::read_file(d / "s.cgm"));
    ASSERT_EQ(s.open_status, 0) << enc;
    walks.push_back(walk(s));
  }
  auto has = [](const std::vector<std::string>& w, const std::string& line) {
    return std::find(w.begin(), w.end(), line) != w.end();
  };
  for (size_t k = 0; k < walks.size(); ++k) {
    const auto& w = walks[k];
    // A line of a walk is the element's class and id followed by its parameters. Here ten numbers
    // make five points, a closed polyline around a square with sides of 8000.
    EXPECT_TRUE(has(w, "4/1 0 0 8000 0 8000 8000 0 8000 0 0")) << k;
    EXPECT_TRUE(has(w, "4/7 1000 1000 3000 1000 3000 3000 1000 3000")) << k;
    EXPECT_TRUE(has(w, "5/23 1000 0 0")) << k;
    EXPECT_TRUE(has(w, "5/4 0 0 1000")) << k;
    EXPECT_TRUE(has(w, "5/3 50")) << k;
    EXPECT_TRUE(has(w, "5/22 1")) << k;
    EXPECT_TRUE(has(w, "5/15 1000")) << k;
    // The walk has to end on END METAFILE (0/2); otherwise reading stopped early and the lists
    // might agree only because all were cut short.
    EXPECT_EQ(w.back(), "0/2") << k;
    // The single lines above show that known elements are present; this comparison with the binary
    // walk catches a difference in any other line or in the order.
    EXPECT_EQ(w, walks[0]) << k;
  }
}

TEST(CgmLoop, AnIndependentProducerReadsAlikeInBinaryAndClearText) {
  if (!testsupport::have_tool("graph")) GTEST_SKIP() << "graph (plotutils) not installed";
  TempDir d("cgxgraph");
  testsupport::write_file(d / "data.txt", "0 0\n1 1\n2 0.5\n3 2\n");
  std::vector<std::vector<std::string>> walks;
  for (const char* encoding : {"binary", "clear_text"}) {
    // The command goes through a shell because it sets environment variables for one program and
    // redirects its output. The version is capped at 1 for both encodings.
    auto r = testsupport::run({"/bin/sh", "-c",
                               std::string("CGM_MAX_VERSION=1 CGM_ENCODING=") + encoding +
                                   " graph -T cgm data.txt > out.cgm"},
                              d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Session s(testsupport::read_file(d / "out.cgm"));
    ASSERT_EQ(s.open_status, 0) << encoding;
    walks.push_back(walk(s));
    EXPECT_EQ(walks.back().back(), "0/2") << encoding;
    // The first code is streamed only when the check fails, which is when the list has an element,
    // so codes[0] is not evaluated on an empty list.
    EXPECT_TRUE(s.rec.codes.empty()) << encoding << " " << s.rec.codes[0];
  }
  EXPECT_EQ(walks[0], walks[1]);
  // The frame, ticks and the data line all came with their points.
  auto lines = std::count_if(walks[0].begin(), walks[0].end(), [](const std::string& l) {
    // Four blanks mean at least four numbers after the element, that is two points; a polyline
    // that lost its points would not be counted.
    return l.rfind("4/1 ", 0) == 0 && std::count(l.begin(), l.end(), ' ') >= 4;
  });
  EXPECT_GT(lines, 10);
  auto has = [&](const std::string& l) { return std::find(walks[0].begin(), walks[0].end(), l) != walks[0].end(); };
  EXPECT_TRUE(has("5/4 0 0 0"));
  EXPECT_TRUE(has("5/18 2 1"));  // centred, top
  EXPECT_TRUE(has("5/22 4"));    // empty interior
}

TEST(CgmAttributes, ElementsDefaultsAndReplacement) {
  Session s(
      "BEGMF 'm'; MFVERSION 1; BEGMFDEFAULTS; LINECOLR 7; ENDMFDEFAULTS;\n"
      "BEGPIC 'a'; LINEWIDTHMODE scaled; BEGPICBODY;\n"
      "  LINEWIDTH 2.5; LINECOLR 3; CHARORI 0 0 1 0; TEXTALIGN ctr top 0.0 0.0;\n"
      "  ASF LINETYPE BUNDLED ALLEDGE BUNDLED; ENDPIC;\n"
      "BEGPIC 'b'; LINEWIDTHMODE abs; BEGPICBODY; LINEWIDTH 40; CHARORI 3 4 8 6; TEXTALIGN right base; ENDPIC;\n"
      "ENDMF;");
  ASSERT_EQ(s.open_status, 0);
  // This is a reference to the live attributes, so the same name shows the state after each
  // interpret call below.
  const CgxAttributes& a = s.cx->attr;
  EXPECT_EQ(s.interpret({1}), 0);
  EXPECT_FLOAT_EQ(a.line_width_factor, 2.5f);
  // 32.767 is a thousandth of the default extent's side of 32767. LINEWIDTH 2.5 under the scaled
  // mode changes the factor only.
  EXPECT_FLOAT_EQ(a.line_width, 32.767f);  // the absolute width stays apart
  EXPECT_EQ(a.line_colour, 3);
  // A vector of no length leaves the default orientation of height 327.67.
  EXPECT_FLOAT_EQ(a.up[1], 327.67f);
  EXPECT_FLOAT_EQ(a.base[0], 327.67f);
  EXPECT_EQ(a.up[0] + a.base[1], 0);
  // Both alignments are packed into one number: 21 is horizontal 2 (centre) with vertical 1 (top),
  // and 34 further down is right with base.
  EXPECT_EQ(a.halign * 10 + a.valign, 21);
  // BUNDLED is stored as 1. LINETYPE is the first of the 18 flags, and ALLEDGE sets the last three
  // together.
  EXPECT_EQ(std::vector<int>(a.asf, a.asf + 18),
            (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(s.interpret({2}), 0);
  // Attributes start afresh with each picture: the colour 3 set in picture a is gone, and the
  // value from the defaults replacement applies again.
  EXPECT_EQ(a.line_colour, 7);  // from the defaults replacement
  EXPECT_FLOAT_EQ(a.line_width, 40);
  EXPECT_FLOAT_EQ(a.line_width_factor, 1);
  EXPECT_EQ(a.asf[0], 0);
  // The longer vector is brought to 1/100 of the extent's longer side.
  EXPECT_NEAR(a.base[0], 327.67f * 0.8f, 1e-3);
  // Up (3, 4) has length 5 and base (8, 6) length 10, so both are scaled by 327.67 / 10. Up keeps
  // half the length of base, and its y becomes 4 / 10 of 327.67.
  EXPECT_NEAR(a.up[1], 327.67f * 0.4f, 1e-3);
  // TEXT ALIGNMENT without its continuous values: the alignments stay.
  EXPECT_EQ(a.halign * 10 + a.valign, 34);
  // Only picture b leaves out the continuous values; picture a gives both as 0.0 and adds no -35.
  EXPECT_EQ(std::count(s.rec.codes.begin(), s.rec.codes.end(), -35), 1);

  // An aspect source flag type out of range ends the element; the flags
  // before it stay.
  Bin b;
  // The element is a list of type and value pairs. Type 510 sets the first three flags at once, 18
  // is one past the last flag, 17, and the valid 13 after it must stay unset because reading has
  // ended by then.
  std::string flags = Bin::u16(510) + Bin::u16(1) + Bin::u16(18) + Bin::u16(1) + Bin::u16(13) + Bin::u16(1);
  b.begin().picture("p", Bin().el(5, 35, flags).b);
  Session t(b.end());
  t.interpret({1});
  EXPECT_EQ(std::vector<int>(t.cx->attr.asf, t.cx->attr.asf + 4), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(t.cx->attr.asf[13], 0);
  EXPECT_EQ(std::count(t.rec.codes.begin(), t.rec.codes.end(), -9), 1);
}

TEST(CgmMeasure, PicturesMeasureToTheirMetricExtent) {
  TempDir d("cgxmeasure");
  struct Case {
    std::string file;
    double x1, y1, x2, y2;
  };
  std::vector<Case> cases;
  for (const char* enc : {"binary", "character", "cleartext"}) {
    std::string name = std::string(enc) + ".cgm";
    auto r = testsupport::run({testsupport::bin("cgmsample").string(), enc, name}, d.path());
    ASSERT_EQ(r.exit_code, 0) << enc << r.err;
    cases.push_back({(d / name).string(), 0, 0, 8, 8});
  }
  // 2540 by 1270 units of 0.1 mm: 10 by 5 inches.
  Bin b;
  b.begin().el(0, 3, Bin::str("p")).el(2, 1, Bin::u16(1) + std::string("\x3D\xCC\xCC\xCD", 4));
  b.el(2, 6, Bin::u16(0) + Bin::u16(0) + Bin::u16(2540) + Bin::u16(1270)).el(0, 4);
  b.el(4, 1, Bin::u16(0) + Bin::u16(0) + Bin::u16(10) + Bin::u16(10)).el(0, 5);
  testsupport::write_file(d / "metric.cgm", b.end());
  cases.push_back({(d / "metric.cgm").string(), 0, 0, 10, 5});
  // Abstract scaling measures as zeros.
  Bin abstract;
  abstract.begin().picture("a", Bin().el(4, 1, std::string(8, '\0')).b);
  testsupport::write_file(d / "abstract.cgm", abstract.end());
  // Zeros are expected without the 0.00001 that the metric cases carry, so it is subtracted here
  // to cancel the amount added in the checks below.
  cases.push_back({(d / "abstract.cgm").string(), -0.00001, -0.00001, -0.00001, -0.00001});
  // The character encoding's default reals keep 1/1024: its scale factor
  // 0.0254 comes back as 26/1024, 8 inches as 7.997.
  const double within = 0.004;
  for (const Case& c : cases) {
    // The outputs start at 9, which is at least 1 away from every expected value, so a coordinate
    // that is never written fails the check.
    double x1 = 9, y1 = 9, x2 = 9, y2 = 9;
    EXPECT_EQ(cgx_draw_file(c.file.c_str(), 1, 0, 0, x1, y1, x2, y2, 1), 0) << c.file;
    EXPECT_NEAR(x1, c.x1 + 0.00001, within) << c.file;
    EXPECT_NEAR(y1, c.y1 + 0.00001, within) << c.file;
    EXPECT_NEAR(x2, c.x2 + 0.00001, within) << c.file;
    EXPECT_NEAR(y2, c.y2 + 0.00001, within) << c.file;
  }
}

TEST(CgmMapping, ViewportsTransformsAndTolerances) {
  auto picture = [](int x1, int y1, int x2, int y2) {
    Bin b;
    b.begin().el(0, 3, Bin::str("p")).el(2, 6, Bin::u16(x1) + Bin::u16(y1) + Bin::u16(x2) + Bin::u16(y2)).el(0, 4);
    b.el(4, 26, Bin::u16(1) + Bin::u16(x1) + Bin::u16(y1) + Bin::u16(x2) + Bin::u16(y2)).el(0, 5);
    return b.end();
  };
  {
    // A 2:1 extent on the square device: the full width, half the height.
    Session s(picture(0, 0, 32767, 16383));
    s.interpret({1});
    // A viewport is recorded as four numbers, so a size of 4 also says that it was set exactly
    // once.
    ASSERT_EQ(s.rec.viewports.size(), 4u);
    EXPECT_EQ(s.rec.viewports[0] + s.rec.viewports[1], 0);
    EXPECT_FLOAT_EQ(s.rec.viewports[2], 1);
    EXPECT_FLOAT_EQ(s.rec.viewports[3], 16383.0f / 32767);
    float x = 0, y = 0;
    cgx_to_device(*s.cx, 32767, 16383, x, y);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 16383.0f / 32767);
    EXPECT_FALSE(s.cx->vdc_mirrored);
  }
  {
    // 1000 units and pixels across for 1000 VDC units: half a unit.
    Session s(picture(0, 0, 1000, 1000), 1000);
    s.interpret({1});
    EXPECT_DOUBLE_EQ(s.cx->vdc_tolerance, 0.5);
    // Half a VDC unit out of 1000 across a device width of 1 is 0.5 / 1000 = 0.0005.
    EXPECT_NEAR(s.cx->device_tolerance, 0.0005, 1e-9);
  }
  {
    // y running downwards: mirrored, the top edge at device y 0.
    Session s(picture(0, 100, 100, 0));
    s.interpret({1});
    EXPECT_TRUE(s.cx->vdc_mirrored);
    float x = 0, y = 0;
    cgx_to_device(*s.cx, 0, 100, x, y);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(s.rec.codes, std::vector<int>{});
  }
  // The rows read 2x = 2, 4z = 8 and y = 3, which gives (1, 3, 2). The zero in the middle of the
  // diagonal means that elimination has to exchange rows. The solution replaces b and the inverse
  // replaces a, where a[1][2] changes from 4 to 1.
  double a[3][3] = {{2, 0, 0}, {0, 0, 4}, {0, 1, 0}};
  double b[1][3] = {{2, 8, 3}};
  EXPECT_TRUE(cgxs3b3(a, b, 1));
  EXPECT_EQ(std::vector<double>(b[0], b[0] + 3), (std::vector<double>{1, 3, 2}));
  EXPECT_DOUBLE_EQ(a[1][2], 1);  // the inverse
}

TEST(CgmColourTable, EntriesDefaultsAndTheDevice) {
  // COLOUR TABLE at 8 bits a component, 16-bit indexes: one entry at 300,
  // one at 0.
  auto table = [](int start, std::initializer_list<int> rgb) {
    std::string p = Bin::u16(start);
    for (int c : rgb) p += static_cast<char>(c);
    return Bin().el(5, 34, p).b;
  };
  Bin b;
  // The defaults replacement holds a complete encoded element as its data. The 16-bit index
  // precision has to come before it, because every table starts with a 16-bit index.
  b.begin().el(1, 8, Bin::u16(16)).el(1, 12, table(4, {255, 0, 0})).el(0, 3, Bin::str("a"));
  // The length 3 is explicit because the first component is a zero byte, which would otherwise
  // leave the string empty.
  b.el(2, 7, std::string("\x00\x80\xFF", 3)).el(0, 4).b += table(300, {0, 255, 0}) + table(0, {0, 0, 255});
  b.el(4, 26, Bin::u16(1) + std::string(8, '\0')).el(0, 5).picture("b");
  Session s(b.end());
  ASSERT_EQ(s.open_status, 0);
  // The device's background and foreground are sent at the open, and the
  // replacement's entry as it is read.
  EXPECT_EQ(s.rec.colours, (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1, 4, 1, 0, 0}));
  // Each colour sent adds four floats, the index and then red, green and blue. Clearing the record
  // here lets the offsets below count from the first colour that picture 1 sends.
  s.rec.colours.clear();
  s.interpret({1});
  const CgxContext& cx = *s.cx;
  EXPECT_TRUE(cx.colours_mapped);
  // Entries are searched by their index field, not by position, as indexes may be sparse like 300.
  // A missing one yields an empty vector, which equals no expected colour.
  auto entry = [&](int index) {
    for (const CgxColourEntry& e : cx.colours)
      if (e.index == index) return std::vector<float>(e.rgb, e.rgb + 3);
    return std::vector<float>{};
  };
  EXPECT_EQ(entry(300), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(entry(4), (std::vector<float>{1, 0, 0}));  // from the defaults replacement
  EXPECT_EQ(entry(0), (std::vector<float>{0, 0, 1}));
  // Sent: the background colour as entry 0, 300, 0 again, then the entry
  // the defaults changed, before the first primitive.
  ASSERT_GE(s.rec.colours.size(), 16u);
  EXPECT_EQ(std::vector<float>(s.rec.colours.begin(), s.rec.colours.begin() + 4),
            (std::vector<float>{0, 0, 128 / 255.0f, 1}));
  EXPECT_EQ(std::vector<float>(s.rec.colours.begin() + 4, s.rec.colours.begin() + 8), (std::vector<float>{300, 0, 1, 0}));
  EXPECT_EQ(std::vector<float>(s.rec.colours.begin() + 8, s.rec.colours.begin() + 12), (std::vector<float>{0, 0, 0, 1}));
  // Picture b sets no colours of its own: entry 4 from the defaults replacement is still there,
  // while entry 0 is black again and not the blue of picture a.
  s.interpret({2});
  EXPECT_EQ(entry(4), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(entry(0), (std::vector<float>{0, 0, 0}));
}

TEST(CgmMeasure, AnIndependentProducersDrawingMeasuresToItsMetricExtent) {
  if (!testsupport::have_tool("graph")) GTEST_SKIP() << "graph (plotutils) not installed";
  TempDir d("cgxgraphm");
  testsupport::write_file(d / "data.txt", "0 0\n1 1\n2 0.5\n");
  std::vector<std::vector<double>> results;
  for (const char* encoding : {"clear_text", "binary"}) {
    auto r = testsupport::run({"/bin/sh", "-c",
                               std::string("CGM_MAX_VERSION=1 CGM_ENCODING=") + encoding +
                                   " graph -T cgm --page-size letter data.txt > out.cgm"},
                              d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    double x1, y1, x2, y2;
    ASSERT_EQ(cgx_draw_file((d / "out.cgm").c_str(), 1, 0, 0, x1, y1, x2, y2, 1), 0) << encoding;
    results.push_back({x1, y1, x2, y2});
    // Only the clear text file can be scanned for its own numbers, so that encoding has to come
    // first in the loop; the binary result is compared with it afterwards.
    if (results.size() > 1) continue;
    // The expectation from the clear text's own VDC EXTENT and SCALE MODE.
    std::string text = testsupport::read_file(d / "out.cgm");
    double e[4] = {}, f = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("VDCEXT"), "VDCEXT %lf %lf %lf %lf", &e[0], &e[1], &e[2], &e[3]), 4);
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("SCALEMODE"), "SCALEMODE metric %lf", &f), 1);
    // The metric factor turns VDC units into millimetres, and dividing by 25.4 turns those into
    // inches, the unit of the measured corners.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(results[0][k], e[k] * f / 25.4 + 0.00001, 1e-4) << k;
  }
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(results[1][k], results[0][k], 1e-4) << k;
}

TEST(CgmLoop, EndPictureOutsideABody) {
  Bin b;
  // The first picture goes from BEGIN PICTURE straight to END PICTURE, with no BEGIN PICTURE BODY
  // between them.
  b.begin().el(0, 3, Bin::str("p")).el(0, 5).picture("q");
  Session s(b.end());
  s.interpret({1});
  // The whole list is compared, so -34 has to be the only code reported, and reported once.
  EXPECT_EQ(s.rec.codes, std::vector<int>{-34});
  // The misplaced END PICTURE still ends the picture, which leaves the interpreter between
  // pictures and not inside a descriptor.
  EXPECT_EQ(s.cx->state, kCgxBetweenPictures);
}
