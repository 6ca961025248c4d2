// CGM interpreter text: stroke font files and their cache, text elements
// drawn with stroke fonts as a recording device receives them, the text
// method, alignment with the default device metrics, attribute snapshots
// and restricted text.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "cgm_test_util.h"
#include "interp_read_util.h"
#include "text_test_util.h"

using namespace cgxtest;

namespace {

std::string words(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += Bin::u16(x);
  return s;
}

// A small proportional stroke font of codes 'A' to 'c' in which only A, B
// and C have glyphs: one stroke each from (0, 0) to (d, 10), d = 0, 2 and
// 4, so a drawn stroke tells its glyph; widths 6, 8 and 4; cap 10, base 0,
// top 12, bottom -3 (or another cap line). `tail` cuts words off the end.
std::string fixture_font(size_t tail = 0, int first_stroke_of_c = 2, int cap = 10) {
  const int first = 'A', last = 'c', n = last - first + 1;
  std::vector<int> w = {first, last, 8, 1, 8, 12, cap, 5, 0, -3};
  for (int c = first; c <= last; ++c) {
    int width = c == 'A' ? 6 : c == 'B' ? 8 : c == 'C' ? 4 : 5;
    w.insert(w.end(), {0, width});
  }
  for (int k = 0; k < n; ++k) {
    if (k < 3)
      w.insert(w.end(), {1, k == 2 ? first_stroke_of_c : k});
    else
      w.insert(w.end(), {0, 0});
  }
  w.insert(w.end(), {3, 2, 0, 2, 2, 2, 4});
  w.insert(w.end(), {6, 0, 0, 0, 10, 0, 0, 2, 10, 0, 0, 4, 10});
  w.resize(w.size() - tail);
  return words(w);
}

// One glyph stroke as drawn: where it starts and its glyph's d in font
// units (the x run from base to cap over the glyph scale).
struct Stroke {
  float x, y;
  int d;
};
std::vector<Stroke> strokes(const std::vector<std::vector<float>>& lines, double scale) {
  std::vector<Stroke> out;
  for (const auto& l : lines)
    if (l.size() == 4) out.push_back({l[0], l[1], static_cast<int>(std::lround((l[2] - l[0]) / scale))});
  return out;
}

// Elements of a picture body.
std::string text(int x, int y, const std::string& s, bool final = true) {
  Bin b;
  b.el(4, 4, words({x, y, final ? 1 : 0}) + Bin::str(s));
  return b.b;
}
std::string append(const std::string& s, bool final) {
  Bin b;
  b.el(4, 6, words({final ? 1 : 0}) + Bin::str(s));
  return b.b;
}
std::string attr(int id, const std::vector<int>& v) {
  Bin b;
  b.el(5, id, words(v));
  return b.b;
}

// A session whose font directory holds the fixture as mdl03.fnt, with no
// background painted; the body is interpreted.
struct TextSession {
  testsupport::TempDir fonts{"cgxfnt"};
  std::string dir = fonts.path().string();
  Session s;
  int status = 0;
  explicit TextSession(const std::string& body, bool font = true,
                       const std::function<void(CgxContext&)>& prepare = nullptr)
      : TextSession(Whole{Bin().begin().picture("p", body).end()}, font, prepare) {}
  // A whole metafile in any encoding.
  struct Whole {
    std::string bytes;
  };
  TextSession(const Whole& metafile, bool font = true, const std::function<void(CgxContext&)>& prepare = nullptr)
      : s(metafile.bytes) {
    if (font) testsupport::write_file(fonts / "mdl03.fnt", fixture_font());
    CgxContext& cx = *s.cx;
    cx.cgm_directory = dir.c_str();
    if (prepare) prepare(cx);
    cx.table[19] =
        reinterpret_cast<CgxSlot>(+[](void*, int, int, const float*, const float*, int, int, int&) { return 0; });
    status = s.interpret({1});
  }
  // Device point and length of VDC values.
  std::pair<float, float> at(double x, double y) const {
    float dx = 0, dy = 0;
    cgx_to_device(*s.cx, x, y, dx, dy);
    return {dx, dy};
  }
  double length(double v) const { return cgx_length_to_device(*s.cx, v); }
};

// A bare context whose device coordinates are its VDC, with a recording
// table, for the text flush and output steps.
struct Bare {
  testsupport::TempDir fonts{"cgxbare"};
  std::string dir = fonts.path().string();
  ContextPtr cx = create_context();
  Recorder rec;
  Bare() {
    testsupport::write_file(fonts / "mdl03.fnt", fixture_font());
    cx->cgm_directory = dir.c_str();
    cx->device = &rec;
    cx->colours.assign(256, CgxColourEntry{});
    cx->attr.char_height = 1;
    cx->attr.up[1] = 1;
    cx->attr.base[0] = 1;
    cx->table[25] = reinterpret_cast<CgxSlot>(+[](void* d, const CgxLineAttr*, int n, const float* p, int&) {
      recorder(d).polylines.emplace_back(p, p + 2 * n);
      return 0;
    });
  }
  int flush() {
    int st = 0;
    cgx_flush_text(*cx, st);
    return st;
  }
};

// What slot 27 was handed: start points, strings, heights and base/up
// length ratios.
struct Handed {
  std::vector<std::pair<float, float>> starts;
  std::vector<std::string> strings;
  std::vector<float> heights, ratios;
};
Handed* handed = nullptr;
int record_text(void*, const CgxTextAttr* r, const float* p, const char* s, int, int&) {
  handed->starts.emplace_back(p[0], p[1]);
  handed->strings.emplace_back(s);
  handed->heights.push_back(r->height);
  handed->ratios.push_back(static_cast<float>(std::hypot(r->base[0], r->base[1]) / std::hypot(r->up[0], r->up[1])));
  return 0;
}

}  // namespace

