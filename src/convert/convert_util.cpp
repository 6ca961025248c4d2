// Helpers shared by the conversion commands: header keyword tables, word and
// number reading, names and the notices of an unused analysis environment.
#include "convert/convert_util.h"

#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "vkbase/messages.h"

namespace convert {

int KeywordTable::lookup(const char* name, double& out) const {
  for (int i = 0; i < count; ++i) {
    const std::string& k = keyword[i];
    if (std::strncmp(name, k.c_str(), k.size()) == 0) {
      out = value[i];
      return 0;
    }
  }
  return -1;
}

namespace {
inline bool blank(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

int peek_after_space(std::FILE* f) {
  int c;
  do c = getc_unlocked(f);
  while (c != EOF && blank(c));
  if (c != EOF) std::ungetc(c, f);
  return c;
}

bool read_word(std::FILE* f, std::string& word) {
  word.clear();
  int c;
  do c = getc_unlocked(f);
  while (c != EOF && blank(c));
  if (c == EOF) return false;
  do {
    word.push_back(static_cast<char>(c));
    c = getc_unlocked(f);
  } while (c != EOF && !blank(c));
  // The blank after the word stays unread: a comment word ends at its line.
  if (c != EOF) std::ungetc(c, f);
  return true;
}

bool parse_number(const std::string& word, double& value) {
  const char* b = word.data();
  const char* e = b + word.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, value);
  return r.ec == std::errc() && r.ptr == e;
}

void skip_line(std::FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && c != '\n') {
  }
}

std::string upper(const std::string& s) {
  std::string u = s;
  for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string full_path(const char* name) {
  std::error_code ec;
  auto p = std::filesystem::absolute(name, ec);
  return ec ? std::string(name) : p.string();
}

void report(const char* message, const char* field) {
  if (field) MESCHR(field, 128, 0);
  NONFTL(message, static_cast<int>(std::strlen(message)), 0);
}

void environment_ignored(const char* mask, double cellsize, const double* window) {
  if (mask && *mask) {
    meschrC(mask, 0);
    informC("Mask %1% is ignored", 0);
  }
  if (cellsize > 1.0E-12) informC("cellsize is ignored", 0);
  if (window && window[2] > window[0] && window[3] > window[1]) informC("window is ignored", 0);
}

int header_geometry(const KeywordTable& t, int& cols, int& rows, double& nodata, double box[4], double cs[2]) {
  double nc, nr, size, v;
  if (t.lookup("NCOLS", nc) != 0 || t.lookup("NROWS", nr) != 0 || t.lookup("CELLSIZE", size) != 0) return -1;
  // Sizes that do not fit a 32-bit count, and cell sizes that are no
  // positive number, cannot describe a grid.
  if (!(nc >= 1 && nc < 2147483648.0) || !(nr >= 1 && nr < 2147483648.0) || !(size > 0) || !std::isfinite(size))
    return -1;
  cols = static_cast<int>(nc);
  rows = static_cast<int>(nr);
  cs[0] = cs[1] = size;
  if (t.lookup("XLLCENTER", v) == 0) box[0] = v - size / 2;
  else if (t.lookup("XLLCORNER", v) == 0) box[0] = v;
  else return -1;
  if (t.lookup("YLLCENTER", v) == 0) box[1] = v - size / 2;
  else if (t.lookup("YLLCORNER", v) == 0) box[1] = v;
  else return -1;
  box[2] = box[0] + size * cols;
  box[3] = box[1] + size * rows;
  // Corners that are no number, or a box that leaves the range of doubles,
  // describe no place.
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(box[i])) return -1;
  if (t.lookup("NODATA_VALUE", nodata) != 0) nodata = -9999;
  return 0;
}

long long bytes_left(std::FILE* f) {
  const long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, at, SEEK_SET) != 0 || end < at) return -1;
  return end - at;
}

bool cells_fit(long long cols, long long rows, long long per_cell, long long last_saving, long long bytes) {
  if (cols < 1 || rows < 1 || bytes < 0) return false;
  // cols and rows are below 2^31 each, so their product fits 64 bits.
  return cols * rows <= (bytes + last_saving) / per_cell;
}

bool bad_cell_value(double v, const std::string& word) {
  if (std::isfinite(v) && std::fabs(v) <= FLT_MAX) return false;
  meschrC(word.c_str(), 0);
  informC("Bad value %1% for a floating-point grid", 0);
  return true;
}

void analysis_geometry(double cellsize, const double* window, double box[4], double cs[2]) {
  if (cellsize > 1.0E-12) cs[0] = cs[1] = cellsize;
  if (window && window[2] > window[0] && window[3] > window[1])
    for (int i = 0; i < 4; ++i) box[i] = window[i];
}

}  // namespace convert
