// The CGM driver end to end through plotdrive (clear text read line by
// line, binary split into its elements, LibreOffice as independent
// reader), and in process where an entry takes more than a script sends:
// image strips, long lines, refused sizes and a metafile that cannot begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cgm/cgm_test_util.h"
#include "plot/cgm/cgm_driver.h"
#include "plot/metafile/metafile.h"
#include "support/capture.h"
#include "support/plot_device.h"
#include "support/plot_drive.h"
#include "support/pnm.h"
#include "support/test_support.h"
#include "drawing/colour.h"
#include "vkbase/plot_files.h"

using namespace testsupport;

namespace {

// Index of the first line starting (after its indentation) with `head`
// at or after `from`, or -1.
int line_at(const std::vector<std::string>& v, const std::string& head, size_t from = 0) {
  for (size_t i = from; i < v.size(); ++i) {
    const size_t b = v[i].find_first_not_of(' ');
    if (b != std::string::npos && v[i].compare(b, head.size(), head) == 0) return static_cast<int>(i);
  }
  return -1;
}

int count_lines(const std::vector<std::string>& v, const std::string& head) {
  int n = 0;
  for (int at = line_at(v, head); at >= 0; at = line_at(v, head, static_cast<size_t>(at) + 1)) ++n;
  return n;
}

// An input plot file of the given extent in inches, for conversions.
void make_input(const fs::path& path, float x2, float y2) {
  const std::string p = path.string();
  int unit = 0, st = 0;
  PTCREA(unit, p.data(), static_cast<int>(p.size()), st);
  PTCLOS(unit);
  PTBNDW(p.data(), static_cast<int>(p.size()), 0.0f, 0.0f, x2, y2, st);
  ASSERT_EQ(st, 0);
}

// A plotdrive run with its output read as clear-text lines or binary
// elements.
struct Drive : PlotDrive {
  Drive() : PlotDrive("cgmdrive", "out.cgm") {}
  std::vector<std::string> lines() const { return lines_of(doc); }
  std::vector<cgmtest::Element> elements() const { return cgmtest::parse(cgmtest::bytes_of(doc)); }
};

std::vector<std::pair<int, int>> kinds(const std::vector<cgmtest::Element>& es) {
  std::vector<std::pair<int, int>> k;
  for (const auto& e : es) k.emplace_back(e.cls, e.id);
  return k;
}

// A P6 image as Ghostscript writes it.
struct Page {
  int width = 0, height = 0;
  std::string data;
  size_t at = 0;
  const unsigned char* pixel(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(data.data()) + at + 3 * (static_cast<size_t>(y) * width + x);
  }
};

Page read_page(const fs::path& path) {
  Page p;
  p.data = read_file(path);
  if (pnm_token(p.data, p.at) != "P6") return p;
  const int w = std::atoi(pnm_token(p.data, p.at).c_str()), h = std::atoi(pnm_token(p.data, p.at).c_str());
  pnm_token(p.data, p.at);
  ++p.at;
  if (w > 0 && h > 0 && p.data.size() >= p.at + 3 * static_cast<size_t>(w) * h) p.width = w, p.height = h;
  return p;
}

const char kSquare[] = "fcolor 0 0 255\nfill 1 1 2 1 2 2 1 2\n";

TEST(CgmDriver, EncodingsByDeviceCodeAndOption) {
  struct Case {
    int code;
    std::string options;  // a conversion when given
    const char* start;    // the first bytes of the metafile
  } cases[] = {
      // BEGIN METAFILE: the character opcode and string start, the clear-text
      // line, the binary header word (class 0, element 1, the name's length).
      {4, "", "0 \x1b\\"}, {5, "", "    BEGMF 'out.cgm';"}, {6, "", "\x00\x28"},
      {4, "ENCODING 1\n", "\x00\x27"}, {6, "ENCODING 2\n", "    BEGMF 'stdout';"}, {6, "ENCODING 7\n", "0 \x1b\\"},
  };
  for (const Case& c : cases) {
    Drive d;
    const bool conversion = !c.options.empty();
    if (conversion) make_input(d.dir / "in.plt", 4, 2);
    d.run(c.code, kSquare, conversion ? "INPUT in.plt\n" + c.options : "", conversion ? "-" : "out.cgm");
    ASSERT_EQ(d.result.exit_code, 0) << c.code << c.options << d.result.err;
    const std::string start(c.start, c.start[0] == 0 ? 2 : std::char_traits<char>::length(c.start));
    EXPECT_EQ(d.doc.substr(0, start.size()), start) << c.code << " " << c.options;
  }
}

TEST(CgmDriver, EmptyDrawingStillHoldsTheWholeHeader) {
  Drive bin;
  bin.run(6, "");
  ASSERT_EQ(bin.result.exit_code, 0) << bin.result.err;
  const std::vector<std::pair<int, int>> header = {
      {0, 1}, {1, 1}, {1, 11}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 12},
      {0, 3}, {2, 1}, {2, 6}, {2, 7}, {2, 3}, {2, 2}, {0, 4}, {3, 4}, {3, 1}, {5, 11}, {5, 3}, {0, 5}, {0, 2}};
  EXPECT_EQ(kinds(bin.elements()), header);