TEST(CgmFontFiles, LoadsAndRefusesDamagedFiles) {
  testsupport::TempDir d("cgxload");
  testsupport::write_file(d / "good.fnt", fixture_font());
  CgxStrokeFont f;
  ASSERT_EQ(cgx_load_font_file(f, (d / "good.fnt").string()), 0);
  EXPECT_EQ(f.first, 'A');
  EXPECT_EQ(f.last, 'c');
  EXPECT_EQ(f.cap - f.base, 10);
  EXPECT_EQ(f.top, 12);
  EXPECT_EQ(f.bottom, -3);
  EXPECT_EQ(f.strokes.size(), 6u);
  EXPECT_EQ(f.points, (std::vector<int16_t>{0, 0, 0, 10, 0, 0, 2, 10, 0, 0, 4, 10}));
  // Cut inside the point table: -65, the missing points read as 0.
  testsupport::write_file(d / "short.fnt", fixture_font(3));
  EXPECT_EQ(cgx_load_font_file(f, (d / "short.fnt").string()), -65);
  ASSERT_EQ(f.points.size(), 12u);
  EXPECT_EQ(f.points[10], 0);
  EXPECT_EQ(f.points[11], 0);
  // A glyph naming a stroke past the stroke table, and no file at all.
  testsupport::write_file(d / "bad.fnt", fixture_font(0, 3));
  EXPECT_EQ(cgx_load_font_file(f, (d / "bad.fnt").string()), -65);
  EXPECT_EQ(cgx_load_font_file(f, (d / "none.fnt").string()), -64);
}

TEST(CgmFontFiles, NamesFindTheirFilesWithTheSimplexRomanFallback) {
  const std::pair<const char*, const char*> names[] = {
      {"HERSHEY:COMPLEX_ITALIC", "mdl09.fnt"}, {"NCAR", "mdl00.fnt"},
      {"Helvetica", "mdl03.fnt"},              {"hershey:simplex_roman", "mdl03.fnt"},
      {"HERSHEY/TRIPLEX_ROMAN", "mdl12.fnt"},  {"HERSHEY:SYMBOL_SET2", "mdl19.fnt"},
  };
  for (const auto& [name, file] : names) EXPECT_EQ(cgx_font_file_name(name), file) << name;
  testsupport::TempDir d("cgxfind");
  testsupport::write_file(d / "mdl03.fnt", fixture_font());
  const std::string dir = d.path().string();
  // No second "/" after a directory that ends in one; the list stops at
  // its empty entry.
  EXPECT_EQ(cgx_search_directories({dir + "/", ""}, "mdl03.fnt", "r"), dir + "/mdl03.fnt");
  EXPECT_EQ(cgx_search_directories({"/nonexistent", dir, ""}, "mdl03.fnt", "r"), dir + "/mdl03.fnt");
  EXPECT_EQ(cgx_search_directories({"", dir}, "mdl03.fnt", "r"), "");
  EXPECT_EQ(cgx_search_directories({dir, ""}, "mdl03.fnt", "x"), "");
  // Without mdl12.fnt triplex roman takes the simplex roman file.
  auto cx = create_context();
  cx->cgm_directory = dir.c_str();
  EXPECT_EQ(cgx_find_font_file(*cx, "HERSHEY:TRIPLEX_ROMAN"), dir + "/mdl03.fnt");
  testsupport::write_file(d / "mdl12.fnt", fixture_font());
  EXPECT_EQ(cgx_find_font_file(*cx, "HERSHEY:TRIPLEX_ROMAN"), dir + "/mdl12.fnt");
  std::filesystem::remove(d / "mdl03.fnt");
  EXPECT_EQ(cgx_find_font_file(*cx, "Helvetica"), "");
}

