// Kernel file units and the character-code conversions.
#include <array>
#include <filesystem>
#include <memory>

#include "graphics/kernel_fixture.h"
#include "vkbase/calltable.h"

namespace fs = std::filesystem;

namespace {
// The name goes over with its length, not with a closing null. Record count and record length stay
// 0 for the sequential accesses; the direct-access opens in this file pass both.
void open_unit(int unit, const std::string& name, int access, int nrec = 0, int reclen = 0) {
  UIOOPN(unit, name.data(), static_cast<int>(name.size()), access, nrec, reclen);
}
std::string codes_text(const int* codes, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(codes[i]);
  return s;
}
}  // namespace

// Row order matters, because units stay open from one row to the next. The tenth row opens FONTAB
// on unit 1, so the eleventh finds that unit taken (20521). The last is refused with 30421 because
// FONTABXYZ agrees with the open FONTAB in its first six characters.
TEST_F(KernelTest, OpenChecksAndNameRules) {
  testsupport::write_file(dir / "FONTAB", "x\n");
  struct {
    int unit;
    const char* name;
    int access, nrec, reclen;
    int error;
  } cases[] = {
      {0, "FONTAB", 1, 0, 0, 20501},      {17, "FONTAB", 1, 0, 0, 20501}, {1, "FONTAB", 7, 0, 0, 20503},
      {1, "1FONT", 2, 0, 0, 30402},       {1, "FO.NT", 2, 0, 0, 30412},   {1, "FO NT", 2, 0, 0, 30422},
      {1, "MISSING", 1, 0, 0, 20522},     {1, "NEWF", 5, 0, 20, 20505},   {1, "NEWF", 6, 5, 0, 20504},
      {1, "FONTAB", 1, 0, 0, 0},          {1, "FONTAB", 1, 0, 0, 20521},  {3, "FONTABXYZ", 2, 0, 0, 30421},
  };
  for (const auto& c : cases) {
    open_unit(c.unit, c.name, c.access, c.nrec, c.reclen);
    EXPECT_EQ(IERRNM(1), c.error) << c.unit << " " << c.name;
  }
  // The refused open in the last row must leave unit 3 marked closed.
  EXPECT_EQ(uiocmn().fu_open[3], 0);
  // A name longer than the unit's buffer is refused, never cut.
  const std::string longname = "L" + std::string(140, 'x');
  // The name has 141 characters. Looking for its first 128 afterwards shows that no file was made
  // under a shortened name.
  open_unit(4, longname, 2);
  EXPECT_EQ(IERRNM(1), 20522);
  EXPECT_FALSE(fs::exists(dir / longname.substr(0, 128)));
  // A name longer than 64 characters is kept whole, so the delete at the
  // close removes that file and no other.
  const std::string name100 = "L" + std::string(99, 'y');
  testsupport::write_file(dir / name100.substr(0, 64), "keep");
  open_unit(4, name100, 5, 2, 20);
  ASSERT_EQ(IERRNM(1), 0);
  UIOCLS(4, 1);
  EXPECT_FALSE(fs::exists(dir / name100));
  EXPECT_TRUE(fs::exists(dir / name100.substr(0, 64)));
}

TEST_F(KernelTest, TextUnitsReadAndWriteEightyColumns) {
  open_unit(2, "TEXTF", 2);
  ASSERT_EQ(IERRNM(1), 0);
  // A record is filled with blanks to 80 columns and ended by a newline: HELLO takes 5 + 75 + 1 =
  // 81 bytes, and so does ABC with 77 blanks.
  UIOWRF(2, 5, "HELLO", 5);
  UIOWRF(2, 3, "ABC", 3);
  int ignored = 0;
  UIORDF(2, 5, nullptr, 0, ignored);
  EXPECT_EQ(IERRNM(1), 21022);  // a write unit does not read
  UIOCLS(2, 0);
  EXPECT_EQ(testsupport::read_file(dir / "TEXTF"), "HELLO" + std::string(75, ' ') + "\nABC" + std::string(77, ' ') + "\n");
  open_unit(2, "TEXTF", 1);
  char text[10];
  int eof = -1;
  UIORDF(2, 5, text, 10, eof);
  EXPECT_EQ(std::string(text, 5), "HELLO");
  EXPECT_EQ(eof, 0);
  UIORDF(2, 81, text, 10, eof);
  EXPECT_EQ(IERRNM(1), 21002);
  // Two records were written and HELLO was taken above, so this read takes ABC and the next one
  // meets the end.
  UIORDF(2, 3, text, 10, eof);
  UIORDF(2, 3, text, 10, eof);
  EXPECT_EQ(eof, 1);
  EXPECT_EQ(uiocmn().fu_record[2], -1);
  // The end is reported through eof just once; reading on after it is error 21023.
  UIORDF(2, 3, text, 10, eof);
  EXPECT_EQ(IERRNM(1), 21023);
  // Closing with delete removes the file by its whole name.
  UIOCLS(2, 1);
  EXPECT_FALSE(fs::exists(dir / "TEXTF"));
  UIOCLS(2, 0);
  EXPECT_EQ(IERRNM(1), 20621);
}