  Drive text;
  text.run(5, "page 5 3\n");
  const auto v = text.lines();
  ASSERT_GE(v.size(), 3u);
  EXPECT_EQ(v[0], "    BEGMF 'out.cgm';");
  EXPECT_EQ(v[1], "        MFversion 1;");
  EXPECT_EQ(v[2], "        MFelemlist 'DRAWINGPLUS';");
  for (const char* line : {"integer_prec -2147483647,2147483647;", "real_prec -32768.00, 32767.00, 2;",
                           "index_prec 0, 255;", "colr_prec 255;", "max_colr_index 256;",
                           "VDCinteger_prec -2147483647,2147483647;", "scale_mode METRIC, 0.0635;",
                           "VDCext 0,0 2000,1200;", "backcolr 255,255,255;", "colr_mode DIRECT;", "Transparency ON;",
                           "text_prec STROKE;", "line_width 1;", "BEGPICBODY;"})
    EXPECT_GE(line_at(v, line), 0) << line;
  EXPECT_EQ(v.back(), "ENDMF;");

  // A name with a blank is the file's whole name.
  Drive spaced;
  spaced.run(6, "", "", "my card.cgm");
  EXPECT_EQ(spaced.result.exit_code, 0) << spaced.result.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(spaced.dir.path()), fs::directory_iterator()), 2);
  EXPECT_EQ(kinds(spaced.elements()), header);

  // 16BIT and OPAQUE in named output; the next output starts from 32 bits.
  Drive narrow;
  narrow.run(5, "", "16BIT\nOPAQUE\n");
  EXPECT_GE(line_at(narrow.lines(), "integer_prec -32767,32767;"), 0);
  EXPECT_GE(line_at(narrow.lines(), "Transparency OFF;"), 0);
  EXPECT_LT(line_at(narrow.lines(), "BEGMFDEFAULTS"), 0);
}