TEST(CgmFontFiles, AFifthFontReplacesTheLeastRecentlyUsed) {
  testsupport::TempDir d("cgxlru");
  for (int i = 0; i < 5; ++i) testsupport::write_file(d / ("mdl0" + std::to_string(i) + ".fnt"), fixture_font());
  auto cx = create_context();
  const std::string dir = d.path().string();
  cx->cgm_directory = dir.c_str();
  auto select = [&](int i) {
    cx->text_rec.font_name = kCgxStrokeFontNames[i];
    int st = 0;
    cgx_select_stroke_font(*cx, st);
    return st;
  };
  for (int i : {0, 1, 2, 3, 0}) ASSERT_EQ(select(i), 0);
  EXPECT_EQ(cx->text.slot, 0);
  ASSERT_EQ(select(4), 0);
  // Font 1 was used least recently: its slot now holds font 4.
  EXPECT_EQ(cx->text.slot, 1);
  EXPECT_EQ(cx->text.slots[1].path, dir + "/mdl04.fnt");
  EXPECT_EQ(cx->text.slots[0].path, dir + "/mdl00.fnt");
  // The same name again costs no lookup: the slot stays.
  ASSERT_EQ(select(4), 0);
  EXPECT_EQ(cx->text.slot, 1);
  cx->text_rec.font_name = "Missing";
  std::filesystem::remove(d / "mdl03.fnt");
  int st = 0;
  cgx_select_stroke_font(*cx, st);
  EXPECT_EQ(st, -64);
}

// Fonts of other cap lines taken in turn from their slots: each draws
// with its own glyph scale.
TEST(CgmFontFiles, FontsTakenAgainFromTheirSlotsKeepTheirOwnScale) {
  Bare b;
  CgxContext& cx = *b.cx;
  testsupport::write_file(b.fonts / "mdl00.fnt", fixture_font());
  testsupport::write_file(b.fonts / "mdl11.fnt", fixture_font(0, 2, 20));
  for (int i : {1, 2}) {
    CgxFontEntry e;
    e.kind = 0;
    e.index = i;
    e.font = kCgxStrokeFontNames[i == 1 ? 0 : 11];
    cx.fonts.push_back(e);
  }
  for (int font : {1, 2, 1}) {
    SCOPED_TRACE(font);
    b.rec.polylines.clear();
    cx.attr.font = font;
    ASSERT_EQ(b.flush(), 0);
    float position[2] = {0, 0};
    int st = 0;
    cgx_draw_string(cx, "A", position, 1, st);
    ASSERT_EQ(b.rec.polylines.size(), 1u);
    EXPECT_NEAR(b.rec.polylines[0][3] - b.rec.polylines[0][1], font == 1 ? 1.0 : 0.5, 1e-6);
  }
}

// Every file made from the Hershey fonts loads, with upper and lower case
// glyphs and a cap line above the base line.
TEST(CgmFontFiles, TheBuiltHersheyFilesLoad) {
  const std::filesystem::path dir = std::filesystem::path(GIS_BIN_DIR).parent_path() / "share" / "cgm";
  if (!std::filesystem::exists(dir / "mdl03.fnt")) GTEST_SKIP() << "no stroke font files (hershey-fonts-data)";
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "mdl%02d.fnt", i);
    CgxStrokeFont f;
    ASSERT_EQ(cgx_load_font_file(f, (dir / name).string()), 0) << name;
    EXPECT_EQ(f.first, 32) << name;
    EXPECT_GE(f.last, 'z') << name;
    EXPECT_GT(f.cap, f.base) << name;
    int left = 0, right = 0, glyph = -1;
    for (int c : {'H', 'h'}) {
      ASSERT_TRUE(cgx_char_metrics(f, c, true, left, right, glyph));
      EXPECT_GT(f.glyphs[2 * static_cast<size_t>(glyph)], 0) << name << " " << static_cast<char>(c);
    }
  }
}

