// Typesetting: pending lines across calls, END, incomplete numbers, the
// justifications, the doubled escape, underlines, the errors, and the box
// TYPENT measures.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/kernel_fixture.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/typeset.h"

namespace {
// A run of device text and the device point it was written at.
struct Run {
  float x, y;
  std::string text;
};
std::vector<Run>& runs() {
  static std::vector<Run> r;
  return r;
}
float pen_x = 0, pen_y = 0;
void watch(char kind, int op, int value, const void* data, const int* codes) {
  if (kind == 'G' && (op == 1 || op == 2) && data) {
    pen_x = static_cast<const float*>(data)[0];
    pen_y = static_cast<const float*>(data)[1];
  }
  if (kind == 'O' && op == 2 && codes) runs().push_back({pen_x, pen_y, std::string(codes, codes + value)});
}

void set(const std::string& s) {
  std::vector<int> c(s.begin(), s.end());
  ATYPST(static_cast<int>(c.size()), c.data());
}
std::string texts() {
  std::string t;
  for (const Run& r : runs()) t += r.text + "|";
  return t;
}
float width_of(const std::string& s) {
  std::vector<int> c(s.begin(), s.end());
  int count = 0;
  float w = 0;
  linsiz(static_cast<int>(c.size()), c.data(), 0.0f, count, w);
  return w;
}

class TypesetTest : public KernelTest {
 protected:
  // Font 0 at 2 by 3 GDU, escape "!", the margin 40 GDU long from (10, 50).
  // Quality 1 hands each run to the device as one text (op 2) at the pen.
  void SetUp() override {
    KernelTest::SetUp();
    fake_surface();
    INIFNT();
    IglCmn& g = iglcmn();
    g.text_size[0] = 2, g.text_size[1] = 3;
    g.text_escape = '!';
    g.text_quality[0] = 1;
    g.text_dirty = 1;
    MOVE(10, 50);
    MARGIN(40);
    runs().clear();
    igl_set_dispatch_observer(watch);
  }
  void strokes_mode() {
    iglcmn().text_quality[0] = 4;
    iglcmn().text_dirty = 1;
  }
};
}  // namespace

TEST_F(TypesetTest, ControlSequencesParsed) {
  struct Case {
    std::string codes;
    int key;
    float value;
    int len;
  } cases[] = {
      {"ABCD", 0, -9999, 0},          // not the escape
      {"!!LIN", 14, '!', 2},          // the doubled escape
      {"!LI", -1, -9999, 0},          // too short to tell
      {"!XYZ 1;", 0, -9999, 0},       // no keyword
      {"!End;A", 1, -9999, 4},        // END takes no number
      {"!lin 2.5;A", 2, 2.5f, 9},     // the ";" belongs to the sequence
      {"!SCA -1.5E1X", 5, -15, 11},   // ended by a code that cannot go on
      {"!TAB;", 9, 1, 5},             // no digits: the default
      {"!ADE", -1, -9999, 0},         // nothing after the keyword yet
      {"!SET 12", -1, -9999, 0},      // the number may go on
      {"!EXP 1E99;A", 22, 0.5f, 10},  // overflow: the default, ended at ";"
  };
  for (const Case& c : cases) {
    std::vector<int> codes(c.codes.begin(), c.codes.end());
    int key = 9, len = 9;
    float value = 0;
    IERRNM(1);
    typpar(static_cast<int>(codes.size()), codes.data(), key, value, len);
    EXPECT_EQ(key, c.key) << c.codes;
    EXPECT_FLOAT_EQ(value, c.value) << c.codes;
    EXPECT_EQ(len, c.len) << c.codes;
    EXPECT_EQ(IERRNM(1), 0) << c.codes;  // conversion errors do not remain
  }
}