// Three writes leave two records, since the count of -1 is refused. The empty record still counts:
// the read of 0 words passes over it, and the read after that meets the end.
TEST_F(KernelTest, UnformattedUnitsKeepTheirRecords) {
  open_unit(5, "SEQF", 4);
  const int32_t words[3] = {7, -8, 9};
  UIOWRU(5, 3, words);
  UIOWRU(5, 0, words);
  UIOWRU(5, -1, words);
  EXPECT_EQ(IERRNM(1), 21302);
  UIOCLS(5, 0);
  open_unit(5, "SEQF", 3);
  int32_t got[20] = {};
  int eof = 0;
  // Only two of the three words are asked for. The 9 left over is dropped with its record and must
  // not turn up in the next read.
  UIORDU(5, 2, got, eof);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(got[1], -8);
  UIORDU(5, 0, got, eof);
  UIORDU(5, 1, got, eof);
  EXPECT_EQ(eof, 1);
  UIORDU(5, 1, got, eof);
  EXPECT_EQ(IERRNM(1), 21223);
}

TEST_F(KernelTest, DirectAccessUnitsInBigEndianRecords) {
  open_unit(1, "RECF", 5, 4, 20);
  ASSERT_EQ(IERRNM(1), 0);
  // 4 records of 20 words at 4 bytes each make 320 bytes, there as soon as the open returns.
  EXPECT_EQ(fs::file_size(dir / "RECF"), 4u * 80u);  // created with zero records
  int32_t rec[20];
  // Filled with -1 so that the zero checked below must have come from the file.
  std::fill(rec, rec + 20, -1);
  EXPECT_EQ(UIORDR(1, 4, rec), 4);
  EXPECT_EQ(rec[19], 0);
  // The four bytes of this value differ, so a wrong byte order would show. Record 2 starts at byte
  // (2 - 1) * 80 = 80.
  for (int i = 0; i < 20; ++i) rec[i] = 0x01020300 + i;
  UIOWDR(1, 2, rec);
  EXPECT_EQ(rec[0], 0x01020300);  // the caller's words are unchanged
  const std::string bytes = testsupport::read_file(dir / "RECF");
  EXPECT_EQ(bytes.substr(80, 4), std::string("\x01\x02\x03\x00", 4));
  // Record 5 lies past the 4 given at the open. The refusal leaves the unit's current record at 2,
  // the one last written.
  UIORDR(1, 5, rec);
  EXPECT_EQ(IERRNM(1), 21402);
  EXPECT_EQ(uiocmn().fu_record[1], 2);
  int state[12];
  // The name comes back as six codes padded with blanks, in words 2 to 7; the access, the record
  // count and the record length are in words 8, 10 and 11.
  UIOINQ(1, state);
  EXPECT_EQ(state[0], -1);
  EXPECT_EQ(state[1], 21);
  EXPECT_EQ(codes_text(state + 2, 6), "RECF  ");
  EXPECT_EQ(state[8], 5);
  EXPECT_EQ(state[10], 4);
  EXPECT_EQ(state[11], 20);
  UIOCLS(1, 1);
  EXPECT_FALSE(fs::exists(dir / "RECF"));
  // A read-only unit refuses writes; a same-named file on another unit too.
  testsupport::write_file(dir / "ROF", std::string(160, '\0'));
  testsupport::write_file(dir / "ROFXX", std::string(160, '\0'));
  open_unit(1, "ROF", 6, 2, 20);
  open_unit(3, "ROFXX", 6, 2, 20);
  EXPECT_EQ(IERRNM(1), 0);
  open_unit(4, "ROF", 6, 2, 20);
  EXPECT_EQ(IERRNM(1), 30421);
  UIOWDR(1, 1, rec);
  EXPECT_EQ(IERRNM(1), 21522);
}

