// Kernel file units, the kernel start-up and the character-code helpers.
#include "graphics/file_units.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/igl.h"
#include "vkbase/byteorder.h"
#include "vkbase/calltable.h"
#include "vkbase/files.h"
#include "vkbase/fixed_records.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
// Routine numbers of the unit routines for the error word.
constexpr int kOpen = 205, kClose = 206, kInquire = 207, kReadText = 210, kWriteText = 211, kReadSeq = 212,
              kWriteSeq = 213, kReadDirect = 214, kWriteDirect = 215, kName = 304;
constexpr int kTextLine = 80;
constexpr int kSeqWords = 20;

// Streams of the sequential units (types 1-4), by unit.
std::FILE* streams[UIO_UNITS + 1] = {};

bool unit_ok(int unit) { return unit >= 1 && unit <= UIO_UNITS; }

// Unit 1 becomes 21. The arrays fu_name, fu_handle and fu_hostfile are indexed by this number,
// whereas fu_open, fu_access, fu_record and the stream table go by unit; mixing the two reaches
// another unit's entry.
int lun_of(int unit) { return unit + 20; }

std::string stored_name(int lun) { return f772c(uiocmn().fu_name[lun], UIO_NAME); }

void blank_name(int lun) { std::memset(uiocmn().fu_name[lun], ' ', UIO_NAME); }

bool exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// The name an existing file is opened under: as given, or in the product's
// library directory when it is not found and holds no "/".
std::string existing_name(const std::string& name) {
  if (exists(name) || name.find('/') != std::string::npos) return name;
  char full[UIO_NAME];
  ANAME(name.data(), static_cast<int>(name.size()), full, UIO_NAME, -25);
  return f772c(full, UIO_NAME);
}

// Open a sequential unit's stream: read-only for existing files, or read and
// write with creation. Rewound after opening.
std::FILE* open_stream(const std::string& path, bool create) {
  if (!create) return std::fopen(path.c_str(), "rb");
  // An existing file is tried first without truncation, because "w+b" would empty it at once. What
  // is left of its old content beyond the last write is cut in UIOCLS.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) f = std::fopen(path.c_str(), "w+b");
  return f;
}

// Open a direct-access unit. Type 5 creates a missing file filled with nrec
// zero records.
bool open_direct(int lun, const std::string& path, int access, int nrec, int reclen) {
  UioCmn& u = uiocmn();
  int handle = 0, status = -1;
  const int bytes = reclen * 4;
  // Access 6 needs an existing file, and UIOWDR refuses to write to it. Access 5 takes an existing
  // file as it is, without filling it again.
  if (access == 6) {
    IOPEN(handle, path.data(), static_cast<int>(path.size()), bytes, 1, status);
  } else if (exists(path)) {
    IOPEN(handle, path.data(), static_cast<int>(path.size()), bytes, 2, status);
  } else {
    ICREAT(handle, path.data(), static_cast<int>(path.size()), bytes, status);
    std::vector<int32_t> zeros(static_cast<size_t>(reclen), 0);
    for (int r = 1; status == 0 && r <= nrec; ++r) IWRITE(handle, zeros.data(), bytes, r, status);
    // A file that was only partly filled is closed and deleted; left in place, the next open would
    // find it and take it for complete.
    if (status != 0 && handle) {
      ICLOSE(handle);
      int st = 0;
      IDELET(path.data(), static_cast<int>(path.size()), st);
    }
  }
  if (status != 0) return false;
  u.fu_hostfile[lun] = 1;
  u.fu_handle[lun] = handle;
  return true;
}

// Common checks of the transfers: unit number, open, access type.
bool transfer_ok(int routine, int unit, bool type_ok_fn(int)) {
  // The range test comes first because the tests after it use the unit as an index.
  if (!unit_ok(unit)) {
    igl_fail(1, routine, 1);
    return false;
  }
  if (!uiocmn().fu_open[unit]) {
    igl_fail(1, routine, 21);
    return false;
  }
  if (!type_ok_fn(uiocmn().fu_access[unit])) {
    igl_fail(1, routine, 22);
    return false;
  }
  return true;
}

// The range runs from A to z without a gap, so the six characters between Z and a, the underscore
// among them, count as letters too.
bool code_letter(int c) { return c >= 65 && c <= 122; }

bool async_display_open(const std::string&) { return true; }
}  // namespace

// The block is created at the first call, so code that runs during program start can use it
// without depending on the order of initialisation.
UioCmn& uiocmn() {
  static UioCmn block;
  return block;
}