TEST_F(TypesetTest, LinesWaitForTheirEnd) {
  IglCmn& g = iglcmn();
  set("AB!LIN;");
  EXPECT_EQ(texts(), "AB|");
  EXPECT_FLOAT_EQ(runs()[0].x, 10);
  EXPECT_FLOAT_EQ(runs()[0].y, 47);  // one line height below the margin point
  EXPECT_EQ(g.typeset_count, 0);

  // A word alone waits; the next call's line end draws it a line lower.
  set("CD");
  EXPECT_EQ(texts(), "AB|");
  EXPECT_EQ(g.typeset_count, 2);
  set("!lin;");
  EXPECT_EQ(texts(), "AB|CD|");
  EXPECT_FLOAT_EQ(runs()[1].y, 44);

  // END keeps what stands before it and drops what follows.
  set("EF!LIN;GH!END;IJ");
  EXPECT_EQ(texts(), "AB|CD|EF|");
  EXPECT_EQ(g.typeset_count, 2);
  // A number at the end of the text is incomplete: the line waits.
  set("!LIN 2");
  EXPECT_EQ(texts(), "AB|CD|EF|");
  EXPECT_EQ(IERRNM(1), 31421);
  set(";");
  EXPECT_EQ(texts(), "AB|CD|EF|GH|");
  EXPECT_FLOAT_EQ(runs()[3].y, 38);
  // LIN 2 set the next advance: two lines.
  set("KL!LIN;");
  EXPECT_FLOAT_EQ(runs()[4].y, 32);
  EXPECT_EQ(g.typeset_count, 0);
  EXPECT_EQ(IERRNM(1), 0);
}

TEST_F(TypesetTest, RightTextSharesTheBaselineAndEndsAtTheMargin) {
  set("AB!RIT;CD!LIN;");
  ASSERT_EQ(texts(), "AB|CD|");
  EXPECT_FLOAT_EQ(runs()[0].x, 10);
  EXPECT_FLOAT_EQ(runs()[1].y, runs()[0].y);
  EXPECT_NEAR(runs()[1].x + width_of("CD"), 50, 1e-4);
  EXPECT_EQ(iglcmn().text_justify, 2);
  // Centred from the next line on.
  set("!CEN;WXY!LIN;");
  EXPECT_NEAR(runs().back().x, 10 + (40 - width_of("WXY")) / 2, 1e-4);
}

TEST_F(TypesetTest, DoubledEscapeAndUnknownKeywordsAreText) {
  set("A!!B!XYZ!LIN;");
  EXPECT_EQ(texts(), "A|!|B!XYZ|");
}

TEST_F(TypesetTest, BothSidesWidensTheGapForThatLine) {
  strokes_mode();
  IglCmn& g = iglcmn();
  const float gap = g.char_gap;
  driver_calls().clear();
  set("!BOT;ABCDE!LIN;");
  float right = 0;
  for (const Stroke& s : device_strokes())
    for (auto [x, y] : s) right = std::max(right, x);
  EXPECT_NEAR(right, 50, 0.5);  // the last character reaches the margin
  EXPECT_FLOAT_EQ(g.char_gap, gap);
  driver_calls().clear();
  set("!LEF;ABCDE!LIN;");
  right = 0;
  for (const Stroke& s : device_strokes())
    for (auto [x, y] : s) right = std::max(right, x);
  EXPECT_NEAR(right, 10 + width_of("ABCDE"), 0.5);
}

TEST_F(TypesetTest, UnderlineBelowTheBaselineLeavesThePoint) {
  strokes_mode();
  driver_calls().clear();
  set("!SET 1;AB!UND 1;CD!LIN;");
  // The underline: a stroke 0.1 line heights below the baseline from the
  // tab stop to the end of the word; the rest are the glyphs.
  std::vector<Stroke> glyphs, lines;
  for (const Stroke& s : device_strokes())
    (s.size() == 2 && std::fabs(s[0].second - (47 - 0.3f)) < 1e-4 && s[1].second == s[0].second ? lines : glyphs)
        .push_back(s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0][0].first, 10, 1e-4);
  EXPECT_NEAR(lines[0][1].first, 10 + width_of("AB"), 1e-4);
  // The text goes on where the word ended: as the same text without the
  // underline, one line lower.
  driver_calls().clear();
  set("ABCD!LIN;");
  const std::vector<Stroke> plain = device_strokes();
  ASSERT_EQ(plain.size(), glyphs.size());
  for (size_t k = 0; k < plain.size(); ++k)
    for (size_t j = 0; j < plain[k].size(); ++j) {
      EXPECT_NEAR(plain[k][j].first, glyphs[k][j].first, 1e-4);
      EXPECT_NEAR(plain[k][j].second, glyphs[k][j].second - 3, 1e-4);
    }
}

