// Type 1 fonts: the token scanner, reading real fonts in their text,
// hexadecimal and segmented binary forms, charstring widths against the
// fonts' metrics files, the interpreter's arithmetic, subroutines and
// accents, outline storage, and the hinting of stems and zones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/outline/font_select.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "fonts/type1/type1.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"

namespace fs = std::filesystem;

namespace {

const fs::path kUrw = "/usr/share/fonts/type1/urw-base35";

bool have(const fs::path& p) { return fs::exists(p); }

// The glyph widths of a metrics file by name.
std::map<std::string, int> afm_widths(const fs::path& afm) {
  std::map<std::string, int> out;
  std::ifstream in(afm);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("C ", 0) != 0) continue;
    int wx = 0;
    std::string name;
    std::istringstream f(line);
    std::string word;
    while (f >> word) {
      if (word == "WX") f >> wx;
      if (word == "N") f >> name;
    }
    if (!name.empty()) out[name] = wx;
  }
  return out;
}

// Charstring encryption of the published format, for hand-made glyphs.
std::string encrypt(const std::vector<uint8_t>& plain, uint16_t key, int lead) {
  std::string out;
  std::vector<uint8_t> all(static_cast<size_t>(lead), 0);
  all.insert(all.end(), plain.begin(), plain.end());
  for (uint8_t p : all) {
    const uint8_t c = static_cast<uint8_t>(p ^ (key >> 8));
    key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Charstring number encoding.
void num(std::vector<uint8_t>& cs, int v) {
  if (v >= -107 && v <= 107) {
    cs.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    cs.push_back(static_cast<uint8_t>(247 + v / 256));
    cs.push_back(static_cast<uint8_t>(v % 256));
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    cs.push_back(static_cast<uint8_t>(251 + v / 256));
    cs.push_back(static_cast<uint8_t>(v % 256));
  } else {
    cs.push_back(255);
    for (int s = 24; s >= 0; s -= 8) cs.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  }
}

// A small text-form font with a binary encrypted portion: Subrs and
// CharStrings given as charstring bytes.
using Glyphs = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
std::string make_font(const std::vector<std::vector<uint8_t>>& subrs, const Glyphs& glyphs,
                      const std::string& clear_extra = "", const std::string& private_extra = "",
                      const std::string& replace_from = "", const std::string& replace_to = "") {
  std::string clear = "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/FontInfo 10 dict dup begin\n" + clear_extra +
                      "end readonly def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                      "/FontBBox {-10 -20 900 800} readonly def\ncurrentfile eexec\n";
  std::string priv = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                     "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n" + private_extra;
  priv += "/Subrs " + std::to_string(subrs.size()) + " array\n";
  for (size_t i = 0; i < subrs.size(); ++i) {
    const std::string e = encrypt(subrs[i], 4330, 4);
    priv += "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD " + e + " NP\n";
  }
  priv += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
  for (const auto& [name, cs] : glyphs) {
    const std::string e = encrypt(cs, 4330, 4);
    priv += "/" + name + " " + std::to_string(e.size()) + " RD " + e + " ND\n";
  }
  priv += "end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n";
  if (!replace_from.empty()) {
    const size_t at = priv.find(replace_from);
    if (at != std::string::npos) priv.replace(at, replace_from.size(), replace_to);
  }
  std::vector<uint8_t> plain(priv.begin(), priv.end());
  // eexec: four lead bytes, key 55665; the first cipher byte must not be white.
  std::string cipher;
  for (int lead = 0; lead < 256; ++lead) {
    std::vector<uint8_t> withlead{static_cast<uint8_t>(lead), 0, 0, 0};
    withlead.insert(withlead.end(), plain.begin(), plain.end());
    uint16_t key = 55665;
    cipher.clear();
    for (uint8_t p : withlead) {
      const uint8_t c = static_cast<uint8_t>(p ^ (key >> 8));
      key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
      cipher.push_back(static_cast<char>(c));
    }
    const unsigned char c0 = static_cast<unsigned char>(cipher[0]);
    if (!std::isspace(c0) && !std::isxdigit(c0)) break;
  }
  return clear + cipher + "\n" + std::string(512, '0') + "\ncleartomark\n";
}

// Values below 1000 are numbers unless given as -1000 - op (an operator)
// or -2000 - op (an escape operator).
template <class Items>
std::vector<uint8_t> encode(const Items& items) {
  std::vector<uint8_t> cs;
  for (int v : items) {
    if (v <= -2000) {
      cs.push_back(12);
      cs.push_back(static_cast<uint8_t>(-2000 - v));
    } else if (v <= -1000) {
      cs.push_back(static_cast<uint8_t>(-1000 - v));
    } else {
      num(cs, v);
    }
  }
  return cs;
}
std::vector<uint8_t> ops(std::initializer_list<int> items) { return encode(items); }
constexpr int HSBW = -1013, ENDCHAR = -1014, RLINETO = -1005, RMOVETO = -1021, CLOSEPATH = -1009, CALLSUBR = -1010,
              RETURN = -1011, RRCURVETO = -1008, HSTEM = -1001, VSTEM = -1003, DIV = -2012, SEAC = -2006;

class Type1Font : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"type1"};
  EngineConfig saved = engine_config();
  void SetUp() override {
    std::snprintf(engine_config().font_dir, sizeof engine_config().font_dir, "%s", dir.path().c_str());
    set_ceucchk(1);
    mem_set_budgets();
    format_handler_install(0x1000, &t1_handler());
    ASSERT_EQ(engine_enter(), 0);
  }
  void TearDown() override {
    engine_exit();
    format_handler_install(0x1000, nullptr);
    engine_config() = saved;
    set_ceucchk(0);
  }
  // Opens a font file as the current font; 0 or the open's status.
  uint16_t open(const std::string& path, FontRecord*& rec) {
    FontRequest r{};
    r.flags = 0x1000;
    r.symset = -1;
    file = path;
    r.file_path = file.c_str();
    if (uint16_t s = font_spec_set(r)) return s;
    return fontrec_get(0, false, rec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string p = (dir.path() / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string file;
};

TEST(Type1Scanner, TokenKindsAndValues) {
  const std::string text =
      "16#FF 37#1 -12 +7 2#102 .5 -1.5e3 1e5 e5 1-2 1.2.3 /Name /A[ (a\\(b\\)\\101\\n) <48 49> [ ] { } % note\nend";
  t1_scan_text(text);
  struct Want {
    int kind;
    std::string text;
    double value;
  } want[] = {{kT1Integer, "16#FF", 255}, {kT1Name, "37#1", 0},   {kT1Integer, "-12", -12}, {kT1Integer, "+7", 7},
              {kT1Name, "2#102", 0},      {kT1Real, ".5", 0.5},  {kT1Real, "-1.5e3", -1500}, {kT1Real, "1e5", 1e5},
              {kT1Name, "e5", 0},         {kT1Name, "1-2", 0},   {kT1Name, "1.2.3", 0},     {kT1Name, "Name", 0},
              {kT1Name, "A", 0},          {kT1String, "[", 0},   {kT1String, "a(b)A\n", 0}, {kT1String, "HI", 0},
              {kT1String, "[", 0},        {kT1String, "]", 0},   {kT1Brace, "{", 0},        {kT1Brace, "}", 0},
              {kT1Name, "end", 0}};
  for (const Want& w : want) {
    ASSERT_EQ(t1_token(), 1) << w.text;
    const T1Token& t = t1_last_token();
    EXPECT_EQ(t.kind, w.kind) << w.text;
    EXPECT_EQ(t.text, w.text);
    if (w.kind == kT1Integer) {
      EXPECT_EQ(t.integer, w.value) << w.text;
    }
    if (w.kind == kT1Real) {
      EXPECT_DOUBLE_EQ(t.real, w.value) << w.text;
    }
  }
  EXPECT_EQ(t1_token(), -1);
  // A real's integer value saturates, as an integer's does.
  const std::string large = "3e9 -1e999 99999999999";
  t1_scan_text(large);
  for (const int32_t v : {INT32_MAX, INT32_MIN, INT32_MAX}) {
    ASSERT_EQ(t1_token(), 1);
    EXPECT_EQ(t1_last_token().integer, v) << t1_last_token().text;
  }
}

TEST_F(Type1Font, UrwWidthsEqualTheirMetricsInEveryForm) {
  const fs::path font = kUrw / "NimbusSans-Regular.t1", afm = kUrw / "NimbusSans-Regular.afm";
  if (!have(font) || !have(afm)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  const auto widths = afm_widths(afm);
  ASSERT_GT(widths.size(), 200u);
  std::vector<std::string> forms{font.string()};
  const std::string bytes = testsupport::read_file(font);
  // CR LF line ends in the clear part and after eexec.
  const size_t eexec = bytes.find("eexec") + 5;
  std::string crlf;
  for (size_t i = 0; i < eexec; ++i) {
    if (bytes[i] == '\n') crlf += '\r';
    crlf += bytes[i];
  }
  crlf += "\r\n" + bytes.substr(eexec + 1);
  forms.push_back(write("crlf.t1", crlf));
  if (testsupport::have_tool("t1ascii") && testsupport::have_tool("t1binary")) {
    const std::string hex = (dir.path() / "hex.pfa").string(), bin = (dir.path() / "bin.pfb").string();
    ASSERT_EQ(std::system(("t1ascii '" + font.string() + "' '" + hex + "'").c_str()), 0);
    ASSERT_EQ(std::system(("t1binary -l 4000 '" + font.string() + "' '" + bin + "'").c_str()), 0);
    forms.push_back(hex);
    forms.push_back(bin);
    // Segments of an odd length: their headers straddle the reader's blocks.
    const std::string odd = (dir.path() / "odd.pfb").string();
    ASSERT_EQ(std::system(("t1binary -l 997 '" + font.string() + "' '" + odd + "'").c_str()), 0);
    forms.push_back(odd);
  }
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    FontRecord* rec = nullptr;
    ASSERT_EQ(open(form, rec), 0);
    // Asking first for a glyph late in the font reads the entries before it.
    int checked = 0;
    for (const auto& [name, wx] : widths) {
      ASSERT_EQ(t1_find_glyph(*rec, name.c_str()), 0) << name;
      EXPECT_EQ(t1_width(*rec), (wx * 12500 + 6223) / 12447) << name;
      EXPECT_EQ(t1_last_width(), wx) << name;
      ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(widths.size()));
    fontrec_get(0, true, rec);
  }
}

// With the default font pool (120000 bytes) the CharStrings of a large
// font do not all fit: the bytes of entries read before go back to the pool
// and are read again when asked for, so every glyph stays readable.
TEST_F(Type1Font, EveryGlyphIsReadWithTheDefaultPool) {
  const fs::path font = kUrw / "NimbusSans-Regular.t1", afm = kUrw / "NimbusSans-Regular.afm";
  if (!have(font) || !have(afm)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  engine_exit();
  set_ceucchk(0);
  mem_set_budgets();
  ASSERT_EQ(engine_enter(), 0);
  const auto widths = afm_widths(afm);
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(font.string(), rec), 0);
  for (int pass = 0; pass < 2; ++pass) {
    int n = 0;
    for (const auto& [name, wx] : widths) {
      if (pass == 1 && n++ % 5) continue;  // again, from entries given back
      ASSERT_EQ(t1_find_glyph(*rec, name.c_str()), 0) << name << " pass " << pass;
      EXPECT_EQ(t1_width(*rec), (wx * 12500 + 6223) / 12447) << name << " pass " << pass;
    }
  }
  const T1Area& a = *t1_area(*rec);
  EXPECT_EQ(a.charstrings_read, a.charstring_count);
  int given_back = 0;
  for (int32_t i = 0; i < a.charstrings_read; ++i) given_back += a.charstrings[i].data == nullptr;
  EXPECT_GT(given_back, 0) << "the pool held the whole font: nothing was read again";
  fontrec_get(0, true, rec);
}

// The glyphs of the hand-made font: "t" (identifier 1) draws a square
// through two nested Subrs, "o" (identifier 2) one curve, "space" nothing,
// "h" has the width 7 div 2, "i" the width -7 div 2, "A" a triangle,
// "acute" a small stroke, "Aacute" their composition, "g" a composition
// without an accent name, "n" calls a Subr below 0, "m" nests calls too
// deep, "l" pushes too many operands, "r" uses an unknown operator.
const std::vector<std::vector<uint8_t>> kSubrs = {
    ops({RETURN}),
    ops({2, CALLSUBR, 0, 100, RLINETO, RETURN}),
    ops({100, 0, RLINETO, RETURN}),
    ops({3, CALLSUBR, RETURN}),
};
const Glyphs kGlyphs = {
    {"t", ops({50, 600, HSBW, 0, 0, RMOVETO, 1, CALLSUBR, -100, 0, RLINETO, CLOSEPATH, ENDCHAR})},
    {"o", ops({20, 500, HSBW, 10, 10, RMOVETO, 0, 100, 100, 0, 100, -100, RRCURVETO, CLOSEPATH, ENDCHAR})},
    {"space", ops({0, 250, HSBW, ENDCHAR})},
    {"h", ops({50, 7, 2, DIV, HSBW, ENDCHAR})},
    {"i", ops({50, -7, 2, DIV, HSBW, ENDCHAR})},
    {"A", ops({10, 700, HSBW, 0, 0, RMOVETO, 600, 0, RLINETO, -300, 600, RLINETO, CLOSEPATH, ENDCHAR})},
    {"acute", ops({20, 300, HSBW, 0, 700, RMOVETO, 100, 0, RLINETO, 0, 50, RLINETO, CLOSEPATH, ENDCHAR})},
    {"Aacute", ops({10, 700, HSBW, 10, 200, 0, 65, 194, SEAC})},
    {"g", ops({10, 700, HSBW, 10, 200, 0, 65, 0, SEAC})},
    {"n", ops({10, 700, HSBW, -1, CALLSUBR, ENDCHAR})},
    {"m", ops({10, 700, HSBW, 3, CALLSUBR, ENDCHAR})},
    {"l", [] {
       std::vector<uint8_t> cs = ops({10, 700, HSBW});
       for (int i = 0; i < 51; ++i) num(cs, i);
       return cs;
     }()},
    {"r", ops({10, 700, HSBW, -1002, ENDCHAR})},
};

TEST_F(Type1Font, CharstringsListAsTheIndependentDisassemblerDoes) {
  const fs::path font = kUrw / "NimbusRoman-Regular.t1";
  if (!have(font) || !testsupport::have_tool("t1disasm")) GTEST_SKIP() << "t1utils or the URW fonts not installed";
  const std::string listing = (dir.path() / "listing.txt").string();
  ASSERT_EQ(std::system(("t1disasm '" + font.string() + "' > '" + listing + "'").c_str()), 0);
  // Glyph bodies of the listing: the lines between "/NAME {" and "\t}ND".
  std::map<std::string, std::string> bodies;
  std::ifstream in(listing);
  std::string line, name, body;
  bool in_charstrings = false;
  while (std::getline(in, line)) {
    if (line.find("/CharStrings") != std::string::npos) in_charstrings = true;
    if (!in_charstrings) continue;
    if (name.empty() && line.size() > 3 && line[0] == '/' && line.substr(line.size() - 2) == " {") {
      name = line.substr(1, line.size() - 3);
      body.clear();
    } else if (!name.empty() && line.rfind("\t}", 0) == 0) {
      bodies[name] = body;
      name.clear();
    } else if (!name.empty()) {
      body += line + "\n";
    }
  }
  ASSERT_GT(bodies.size(), 800u);
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(font.string(), rec), 0);
  for (const auto& [glyph, text] : bodies) {
    ASSERT_EQ(t1_find_glyph(*rec, glyph.c_str()), 0) << glyph;
    EXPECT_EQ(t1_disassemble(*t1_area(*rec)->current_glyph, t1_area(*rec)->len_iv), text) << glyph;
  }
}

TEST_F(Type1Font, StyleBitsFromWeightFamilyAndAngle) {
  struct Case {
    std::string clear;
    int style;
  } cases[] = {
      {"/Weight (Bold) readonly def\n", 1},
      {"/Weight (SemiBold) readonly def\n", 1},
      {"/Weight (Bold Italic) readonly def\n", 1},
      {"/Weight (old) readonly def\n", 0},
      {"/Weight () readonly def\n", 0},
      {"/FamilyName (Helvetica Narrow) readonly def\n", 2},
      {"/FamilyName (Univers) readonly def\n", 2},
      {"/FamilyName (Times) readonly def\n", 0},
      {"/ItalicAngle -12 def\n", 4},
      {"/ItalicAngle -12.5 def\n", 4},
      {"/ItalicAngle 0 def\n", 0},
      {"/Weight (Bold) def /FamilyName (Helvetica) def /ItalicAngle 9 def\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear);
    FontRecord* rec = nullptr;
    ASSERT_EQ(open(write("style.t1", make_font(kSubrs, kGlyphs, c.clear)), rec), 0);
    EXPECT_EQ(rec->style & 7, c.style);
    fontrec_get(0, true, rec);
  }
}

TEST_F(Type1Font, ReadingStatusesOfDamagedFonts) {
  struct Case {
    std::string from, to;
    uint16_t status;
  } cases[] = {
      {"/Subrs 4 array", "/Subrs -4 array", 312},
      {"/Subrs 4 array", "/Subrs 2 array", 313},
      {"dup 1 ", "dup -1 ", 312},
      {"dup 2 ", "dup 2 99999 RD ", 312},  // a byte count past the end of the file
      {"/Subrs 4 array", "/Subrs 4 arry", 312},
      {"/BlueValues [", "/BlueValues (", 307},
      {"/StdHW [", "/StdHW 5", 306},
      {"/lenIV -1", "/lenIV x", 304},
      {"/CharStrings 13", "/CharStrings -13", 314},
      {"/CharStrings 13 dict dup begin", "/CharStrings 13 dict dup", 314},
      {"/Private", "/Privat", 303},
      // Private values no font coordinate or size can have.
      {"/BlueValues [-15 0", "/BlueValues [-15 1e10", 307},
      {"/BlueValues [-15 0", "/BlueValues [-15 -2147483648", 307},
      {"/OtherBlues [-250", "/OtherBlues [1e999", 308},
      {"/StdHW [50]", "/StdHW [1e30]", 306},
      {"/StdVW [80]", "/StdVW [-40000]", 305},
      {"/StemSnapH [50", "/StemSnapH [3e9", 337},
      {"/StemSnapV [80", "/StemSnapV [80 1e999", 338},
      {"/BlueScale 0.039625", "/BlueScale 100000", 309},
      {"/BlueScale 0.039625", "/BlueScale -0.04", 309},
      {"/BlueScale 0.039625", "/BlueScale 1e40", 309},
      {"/BlueShift 7", "/BlueShift 1e20", 310},
  };
  const std::string priv = "/BlueValues [-15 0 700 715] def\n/OtherBlues [-250 -230] def\n/StdHW [50] def\n"
                           "/StdVW [80] def\n/StemSnapH [50 60] def\n/StemSnapV [80 90] def\n"
                           "/BlueScale 0.039625 def\n/BlueShift 7 def\n/lenIV -1 def\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    FontRecord* rec = nullptr;
    // lenIV -1 here only so that the case above can replace it; a font with
    // it reads its charstrings from their first byte.
    EXPECT_EQ(open(write("bad.t1", make_font(kSubrs, kGlyphs, "", priv, c.from, c.to)), rec), c.status);
    if (rec) fontrec_get(0, true, rec);
  }
  // CharStrings entries: a count past the end, more entries than declared.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"/Aacute ", "/Aacute 99999 RD x ND\n/Aacute "}, {"/CharStrings 13", "/CharStrings 2"}}) {
    SCOPED_TRACE(from + " -> " + to);
    FontRecord* rec = nullptr;
    ASSERT_EQ(open(write("late.t1", make_font(kSubrs, kGlyphs, "", "", from, to)), rec), 0);
    EXPECT_EQ(t1_find_glyph(*rec, "r"), from == "/Aacute " ? 314 : 315);
    fontrec_get(0, true, rec);
  }
  FontRecord* rec = nullptr;
  EXPECT_EQ(open((dir.path() / "missing.t1").string(), rec), 324);
  EXPECT_EQ(open(write("short.t1", "%!PS"), rec), 325);
}

TEST_F(Type1Font, InterpreterWidthsSubrsAndAccents) {
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(write("test.t1", make_font(kSubrs, kGlyphs)), rec), 0);
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  struct Case {
    const char* glyph;
    uint16_t build;
    int32_t width;
    int contours;
  } cases[] = {
      {"t", 0, 600, 1}, {"o", 0, 500, 1},       {"space", 0, 250, 0}, {"h", 0, 4, 0},   {"i", 0, -3, 0},
      {"A", 0, 700, 1}, {"Aacute", 0, 700, 2},  {"g", 326, 700, 0},   {"n", 313, 700, 0}, {"m", 329, 700, 0},
      {"l", 329, 700, 0}, {"r", 325, 700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    ASSERT_EQ(t1_find_glyph(*rec, c.glyph), 0);
    EXPECT_NE(t1_width(*rec), 0 - 1);
    EXPECT_EQ(t1_last_width(), c.width);
    GlyphMetrics m{};
    ASSERT_EQ(t1_build_char(*rec, m), c.build);
    if (c.build == 0) {
      EXPECT_EQ(m.contours, c.contours);
      EXPECT_EQ(m.advance, (1000 / 2 + c.width * 8782) / 1000);
    }
  }
  // The square of "t": a Subr calling a Subr returned to each caller.
  ASSERT_EQ(t1_find_glyph(*rec, "t"), 0);
  GlyphMetrics m{};
  ASSERT_EQ(t1_build_char(*rec, m), 0);
  T1Contour c{};
  ASSERT_TRUE(t1_stored_contour(0, c));
  EXPECT_EQ(c.points, 4);  // three lines and the closing point
  EXPECT_EQ(c.curves, 0x8000);
  const int32_t want[][2] = {{50, 0}, {150, 0}, {150, 100}, {50, 100}, {50, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(c.xy[2 * i], want[i][0], 1) << i;
    EXPECT_NEAR(c.xy[2 * i + 1], want[i][1], 1) << i;
  }
  // One move and one curve: five points, flags 0 and 1, words 2 and 0x8001.
  ASSERT_EQ(t1_find_glyph(*rec, "o"), 0);
  ASSERT_EQ(t1_build_char(*rec, m), 0);
  ASSERT_TRUE(t1_stored_contour(0, c));
  EXPECT_EQ(c.points, 2);
  EXPECT_EQ(c.curves, 0x8001);
  EXPECT_EQ(c.flags[0], 0);
  EXPECT_EQ(c.flags[-1], 1);
  EXPECT_NEAR(c.xy[6], 230, 1);  // the curve's end point
  EXPECT_EQ(m.lines, 1);
  EXPECT_EQ(m.cubics, 1);
  // A space: no contour, an all-zero box, its advance kept.
  ASSERT_EQ(t1_find_glyph(*rec, "space"), 0);
  ASSERT_EQ(t1_build_char(*rec, m), 0);
  EXPECT_EQ(m.contours, 0);
  EXPECT_EQ(m.design_box[0] | m.design_box[1] | m.design_box[2] | m.design_box[3], 0);
  EXPECT_EQ(m.advance, (500 + 250 * 8782) / 1000);
  // The composition: the accent moved by adx - asb + the base's side bearing.
  ASSERT_EQ(t1_find_glyph(*rec, "Aacute"), 0);
  ASSERT_EQ(t1_build_char(*rec, m), 0);
  ASSERT_TRUE(t1_stored_contour(1, c));
  EXPECT_NEAR(c.xy[0], 20 + 200, 2);
  EXPECT_NEAR(c.xy[1], 700, 2);
  // Character identifiers reach glyphs through their names.
  EXPECT_EQ(t1_map_char(*rec, 1), 0);
  EXPECT_STREQ(t1_area(*rec)->current_glyph->name, "t");
  EXPECT_EQ(t1_map_char(*rec, 0), 64);
  EXPECT_EQ(t1_map_char(*rec, 54), 333);
  EXPECT_EQ(t1_map_char(*rec, 7378), 334);
  EXPECT_EQ(t1_map_char(*rec, 27), 64);  // "T" is not in the font
  fontrec_get(0, true, rec);

  // A lenIV not below a charstring's length, and an accent composition
  // inside a component, end the glyph instead of reading past its bytes.
  Glyphs nested = kGlyphs;
  nested[5].second = ops({10, 700, HSBW, 10, 200, 0, 66, 194, SEAC});  // "A" composed itself
  nested.push_back({"B", kGlyphs[5].second});
  ASSERT_EQ(open(write("nested.t1", make_font(kSubrs, nested)), rec), 0);
  ASSERT_EQ(t1_find_glyph(*rec, "Aacute"), 0);
  GlyphMetrics n{};
  EXPECT_EQ(t1_build_char(*rec, n), 326);
  fontrec_get(0, true, rec);
  // A pool with room for little more than the composition's three entries:
  // reading "Aacute" gives the bytes of earlier entries back, and building
  // it keeps the glyph running and its base while the accent is read.
  ASSERT_EQ(open(write("tight.t1", make_font(kSubrs, kGlyphs)), rec), 0);
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  void* filler = mem_alloc(1, mem_budget(1) - 256 - 15);
  ASSERT_NE(filler, nullptr);
  ASSERT_EQ(t1_find_glyph(*rec, "Aacute"), 0);
  const T1Area& tight = *t1_area(*rec);
  EXPECT_EQ(tight.charstrings[0].data, nullptr) << "\"t\" was given back";
  ASSERT_EQ(t1_build_char(*rec, n), 0);
  EXPECT_EQ(n.contours, 2);
  ASSERT_TRUE(t1_stored_contour(1, c));
  EXPECT_NEAR(c.xy[0], 20 + 200, 2);
  ASSERT_EQ(t1_find_glyph(*rec, "t"), 0) << "read again";
  ASSERT_EQ(t1_build_char(*rec, n), 0);
  ASSERT_TRUE(t1_stored_contour(0, c));
  EXPECT_EQ(c.points, 4);
  mem_free(1, filler);
  fontrec_get(0, true, rec);
  ASSERT_EQ(open(write("leniv.t1", make_font(kSubrs, kGlyphs, "", "/lenIV 200 def\n")), rec), 0);
  ASSERT_EQ(t1_find_glyph(*rec, "t"), 0);
  EXPECT_EQ(t1_build_char(*rec, n), 329);
  EXPECT_EQ(t1_width(*rec), 0);
}

// Operands near the integer limits: every sum that makes a point, a stem
// edge or the accent's offset leaves the coordinate range and is refused
// with 329; the same kind of glyph with ordinary operands builds.
TEST_F(Type1Font, CoordinatesBeyondTheRangeAreRefused) {
  constexpr int kMax = 2147483647;
  constexpr int HMOVETO = -1022, VLINETO = -1007, HLINETO = -1006, SBW = -2007, SETPOINT = -2033;
  // Operators and small numbers, with N standing for the most negative
  // operand (which ops() would take for an operator).
  constexpr int N = -999;
  auto cs = [](std::initializer_list<int> items) {
    std::vector<uint8_t> out;
    for (int v : items) {
      if (v == N) num(out, -2147483647 - 1);
      else {
        const std::vector<uint8_t> part = encode(std::initializer_list<int>{v});
        out.insert(out.end(), part.begin(), part.end());
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> cs;
    uint16_t build;
  } cases[] = {
      {"lineover", cs({10, 700, HSBW, 0, 0, RMOVETO, kMax, kMax, RLINETO, kMax, kMax, RLINETO, ENDCHAR}), 329},
      {"lineunder", cs({10, 700, HSBW, 0, 0, RMOVETO, N, 0, RLINETO, N, 0, RLINETO, ENDCHAR}), 329},
      {"hline", cs({10, 700, HSBW, 0, 0, RMOVETO, kMax, HLINETO, ENDCHAR}), 329},
      {"vline", cs({10, 700, HSBW, 0, 0, RMOVETO, N, VLINETO, ENDCHAR}), 329},
      {"curve", cs({10, 700, HSBW, 0, 0, RMOVETO, kMax, 0, kMax, 0, kMax, 0, RRCURVETO, ENDCHAR}), 329},
      {"move", cs({10, 700, HSBW, kMax, HMOVETO, 0, 10, RLINETO, ENDCHAR}), 329},
      {"stem", cs({10, 700, HSBW, kMax, kMax, HSTEM, ENDCHAR}), 329},
      {"vstem", cs({10, 700, HSBW, N, N, VSTEM, ENDCHAR}), 329},
      {"bearing", cs({N, 0, 700, 0, SBW, 0, 0, RMOVETO, 10, 10, RLINETO, ENDCHAR}), 329},
      {"point", cs({10, 700, HSBW, kMax, kMax, SETPOINT, 10, 10, RLINETO, ENDCHAR}), 329},
      {"accent", cs({10, 700, HSBW, N, kMax, 0, 65, 194, SEAC}), 329},
      {"accentdown", cs({10, 700, HSBW, 10, 200, N, 65, 194, SEAC}), 329},
      {"within", cs({10, 700, HSBW, 0, 0, RMOVETO, 100000, 0, RLINETO, 0, 100000, RLINETO, CLOSEPATH, ENDCHAR}), 0},
  };
  Glyphs glyphs = kGlyphs;
  for (const Case& c : cases) glyphs.push_back({c.name, c.cs});
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(write("limits.t1", make_font(kSubrs, glyphs)), rec), 0);
  for (const int32_t t : {2048, 0xF0000}) {
    ASSERT_EQ(t1_set_transform(*rec, t, 0, 0, t), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(t));
      ASSERT_EQ(t1_find_glyph(*rec, c.name), 0);
      GlyphMetrics m{};
      EXPECT_EQ(t1_build_char(*rec, m), c.build);
    }
  }
}

TEST_F(Type1Font, StemsAndAlignmentZones) {
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(write("zones.t1", make_font(kSubrs, kGlyphs, "", "/BlueValues [-15 0 700 715] def\n/BlueShift 7 def\n")),
                 rec),
            0);
  T1Hints& h = t1_area(*rec)->hints;
  // Fuzz 1 widens every edge.
  ASSERT_EQ(h.bottom_count, 2);
  EXPECT_EQ(h.bottom_zones[0], -16);
  EXPECT_EQ(h.bottom_zones[1], 1);
  EXPECT_EQ(h.top_zones[0], 699);
  // A 3-unit stem's snapped width is one pixel.
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  EXPECT_EQ(t1_snap_width_x(100, 103), 16);
  EXPECT_EQ(t1_snap_width_x(103, 100), -16);
  // Below BlueScale (y factor 1000 < 1298) the baseline overshoot flattens.
  ASSERT_EQ(t1_set_transform(*rec, 1000, 0, 0, 1000), 0);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(-15, 80), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, -16), t1_knot_map(true, 1));
  // Above it: a small overshoot flattens, a large one lands a pixel beyond.
  ASSERT_EQ(t1_set_transform(*rec, 4096, 0, 0, 4096), 0);
  EXPECT_EQ(h.overshoot_limit, 8);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(-3, 80), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, -6), t1_knot_map(true, 1));
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(-15, 80), 0);
  t1_finish_knots();
  EXPECT_LE(t1_knot_map(true, -15), t1_knot_map(true, 1) - 16);
  // Zone positions: a bottom zone at its high edge, a top zone at its low
  // edge, each at the nearest pixel (699 units: 705.8 device units, 44
  // pixels; 716.1 units, 45 pixels; 341.3 units at the smallest size, 21
  // pixels).
  ASSERT_EQ(t1_set_transform(*rec, 2068, 0, 0, 2068), 0);
  EXPECT_EQ(h.zone_pos[0], 0);
  EXPECT_EQ(h.zone_pos[6], 44 * 16);
  ASSERT_EQ(t1_set_transform(*rec, 2098, 0, 0, 2098), 0);
  EXPECT_EQ(h.zone_pos[6], 45 * 16);
  ASSERT_EQ(t1_set_transform(*rec, 1000, 0, 0, 1000), 0);
  EXPECT_EQ(h.zone_pos[6], 21 * 16);
  // A free stem: its bottom edge rounded to the pixel, its top edge that
  // plus the snapped width (80.8 units: 5 pixels; 96.9: 6). A vertical
  // stem likewise from its left edge.
  ASSERT_EQ(t1_set_transform(*rec, 2068, 0, 0, 2068), 0);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(100, 180), 0);
  ASSERT_EQ(t1_hstem(300, 396), 0);
  ASSERT_EQ(t1_vstem(100, 200), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, 100), 96);
  EXPECT_EQ(t1_knot_map(true, 180), 96 + 80);
  EXPECT_EQ(t1_knot_map(true, 300), 304);
  EXPECT_EQ(t1_knot_map(true, 396), 304 + 96);
  EXPECT_EQ(t1_knot_map(false, 100), 96);
  EXPECT_EQ(t1_knot_map(false, 200), 96 + 96);
  // No stem narrower than one pixel: 3 units become 16 from the rounded
  // near edge.
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_vstem(100, 103), 0);
  ASSERT_EQ(t1_hstem(200, 203), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(false, 100), 96);
  EXPECT_EQ(t1_knot_map(false, 103), 112);
  EXPECT_EQ(t1_knot_map(true, 200), 208);
  EXPECT_EQ(t1_knot_map(true, 203), 224);
  // A thin stem overshooting the baseline by more than the limit: the zone
  // knot stays at the zone, the bottom edge a pixel below it, the top edge
  // a snapped pixel above that.
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(-9, 5), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, 1), 0);
  EXPECT_EQ(t1_knot_map(true, -9), -16);
  EXPECT_EQ(t1_knot_map(true, 5), 0);
  // A top-zone stem at a size where overshoots are suppressed: both zone
  // edges at the zone, the bottom edge the snapped width below.
  ASSERT_EQ(t1_set_transform(*rec, 1000, 0, 0, 1000), 0);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(600, 712), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, 699), 336);
  EXPECT_EQ(t1_knot_map(true, 716), 336);
  EXPECT_EQ(t1_knot_map(true, 600), 336 - 48);
  // Edge hints (20 or 21 units, one edge in a zone) align that edge and
  // leave the other to interpolation: the feet of a serif between them stay
  // under a pixel. A 22-unit stem keeps its pixel.
  for (const int width : {20, 21, 22}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(t1_reset_knots(), 0);
    ASSERT_EQ(t1_hstem(0, width), 0);
    ASSERT_EQ(t1_hstem(699 - width, 699), 0);
    ASSERT_EQ(t1_hstem(300, 380), 0);
    t1_finish_knots();
    EXPECT_EQ(t1_knot_map(true, 0), 0);
    EXPECT_EQ(t1_knot_map(true, 699), 336);
    if (width == 22) {
      EXPECT_EQ(t1_knot_map(true, width), 16);
      EXPECT_EQ(t1_knot_map(true, 699 - width), 336 - 16);
    } else {
      EXPECT_LT(t1_knot_map(true, width), 16);
      EXPECT_GT(t1_knot_map(true, 699 - width), 336 - 16);
    }
  }
  // Above it, at the top zone: an overshoot within the limit (3 units, 6
  // device units) is flattened onto the zone; a larger one (17 units) takes
  // its own rounded pixel, at least one above the zone, and the stem's
  // bottom edge the snapped width below.
  ASSERT_EQ(t1_set_transform(*rec, 4096, 0, 0, 4096), 0);
  EXPECT_EQ(h.zone_pos[6], 1392);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(600, 702), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, 702), 1392);
  EXPECT_EQ(t1_knot_map(true, 600), 1392 - 208);
  ASSERT_EQ(t1_reset_knots(), 0);
  ASSERT_EQ(t1_hstem(600, 716), 0);
  t1_finish_knots();
  EXPECT_EQ(t1_knot_map(true, 699), 1392);
  EXPECT_EQ(t1_knot_map(true, 716), 1440);
  EXPECT_EQ(t1_knot_map(true, 600), 1440 - 240);
  // Stem snapping: StdHW 50 and StemSnapH 50 and 62 (font units, here
  // device units) give the windows 42..58 (width 48) and 54..70 (64): a
  // 57-unit stem takes 48, not its rounded 64; a 75-unit one rounds.
  t1_set_std_hw(50 * 16);
  t1_set_std_vw(80 * 16);
  const int32_t snaps[2] = {50 * 16, 62 * 16};
  t1_set_stem_snap_h(snaps, 2);
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  EXPECT_EQ(t1_snap_width_y(0, 57), 48);
  EXPECT_EQ(t1_snap_width_y(0, 66), 64);
  EXPECT_EQ(t1_snap_width_y(57, 0), -48);
  EXPECT_EQ(t1_snap_width_y(0, 75), 80);
  // OtherBlues before BlueValues are lost.
  const int32_t other[2] = {-250, -230}, blues[4] = {-15, 0, 700, 715};
  t1_set_other_blues(other, 2);
  t1_set_blue_values(blues, 4);
  EXPECT_EQ(h.bottom_count, 2);
  // Three stems of equal widths and spacing keep equal device spacing.
  ASSERT_EQ(t1_set_transform(*rec, 1333, 0, 0, 1333), 0);
  ASSERT_EQ(t1_reset_knots(), 0);
  const int32_t edges[6] = {500, 550, 100, 150, 300, 350};
  ASSERT_EQ(t1_vstem3(edges), 0);
  t1_finish_knots();
  const int32_t d1 = t1_knot_map(false, 300) - t1_knot_map(false, 100);
  const int32_t d2 = t1_knot_map(false, 500) - t1_knot_map(false, 300);
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(t1_knot_map(false, 550) - t1_knot_map(false, 500), t1_knot_map(false, 150) - t1_knot_map(false, 100));
}