TEST(CgmDriver, PrimitivesAttributesAndTheTextCache) {
  Drive d;
  d.run(5,
        "page 5 3\n"
        "width 0\nline 0 0 1 1\n"
        "fcolor 0 0 255\n"
        "fill 1 1 2 1 2 2 1.5 2.5 1 2 1 1\n"        // 6 points, the last repeating the first
        "fill 1 1 2 1 2 2 1.5 2.5 1 2 1.2 1.5 1.1 1.2\n"  // 7 points, left open
        "text 1 1 0.2 0 Hello\ntext 1 2 0.2 0 World\n"
        "marker 1 1 3 0.1\n"
        "escape 10304 5\nescape 10502 abc\n",
        "OPAQUE 1\n");
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  const auto v = d.lines();
  EXPECT_GE(line_at(v, "line_width 1;", static_cast<size_t>(line_at(v, "BEGPICBODY"))), 0);
  EXPECT_EQ(count_lines(v, "POLYGON "), 1);
  EXPECT_EQ(count_lines(v, "POLYGON_SET"), 1);
  ASSERT_NE(d.doc.find("POLYGON_SET"), std::string::npos);
  std::string set = d.doc.substr(d.doc.find("POLYGON_SET"));
  set = set.substr(0, set.find(';'));
  // The open outline comes back closed: 7 points and the closing one, the
  // last flagged as the close.
  int flags = 0;
  for (size_t at = set.find("INVIS"); at != std::string::npos; at = set.find("INVIS", at + 1)) ++flags;
  EXPECT_EQ(flags, 8) << set;
  EXPECT_EQ(set.find("CLOSEINVIS"), set.rfind("INVIS") - 5) << set;
  // The second text writes only TEXT.
  const int first = line_at(v, "TEXT"), second = line_at(v, "TEXT", static_cast<size_t>(first) + 1);
  ASSERT_GT(second, first);
  EXPECT_EQ(count_lines(v, "char_height 80;"), 1);
  EXPECT_EQ(count_lines(v, "text_colr"), 1);
  EXPECT_EQ(count_lines(v, "char_ori"), 1);
  EXPECT_EQ(second, first + 2);
  EXPECT_GE(line_at(v, "MARKER 400,400;"), 0);
  // The transparency escape after the opaque header, the unknown one passed on.
  EXPECT_GT(line_at(v, "Transparency ON;"), line_at(v, "Transparency OFF;"));
  EXPECT_GE(line_at(v, "Escape 10502 '0 0 3 \"abc\"';"), 0);
}

TEST(CgmDriver, ColourTableEntriesAndPens) {
  // Named output: the header is written at INI, so entries go out at once,
  // where they are drawn.
  Drive named;
  named.run(5, "line 0 0 1 1\nctb 7 255 0 0\n");
  const auto v = named.lines();
  EXPECT_EQ(line_at(v, "colr_table  7 255,0,0;"), line_at(v, "LINE") + 1);

  // Conversion in indexed colour: entries before the first drawing follow
  // the header in index order; SCALE doubles the picture, and the cyan
  // curve of CALIBR takes 49.8 % cyan to 39.8 %.
  Drive conv;
  make_input(conv.dir / "in.plt", 2, 1);
  write_file(conv.dir / "cal.txt", "# cyan only\nC\n50 40\n100 100\n");
  conv.run(5, "ctb 9 255 0 0\nctb 250 0 255 0\nctb 3 0 0 255\nctb 12 128 255 255\n" + std::string(kSquare),
           "INPUT in.plt\nINDEXED\nSCALE 2\nCALIBR cal.txt\n", "-");
  ASSERT_EQ(conv.result.exit_code, 0) << conv.result.err;
  const auto w = conv.lines();
  EXPECT_GE(line_at(w, "colr_mode INDEXED;"), 0);
  EXPECT_GE(line_at(w, "VDCext 0,0 1600,800;"), 0);
  int previous = -1, at = line_at(w, "line_width 1;");
  ASSERT_GE(at, 0);
  for (++at; line_at(w, "colr_table", static_cast<size_t>(at)) == at; ++at) {
    const int index = std::atoi(w[static_cast<size_t>(at)].c_str() + w[static_cast<size_t>(at)].find_first_of("0123456789"));
    EXPECT_GT(index, previous);
    previous = index;
  }
  EXPECT_EQ(previous, 255);
  EXPECT_GE(line_at(w, "colr_table  250 0,255,0;"), 0);
  EXPECT_GE(line_at(w, "colr_table  3 0,0,255;"), 0);
  EXPECT_GE(line_at(w, "colr_table  12 153,255,255;"), 0);

  // Pens through "CGM.CLR" of the current directory; without it a pen is black.
  Drive pens;
  write_file(pens.dir / "CGM.CLR", "PEN 5 CMY 100 0 0\npen 6 rgb 10 20 30\nPEN 7 CMYK 10 20 30 40\n");
  pens.run(5, "fpen 5\nfill 0 0 1 0 1 1\nfpen 6\nfill 0 0 1 0 1 1\nfpen 7\nfill 0 0 1 0 1 1\nfpen 8\nfill 0 0 1 0 1 1\n");
  const auto p = pens.lines();
  for (const char* line : {"fill_colr 0,255,255;", "fill_colr 10,20,30;", "fill_colr 127,102,76;", "fill_colr 0,0,0;"})
    EXPECT_GE(line_at(p, line), 0) << line << "\n" << pens.doc;
}