void UIOOPN(const int& unit, const char* name, int length, const int& access, const int& nrec,
            const int& reclen) {
  UioCmn& u = uiocmn();
  if (!unit_ok(unit)) return igl_fail(1, kOpen, 1);
  if (access < 1 || access > 6) return igl_fail(1, kOpen, 3);
  if (u.fu_open[unit]) return igl_fail(1, kOpen, 21);
  // Cleared here so that the test after UIONAM reacts to that call alone.
  iglcmn().error_word = 0;
  // The whole name is kept (the close deletes by it): a name longer than
  // the unit's buffer is refused rather than cut.
  std::string path = f772c(name, std::max(length, 0));
  if (path.size() > static_cast<size_t>(UIO_NAME)) return igl_fail(1, kOpen, 22);
  char buffer[UIO_NAME];
  c2f77(path, buffer, UIO_NAME);
  // UIONAM checks the first six characters as letters, digits or trailing blanks, so a "/" can
  // appear in a name from the seventh character on.
  UIONAM(unit, buffer, UIO_NAME);
  if (iglcmn().error_word != 0) return;
  const int lun = lun_of(unit);
  u.fu_lun[unit] = lun;
  u.fu_access[unit] = access;
  u.fu_record[unit] = 1;
  u.fu_nrec[unit] = nrec;
  if (access >= 5) {
    if (nrec < 1) return igl_fail(1, kOpen, 5);
    if (reclen < 1) return igl_fail(1, kOpen, 4);
  }
  // Types 1, 3 and 6 need a file that is already there; types 2, 4 and 5 create it when it is
  // missing.
  const bool existing = access == 1 || access == 3 || access == 6;
  if (existing) path = existing_name(path);
  // Checked a second time because the library directory may have made the name longer.
  if (path.size() > static_cast<size_t>(UIO_NAME)) return igl_fail(1, kOpen, 22);
  if (existing && !exists(path)) return igl_fail(1, kOpen, 22);
  if (access <= 4) {
    std::FILE* f = open_stream(path, access == 2 || access == 4);
    if (!f) return igl_fail(1, kOpen, 22);
    streams[unit] = f;
    u.fu_hostfile[lun] = 0;
    u.fu_reclen[unit] = access <= 2 ? kTextLine : kSeqWords;
  } else {
    // Type 5 has records of 20 words whatever reclen says, though reclen must still be positive.
    // Type 6 uses the caller's length: 50 words make records of 200 bytes.
    const int words = access == 5 ? kSeqWords : reclen;
    if (!open_direct(lun, path, access, nrec, words)) return igl_fail(1, kOpen, 22);
    u.fu_reclen[unit] = words;
  }
  // The name is stored as it was finally opened, library directory included, since UIOCLS deletes
  // by it.
  c2f77(path, u.fu_name[lun], UIO_NAME);
  // Set last: an open that failed further up may have filled in other fields, but the unit still
  // counts as free and can be opened again.
  u.fu_open[unit] = 1;
}

void UIOCLS(const int& unit, const int& del) {
  UioCmn& u = uiocmn();
  if (!unit_ok(unit)) return igl_fail(1, kClose, 1);
  if (!u.fu_open[unit]) return igl_fail(1, kClose, 21);
  const int lun = u.fu_lun[unit];
  // Copied before anything is released, because the stored name may be blanked below while the
  // path is still needed for the delete.
  const std::string path = stored_name(lun);
  if (u.fu_hostfile[lun]) {
    ICLOSE(u.fu_handle[lun]);
    u.fu_hostfile[lun] = 0;
    u.fu_handle[lun] = 0;
    if (del) {
      int st = 0;
      IDELET(path.data(), static_cast<int>(path.size()), st);
      blank_name(lun);
    }
  } else {
    std::FILE* f = streams[unit];
    bool ok = true;
    if (u.fu_access[unit] == 2 || u.fu_access[unit] == 4) {
      // The end-of-file mark: nothing of an older, longer file stays behind.
      long at = std::ftell(f);
      // The flush has to come before the cut, since buffered text is not in the file yet. Two text
      // lines written over an older file of ten leave 162 bytes.
      ok = std::fflush(f) == 0 && at >= 0 && ::ftruncate(::fileno(f), at) == 0;
    }
    // The stream is closed even when the flush or the cut failed, and either failure is reported.
    // A file that closed with an error is not deleted.
    if (std::fclose(f) != 0) ok = false;
    streams[unit] = nullptr;
    if (!ok) {
      // The stream is gone either way; the unit is released.
      u.fu_open[unit] = 0;
      return igl_fail(1, kClose, 22);
    }
    if (del) std::remove(path.c_str());
  }
  u.fu_open[unit] = 0;
}

