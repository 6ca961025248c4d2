// Plot files: create, write, read, close, and the bounds in the header.
#include "vkbase/plot_files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "vkbase/byteorder.h"
#include "vkbase/text.h"

namespace {

// Stores plot records in binary files that start with a fixed header. PTCREA and PTOPEN put an
// open file in a shared table under a unit number, PTWRIT and PTREAD move one record at a time
// through that unit, and PTCLOS removes it. The bounds routines and PTEXIS work by file name
// instead and open the file for just the one call. Values pass through put32 and get32, so the
// byte order on disk does not depend on the host.
constexpr char kMagic[8] = {'V', 'K', 'P', 'L', 'O', 'T', '0', '1'};
constexpr std::size_t kHeaderSize = 32;
// Code 4 bytes, x and y 8, i and j 8, text 8: 28 in all. PTWRIT and PTREAD use these same offsets.
constexpr std::size_t kRecordSize = 28;

// Closes the file when its owner goes away, so the early returns below need no fclose; unique_ptr
// does not call it for a null pointer.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One open file; `writing` decides which of PTWRIT and PTREAD accepts the unit, as no unit does
// both.
struct Unit {
  File file;
  bool writing = false;
};

std::map<int, Unit>& units() {
  static std::map<int, Unit> open;
  return open;
}

// Gives the lowest free number, so with 1 and 3 open the next is 2. A closed unit's number can
// therefore come back for another file.
int next_unit() {
  int u = 1;
  while (units().count(u) != 0) ++u;
  return u;
}

std::string path_of(const char* name, int length) {
  std::string s = f772c(name, length);
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Copies the bits of any 4-byte value, integer or real, through a word; memcpy also means `at`
// need not be aligned.
void put32(unsigned char* at, const void* value) {
  std::uint32_t w;
  std::memcpy(&w, value, 4);
  SWI4NL(&w, 1);
  std::memcpy(at, &w, 4);
}

void get32(const unsigned char* at, void* value) {
  std::uint32_t w;
  std::memcpy(&w, at, 4);
  SWI4LN(&w, 1);
  std::memcpy(value, &w, 4);
}

struct Header {
  std::int32_t bounded = 0;
  float box[4] = {0, 0, 0, 0};
};

// The fields fill bytes 0 to 27; the zeroed array supplies the last four.
std::array<unsigned char, kHeaderSize> encode(const Header& h) {
  std::array<unsigned char, kHeaderSize> b{};
  std::memcpy(b.data(), kMagic, 8);
  put32(b.data() + 8, &h.bounded);
  for (int i = 0; i < 4; ++i) put32(b.data() + 12 + 4 * i, &h.box[i]);
  return b;
}

// Read the header of an open file: 0, or -2 when it is not a plot file.
int read_header(std::FILE* f, Header& h) {
  std::array<unsigned char, kHeaderSize> b{};
  // A file shorter than the header fails in the same way as one with a wrong magic.
  if (std::fread(b.data(), 1, b.size(), f) != b.size() || std::memcmp(b.data(), kMagic, 8) != 0)
    return -2;
  get32(b.data() + 8, &h.bounded);
  for (int i = 0; i < 4; ++i) get32(b.data() + 12 + 4 * i, &h.box[i]);
  return 0;
}

// Open a named plot file and read its header: 0, -1 or -2.
int open_checked(const char* name, int length, const char* mode, File& f, Header& h) {
  std::string p = path_of(name, length);
  if (p.empty()) return -1;
  f.reset(std::fopen(p.c_str(), mode));
  if (!f) return -1;
  return read_header(f.get(), h);
}

}  // namespace

void PTCREA(int& unit, const char* name, int length, int& status) {
  // Failure is set first, so each early return below already reports it.
  unit = -1;
  status = -1;
  std::string p = path_of(name, length);
  if (p.empty()) return;
  File f(std::fopen(p.c_str(), "wb"));
  if (!f) return;
  auto b = encode(Header{});
  if (std::fwrite(b.data(), 1, b.size(), f.get()) != b.size()) return;
  unit = next_unit();
  units()[unit] = Unit{std::move(f), true};
  status = 0;
}

void PTOPEN(int& unit, const char* name, int length, int& status) {
  unit = -1;
  File f;
  Header h;
  status = open_checked(name, length, "rb", f, h);
  if (status != 0) return;
  unit = next_unit();
  units()[unit] = Unit{std::move(f), false};
}

void PTWRIT(const int& unit, const int& code, const float* xy, const int* ij, const char* text,
            int length, int& status) {
  status = -1;
  auto it = units().find(unit);
  if (it == units().end() || !it->second.writing) return;
  std::array<unsigned char, kRecordSize> b{};
  // Null `xy` or `ij` is stored as zeros, and null `text` as blanks.
  std::int32_t c = code, i = ij ? ij[0] : 0, j = ij ? ij[1] : 0;
  float x = xy ? xy[0] : 0.0f, y = xy ? xy[1] : 0.0f;
  put32(b.data(), &c);
  put32(b.data() + 4, &x);
  put32(b.data() + 8, &y);
  put32(b.data() + 12, &i);
  put32(b.data() + 16, &j);
  for (int k = 0; k < 8; ++k)
    b[20 + k] = static_cast<unsigned char>(text != nullptr && k < length ? text[k] : ' ');
  if (std::fwrite(b.data(), 1, b.size(), it->second.file.get()) == b.size()) status = 0;
}

void PTREAD(const int& unit, int& code, float* xy, int* ij, char* text, int length, int& status) {
  status = -1;
  auto it = units().find(unit);
  if (it == units().end() || it->second.writing) return;
  std::array<unsigned char, kRecordSize> b{};
  std::size_t got = std::fread(b.data(), 1, b.size(), it->second.file.get());
  // No bytes at all means the records ended cleanly; 1 to 27 bytes are a cut record and keep
  // status -1.
  if (got == 0) {
    status = 1;
    return;
  }
  if (got != b.size()) return;
  std::int32_t c, i, j;
  get32(b.data(), &c);
  get32(b.data() + 4, &xy[0]);
  get32(b.data() + 8, &xy[1]);
  get32(b.data() + 12, &i);
  get32(b.data() + 16, &j);
  code = c;
  ij[0] = i;
  ij[1] = j;
  // Fills the whole of `text`: a length of 10 gets 8 characters and 2 blanks, a length of 4 just
  // the first 4.
  for (int k = 0; k < length; ++k) text[k] = k < 8 ? static_cast<char>(b[20 + k]) : ' ';
  status = 0;
}

// Erasing the entry closes the file, which writes out what stdio still buffers. Do this before
// PTBNDW or a reader opens the file by name.
void PTCLOS(const int& unit) { units().erase(unit); }

void PTBNDW(const char* name, int length, const float& xmin, const float& ymin,
            const float& xmax, const float& ymax, int& status) {
  File f;
  Header h;
  // "r+b" allows the header to be changed in place; "wb" would empty the file and lose its
  // records.
  status = open_checked(name, length, "r+b", f, h);
  if (status != 0) return;
  h.bounded = 1;
  h.box[0] = xmin;
  h.box[1] = ymin;
  h.box[2] = xmax;
  h.box[3] = ymax;
  auto b = encode(h);
  // Reading the header left the position at byte 32, so go back to the start. C also requires a
  // seek between reading and writing on one stream. The new header has the same size, so the
  // records stay as they are.
  if (std::fseek(f.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(b.data(), 1, b.size(), f.get()) != b.size())
    status = -1;
}

void PTBNDR(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax,
            int& status) {
  File f;
  Header h;
  status = open_checked(name, length, "rb", f, h);
  if (status != 0) return;
  // Without stamped bounds the four outputs keep the caller's values.
  if (h.bounded != 1) {
    status = -3;
    return;
  }
  xmin = h.box[0];
  ymin = h.box[1];
  xmax = h.box[2];
  ymax = h.box[3];
}

void PTEXIS(const char* name, int length, int& status) {
  File f;
  Header h;
  // Both failures, cannot open and not a plot file, become -1 here.
  status = open_checked(name, length, "rb", f, h) == 0 ? 0 : -1;
}