TEST_F(TypesetTest, ErrorsOfTheControls) {
  struct Case {
    std::string text;
    int error;
  } cases[] = {
      {"!SUP;!SUP;!SUP;!SUP;!SUP;!SUP;!SUP;!SUP;!SUP;!SUP;A!LIN;", 31422},
      {"A!BAK 2;!LIN;", 31423},
      {"!SET 21;A!LIN;", 31425},
      {"!TAB 0;A!LIN;", 31426},
      {"!EXP 2;A!LIN;", 24377},
  };
  for (const Case& c : cases) {
    IglCmn& g = iglcmn();
    g.typeset_count = 0, g.typeset_buffer[0] = 0;
    IERRNM(1);
    set(c.text);
    EXPECT_EQ(IERRNM(1), c.error) << c.text;
    EXPECT_EQ(g.typeset_count, 0) << c.text;
  }
  EXPECT_FLOAT_EQ(iglcmn().typeset_values[0], 1.0f);  // EXP out of range gives 1
}

TEST_F(TypesetTest, FullBufferEndsALine) {
  set(std::string(330, 'A'));
  EXPECT_EQ(IERRNM(1), 24372);
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].text, std::string(314, 'A') + ";");
  EXPECT_EQ(iglcmn().typeset_count, 0);
}

TEST_F(TypesetTest, TypesetReportsAsItsOwnRoutine) {
  const std::string t = "!EXP 0;A!LIN;";
  TYPSET(-1, t.data(), static_cast<int>(t.size()));
  EXPECT_EQ(IERRNM(1), 3727);
  EXPECT_EQ(texts(), "A|");
}

TEST_F(TypesetTest, ExtentsMeasureWithoutDrawing) {
  IglCmn& g = iglcmn();
  MOVE(0, 0);
  g.margin_point[0] = g.margin_point[1] = 0;
  g.margin_start = 0;
  float before[IGL_SAVE_MAX] = {}, after[IGL_SAVE_MAX] = {};
  SVEALL(IGL_SAVE_MAX, before);
  driver_calls().clear();
  float box[4] = {};
  const std::string one = "HELLO!LIN;";
  TYPENT(-1, one.data(), static_cast<int>(one.size()), box[0], box[1], box[2], box[3]);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 10, 3}));
  EXPECT_TRUE(runs().empty());
  SVEALL(IGL_SAVE_MAX, after);
  EXPECT_TRUE(std::equal(before, before + IGL_SAVE_MAX, after));
  float x = 1, y = 1;
  WHERE(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  // Two lines: the box covers both runs.
  g.margin_start = 0;
  const std::string two = "AB!LIN;CDE!LIN;";
  TYPENT(-1, two.data(), static_cast<int>(two.size()), box[0], box[1], box[2], box[3]);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, -3, 6, 3}));
  // No line end: nothing is measured.
  TYPENT(2, "AB", 2, box[0], box[1], box[2], box[3]);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{9.999e35f, 9.999e35f, -9.999e35f, -9.999e35f}));
  EXPECT_EQ(g.typeset_count, 0);
  EXPECT_EQ(IERRNM(1), 0);

  // Codes pending for drawing are measured with the text, and stay pending.
  set("AB");
  g.margin_start = 0;
  const std::string rest = "CD!LIN;";
  TYPENT(-1, rest.data(), static_cast<int>(rest.size()), box[0], box[1], box[2], box[3]);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 8, 3}));
  EXPECT_EQ(g.typeset_count, 2);
  EXPECT_TRUE(runs().empty());
  set("!LIN;");
  EXPECT_EQ(texts(), "AB|");
}
