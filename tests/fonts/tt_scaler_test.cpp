// TrueType scaler set-up and interpreter: fixed-point operations, the table
// directory, FUnit scaling, the transformation's analysis, and programs
// whose results the cvt program leaves in the cvt.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/truetype/tt_fixed.h"
#include "fonts/truetype/tt_instance.h"
#include "fonts/truetype/tt_interp.h"
#include "sfnt_writer.h"
#include "support/test_support.h"

using namespace testsupport;
using sfnt::Bytes;

namespace {

// Size of the all-zero cvt that a Font has unless a test replaces it. Index 8 is therefore the
// first one out of range, which the cvt row of LimitsOfTheFontStopTheRun relies on.
constexpr int kCvtEntries = 8;

// Instruction bytes.
enum : int {
  // Programs are plain int lists in which opcodes and their inline data follow one another. The
  // digit in PUSHB3 or PUSHW2 says how many values must follow it; NPUSHB takes that count from
  // its next byte, and a word is two bytes, high byte first.
  PUSHB1 = 0xB0, PUSHB2 = 0xB1, PUSHB3 = 0xB2, PUSHW1 = 0xB8, PUSHW2 = 0xB9, NPUSHB = 0x40, WCVTP = 0x44,
  RCVT = 0x45, WCVTF = 0x70, WS = 0x42, RS = 0x43, DUP = 0x20, CLEAR = 0x22, DEPTH = 0x24, ADD = 0x60, SUB = 0x61,
  DIV = 0x62, MUL = 0x63, NEG = 0x65, ODD = 0x56, EVEN = 0x57, ROUND0 = 0x68, RTHG = 0x19, ROFF = 0x7A, RTG = 0x18,
  RUTG = 0x7C, RDTG = 0x7D, RTDG = 0x3D, SROUND = 0x76, S45ROUND = 0x77, FDEF = 0x2C, ENDF = 0x2D, CALL = 0x2B,
  LOOPCALL = 0x2A, IDEF = 0x89, IF = 0x58, ELSE = 0x1B, EIF = 0x59, JMPR = 0x1C, JROT = 0x78, SMD = 0x1A,
  INSTCTRL = 0x8E, SZP0 = 0x13, ROLL = 0x8A, MINDEX = 0x26, CINDEX = 0x25, SWAP = 0x23
};

// The parts of a test font that matter to the set-up and the interpreter; bytes() turns them into
// a file. It puts in no glyphs, so only the font and cvt programs can run on it.
struct Font {
  std::vector<int> fpgm, prep;
  std::vector<int> cvt = std::vector<int>(kCvtEntries, 0);
  sfnt::Limits limits;
  int units_per_em = 2048;
  int head_flags = 0;
  std::string bytes() const {
    Bytes c;
    for (int v : cvt) c.u16(v);
    std::vector<std::pair<std::string, std::string>> t = {
        {"head", sfnt::head(units_per_em, head_flags)}, {"hhea", sfnt::hhea()}, {"maxp", sfnt::maxp(limits)}, {"cvt ", c.b}};
    // An empty program leaves its table out altogether, so a case with {} runs on a font without
    // that table, not on one with a table of length zero.
    if (!fpgm.empty()) t.push_back({"fpgm", Bytes().code(fpgm).b});
    if (!prep.empty()) t.push_back({"prep", Bytes().code(prep).b});
    return sfnt::font(t);
  }
};

// Outcome of setting a size: the status of set_ppem and the scaled cvt in 26.6 as the programs
// left it, filled in even when the status is an error.
struct Result {
  int status;
  std::vector<int32_t> cvt;
};

// Opens the font and sets one size. Opening must succeed even when a program is bad: the font
// program and the cvt program both report through the status of set_ppem.
Result run_at(const Font& font, int ppem) {
  TtMemoryInstance f(font.bytes());
  EXPECT_EQ(f.open_font(0xFFFF, 0), 0);
  Result r{f.set_ppem(ppem), {}};
  const int32_t* cvt = tt_cvt(f.key());
  // Copied out because the instance behind the pointer ends with this function.
  r.cvt.assign(cvt, cvt + f.key().cvt_entries);
  return r;
}

// A cvt program that computes `ops` and writes the value into cvt entry 0.
Result compute(std::vector<int> ops, int ppem = 12) {
  Font font;
  // The cvt index goes on the stack before the operations, since WCVTP pops the value first and
  // the index beneath it. The operations must therefore leave one value on top and the 0 intact;
  // the row with CLEAR has to push a new 0.
  std::vector<int> prep = {PUSHB1, 0};
  prep.insert(prep.end(), ops.begin(), ops.end());
  prep.push_back(WCVTP);
  font.prep = prep;
  return run_at(font, ppem);
}

// Splits v into the two bytes of a PUSHW1, high byte first. Masking keeps negative values in two's
// complement: -64 becomes 0xFF, 0xC0.
std::vector<int> pushw(int v) { return {PUSHW1, (v >> 8) & 0xFF, v & 0xFF}; }
std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(TtFixed, Operations) {
  // The operands are 2.30 fractions: 0x20000000 is 0.5 and the result is 0.70710678. A negative
  // operand gives the negative saturation value instead of an error.
  EXPECT_EQ(tt_frac_sqrt(0x20000000), 0x2D413CCD);
  EXPECT_EQ(tt_frac_sqrt(kFracOne), kFracOne);
  EXPECT_EQ(tt_frac_sqrt(-1), kTtSatNeg);
  // Quotients round to nearest with halves away from zero: 3/2 is 2, -3/2 is -2 and 5/-2 is -3.
  // Division by zero saturates by the sign of the numerator, with 0/0 counted as positive, and so
  // does a quotient too large for 32 bits.
  struct Div {
    int64_t n;
    int32_t d, q;
  } divs[] = {{3, 2, 2},          {-3, 2, -2},        {5, -2, -3},       {7, 2, 4},
              {1, 3, 0},          {5, 0, kTtSatPos},  {-5, 0, kTtSatNeg}, {int64_t{1} << 40, 1, kTtSatPos},
              {-(int64_t{1} << 40), 1, kTtSatNeg}, {0, 0, kTtSatPos}};
  for (const auto& c : divs) EXPECT_EQ(tt_div64(c.n, c.d), c.q) << c.n << "/" << c.d;
  // 0.5 x 3 is 1.5, which rounds to 2.
  EXPECT_EQ(tt_fix_mul(0x8000, 3), 2);
  EXPECT_EQ(tt_fix_mul(0, 0x7FFFFFFF), 0);
  EXPECT_EQ(tt_fix_mul(0x7FFFFFFF, 0x20000), kTtSatPos);
  EXPECT_EQ(tt_fix_div(0x10000, 0x20000), 0x8000);
  EXPECT_EQ(tt_frac_mul(kFracOne / 2, kFracOne / 2), kFracOne / 4);
  EXPECT_EQ(tt_frac_div(1, 2), kFracOne / 2);
  EXPECT_EQ(tt_mul_div(1000, 3, 7), 429);
  EXPECT_EQ(tt_mul_f14(-100, 0x2000), -50);
  EXPECT_EQ(tt_mul_f14(101, 0x2000), 51);
  EXPECT_EQ(tt_dot_f14(0x4000, -0x4000), -0x4000);
  // 46341 squared is 2147488281, just above the 32-bit maximum of 2147483647, so the product has
  // to be formed in a wider type before the division by 64: 33554504.39 gives 33554504.
  EXPECT_EQ(tt_mul_26_6(46341, 46341), 33554504);
  EXPECT_EQ(tt_mul_26_6(-46341, 46341), -33554504);
  EXPECT_EQ(tt_mul_26_6(128, -96), -192);
  EXPECT_EQ(tt_div_26_6(64, 0), kTtSatPos);
  EXPECT_EQ(tt_div_26_6(-64, 0), kTtSatNeg);
  EXPECT_EQ(tt_div_26_6(-192, 128), -96);
  // Dividing by 1.0 must return the operand, although 0x4000000 x 64 is 2^32 and no longer fits 32
  // bits.
  EXPECT_EQ(tt_div_26_6(0x4000000, 0x40), 0x4000000);
  EXPECT_EQ(tt_div_26_6(0x7FFFFFFF, 1), kTtSatPos);
  EXPECT_EQ(tt_div_26_6(0x7FFFFFFF, -1), kTtSatNeg);
}

TEST(TtSetup, DirectoryAndFunitScaling) {
  // cvt listed twice: the first entry holds.
  Bytes first, second;
  for (int v : {1024, -1024, 4, -4, 2048, 1}) first.u16(v);
  second.u16(7);
  const std::string bytes = sfnt::font({{"head", sfnt::head()}, {"hhea", sfnt::hhea()}, {"maxp", sfnt::maxp({})}, {"cvt ", first.b},
                                        {"cvt ", second.b}, {"zzzz", "ignored!"}});
  TtMemoryInstance f(bytes);
  ASSERT_EQ(f.open_font(0xFFFF, 0), 0);
  ASSERT_EQ(f.set_ppem(12), 0);
  const TtGlobalState& gs = tt_global(f.key());
  // The scale is 12 x 64 / 2048 = 768/2048, held halved as 384/1024. The denominator is a power of
  // two, which is what lets the shift be used.
  EXPECT_EQ(gs.funit_numerator, 384);
  EXPECT_EQ(gs.funit_denominator, 1024);
  EXPECT_EQ(gs.funit_kind, TT_FUNIT_SHIFT);
  ASSERT_EQ(f.key().cvt_entries, 6);
  // (v x 384 + 512) >> 10: a negative half rounds up.
  const int32_t* cvt = tt_cvt(f.key());
  // With v = -4 the sum is -1536 + 512 = -1024, and the shift gives -1; with v = 4 it is 2048,
  // giving 2. The value 1 gives 896 >> 10 = 0.
  EXPECT_EQ(std::vector<int32_t>(cvt, cvt + 6), (std::vector<int32_t>{384, -384, 2, -1, 768, 0}));
  // A file too short for its directory; a cvt past the file's end, refused
  // at open.
  EXPECT_EQ(TtMemoryInstance("0123456789").open_font(0xFFFF, 0), TT_BAD_DIRECTORY);
  std::string cut = bytes;
  cut.resize(cut.size() - 18);
  EXPECT_EQ(TtMemoryInstance(cut).open_font(0xFFFF, 0), TT_TABLE_UNREADABLE);
  // Other units per em and large sizes take the division and the 16.16 factor.
  Font odd;
  odd.units_per_em = 1000;
  odd.cvt = {1000, -1000, 3};
  TtMemoryInstance g(odd.bytes());
  ASSERT_EQ(g.open_font(0xFFFF, 0), 0);
  ASSERT_EQ(g.set_ppem(12), 0);
  EXPECT_EQ(tt_global(g.key()).funit_kind, TT_FUNIT_DIVIDE);
  // 3 units of 1000 at 12 ppem are 3 x 768 / 1000 = 2.304, so 2.
  EXPECT_EQ(std::vector<int32_t>(tt_cvt(g.key()), tt_cvt(g.key()) + 3), (std::vector<int32_t>{768, -768, 2}));
  ASSERT_EQ(g.set_ppem(2048), 0);
  EXPECT_EQ(tt_global(g.key()).funit_kind, TT_FUNIT_FIXMUL);
  // The same instance changes its scaling method with the size. 1000 units are one em, so the
  // result must be exactly 2048 pixels, even through a rounded factor.
  EXPECT_EQ(tt_cvt(g.key())[0], 2048 * 64);
}

TEST(TtSetup, TransformationAnalysis) {
  Font font;
  TtMemoryInstance f(font.bytes());
  ASSERT_EQ(f.open_font(0xFFFF, 0), 0);
  TtKey& k = f.key();
  // Each row gives a matrix and the analysis expected at 12 points and 72 dpi. The ppem follows
  // the largest matrix element: 2.0 in x makes it 24, and y, at half of that, gets the stretch
  // 0x8000. An element of 65537, one unit above 1.0, still counts as identity, yet ppem keeps that
  // extra unit; 34 off the diagonal does not count as identity.
  struct Case {
    TtTransform m;
    bool identity;
    int32_t x_stretch, y_stretch, ppem;
  } cases[] = {
      {{65537, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, true, 0x10000, 0x10000, tt_fix_mul(12 << 16, 65537)},
      {{0x10000, 34, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, false, 0x10000, 0x10000, 12 << 16},
      {{46341, 46341, 0, -46341, 46341, 0, 0, 0, 0x40000000}, false, 0x20000, 0x20000, tt_fix_mul(12 << 16, 46341)},
      {{0x20000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, false, 0x10000, 0x8000, 24 << 16},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(f.set_size(c.m, 12 << 16, 72, 72), 0);
    EXPECT_EQ(k.identity, c.identity);
    EXPECT_EQ(k.x_stretch, c.x_stretch);
    EXPECT_EQ(k.y_stretch, c.y_stretch);
    EXPECT_EQ(k.ppem, c.ppem);
  }
  // The 45-degree matrix normalises to magnitudes 1.0; rotated, not stretched.
  EXPECT_EQ(f.set_size({46341, 46341, 0, -46341, 46341, 0, 0, 0, 0x40000000}, 12 << 16, 72, 72), 0);
  // 46341 is 0.7071 in 16.16; divided by the largest element, each of the four becomes 1.0 in
  // magnitude and keeps its sign.
  EXPECT_EQ(k.instance.xx, 0x10000);
  EXPECT_EQ(k.instance.yx, -0x10000);
  EXPECT_EQ(tt_global(k).rotate_stretch, 1);
  // 96 x 72 dpi at 12 points: the y column scaled by 0.75, ppem 16.
  ASSERT_EQ(f.set_size({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, 12 << 16, 96, 72), 0);
  EXPECT_EQ(k.instance.yy, 0xC000);
  EXPECT_EQ(k.ppem, 16 << 16);
  // ppem 12.4 with head flag bit 3 is used as 12.0.
  Font whole;
  whole.head_flags = 8;
  TtMemoryInstance w(whole.bytes());
  ASSERT_EQ(w.open_font(0xFFFF, 0), 0);
  ASSERT_EQ(w.set_size({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, 0xC6666, 72, 72), 0);
  // Both values are kept: 0xC6666 is 12.4 in 16.16 and stays readable as ppem_unrounded, while
  // ppem holds the whole number.
  EXPECT_EQ(w.key().ppem, 12 << 16);
  EXPECT_EQ(w.key().ppem_unrounded, 0xC6666);
}

TEST(TtInterpreter, ArithmeticAndRounding) {
  // PUSHW pushes at most 32767, so the operand 46341 has to be added together in the program.
  const std::vector<int> big = cat({pushw(32767), pushw(13574), {ADD}});  // 46341
  // Rounding works on the magnitude and puts the sign back: under RTHG, -10 becomes -32. SROUND
  // 0x60 has phase 32 and threshold 63, so 100 gives 100 - 32 + 63 = 131, down to 128, plus 32 =
  // 160. Under S45ROUND the period is 45.25, not 45: two periods are 90.5, hence 91. ODD and EVEN
  // round to the grid in the other round states too: 96 becomes 128, two pixels, which is even.
  struct Case {
    // Operations run from the top of the stack, and SUB takes the top from the value below it.
    // After ROLL the stack is 2 3 1, so ADD gives 4 and SUB gives 2 - 4 = -2. Jumps count from the
    // jump instruction itself: an offset of 3 passes the two bytes of a PUSHB1, and the JROT row
    // lands on the WCVTP that compute() appends.
    std::vector<int> ops;
    int32_t value;
  } cases[] = {
      {cat({pushw(64), pushw(0), {DIV}}), kTtSatPos},
      {cat({pushw(-64), pushw(0), {DIV}}), kTtSatNeg},
      {cat({pushw(-192), pushw(128), {DIV}}), -96},
      {cat({big, big, {MUL}}), 33554504},
      {cat({{PUSHB1, 96, ODD}}), 0},
      {cat({{RTHG, PUSHB1, 96, ODD}}), 0},
      {cat({{ROFF, PUSHB1, 96, EVEN}}), 1},
      {cat({{PUSHB1, 95, ROUND0}}), 64},
      {cat({pushw(-95), {ROUND0}}), -64},
      {cat({{RTHG, PUSHB1, 95, ROUND0}}), 96},
      {cat({{RTHG}, pushw(-10), {ROUND0}}), -32},
      {cat({{RTDG, PUSHB1, 47, ROUND0}}), 32},
      {cat({{RDTG, PUSHB1, 127, ROUND0}}), 64},
      {cat({{RUTG, PUSHB1, 65, ROUND0}}), 128},
      {cat({{ROFF, PUSHB1, 65, ROUND0}}), 65},
      {cat({{PUSHB1, 0x48, SROUND, PUSHB1, 95, ROUND0}}), 64},
      {cat({{PUSHB1, 0x48, SROUND}, pushw(-95), {ROUND0}}), -64},
      {cat({{PUSHB1, 0x48, SROUND, PUSHB1, 96, ROUND0}}), 128},
      {cat({{PUSHB1, 0x60, SROUND, PUSHB1, 10, ROUND0}}), 32},
      {cat({{PUSHB1, 0x60, SROUND, PUSHB1, 100, ROUND0}}), 160},
      {cat({{PUSHB1, 0x48, S45ROUND, PUSHB1, 100, ROUND0}}), 91},
      {cat({{PUSHB1, 0x48, S45ROUND, PUSHB1, 30, ROUND0}}), 45},
      {cat({{PUSHB3, 1, 2, 3, ROLL, ADD, SUB}}), -2},             // 2 3 1
      {cat({{PUSHB3, 5, 6, 7, PUSHB1, 3, MINDEX, SUB, SUB}}), 4},  // 6 7 5
      {cat({{PUSHB3, 5, 6, 7, PUSHB1, 2, CINDEX, ADD, ADD, SUB}}), -14},  // 5 6 7 6
      {cat({{PUSHB3, 1, 2, 3, CLEAR, PUSHB1, 0, DEPTH}}), 1},
      {cat({{PUSHB1, 0, IF, PUSHB1, 1, ELSE, PUSHB1, 2, EIF}}), 2},
      {cat({{PUSHB1, 1, IF, PUSHB1, 1, ELSE, PUSHB1, 2, EIF}}), 1},
      {cat({{PUSHB1, 0, IF, NPUSHB, 2, IF, EIF, PUSHB1, 1, ELSE, PUSHB1, 3, EIF}}), 3},
      {cat({{PUSHB1, 3, JMPR, PUSHB1, 9, PUSHB1, 7}}), 7},
      {cat({{PUSHB3, 9, 3, 1, JROT, PUSHB1, 8}}), 9},
      {cat({{PUSHB1, 3, PUSHB1, 20, WS, PUSHB1, 3, RS}}), 20},
  };
  for (const auto& c : cases) {
    const Result r = compute(c.ops);
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(c.ops);
    EXPECT_EQ(r.cvt[0], c.value) << ::testing::PrintToString(c.ops);
  }
}

TEST(TtInterpreter, SuperRoundDecoding) {
  // The operand byte holds the period in bits 7-6, the phase in quarters of the period in bits
  // 5-4, and the threshold in bits 3-0. A threshold field of 0 means period - 1; otherwise it is
  // (field - 4) x period / 8. For 0xBF the period is 128, the phase 3 x 32 = 96 and the threshold
  // 11 x 16 = 176; for 0x01 the threshold is -3 x 4 = -12.
  struct Case {
    int op, n;
    int16_t period, phase, threshold;
  } cases[] = {{SROUND, 0x60, 64, 32, 63}, {SROUND, 0x48, 64, 0, 32}, {SROUND, 0x01, 32, 0, -12},
               {SROUND, 0xBF, 128, 96, 176}, {S45ROUND, 0x40, 45, 0, 44}, {S45ROUND, 0x00, 23, 0, 22},
               {S45ROUND, 0x80, 91, 0, 90}};
  for (const auto& c : cases) {
    Font font;
    font.prep = {PUSHB1, c.n, c.op};
    TtMemoryInstance f(font.bytes());
    ASSERT_EQ(f.open_font(0xFFFF, 0), 0);
    ASSERT_EQ(f.set_ppem(12), 0);
    // The decoded state can be read after the run because the cvt program's final parameters are
    // taken over as the defaults.
    const TtParamBlock& p = tt_global(f.key()).defaults;
    EXPECT_EQ(p.period, c.period) << c.n;
    EXPECT_EQ(p.phase, c.phase) << c.n;
    EXPECT_EQ(p.threshold, c.threshold) << c.n;
  }
}

TEST(TtInterpreter, DefinitionsAndUndefinedOpcodes) {
  // An IDEF gives a meaning to an unused opcode such as 0x8F, but does not replace a built-in one:
  // with 0x20 defined, DUP still doubles 5 to 10. In the loop row LOOPCALL runs function 3 four
  // times and CALL once more, each adding 64 to entry 0: 5 x 64 = 320. The last jump is -5 from
  // byte 3, so it would land at byte -2.
  struct Case {
    std::vector<int> fpgm, prep;
    int status;
    int32_t cvt0;
  } cases[] = {
      {{}, {0x7B}, TT_UNDEFINED_OPCODE, 0},
      {{}, {ENDF}, TT_UNDEFINED_OPCODE, 0},
      {{}, {0x8F}, TT_UNDEFINED_OPCODE, 0},
      {{PUSHB1, 0x8F, IDEF, PUSHB2, 0, 77, WCVTP, ENDF}, {0x8F}, 0, 77},
      {{PUSHB1, 0x20, IDEF, PUSHB2, 0, 77, WCVTP, ENDF}, {PUSHB2, 0, 5, DUP, ADD, WCVTP}, 0, 10},
      {{PUSHB1, 3, FDEF, PUSHB1, 0, RCVT, PUSHB1, 64, ADD, PUSHB1, 0, SWAP, WCVTP, ENDF},
       {PUSHB2, 4, 3, LOOPCALL, PUSHB1, 3, CALL}, 0, 320},
      {{PUSHB1, 1, FDEF, PUSHB1, 1, CALL, ENDF}, {PUSHB1, 1, CALL}, TT_LIMIT_BROKEN, 0},
      {{}, {PUSHW1, 0xFF, 0xFB, JMPR}, TT_LIMIT_BROKEN, 0},  // a jump before the start
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Font font;
    font.fpgm = cases[i].fpgm;
    font.prep = cases[i].prep;
    const Result r = run_at(font, 12);
    EXPECT_EQ(r.status, cases[i].status) << i;
    // Checked for failing programs too: entry 0 then still has its scaled value, 0.
    EXPECT_EQ(r.cvt[0], cases[i].cvt0) << i;
  }
}

TEST(TtInterpreter, LimitsOfTheFontStopTheRun) {
  sfnt::Limits tight;
  // Four values at most: three pushed and then two more overflow it. Rows aimed at another limit
  // must stay within four, or they would stop for the wrong reason and still pass.
  tight.stack = 4;
  // Cells 0 and 1 exist, so reading cell 2 is the first access out of range. Function numbers work
  // the same way with fdefs = 2.
  tight.storage = 2;
  tight.fdefs = 2;
  // One definition is allowed, so the first IDEF of the row succeeds and the second breaks the
  // limit.
  tight.idefs = 1;
  // 0xFFFD is -3, and JMPR stands at byte 3, so the target is byte 0. The stack stays level on
  // every round, which leaves only a limit on the length of the run to end it.
  const std::vector<int> loop = {PUSHW1, 0xFF, 0xFD, JMPR};  // jumps back to its own push
  struct Case {
    std::vector<int> fpgm, prep;
  } cases[] = {
      {{}, {PUSHB3, 1, 2, 3, PUSHB2, 4, 5}},           // stack overflow
      {{}, {ADD}},                                       // stack underflow
      {{}, {PUSHB1, 2, RS}},                             // storage
      {{}, {PUSHB2, 8, 1, WCVTP}},                       // cvt
      {{}, {PUSHB1, 2, FDEF, ENDF}},                     // function number
      {{}, {PUSHB1, 5, CALL}},
      {{PUSHB2, 0x91, 0x92, IDEF, ENDF, IDEF, ENDF}, {}},  // instruction definitions
      {{}, {PUSHB1, 2, SZP0}},                           // zone
      {{}, {NPUSHB, 9, 1}},                              // push data past the end
      {{}, {0x28}},                                      // no glyph zone points
      {{}, {PUSHB1, 0, PUSHB1, 0x7F, ROUND0, JROT}},     // jump past the end
      {{}, loop},                                        // never ends
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Font font;
    font.limits = tight;
    font.fpgm = cases[i].fpgm;
    font.prep = cases[i].prep;
    // All rows share one status, so only the index in the message tells which of them failed.
    EXPECT_EQ(run_at(font, 12).status, TT_LIMIT_BROKEN) << i;
  }
}

TEST(TtInterpreter, RunsAndTheirStartValues) {
  // At 1 ppem the cvt program does not run; the font program does.
  Font font;
  font.cvt = {64, 0, 0, 0};
  font.prep = {PUSHB2, 0, 9, WCVTP};
  // 64 x 64 / 2048 = 2. A 9 here would mean that the cvt program had run.
  EXPECT_EQ(run_at(font, 1).cvt[0], 2);   // scaled only: 64 units at 1 ppem
  EXPECT_EQ(run_at(font, 12).cvt[0], 9);
  font.fpgm = {0x7B};
  EXPECT_EQ(run_at(font, 1).status, TT_UNDEFINED_OPCODE);

  // Every run starts with an empty stack.
  Font stack;
  stack.fpgm = {PUSHB3, 1, 2, 3};
  stack.prep = {PUSHB1, 0, DEPTH, WCVTP};
  // DEPTH counts only the 0 pushed before it. Had the font program's three values stayed, the
  // result would be 4.
  EXPECT_EQ(run_at(stack, 12).cvt[0], 1);

  // The cvt program's parameters become the glyphs' defaults unless
  // INSTCTRL selector 2 keeps the built-in ones; outside it, INSTCTRL only pops.
  struct Case {
    // INSTCTRL pops the selector from the top and then the value. With selector 2 the minimum
    // distance stays at the built-in 64, one pixel, although SMD has set 100; selector 1 with
    // value 1 shows up in instruct_control. The last row runs INSTCTRL in the font program and
    // leaves a 7 behind.
    std::vector<int> fpgm, prep;
    int32_t min_distance, control;
  } cases[] = {{{}, {PUSHB1, 100, SMD}, 100, 0},
               {{}, {PUSHB1, 100, SMD, PUSHB2, 2, 2, INSTCTRL}, 64, 0},
               {{}, {PUSHB2, 1, 1, INSTCTRL}, 64, 1},
               {{PUSHB2, 1, 1, INSTCTRL, PUSHB1, 7}, {DEPTH, PUSHB1, 0, SWAP, WCVTP}, 64, 0}};
  for (const auto& c : cases) {
    Font f;
    f.fpgm = c.fpgm;
    f.prep = c.prep;
    TtMemoryInstance inst(f.bytes());
    ASSERT_EQ(inst.open_font(0xFFFF, 0), 0);
    ASSERT_EQ(inst.set_ppem(12), 0);
    const TtParamBlock& p = tt_global(inst.key()).defaults;
    EXPECT_EQ(p.min_distance, c.min_distance);
    EXPECT_EQ(p.instruct_control, c.control);
    // For the last row this is the DEPTH that its cvt program stored, so 0 means an empty stack at
    // the start. The other rows never write the entry.
    EXPECT_EQ(tt_cvt(inst.key())[0], 0);
  }

  // A changed guard word stops every run.
  Font plain;
  plain.prep = {PUSHB2, 0, 9, WCVTP};
  TtMemoryInstance g(plain.bytes());
  ASSERT_EQ(g.open_font(0xFFFF, 0), 0);
  ASSERT_EQ(g.set_ppem(12), 0);
  // Changed only after a size was set successfully, so the failure at 13 ppem comes from this one
  // bit.
  g.block(1)[1024] ^= 1;
  EXPECT_EQ(g.set_ppem(13), TT_GUARD_CHANGED);
}

TEST(TtInterpreter, StretchedControlValues) {
  // x stretched by 0.5: a cvt program at a stretched size of one pixel does
  // not run; WCVTP then RCVT along x gives the written value back.
  Font font;
  // Writes 1000 (0x03E8) to entry 1, reads it back, subtracts 1000 and stores the difference in
  // entry 2. A 0 there means that write and read cancel out.
  font.prep = {PUSHB1, 1, PUSHW1, 0x03, 0xE8, WCVTP, PUSHB1, 2, PUSHB1, 1, RCVT, PUSHW1, 0x03, 0xE8, SUB, WCVTP};
  const TtTransform half_x{0x8000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  TtMemoryInstance f(font.bytes());
  ASSERT_EQ(f.open_font(0xFFFF, 0), 0);
  ASSERT_EQ(f.set_size(half_x, 20 << 16, 72, 72), 0);
  EXPECT_EQ(f.key().x_stretch, 0x8000);
  // The cvt stores the value divided by the stretch along x: 1000 / 0.5 = 2000. RCVT multiplies by
  // it again.
  EXPECT_EQ(tt_cvt(f.key())[1], 2000);
  EXPECT_EQ(tt_cvt(f.key())[2], 0);
  ASSERT_EQ(f.set_size(half_x, 2 << 16, 72, 72), 0);
  // 2 ppem x 0.5 is one pixel along x, so the program is skipped. The 2000 of the previous size is
  // gone because each size scales the cvt anew from the font.
  EXPECT_EQ(tt_cvt(f.key())[1], 0);
}

TEST(GlyphDump, CvtAfterTheCvtProgram) {
  TempDir dir("ttcvt");
  Font font;
  font.cvt = {1024, -4, 0};
  font.prep = {PUSHB2, 2, 100, WCVTP};
  write_file(dir / "f.ttf", font.bytes());
  auto r = run({bin("glyph_dump").string(), "cvt", (dir / "f.ttf").string(), "12"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // One line per entry, index then 26.6 value. 1024 and -4 are only scaled, to 384 and -1, while
  // the 100 comes from the cvt program and shows that the dump is taken after it.
  EXPECT_EQ(r.out, "0 384\n1 -1\n2 100\n");
  font.prep = {0x7B};
  write_file(dir / "g.ttf", font.bytes());
  r = run({bin("glyph_dump").string(), "cvt", (dir / "g.ttf").string(), "12"}, dir.path());
  // When the cvt program fails, the scaled entries are not printed either: standard output stays
  // empty and the status code goes to standard error.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0x1101"), std::string::npos) << r.err;
}