TEST(CgmDriver, TilePatternsFillWithTheirCells) {
  Drive d;
  d.run(5, "tile 3 4 2 a0 50\ntfill 3 255 0 0 0 0 255 0 0 1 0 1 1 0 1\n");
  ASSERT_EQ(d.result.exit_code, 0) << d.result.err;
  const auto v = d.lines();
  const int style = line_at(v, "int_style PAT;");
  ASSERT_GE(style, 0);
  const int table = line_at(v, "pat_table  3 4 2 255", static_cast<size_t>(style));
  ASSERT_GT(table, style) << d.doc;
  // Rows 1010 and 0101: red where set, blue where clear.
  std::string cells;
  for (int i = table; i < static_cast<int>(v.size()) && cells.find(';') == std::string::npos; ++i) cells += v[static_cast<size_t>(i)];
  EXPECT_NE(cells.find("255,0,0 0,0,255 255,0,0 0,0,255"), std::string::npos) << cells;
  EXPECT_GE(line_at(v, "pat_index 3;"), 0);
  EXPECT_GE(line_at(v, "pat_size 0,2 4,0;"), 0);
}

TEST(CgmDriver, ConversionSizesThePictureFromItsInput) {
  // The card written in each encoding, measured back as the INPUT of a
  // conversion: 5 x 3 inches.
  for (int code : {4, 5, 6}) {
    Drive card;
    card.run(code, read_file(data("plot/card.txt")), "", "card.cgm");
    ASSERT_EQ(card.result.exit_code, 0) << card.result.err;
    write_file(card.dir / "o.txt", "INPUT card.cgm\nENCODING 2\n");
    const RunResult conv =
        testsupport::run({bin("plotdrive").string(), "6", "-", "s.txt", "o.txt"}, card.dir.path());
    ASSERT_EQ(conv.exit_code, 0) << code << conv.err;
    const auto v = lines_of(conv.out);
    const int at = line_at(v, "VDCext 0,0 ");
    ASSERT_GE(at, 0) << code;
    int x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(v[static_cast<size_t>(at)].c_str(), " VDCext 0,0 %d,%d;", &x2, &y2), 2);
    // The character encoding's reals carry the metric scale to within a unit.
    EXPECT_NEAR(x2, 2000, 1) << code;
    EXPECT_NEAR(y2, 1200, 1) << code;
  }
}

TEST(CgmDriver, ConversionWithoutInputOrExtentWritesNothing) {
  for (const std::string& options : {std::string("SCALE 2\n"), std::string("INPUT missing.plt\n")}) {
    Drive d;
    d.run(6, kSquare, options, "-");
    EXPECT_NE(d.result.exit_code, 0) << options;
    EXPECT_TRUE(d.result.out.empty()) << options;
    EXPECT_NE(d.result.err.find("nothing is written"), std::string::npos) << d.result.err;
  }
  // An input that never had an extent: no overflowing placeholders.
  Drive empty;
  const std::string p = (empty.dir / "in.plt").string();
  int unit = 0, st = 0;
  PTCREA(unit, p.data(), static_cast<int>(p.size()), st);
  PTCLOS(unit);
  empty.run(6, kSquare, "INPUT in.plt\n", "-");
  EXPECT_NE(empty.result.exit_code, 0);
  EXPECT_TRUE(empty.result.out.empty());
}

// In process: a named binary output, its entries called directly.
class CgmDriverEntries : public ::testing::Test {
 protected:
  TempDir dir{"cgmentries"};
  std::string path = (dir / "out.cgm").string();
  PlotDevice device;
  std::int32_t black[3] = {}, white[3] = {};

