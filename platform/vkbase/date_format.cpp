// Date numbers and their texts in the documented format syntax.
#include "vkbase/date_format.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Converts between date numbers and texts by the field order and separators of a format. Both
// converters call order first, then walk the three fields in format order while keeping year,
// month and day at fixed indexes. This string is the shared current format; set_date_format
// replaces it and mesrdfC copies it out, but the converters use the format they are given.
std::string current = "YMD-- ";

// Fills pos with the field at each place, 0 for year, 1 for month and 2 for day: "MDY" gives 1, 2,
// 0. Repeated or other letters fail, so each field occurs once.
bool order(const char* f, int pos[3]) {
  if (!f || std::strlen(f) < 3) return false;
  bool seen[3] = {};
  for (int i = 0; i < 3; ++i) {
    int k = f[i] == 'Y' ? 0 : f[i] == 'M' ? 1 : f[i] == 'D' ? 2 : -1;
    if (k < 0 || seen[k]) return false;
    seen[k] = true;
    pos[i] = k;
  }
  return true;
}

// A zero character means no separator, both for a blank and for a format that ends early.
char sep(const char* f, size_t i) { return std::strlen(f) > i && f[i] != ' ' ? f[i] : '\0'; }
bool two_digit(const char* f) { return std::strlen(f) > 5 && f[5] == '2'; }

}  // namespace

void mesrdfC(char* out) { std::snprintf(out, 7, "%s", current.c_str()); }
void set_date_format(const char* format) { current = format ? format : "YMD-- "; }

int dtechrC(double date, const char* format, char* out) {
  int pos[3];
  out[0] = '\0';
  if (!order(format, pos) || date < 0) return -1;
  const long n = static_cast<long>(date);
  // 19970305 splits into 1997, 199703 % 100 = 3 and 5.
  const int v[3] = {static_cast<int>(n / 10000), static_cast<int>(n / 100 % 100), static_cast<int>(n % 100)};
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return -1;
  std::string text;
  for (int i = 0; i < 3; ++i) {
    char field[16];
    if (pos[i] == 0)
      std::snprintf(field, sizeof field, two_digit(format) ? "%02d" : "%04d", two_digit(format) ? v[0] - 1900 : v[0]);
    else
      std::snprintf(field, sizeof field, "%02d", v[pos[i]]);
    text += field;
    if (i < 2 && sep(format, 3 + static_cast<size_t>(i))) text += sep(format, 3 + static_cast<size_t>(i));
  }
  std::snprintf(out, 129, "%s", text.c_str());
  return 0;
}

int dtenumC(const char* text, const char* format, double& date) {
  int pos[3];
  date = 0;
  if (!text || !order(format, pos)) return -1;
  int v[3] = {0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    const int digits = pos[i] == 0 && !two_digit(format) ? 4 : 2;
    int value = 0;
    for (int d = 0; d < digits; ++d, ++p) {
      // The terminator is no digit, so a short text fails here before the pointer can pass its
      // end.
      if (*p < '0' || *p > '9') return -1;
      value = value * 10 + (*p - '0');
    }
    v[pos[i]] = value;
    // The pointer moves on only if the format has a separator at this place; otherwise the next
    // field follows directly.
    if (i < 2 && sep(format, 3 + static_cast<size_t>(i)) && *p++ != sep(format, 3 + static_cast<size_t>(i))) return -1;
  }
  if (*p != '\0' || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return -1;
  if (two_digit(format)) v[0] += 1900;
  // "05/03/97" in "DMY//2" has year 97 + 1900 and gives 19970305.
  date = v[0] * 10000.0 + v[1] * 100 + v[2];
  return 0;
}