TEST_F(Type1Font, FlexIsALineWhenFlatterThanItsHeight) {
  constexpr int OTHERSUBR = -2016, POP = -2017, SETCURRENTPOINT = -2033;
  const std::vector<std::vector<uint8_t>> subrs = {
      ops({3, 0, OTHERSUBR, POP, POP, SETCURRENTPOINT, RETURN}),
      ops({0, 1, OTHERSUBR, RETURN}),
      ops({0, 2, OTHERSUBR, RETURN}),
  };
  // A dip of 10 units between (0, 0) and (200, 0), flex height 0.5 pixel.
  std::vector<int> flex{0, 600, HSBW, 0, 0, RMOVETO, 1, CALLSUBR};
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{100, 0}, {-75, 0}, {25, -10}, {50, 0}, {50, 0}, {25, 10}, {25, 0}})
    for (int v : {dx, dy, RMOVETO, 2, CALLSUBR}) flex.push_back(v);
  for (int v : {50, 200, 0, 0, CALLSUBR, 0, 300, RLINETO, CLOSEPATH, ENDCHAR}) flex.push_back(v);
  const std::vector<uint8_t> cs = encode(flex);
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(write("flex.t1", make_font(subrs, {{"t", cs}})), rec), 0);
  for (auto [factor, curves] : std::vector<std::pair<int32_t, int>>{{1000, 0}, {4096, 2}}) {
    SCOPED_TRACE(factor);
    ASSERT_EQ(t1_set_transform(*rec, factor, 0, 0, factor), 0);
    ASSERT_EQ(t1_find_glyph(*rec, "t"), 0);
    GlyphMetrics m{};
    ASSERT_EQ(t1_build_char(*rec, m), 0);
    T1Contour c{};
    ASSERT_TRUE(t1_stored_contour(0, c));
    EXPECT_EQ(c.curves & 0x7FFF, curves);
    EXPECT_EQ(m.cubics, curves);
    // The flex ends where it should: the line after it starts at x 200.
    const int32_t* end = c.xy + 2 * (curves ? 6 : 1);
    EXPECT_NEAR(end[0], (200 * factor + 1024) >> 11, 16);
  }
}