TEST(CgmText, StrokeGlyphsArePlacedAlongThePath) {
  // Glyph d and start in font units from the text position, per string.
  struct Case {
    const char* text;
    int path;
    std::vector<std::pair<int, int>> glyphs;  // (d, x)
  } cases[] = {
      {"AB", 0, {{0, 0}, {2, 6}}},
      {"abc", 0, {{0, 0}, {2, 6}, {4, 14}}},  // no lower case: the upper-case glyphs
      {"AzB", 0, {{0, 0}, {2, 6}}},           // past the last code: nothing
      {"AD", 0, {{0, 0}, {0, 6}}},            // no glyph: the first code's
      {"AB", 1, {{2, -14}, {0, -6}}},         // B first, the string reading leftward from A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" path ") + std::to_string(c.path));
    TextSession t(attr(15, {1000}) + attr(17, {c.path}) + text(4000, 5000, c.text));
    ASSERT_EQ(t.status, 0);
    const double scale = t.length(1000) / 10;
    auto got = strokes(t.s.rec.polylines, scale);
    ASSERT_EQ(got.size(), c.glyphs.size());
    auto [x0, y0] = t.at(4000, 5000);
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].d, c.glyphs[k].first) << k;
      EXPECT_NEAR(got[k].x, x0 + c.glyphs[k].second * scale, 1e-4) << k;
      EXPECT_NEAR(got[k].y, y0, 1e-4) << k;
    }
  }
}

TEST(CgmText, RotatedGlyphsFollowTheUpAndBaseVectorsInBothEncodings) {
  // Up (-1, 1) and base (1, 1): A's stroke runs up and to the left, B
  // starts 6 units along the base from it.
  const std::string clear =
      "BEGMF 't'; MFVERSION 1; MFELEMLIST 'DRAWINGPLUS'; BEGPIC 'p'; VDCEXT 0 0 8000 8000; BEGPICBODY;\n"
      "CHARHEIGHT 1000; CHARORI -1 1 1 1; TEXT 1000 5000 final 'AB'; ENDPIC; ENDMF;\n";
  Bin b = Bin().begin();
  b.el(0, 3, Bin::str("p")).el(2, 6, words({0, 0, 8000, 8000})).el(0, 4);
  b.b += attr(15, {1000}) + attr(16, {-1, 1, 1, 1}) + text(1000, 5000, "AB");
  const std::string binary = b.el(0, 5).end();
  std::vector<std::vector<float>> drawn;
  for (const std::string* bytes : {&clear, &binary}) {
    TextSession t(TextSession::Whole{*bytes});
    ASSERT_EQ(t.status, 0);
    const auto& lines = t.s.rec.polylines;
    ASSERT_EQ(lines.size(), 2u);
    const double scale = t.length(1000) / 10, r = std::sqrt(0.5);
    auto [x0, y0] = t.at(1000, 5000);
    const double flip = t.at(0, 1).second > t.at(0, 0).second ? 1 : -1;  // a device whose y runs down
    EXPECT_NEAR(lines[0][0], x0, 1e-4);
    EXPECT_NEAR(lines[0][1], y0, 1e-4);
    EXPECT_NEAR(lines[0][2] - lines[0][0], -10 * scale * r, 1e-4);
    EXPECT_NEAR(lines[0][3] - lines[0][1], flip * 10 * scale * r, 1e-4);
    EXPECT_NEAR(lines[1][0] - x0, 6 * scale * r, 1e-4);
    EXPECT_NEAR(lines[1][1] - y0, flip * 6 * scale * r, 1e-4);
    drawn.insert(drawn.end(), lines.begin(), lines.end());
  }
  EXPECT_EQ(drawn[0], drawn[2]);
  EXPECT_EQ(drawn[1], drawn[3]);
}

// The writer's text in its three encodings draws the same strokes.
TEST(CgmText, TheWritersTextDrawsAlikeInEveryEncoding) {
  std::vector<std::vector<std::vector<float>>> drawn;
  for (int encoding : {0, 3, 4}) {
    SCOPED_TRACE(encoding);
    const std::string bytes = cgmtest::write_metafile(encoding, [] {
      cgmtest::open_body();
      const int32_t height = 500, x = 1000, y = 2000;
      ASSERT_EQ(CGMCharHeight(&height), 0);
      ASSERT_EQ(CGMText(&x, &y, 1, "Abc"), 0);
    });
    TextSession t(TextSession::Whole{bytes});
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(t.s.rec.polylines.size(), 3u);
    drawn.push_back(t.s.rec.polylines);
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  EXPECT_EQ(drawn[0], drawn[2]);
}

TEST(CgmText, TheMappedFontNameChoosesTheStrokeFont) {
  // FONT LIST entry 1 maps to duplex roman, whose file here has its cap
  // line at 20: glyph strokes 10 high are half a character height.
  TextSession t(attr(15, {1000}) + text(4000, 5000, "A"), true, [](CgxContext& cx) {
    CgxFontEntry e;
    e.kind = 0;
    e.index = 1;
    e.font = "HERSHEY:DUPLEX_ROMAN";
    cx.fonts.push_back(e);
    testsupport::write_file(std::filesystem::path(cx.cgm_directory) / "mdl11.fnt", fixture_font(0, 2, 20));
  });
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.s.rec.polylines.size(), 1u);
  const auto& l = t.s.rec.polylines[0];
  EXPECT_NEAR(std::fabs(l[3] - l[1]), t.length(1000) / 2, 1e-4);
  EXPECT_STREQ(t.s.cx->text_rec.font_name, "HERSHEY:DUPLEX_ROMAN");
}