TEST_F(KernelTest, NumbersToAndFromCharacterCodes) {
  struct {
    int value, width;
    const char* text;
    int error;
  } out[] = {{-5, 2, "-5", 0}, {123, 2, "**", 31121}, {42, -4, "  42", 0}, {0, 1, "0", 0},
             {-2147483647 - 1, 11, "-2147483648", 0}, {7, 0, "", 31121}};
  // The sign of the width is not part of the count: -4 gives four codes, 42 set to the right after
  // two blanks. A number that does not fit fills its field with asterisks, as 123 does in 2
  // columns.
  for (const auto& c : out) {
    int codes[16];
    ITOCHR(c.value, c.width, codes);
    EXPECT_EQ(codes_text(codes, std::abs(c.width)), c.text) << c.value;
    EXPECT_EQ(IERRNM(1), c.error) << c.value;
  }
  struct {
    const char* text;
    int value, pos, error, fatal;
  } in[] = {{"  -42x", -42, 6, 31221, 0}, {"   17", 17, 0, 0, 0},       {"      ", 0, 0, 31223, 1},
            {"-x", 0, 2, 31224, 0},       {"9999999999", 0, 0, 31222, 1}, {"+2147483647", 2147483647, 0, 0, 0}};
  // The position counts from 1 and names the character that stopped the conversion: in "  -42x"
  // the x is the sixth, and -42 is still returned. It is 0 when the whole text was used.
  for (const auto& c : in) {
    int codes[32];
    const int n = static_cast<int>(std::strlen(c.text));
    CHRTIA(n, c.text, n, codes);
    int value = 0, pos = 0;
    CHRTOI(n, codes, value, pos);
    EXPECT_EQ(IERRNM(1), c.error) << c.text;
    if (c.error) {
      EXPECT_EQ(iglcmn().error_fatal, c.fatal) << c.text;
    }
    // After a fatal error the value and position are not compared.
    if (!c.fatal) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(pos, c.pos) << c.text;
    }
  }
  int codes[30] = {};
  int value = 0, pos = 0;
  CHRTOI(26, codes, value, pos);
  EXPECT_EQ(IERRNM(1), 31201);
  CHRTIA(-1, "x", 1, codes);
  EXPECT_EQ(IERRNM(1), 18001);
  char text[3] = {};
  // The temporary array lives until the end of the full expression, so its pointer holds for the
  // whole call.
  IATCHR(2, std::array<int, 2>{72, 73}.data(), text, 2);
  EXPECT_EQ(std::string(text, 2), "HI");
}

TEST_F(KernelTest, StartUpStoresConstantsAndRegistersTheHooks) {
  const IglCmn& g = iglcmn();
  EXPECT_EQ(g.int_max, 2147483647);
  EXPECT_EQ(g.real_exp_range, 75);
  EXPECT_FLOAT_EQ(g.epsilon, 1.0e-5f);
  EXPECT_EQ(g.buf_capacity, 132);
  EXPECT_EQ(g.baud_rate, 960);
  EXPECT_FLOAT_EQ(g.pi, 3.14159265f);
  EXPECT_FLOAT_EQ(g.angle_factor, g.pi / 180);  // degrees
  EXPECT_EQ(uiocmn().term_open, 1);
  // Start-up has already set this flag, so it is cleared first; otherwise the check after the hook
  // would pass even if the hook did nothing.
  uiocmn().term_open = 0;
  auto hook = call_slot<void (*)()>(CallTable::Base, 80);
  ASSERT_NE(hook, nullptr);
  hook();
  EXPECT_EQ(uiocmn().term_open, 1);
}