  void open(int code = 6) {
    std::string error;
    ASSERT_TRUE(plot_device_open(code, path, "", device, error)) << error;
    int status = 0;
    RGBCLR(0, 0, 0, 0, black, status);
    RGBCLR(255, 255, 255, 0, white, status);
  }
  std::vector<cgmtest::Element> close() {
    UPDCLS();
    return cgmtest::parse(cgmtest::bytes_of(read_file(path)));
  }
  static int word(const cgmtest::Element& e, size_t at) {
    const auto& p = e.params;
    return static_cast<int>(static_cast<std::uint32_t>(p[at]) << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]);
  }
};

TEST_F(CgmDriverEntries, ImageRowsGoOutInStrips) {
  open();
  // Packed CMY: cyan ink only.
  std::vector<std::int32_t> pixels(100 * 500, static_cast<std::int32_t>(0xFF000000u));
  UPDIMR(0, 0, 20000, 1, 20000, 1, pixels.data());           // too wide: nothing
  UPDIMR(400, 400, 1000, 500, 100, 500, pixels.data());
  const auto es = close();
  std::vector<int> rows, tops;
  for (const auto& e : es)
    if (e.cls == 4 && e.id == 9) {
      tops.push_back(word(e, 4));
      rows.push_back(word(e, 28));
    }
  EXPECT_EQ(rows, (std::vector<int>{160, 160, 160, 20}));
  EXPECT_EQ(tops, (std::vector<int>{900, 740, 580, 420}));
  const auto* first = cgmtest::find(es, 4, 9);
  ASSERT_NE(first, nullptr);
  // Local precision 8, packed mode, then the first cell: red 0, green and blue 255.
  const size_t cell = 24 + 3 * 4 + 2;
  ASSERT_GT(first->params.size(), cell + 3);
  EXPECT_EQ(first->params[cell], 0);
  EXPECT_EQ(first->params[cell + 1], 255);
  EXPECT_EQ(first->params[cell + 2], 255);
}

TEST_F(CgmDriverEntries, WorkingSizesSplitOrRefuse) {
  Capture messages;
  open();
  std::vector<std::int32_t> line;
  for (int i = 0; i < 10001; ++i) line.insert(line.end(), {i, i % 7});
  UPDPLN(10001, line.data());
  UPDCTB(4095, white);
  UPDCTB(5000, white);  // refused
  // A tile of 4096 x 17 bits is 8704 bytes: refused, nothing of it written.
  std::vector<std::int32_t> bits(512 / 4 * 17, -1);
  UPDLTL(2, 4096, 17, bits.data());
  UPDSTL(2, 0, 0, black, white);
  std::string text(320, 'x');
  UPDTXT(text.data(), 320, 320, 2, 40.0f, 40.0f, 0.0f, 0.0f, 0.0f, black, 10, 10);
  const auto es = close();
  std::vector<size_t> counts;
  std::vector<int> ends;
  for (const auto& e : es)
    if (e.cls == 4 && e.id == 1) {
      counts.push_back(e.params.size() / 8);
      ends.push_back(word(e, 0));
      ends.push_back(word(e, e.params.size() - 8));
    }
  EXPECT_EQ(counts, (std::vector<size_t>{10000, 2}));
  EXPECT_EQ(ends, (std::vector<int>{0, 9999, 9999, 10000}));
  EXPECT_EQ(cgmtest::count(es, 5, 34), 1);
  EXPECT_EQ(cgmtest::count(es, 5, 32), 0);
  EXPECT_TRUE(messages.has("Colour-table index 5000")) << messages.all();
  EXPECT_TRUE(messages.has("Tile pattern 2 is too large")) << messages.all();
  const auto* t = cgmtest::find(es, 4, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::count(t->params.begin(), t->params.end(), 'x'), 320);
}

TEST_F(CgmDriverEntries, AMetafileThatCannotBeginLeavesTheDriverClosed) {
  Capture messages;
  const std::string bad = (dir / "no-such-dir" / "x.cgm").string();
  float scale = 0;
  int second = 0, p[17] = {};
  float units = 0;
  char input[128];
  CGDOPN(6, bad.data(), static_cast<int>(bad.size()), scale, second, input, sizeof input);
  CGDINI(p[0], p[1], units, p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16]);
  EXPECT_TRUE(messages.has("Unable to open CGM metafile")) << messages.all();
  EXPECT_EQ(messages.lines.size(), 1u);
  const std::int32_t pts[4] = {0, 0, 10, 10};
  CGDPLN(2, pts);
  CGDCLS();
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(messages.lines.size(), 1u);
  // The next output is written as usual.
  open();
  UPDPLN(2, pts);
  EXPECT_EQ(cgmtest::count(close(), 4, 1), 1);
}

