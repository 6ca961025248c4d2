// Measuring text, the placed text box, and numbers written as codes.
#include <cmath>
#include <string>
#include <vector>

#include "graphics/kernel_fixture.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"

namespace {
void measuring_device(float w, float h, float gap, int spacing) {
  fake_surface();
  IglCmn& g = iglcmn();
  g.text_size[0] = w, g.text_size[1] = h;
  g.char_gap = gap;
  g.text_spacing = spacing;
}

std::vector<int> codes(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

// Type-2 stroke word of a point.
int32_t type2(int x, int y) { return (x + 50) * 256 + (y + 50); }
}  // namespace

TEST_F(KernelTest, RunLengthsWithAndWithoutTheTrailingGap) {
  measuring_device(2, 3, 0.5f, 1);
  const std::vector<int> c = codes("ABCDE");
  int count = 0;
  float length = 0;
  linsiz(5, c.data(), 0, count, length);
  EXPECT_EQ(count, 5);
  EXPECT_FLOAT_EQ(length, 15);
  linsiz2(5, c.data(), 0, count, length);
  EXPECT_FLOAT_EQ(length, 14);
  linsiz(5, c.data(), 8, count, length);
  EXPECT_EQ(count, 3);
  // Proportional spacing in a stroke font: a character's command-8 box
  // gives its width; a character without one, or one missing, takes W.
  INIFNT();
  iglcmn().text_spacing = 2;
  linsiz(5, c.data(), 0, count, length);
  EXPECT_FLOAT_EQ(length, 15);
  ADDFNT(2, 0, 0, 10, 0, 10, 65, 70);
  const int32_t narrow[] = {-208, type2(1, 0), type2(7, 10), -101, type2(1, 0), type2(7, 10)};
  AADDCH(2, 65, 6, narrow);
  const int32_t plain[] = {-101, type2(0, 0), type2(10, 10)};
  AADDCH(2, 66, 3, plain);
  iglcmn().text_font = 2;
  const std::vector<int> ab = codes("ABA");
  linsiz2(3, ab.data(), 0, count, length);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_FLOAT_EQ(length, 1.2f + 1 + 2 + 1 + 1.2f);
  // With a limit the walk stops before the character that passes it.
  linsiz(3, ab.data(), 5.5f, count, length);
  EXPECT_EQ(count, 2);
  EXPECT_FLOAT_EQ(length, 2.2f + 3);
  // A code the font does not define is measured as W, its error kept.
  const std::vector<int> missing = codes("Z");
  linsiz(1, missing.data(), 0, count, length);
  EXPECT_FLOAT_EQ(length, 3);
  EXPECT_NE(IERRNM(1), 0);
  // Before the store is built: the store error of each routine.
  chrcmn() = ChrCmn{};
  linsiz(1, missing.data(), 0, count, length);
  EXPECT_EQ(IERRNM(1), 1730);
  linsiz2(1, missing.data(), 0, count, length);
  EXPECT_EQ(IERRNM(1), 62880);
}

// Words and cells at the ends of the integer range: the most negative word
// is a command like any other, the widest cell the store takes is measured,
// and a wider one is refused when the font is added.
TEST_F(KernelTest, ExtremeStrokeWordsAndCellsAreMeasured) {
  measuring_device(2, 3, 0, 2);
  INIFNT();
  ADDFNT(3, 0, -(1 << 30), 1 << 30, 0, 10, 65, 66);
  EXPECT_EQ(IERRNM(1), 1901);
  ADDFNT(3, 0, -CHR_CELL_LIMIT, CHR_CELL_LIMIT, 0, 10, 65, 66);
  ASSERT_EQ(IERRNM(1), 0);
  const int32_t lowest[] = {INT32_MIN, type2(1, 0), -101, type2(0, 0)};
  AADDCH(3, 65, 4, lowest);
  const int32_t wide[] = {-308, 0, 10000, 2147483647, 10000};
  AADDCH(3, 66, 5, wide);
  iglcmn().text_font = 3;
  const std::vector<int> ab = codes("AB");
  int count = 0;
  float length = 0;
  linsiz2(2, ab.data(), 0, count, length);
  EXPECT_EQ(count, 2);
  EXPECT_FLOAT_EQ(length, 2 + 2 * (2147483647.0f - 10000 + 10000) / (2.0f * CHR_CELL_LIMIT));
}

TEST_F(KernelTest, PlacedTextBoxFollowsCursorAndAngle) {
  measuring_device(2, 4, 0, 1);
  MOVE(50, 50);
  TXICUR(5);
  float box[4], xs[4], ys[4];
  TXBOX(5, "ABCDE", 5, box, xs, ys);
  EXPECT_FLOAT_EQ(box[0], 45);
  EXPECT_FLOAT_EQ(box[1], 48);
  EXPECT_FLOAT_EQ(box[2], 55);
  EXPECT_FLOAT_EQ(box[3], 52);
  TXANGL(90);
  TXBOX(5, "ABCDE", 5, box, xs, ys);
  EXPECT_NEAR(box[0], 48, 1e-4);
  EXPECT_NEAR(box[1], 45, 1e-4);
  EXPECT_NEAR(box[2], 52, 1e-4);
  EXPECT_NEAR(box[3], 55, 1e-4);
  // The first corner (lower left before the turn) is now lower right.
  EXPECT_NEAR(xs[0], 52, 1e-4);
  EXPECT_NEAR(ys[0], 45, 1e-4);
  // A text longer than the kernel's 320 codes is measured cut, with a warning.
  const std::string long_text(400, 'x');
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TXTENT2(400, long_text.data(), 400, 0, x1, y1, x2, y2);
  EXPECT_EQ(IERRNM(1), 30871);
  EXPECT_FLOAT_EQ(x2 - x1, 640);
  TXTENT2(-1, long_text.data(), 400, 0, x1, y1, x2, y2);
  EXPECT_EQ(IERRNM(1), 30851);
}

TEST_F(KernelTest, NumbersWrittenAsCodes) {
  fake_surface();
  struct Case {
    std::string text;
    float value;
    int next, error;
  };
  for (const Case& c : {Case{"-1.5E2", -150, 7, 0}, Case{"12;", 12, 3, 23471}, Case{" 1 2", 12, 5, 0},
                        Case{"E5", 100000, 3, 0}, Case{".25D-1", 0.025f, 7, 0}, Case{"+", 0, 2, 23473},
                        Case{"7x", 7, 2, 23471}}) {
    const std::vector<int> k = codes(c.text);
    float value = -1;
    int next = -1;
    CVA2R(static_cast<int>(k.size()), k.data(), value, next);
    EXPECT_FLOAT_EQ(value, c.value) << c.text;
    EXPECT_EQ(next, c.next) << c.text;
    EXPECT_EQ(IERRNM(1), c.error) << c.text;
  }
  // An exponent past the range of reals, and counts outside 1..25, leave
  // the outputs alone.
  for (const std::string& t : {std::string("1E80"), std::string(26, '1'), std::string()}) {
    const std::vector<int> k = codes(t);
    float value = -1;
    int next = -1;
    CVA2R(static_cast<int>(k.size()), k.data(), value, next);
    EXPECT_EQ(IERRNM(1), t == "1E80" ? 23472 : 23451) << t;
    EXPECT_EQ(iglcmn().error_fatal, 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(next, -1);
  }
}