void UIORDF(const int& unit, const int& n, char* text, int length, int& eof) {
  UioCmn& u = uiocmn();
  if (!transfer_ok(kReadText, unit, [](int a) { return a == 1; })) return;
  // The end of the file sets the record number to -1, so a further read fails here with 23 instead
  // of reporting the end again.
  if (u.fu_record[unit] < 1) return igl_fail(1, kReadText, 23);
  if (n < 0 || n > kTextLine) return igl_fail(1, kReadText, 2);
  std::FILE* f = streams[unit];
  std::string line;
  int c = 0;
  bool any = false;
  // The whole line is consumed although 80 characters at most are kept, so the next read starts on
  // the next line. The flag tells an empty line, which returns blanks, from the end of the file; a
  // last line without a newline still counts.
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < static_cast<size_t>(kTextLine)) line += static_cast<char>(c);
  }
  if (std::ferror(f)) return igl_fail(1, kReadText, 24);
  if (!any) {
    eof = 1;
    u.fu_record[unit] = -1;
    return;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line.resize(kTextLine, ' ');
  for (int i = 0; i < n && i < length; ++i) text[i] = line[static_cast<size_t>(i)];
  eof = 0;
  u.fu_record[unit] += 1;
}

void UIOWRF(const int& unit, const int& n, const char* text, int length) {
  UioCmn& u = uiocmn();
  if (!unit_ok(unit)) return igl_fail(1, kWriteText, 1);
  if (n < 0 || n > kTextLine) return igl_fail(1, kWriteText, 2);
  if (!transfer_ok(kWriteText, unit, [](int a) { return a == 2; })) return;
  // Zero characters write nothing at all, not even a blank line, and the record number stays.
  if (n == 0) return;
  // Lines are padded to 80 characters whatever n is, so each takes 81 bytes with its newline.
  std::string line(static_cast<size_t>(kTextLine), ' ');
  for (int i = 0; i < n && i < length; ++i) line[static_cast<size_t>(i)] = text[i];
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), streams[unit]) != line.size()) return igl_fail(1, kWriteText, 24);
  u.fu_record[unit] += 1;
}

void UIORDU(const int& unit, const int& n, int32_t* data, int& eof) {
  UioCmn& u = uiocmn();
  if (!transfer_ok(kReadSeq, unit, [](int a) { return a == 3; })) return;
  if (u.fu_record[unit] < 1) return igl_fail(1, kReadSeq, 23);
  if (n < 0 || n > kSeqWords) return igl_fail(1, kReadSeq, 2);
  std::FILE* f = streams[unit];
  int32_t count = 0;
  size_t got = std::fread(&count, 4, 1, f);
  // No count and the end of the file together mean there are no more records. The record number
  // becomes 0, which makes a further read fail with 23.
  if (got == 0 && std::feof(f)) {
    eof = 1;
    u.fu_record[unit] = 0;
    return;
  }
  SWI4LN(&count, 1);
  if (got != 1 || count < 0) return igl_fail(1, kReadSeq, 24);
  // The full record is read even when the caller wants fewer words, because the next call expects
  // to start at the next count. UIOWRU sets no upper limit, so a record can be longer than the 20
  // words a read may ask for.
  std::vector<int32_t> words(static_cast<size_t>(count));
  if (count > 0 && std::fread(words.data(), 4, words.size(), f) != words.size()) return igl_fail(1, kReadSeq, 24);
  SWI4LN(words.data(), count);
  // A short record is filled up with zeros: asking for 5 words of a record of 3 gives two zeros at
  // the end.
  for (int i = 0; i < n; ++i) data[i] = i < count ? words[static_cast<size_t>(i)] : 0;
  eof = 0;
  u.fu_record[unit] += 1;
}

void UIOWRU(const int& unit, const int& n, const int32_t* data) {
  UioCmn& u = uiocmn();
  if (!unit_ok(unit)) return igl_fail(1, kWriteSeq, 1);
  if (n < 0) return igl_fail(1, kWriteSeq, 2);
  if (!transfer_ok(kWriteSeq, unit, [](int a) { return a == 4; })) return;
  // The count goes in front of the data and both are converted in this copy, which leaves the
  // caller's words unchanged. Three words become 16 bytes in the file; with n 0 the count stands
  // alone.
  std::vector<int32_t> rec(static_cast<size_t>(n) + 1);
  rec[0] = n;
  std::copy(data, data + n, rec.begin() + 1);
  SWI4NL(rec.data(), static_cast<int>(rec.size()));
  if (std::fwrite(rec.data(), 4, rec.size(), streams[unit]) != rec.size()) return igl_fail(1, kWriteSeq, 24);
  u.fu_record[unit] += 1;
}