// LibreOffice imports the binary card, named and converted; its page
// image keeps the card's proportions.
TEST(CgmDriverCard, LibreOfficeImportsItInProportion) {
  if (!have_tool("soffice") || !have_tool("gs")) GTEST_SKIP() << "LibreOffice or Ghostscript is not installed";
  Drive named, conv;
  named.run(6, read_file(data("plot/card.txt")));
  ASSERT_EQ(named.result.exit_code, 0) << named.result.err;
  make_input(conv.dir / "in.plt", 5, 3);
  conv.run(6, read_file(data("plot/card.txt")), "INPUT in.plt\n", "-");
  ASSERT_EQ(conv.result.exit_code, 0) << conv.result.err;
  write_file(named.dir / "conv.cgm", conv.doc);
  const RunResult lo = testsupport::run(
      {tool_path("soffice"), "-env:UserInstallation=file://" + (named.dir / "lo").string(), "--headless",
       "--convert-to", "pdf", "out.cgm", "conv.cgm"},
      named.dir.path());
  ASSERT_EQ(lo.exit_code, 0) << lo.err;
  for (const char* pdf : {"out.pdf", "conv.pdf"}) {
    ASSERT_TRUE(fs::exists(named.dir / pdf)) << lo.out << lo.err;
    const RunResult gs = testsupport::run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dUseFastColor", "-r72",
                                           "-sDEVICE=ppmraw", "-sOutputFile=page.ppm", pdf},
                                          named.dir.path());
    ASSERT_EQ(gs.exit_code, 0) << gs.err;
    const Page page = read_page(named.dir / "page.ppm");
    ASSERT_GT(page.width, 0);
    // Columns and rows that hold a colour: the red band (4.5 inches wide)
    // gives the scale, the blue square (1 inch) and the distances follow.
    auto span = [&](int r0, int g0, int b0, bool columns) {
      int lo_at = 1 << 30, hi_at = -1;
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          const unsigned char* px = page.pixel(x, y);
          if (std::abs(px[0] - r0) < 40 && std::abs(px[1] - g0) < 40 && std::abs(px[2] - b0) < 40) {
            lo_at = std::min(lo_at, columns ? x : y);
            hi_at = std::max(hi_at, columns ? x : y);
          }
        }
      return std::pair<int, int>{lo_at, hi_at};
    };
    const auto red = span(255, 0, 0, true), blue = span(0, 0, 255, true), blue_rows = span(0, 0, 255, false),
               red_rows = span(255, 0, 0, false), green = span(0, 160, 0, true);
    const double inch = (red.second - red.first + 1) / 4.5;
    ASSERT_GT(inch, 20.0) << pdf;
    EXPECT_NEAR((blue.second - blue.first + 1) / inch, 1.0, 0.05) << pdf;
    EXPECT_NEAR((blue_rows.second - blue_rows.first + 1) / inch, 1.0, 0.05) << pdf;
    EXPECT_NEAR((red_rows.second - red_rows.first + 1) / inch, 0.5, 0.05) << pdf;
    EXPECT_NEAR((blue.first - red.first) / inch, 1.75, 0.05) << pdf;
    EXPECT_NEAR((green.first - red.first) / inch, 0.25, 0.05) << pdf;
    // Top of the band to top of the square: 2.75 - 1.5 inches; the picture
    // starts at the page's top-left corner.
    EXPECT_NEAR((blue_rows.first - red_rows.first) / inch, 1.25, 0.05) << pdf;
    EXPECT_NEAR(red_rows.first / inch, 0.25, 0.05) << pdf;
    EXPECT_NEAR(red.first / inch, 0.25, 0.05) << pdf;
  }
}

}  // namespace