TEST(Type1Names, IdentifierTable) {
  EXPECT_EQ(t1_glyph_id_count(), 643);
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(1)), "t");
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(7679)), "apple");
  EXPECT_EQ(t1_glyph_name_index(54), 0);
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(7378)), "");
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(7417)), "");
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(268)), "racute");
  EXPECT_STREQ(t1_glyph_name_at(t1_glyph_name_index(1656)), "fraction");
}

}  // namespace

// A path operator before hsbw or sbw has no outline to draw into: the glyph
// is a charstring error in every use (outline, width, and a fresh program
// listing the widths, where no glyph has been begun before it). The width
// list refuses every glyph the outline refuses.
TEST_F(Type1Font, PathOperatorsBeforeTheSideBearingAreRefused) {
  constexpr int HMOVETO = -1022;
  const Glyphs early = {
      {"line", ops({10, 10, RLINETO, 20, 600, HSBW, ENDCHAR})},
      {"move", ops({10, 10, RMOVETO, 20, 600, HSBW, 5, 5, RLINETO, ENDCHAR})},
      {"hmove", ops({10, HMOVETO, 20, 600, HSBW, ENDCHAR})},
      {"curve", ops({1, 2, 3, 4, 5, 6, RRCURVETO, 20, 600, HSBW, ENDCHAR})},
      {"close", ops({CLOSEPATH, 20, 600, HSBW, ENDCHAR})},
      {"accent", ops({0, 200, 0, 65, 194, SEAC})},
      // A side bearing beyond the coordinate range: refused by the outline,
      // so by the width list too (it printed 0).
      {"bearing", ops({2147483647, 600, HSBW, ENDCHAR})},
  };
  Glyphs glyphs = kGlyphs;
  glyphs.insert(glyphs.end(), early.begin(), early.end());
  const std::string font = write("early.t1", make_font(kSubrs, glyphs));
  FontRecord* rec = nullptr;
  ASSERT_EQ(open(font, rec), 0);
  ASSERT_EQ(t1_set_transform(*rec, 2048, 0, 0, 2048), 0);
  for (const auto& [name, cs] : early) {
    SCOPED_TRACE(name);
    ASSERT_EQ(t1_find_glyph(*rec, name.c_str()), 0);
    GlyphMetrics m{};
    EXPECT_EQ(t1_build_char(*rec, m), 329);
    EXPECT_EQ(t1_width(*rec), 0);
  }
  // The same glyphs as the only ones of a font, listed by a program that
  // builds nothing else first.
  for (const auto& g : early) {
    SCOPED_TRACE(g.first);
    const std::string alone = write("alone.t1", make_font(kSubrs, {g}));
    const testsupport::RunResult r = testsupport::run({testsupport::bin("glyph_dump").string(), "t1", alone, "--widths"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("glyph_dump: glyph " + g.first + " of " + alone + " not read (status 329)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}