int UIORDR(const int& unit, const int& rec, int32_t* data) {
  UioCmn& u = uiocmn();
  if (!transfer_ok(kReadDirect, unit, [](int a) { return a == 5 || a == 6; })) return 0;
  if (rec < 1 || rec > u.fu_nrec[unit]) {
    igl_fail(1, kReadDirect, 2);
    return 0;
  }
  int status = 0;
  // The transfer is a whole record, so data must have room for the unit's record length, 20 words
  // for type 5. The result is the record number, or 0 after an error.
  const int words = u.fu_reclen[unit];
  IREAD(u.fu_handle[u.fu_lun[unit]], data, words * 4, rec, status);
  if (status != 0) {
    igl_fail(1, kReadDirect, 24);
    return 0;
  }
  SWI4BN(data, words);
  u.fu_record[unit] = rec;
  return rec;
}

void UIOWDR(const int& unit, const int& rec, const int32_t* data) {
  UioCmn& u = uiocmn();
  if (!transfer_ok(kWriteDirect, unit, [](int a) { return a == 5; })) return;
  if (rec < 1 || rec > u.fu_nrec[unit]) return igl_fail(1, kWriteDirect, 2);
  const int words = u.fu_reclen[unit];
  // Converted in a copy, because the caller's data is const and must keep its byte order.
  std::vector<int32_t> out(data, data + words);
  SWI4NB(out.data(), words);
  int status = 0;
  IWRITE(u.fu_handle[u.fu_lun[unit]], out.data(), words * 4, rec, status);
  if (status != 0) return igl_fail(1, kWriteDirect, 24);
  u.fu_record[unit] = rec;
}

void UIOINQ(const int& unit, int* state) {
  if (!unit_ok(unit)) return igl_fail(1, kInquire, 1);
  const UioCmn& u = uiocmn();
  // The caller supplies twelve words. For a closed unit the words after the first describe what
  // was last set for it, so the first has to be checked before the rest is relied on.
  state[0] = u.fu_open[unit] ? -1 : 0;
  state[1] = u.fu_lun[unit];
  for (int i = 0; i < 6; ++i) state[2 + i] = u.fu_namecodes[unit][i];
  state[8] = u.fu_access[unit];
  state[9] = u.fu_record[unit];
  state[10] = u.fu_nrec[unit];
  state[11] = u.fu_reclen[unit];
}

void UIONAM(const int& unit, const char* name, int length) {
  if (!unit_ok(unit)) return igl_fail(1, kName, 1);
  int codes[6];
  for (int i = 0; i < 6; ++i) codes[i] = i < length ? static_cast<unsigned char>(name[i]) : ' ';
  if (!code_letter(codes[0])) return igl_fail(1, kName, 2);
  bool blank_seen = false;
  for (int i = 1; i < 6; ++i) {
    const int c = codes[i];
    if (c == ' ') {
      blank_seen = true;
      continue;
    }
    if (!(c >= '0' && c <= '9') && !code_letter(c)) return igl_fail(1, kName, 12);
    // Blanks may only follow the name: "AB C" fails with 22 at the C.
    if (blank_seen) return igl_fail(1, kName, 22);
  }
  UioCmn& u = uiocmn();
  std::copy(codes, codes + 6, u.fu_namecodes[unit]);
  // Only open units are compared, and only by their first six characters, so fontfile1 and
  // fontfile2 cannot be open together. The codes are already stored for this unit when a duplicate
  // is found.
  for (int other = 1; other <= UIO_UNITS; ++other)
    if (other != unit && u.fu_open[other] && std::equal(codes, codes + 6, u.fu_namecodes[other]))
      return igl_fail(1, kName, 21);
}

void CHRTIA(const int& n, const char* text, int length, int* codes) {
  if (n < 0) return igl_fail(1, 180, 1);
  // The cast keeps codes in 0 to 255 where a plain char could be negative. Places beyond the text
  // become blanks, so codes needs room for n words even when the text is shorter.
  for (int i = 0; i < n; ++i) codes[i] = i < length ? static_cast<unsigned char>(text[i]) : ' ';
}