TEST(CgmText, PiecesMakeOneStringAndRecordTheirSnapshots) {
  // Three pieces, the last final: one string ABC.
  TextSession whole(attr(15, {1000}) + text(4000, 5000, "A", false) + append("B", false) + append("C", true));
  ASSERT_EQ(whole.status, 0);
  const double scale = whole.length(1000) / 10;
  auto got = strokes(whole.s.rec.polylines, scale);
  ASSERT_EQ(got.size(), 3u);
  auto [x0, y0] = whole.at(4000, 5000);
  const int starts[3] = {0, 6, 14};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(got[k].d, 2 * k);
    EXPECT_NEAR(got[k].x, x0 + starts[k] * scale, 1e-4);
  }
  EXPECT_EQ(whole.s.cx->state, kCgxBetweenPictures);
  // Three open pieces, heights changing between them: three runs, each a
  // header (23, position) and its snapshot. A polyline while the text is
  // open is refused.
  TextSession open(attr(15, {1000}) + text(4000, 5000, "A", false) + attr(15, {2000}) + append("BB", false) +
                   attr(15, {3000}) + append("C", false) + Bin().el(4, 1, words({0, 0, 100, 100})).b);
  const std::vector<float>& runs = open.s.cx->text.runs;
  ASSERT_EQ(runs.size(), 3u * 25);
  const float positions[3] = {0, 0, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(runs[25 * k], 23);
    EXPECT_EQ(runs[25 * k + 1], positions[k]);
    EXPECT_EQ(runs[25 * k + 2 + 14], 1000.0f * (k + 1));
  }
  EXPECT_NE(std::find(open.s.rec.codes.begin(), open.s.rec.codes.end(), -34), open.s.rec.codes.end());
  EXPECT_TRUE(open.s.rec.polylines.empty());
  // A text opened inside a segment returns to it: the segment ends well.
  TextSession segment(Bin().el(0, 6, words({7})).b + text(4000, 5000, "A", false) + append("B", true) +
                      Bin().el(0, 7).b + text(4000, 6000, "C"));
  EXPECT_EQ(segment.status, 0);
  EXPECT_TRUE(segment.s.rec.codes.empty());
  EXPECT_FALSE(segment.s.cx->segment_open);
  EXPECT_EQ(strokes(segment.s.rec.polylines, scale).size(), 3u);
}

TEST(CgmText, WithoutAFontFileNothingIsDrawn) {
  TextSession t(text(4000, 5000, "AB"), false);
  EXPECT_NE(std::find(t.s.rec.codes.begin(), t.s.rec.codes.end(), -64), t.s.rec.codes.end());
  EXPECT_TRUE(t.s.rec.polylines.empty());
}

TEST(CgmText, TheTextMethodFollowsTheFontAndTheDeviceCapabilities) {
  using FontFn = int (*)(void*, const CgxTextAttr*, CgxFontDescription*, int&);
  struct Case {
    const char* font;
    bool text_slot;
    int precision;
    double angle;
    int rotation;
    float spacing;
    int method;
  } cases[] = {
      {"HERSHEY:SIMPLEX_ROMAN", true, 0, 0, 2, 0, 2},
      {"Helvetica", false, 0, 0, 2, 0, 2},
      {"Helvetica", true, 0, 45, 1, 0, 0},  // string precision: the device's
      {"Helvetica", true, 2, 45, 1, 0, 1},
      {"Helvetica", true, 2, 45, 2, 0, 0},
      {"Helvetica", true, 2, 90, 1, 0, 0},
      {"Helvetica", true, 1, 0, 2, 0.5f, 1},  // the device cannot space
  };
  static int rotation = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " angle " + std::to_string(c.angle));
    Bare b;
    CgxContext& cx = *b.cx;
    CgxFontEntry e;
    e.kind = 3;
    e.font = c.font;
    cx.fonts.push_back(e);
    if (c.text_slot) cx.table[27] = reinterpret_cast<CgxSlot>(&record_text);
    rotation = c.rotation;
    cx.table[52] = reinterpret_cast<CgxSlot>(static_cast<FontFn>(
        +[](void*, const CgxTextAttr*, CgxFontDescription* d, int&) {
          d->rotation = rotation;
          d->spacing_count = 1;
          d->spacings[0] = 0;
          return 0;
        }));
    cx.attr.text_precision = c.precision;
    cx.attr.spacing = c.spacing;
    const double a = c.angle * M_PI / 180;
    cx.attr.base[0] = static_cast<float>(std::cos(a));
    cx.attr.base[1] = static_cast<float>(std::sin(a));
    cx.attr.up[0] = -cx.attr.base[1];
    cx.attr.up[1] = cx.attr.base[0];
    ASSERT_EQ(b.flush(), 0);
    EXPECT_EQ(cx.text.method, c.method);
    EXPECT_EQ(std::string(cx.text_rec.font_name), c.font);
  }
}

