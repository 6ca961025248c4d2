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
std::string make_font(const std::vector<std::vector<uint8_t>>& subrs,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& glyphs,
                      const std::string& clear_extra = "", const std::string& private_extra = "",
                      const std::string& after_eexec = "\n") {
  std::string clear = "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/FontInfo 10 dict dup begin\n" + clear_extra +
                      "end readonly def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                      "/FontBBox {-10 -20 900 800} readonly def\ncurrentfile eexec" + after_eexec;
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

std::vector<uint8_t> ops(std::initializer_list<int> items) {
  // Values below 1000 are numbers unless given as -1000 - op (an operator)
  // or -2000 - op (an escape operator).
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

}  // namespace