void IATCHR(const int& n, const int* codes, char* text, int length) {
  if (n < 0) return igl_fail(1, 181, 1);
  // Only the low byte counts: code 321 gives the same character as 65.
  for (int i = 0; i < n && i < length; ++i) text[i] = static_cast<char>(codes[i] & 0xFF);
}

void ITOCHR(const int& value, const int& width, int* codes) {
  // A negative width acts as its absolute value. The number is set to the right, so -42 in a width
  // of 6 gets three leading blanks, and 12345 in a width of 4 becomes four stars with a warning.
  const int w = width < 0 ? -width : width;
  std::string digits = std::to_string(static_cast<long long>(value));
  if (digits.size() > static_cast<size_t>(w)) {
    for (int i = 0; i < w; ++i) codes[i] = '*';
    return igl_fail(0, 311, 21);
  }
  const int pad = w - static_cast<int>(digits.size());
  for (int i = 0; i < pad; ++i) codes[i] = ' ';
  for (size_t i = 0; i < digits.size(); ++i) codes[pad + static_cast<int>(i)] = digits[i];
}

void CHRTOI(const int& n, const int* codes, int& value, int& pos) {
  if (n < 1 || n > 25) return igl_fail(1, 312, 1);
  int i = 0;
  while (i < n && codes[i] == ' ') ++i;
  // A field of blanks fails with value and pos left untouched.
  if (i == n) return igl_fail(1, 312, 23);
  bool negative = false;
  if (codes[i] == '-' || codes[i] == '+') negative = codes[i++] == '-';
  // Falls back on the largest 32-bit value while int_max has not been set, as before UIOINI.
  const long long limit = iglcmn().int_max > 0 ? iglcmn().int_max : std::numeric_limits<int32_t>::max();
  long long v = 0;
  int digits = 0;
  for (; i < n && codes[i] >= '0' && codes[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (codes[i] - '0');
    // Tested after each digit, so v is within the limit before the next multiplication and 25
    // digits cannot overflow the 64-bit sum.
    if (v > limit) return igl_fail(1, 312, 22);
  }
  value = static_cast<int>(negative ? -v : v);
  // A pos of 0 means the whole field was used; otherwise it is the position, counted from 1, of
  // the first character not taken. Two blanks followed by -12X give the value -12, pos 6 and
  // warning 21.
  pos = 0;
  if (digits == 0) {
    if (i < n) pos = i + 1;
    return igl_fail(0, 312, 24);
  }
  if (i < n) {
    pos = i + 1;
    igl_fail(0, 312, 21);
  }
}

void UIOINI() {
  IglCmn& g = iglcmn();
  g.int_max = 2147483647;
  g.real_exp_range = 75;
  g.epsilon = 1.0E-5f;
  g.gin_wait = 0;
  g.buf_capacity = 132;
  g.baud_rate = 960;
  g.pi = 3.14159265f;
  // Angles are in degrees until a program chooses another unit.
  g.angle_factor = g.pi / 180.0f;
  // Script levels of typesetting shrink by half until EXP says otherwise.
  g.typeset_values[0] = 0.5f;
  UioCmn& u = uiocmn();
  // Units are only marked closed, with no stream or handle released, so files should be closed
  // through UIOCLS before the kernel is started again.
  for (int n = 1; n <= UIO_UNITS; ++n) {
    u.fu_open[n] = 0;
    u.fu_hostfile[lun_of(n)] = 0;
    blank_name(lun_of(n));
  }
  register_slot(CallTable::Base, 81, &GFLUSH);
  register_slot(CallTable::Base, 80, &UIOTRM);
  u.term_open = 0;
  uiosup(" ", 1);
  UIOTRM();
  // The outline font engine starts with the kernel, once a run: until then
  // every font number is drawn with a stroke font.
  static bool fonts_started = false;
  if (!fonts_started) {
    // Set before the call, so a start that fails is not tried again by a later UIOINI.
    fonts_started = true;
    int status = 0;
    font_open_system(status);
  }
}

void UIOTRM() { uiocmn().term_open = 1; }

void uiosup(const char* name, int length) {
  const std::string display = f772c(name, length);
  if (async_display_open(display)) return;
  if (display.empty()) {
    static const char text[] = "Cannot open async display /dev/tty.";
    NONFTL(text, sizeof text - 1, 0);
  } else {
    MESCHR(display.data(), static_cast<int>(display.size()), 0);
    static const char text[] = "Cannot open async display %1%.";
    NONFTL(text, sizeof text - 1, 0);
  }
}