// A device that cannot rotate text by 45 degrees is handed one character
// at a time, each 0.6 heights (the default device font's width) along the
// base vector from the one before.
TEST(CgmText, DeviceCharactersArePlacedAlongTheBaseVector) {
  using FontFn = int (*)(void*, const CgxTextAttr*, CgxFontDescription*, int&);
  Handed got;
  handed = &got;
  Bare b;
  CgxContext& cx = *b.cx;
  cx.table[27] = reinterpret_cast<CgxSlot>(&record_text);
  cx.table[52] = reinterpret_cast<CgxSlot>(static_cast<FontFn>(
      +[](void*, const CgxTextAttr*, CgxFontDescription* d, int&) {
        d->rotation = 1;
        return 0;
      }));
  cx.attr.text_precision = 1;
  cx.attr.char_height = 2;
  cx.attr.up[0] = -1, cx.attr.up[1] = 1, cx.attr.base[0] = 1, cx.attr.base[1] = 1;
  ASSERT_EQ(b.flush(), 0);
  ASSERT_EQ(cx.text.method, 1);
  EXPECT_EQ(cx.text_rec.halign, 1);
  EXPECT_EQ(cx.text_rec.valign, 4);
  float position[2] = {10, 20};
  int st = 0;
  cgx_draw_string(cx, "AB", position, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(got.strings, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(got.starts.size(), 2u);
  const double step = 4915.0 / 8192 * 2 * std::sqrt(0.5);
  EXPECT_NEAR(got.starts[0].first, 10, 1e-4);
  EXPECT_NEAR(got.starts[0].second, 20, 1e-4);
  EXPECT_NEAR(got.starts[1].first, 10 + step, 1e-4);
  EXPECT_NEAR(got.starts[1].second, 20 + step, 1e-4);
  handed = nullptr;
}

TEST(CgmText, AlignmentWithTheDefaultDeviceMetrics) {
  // Start point moves against the up vector, in character heights, for a
  // device that draws strings but aligns nothing itself.
  const std::pair<int, double> cases[] = {{2, 1.0}, {1, 1.2}, {5, -2457.0 / 8192}, {3, 0.5}, {4, 0}};
  for (const auto& [v, heights] : cases) {
    SCOPED_TRACE(v);
    Handed got;
    handed = &got;
    Bare b;
    CgxContext& cx = *b.cx;
    cx.table[27] = reinterpret_cast<CgxSlot>(&record_text);
    for (int k = 1; k < 16; ++k) cx.text_caps.flags[k] = k < kCgxCapVertical + 1;
    cx.attr.char_height = 2;
    cx.attr.valign = v;
    cx.attr.halign = 1;
    float position[2] = {10, 20};
    ASSERT_EQ(b.flush(), 0);
    EXPECT_EQ(cx.text.method, 0);
    EXPECT_EQ(cx.text_rec.valign, 4);  // the device is given BASE
    int st = 0;
    cgx_draw_string(cx, "AB", position, 1, st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(got.starts.size(), 1u);
    EXPECT_NEAR(got.starts[0].first, 10, 1e-5);
    EXPECT_NEAR(got.starts[0].second, 20 - 2 * heights, 1e-3);
    handed = nullptr;
  }
}

TEST(CgmText, SnapshotsRestoreTheTextAttributesExactly) {
  auto cx = create_context();
  CgxAttributes& a = cx->attr;
  a.text_bundle = 2, a.font = 7, a.text_precision = 1, a.expansion = 0.75f, a.spacing = -0.25f;
  a.text_colour = 9, a.path = 3, a.charset = 2, a.alt_charset = 3, a.asf[8] = 1, a.char_height = 12.5f;
  a.halign = 4, a.cont_halign = 0.5f, a.valign = 6, a.cont_valign = 0.3f;
  a.up[0] = -1, a.up[1] = 2, a.base[0] = 3, a.base[1] = 0.5f;
  const CgxAttributes before = a;
  float snap[kCgxSnapshotWords + 1];
  snap[kCgxSnapshotWords] = -99;
  EXPECT_EQ(cgx_text_snapshot(*cx, "GET", snap), 23);
  EXPECT_EQ(snap[kCgxSnapshotWords], -99);
  EXPECT_EQ(snap[16], 0.5f);
  cgx_text_snapshot(*cx, "STACK", nullptr);
  float zeros[kCgxSnapshotWords] = {};
  cgx_text_snapshot(*cx, "PUT", zeros);
  EXPECT_EQ(a.cont_halign, 0);
  cgx_text_snapshot(*cx, "PUT", snap);
  EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  cgx_text_snapshot(*cx, "P", zeros);
  cgx_text_snapshot(*cx, "RESTOR", nullptr);
  EXPECT_EQ(a.cont_halign, 0.5f);
  EXPECT_EQ(a.font, 7);
  EXPECT_EQ(a.asf[8], 1);
  EXPECT_EQ(a.base[1], 0.5f);
  EXPECT_EQ(cgx_text_snapshot(*cx, "X", snap), 0);
}

TEST(CgmText, RestrictedTextFillsItsBox) {
  using ExtentFn = int (*)(void*, const CgxTextAttr*, const char*, float*, float*, int&);
  // The device measures a string 2 heights wide and 1 high (or nothing):
  // in a 4 x 3 box the height triples, then the base vector stretches the
  // width to 4; a string that measures nothing is not scaled.
  static bool measures = true;
  for (bool m : {true, false}) {
    SCOPED_TRACE(m);
    measures = m;
    Handed got;
    handed = &got;
    Bare b;
    CgxContext& cx = *b.cx;
    cx.table[27] = reinterpret_cast<CgxSlot>(&record_text);
    cx.table[41] = reinterpret_cast<CgxSlot>(static_cast<ExtentFn>(
        +[](void*, const CgxTextAttr* r, const char*, float* w, float* h, int&) {
          double ratio = std::hypot(r->base[0], r->base[1]) / std::hypot(r->up[0], r->up[1]);
          *w = measures ? static_cast<float>(2 * r->height * ratio) : 0;
          *h = measures ? r->height : 0;
          return 0;
        }));
    cx.text.restricted = true;
    cx.text.extent[0] = 4;
    cx.text.extent[1] = 3;
    cx.group_changed[kCgxTextGroup] = true;
    const int32_t s[2] = {'A', 'B'};
    int st = 0;
    cgx_output_text(cx, s, 2, 1, st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(got.heights.size(), 1u);
    EXPECT_NEAR(got.heights[0], m ? 3 : 1, 1e-5);
    EXPECT_NEAR(got.ratios[0], m ? 4.0 / 6 : 1, 1e-5);
    EXPECT_EQ(cx.attr.char_height, 1);
    EXPECT_EQ(cx.attr.base[0], 1);
    EXPECT_TRUE(cx.group_changed[kCgxTextGroup]);
    handed = nullptr;
  }
}

TEST(CgmText, LongStrokesAreDrawnInPiecesSharingTheirJoints) {
  Bare b;
  CgxContext& cx = *b.cx;
  // One glyph 'A' of a 600-point stroke.
  std::vector<int> w = {'A', 'A', 10, 0, 10, 12, 10, 5, 0, -3, 1, 0, 1, 600, 0, 600};
  for (int k = 0; k < 600; ++k) w.insert(w.end(), {k % 10, k / 60});
  testsupport::write_file(b.fonts / "mdl03.fnt", words(w));
  ASSERT_EQ(b.flush(), 0);
  float position[2] = {0, 0};
  int st = 0;
  cgx_draw_string(cx, "A", position, 1, st);
  ASSERT_EQ(st, 0);
  const auto& lines = b.rec.polylines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 2u * 256);
  EXPECT_EQ(lines[1].size(), 2u * 256);
  EXPECT_EQ(lines[2].size(), 2u * 90);
  for (size_t k = 1; k < 3; ++k) {
    EXPECT_EQ(lines[k][0], lines[k - 1][lines[k - 1].size() - 2]);
    EXPECT_EQ(lines[k][1], lines[k - 1].back());
  }
}

namespace {
// Polylines drawn by each RESTRICTED TEXT: (first, end) indexes into the
// recorder's polylines.
std::vector<std::pair<size_t, size_t>>* label_ranges = nullptr;
void note_labels(void* d, long, int phase, int id, int kind, int&) {
  if (kind != 2 || id != 5 || !label_ranges) return;
  size_t n = recorder(d).polylines.size();
  if (phase == 1) label_ranges->emplace_back(n, n);
  if (phase == 2 && !label_ranges->empty()) label_ranges->back().second = n;
}

}  // namespace

// An independent producer's axis labels (RESTRICTED TEXT in the binary and
// clear-text encodings) are drawn with stroke glyphs across their boxes.
TEST(CgmText, AnIndependentProducersAxisLabelsFillTheirBoxes) {
  if (!testsupport::have_tool("graph")) GTEST_SKIP() << "graph (plotutils) not installed";
  const std::filesystem::path fonts = std::filesystem::path(GIS_BIN_DIR).parent_path() / "share" / "cgm";
  if (!std::filesystem::exists(fonts / "mdl03.fnt")) GTEST_SKIP() << "no stroke font files (hershey-fonts-data)";
  const std::string font_dir = fonts.string();
  testsupport::TempDir d("cgxlab");
  std::vector<Label> boxes;
  std::vector<std::vector<std::array<float, 4>>> inks;
  for (const char* encoding : {"clear_text", "binary"}) {
    SCOPED_TRACE(encoding);
    auto g = plot_metafile(d.path(), encoding, "out.cgm");
    ASSERT_EQ(g.exit_code, 0) << g.err;
    const std::string bytes = testsupport::read_file(d / "out.cgm");
    if (boxes.empty()) boxes = label_boxes(bytes);
    ASSERT_GE(boxes.size(), 10u);
    std::vector<std::pair<size_t, size_t>> ranges;
    label_ranges = &ranges;
    Session s(bytes);
    s.cx->cgm_directory = font_dir.c_str();
    s.cx->table[20] = reinterpret_cast<CgxSlot>(&note_labels);
    EXPECT_EQ(s.interpret({1}), 0);
    label_ranges = nullptr;
    ASSERT_EQ(ranges.size(), boxes.size());
    std::vector<std::array<float, 4>> ink;
    for (size_t k = 0; k < boxes.size(); ++k) {
      SCOPED_TRACE(k);
      std::array<float, 4> b = {1e30f, 1e30f, -1e30f, -1e30f};
      for (size_t i = ranges[k].first; i < ranges[k].second; ++i) {
        const auto& l = s.rec.polylines[i];
        for (size_t j = 0; j + 1 < l.size(); j += 2) {
          b[0] = std::min(b[0], l[j]), b[1] = std::min(b[1], l[j + 1]);
          b[2] = std::max(b[2], l[j]), b[3] = std::max(b[3], l[j + 1]);
        }
      }
      ASSERT_LT(ranges[k].first, ranges[k].second);
      float x0, y0, x1, y1;
      cgx_to_device(*s.cx, boxes[k].x0, boxes[k].y0, x0, y0);
      cgx_to_device(*s.cx, boxes[k].x1, boxes[k].y1, x1, y1);
      const float w = std::fabs(x1 - x0), h = std::fabs(y1 - y0);
      // Across the box (less the glyphs' side bearings), and as high as
      // the box: digits run from the base line to the cap line.
      EXPECT_GE(b[0], std::min(x0, x1) - 0.02f * w);
      EXPECT_LE(b[2], std::max(x0, x1) + 0.02f * w);
      EXPECT_GT(b[2] - b[0], 0.75f * w);
      EXPECT_NEAR(b[3] - b[1], h, 0.05f * h);
      EXPECT_NEAR((b[1] + b[3]) / 2, (y0 + y1) / 2, 0.25f * h);
      ink.push_back(b);
    }
    inks.push_back(ink);
  }
  ASSERT_EQ(inks.size(), 2u);
  for (size_t k = 0; k < inks[0].size(); ++k)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(inks[0][k][c], inks[1][k][c], 1e-3) << k;
}

TEST(CgmText, FilledGlyphsAreFilledInTheTextColour) {
  Bare b;
  CgxContext& cx = *b.cx;
  static std::vector<std::vector<float>> fills;
  static int fill_colour = -1;
  fills.clear();
  cx.table[23] = reinterpret_cast<CgxSlot>(
      +[](void*, const CgxEdgeAttr*, const CgxFillAttr* f, int n, const float* p, int&) {
        fills.emplace_back(p, p + 2 * n);
        fill_colour = f->colour_index;
        return 0;
      });
  // 'A' of filled outlines: a square of four points and a stroke of two,
  // which fills nothing.
  std::vector<int> w = {'A', 'A', 10, 2, 10, 12, 10, 5, 0, -3, 2, 0, 2, 4, 0, 2, 4, 6};
  w.insert(w.end(), {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 5, 5});
  testsupport::write_file(b.fonts / "mdl03.fnt", words(w));
  cx.attr.text_colour = 3;
  ASSERT_EQ(b.flush(), 0);
  float position[2] = {0, 0};
  int st = 0;
  cgx_draw_string(cx, "A", position, 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0], (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(fill_colour, 3);
  EXPECT_TRUE(b.rec.polylines.empty());
}
