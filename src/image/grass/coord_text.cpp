// Value texts of GRASS cell headers: number and degrees-minutes-seconds
// scanners, the degree formatters, the header check that completes rows,
// columns and resolutions, and small text helpers of the GRASS readers.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/grass/grass.h"

namespace {

// An empty rest counts as space, so a number that ends exactly at the end of the text is accepted.
// The cast keeps negative char values out of isspace, where they are undefined.
bool only_space(const char* p) {
  while (*p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    ++p;
  }
  return true;
}

// Put at the end of the copied text so that the last scanf conversion has at least one character
// to match even when no letter follows. Finding it right after the letter also proves that nothing
// else follows.
constexpr char MARKER = '\001';
constexpr size_t DEGREE_BUF = 100;

// Degree text scan: dirs "sn" or "we"; maximum 90, 180 or 0 for none.
int scan_degrees(const char* text, const char* dirs, double& out, int maximum) {
  const size_t len = std::strlen(text);
  // The copy must also hold the marker and the terminating zero.
  if (len + 2 > DEGREE_BUF) return 0;
  char buf[DEGREE_BUF];
  std::memcpy(buf, text, len);
  buf[len] = MARKER;
  buf[len + 1] = '\0';

  int d = 0, m = 0, s = 0;
  char frac[DEGREE_BUF] = {};
  char rest[DEGREE_BUF] = {};
  double fraction = 0.0;
  // The forms are tried from the longest to the shortest, and each must match in all its fields.
  // 45:30:15.5N gives 45, 30, 15, the digits 5 and the letter with the marker; a form without
  // seconds falls through to the shorter patterns.
  if (std::sscanf(buf, "%d:%d:%d.%99[0123456789]%99[^\n]", &d, &m, &s, frac, rest) == 5) {
    double w = 0.1;
    // Each digit has a tenth of the weight of the one before, so .25 gives 2 * 0.1 + 5 * 0.01.
    for (const char* f = frac; *f; ++f, w /= 10.0) fraction += (*f - '0') * w;
  } else if (std::sscanf(buf, "%d:%d:%d%99[^\n]", &d, &m, &s, rest) == 4) {
  } else if (std::sscanf(buf, "%d:%d%99[^\n]", &d, &m, rest) == 3) {
    s = 0;
  } else if (std::sscanf(buf, "%d%99[^\n]", &d, rest) == 2) {
    m = s = 0;
  } else {
    return 0;
  }

  if (d < 0 || m < 0 || m > 59 || s < 0 || s > 59) return 0;
  // The limit itself is allowed but nothing past it: 90:00:00 passes for a latitude and 90:00:01
  // does not. A maximum of 0 switches the test off.
  if (maximum > 0 && (d > maximum || (d == maximum && (m != 0 || s != 0 || fraction != 0.0)))) return 0;

  // Non-zero minutes and seconds are written with exactly two digits.
  auto two_digits = [&](int colon) {
    const char* p = buf;
    for (int i = 0; i < colon; ++i) {
      p = std::strchr(p, ':');
      if (!p) return false;
      ++p;
    }
    // The text after the given colon must start with two digits and no third, so 45:5N is refused
    // and 45:05N accepted.
    return std::isdigit(static_cast<unsigned char>(p[0])) && std::isdigit(static_cast<unsigned char>(p[1])) &&
           !std::isdigit(static_cast<unsigned char>(p[2]));
  };
  if (m != 0 && !two_digits(1)) return 0;
  if (s != 0 && !two_digits(2)) return 0;

  // For 45:30:15 this is 45 + 0.5 + 0.0041667, about 45.504167.
  double value = d + m / 60.0 + (s + fraction) / 3600.0;

  // Removes blanks between the number and the letter. Blanks after the letter are shielded by the
  // marker and make the text fail below.
  grass_text_strip(rest);
  // Zero needs no direction, which matches format_dms writing it as a bare 0.
  if (value == 0.0 && rest[0] == MARKER && rest[1] == '\0') {
    out = 0.0;
    return 1;
  }
  char c = rest[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == '\0' || (c != dirs[0] && c != dirs[1]) || rest[1] != MARKER || rest[2] != '\0') return 0;
  // The first letter of dirs is the negative side, south or west. Zero is left alone so that it
  // does not become negative zero.
  if (c == dirs[0] && value != 0.0) value = -value;
  out = value;
  return 1;
}

struct DmsParts {
  int d = 0, m = 0;
  double s = 0.0;
};

// Splits a value that is not negative; the formatters take the sign away beforehand. 45.5 gives 45
// degrees, 30 minutes and 0 seconds.
DmsParts dms_parts(double v) {
  DmsParts p;
  if (v != 0.0) {
    p.d = static_cast<int>(v);
    p.m = static_cast<int>((v - p.d) * 60.0);
    if (p.m < 0) p.m = 0;
    p.s = ((v - p.d) * 60.0 - p.m) * 60.0;
    if (p.s < 0) p.s = 0;
  }
  // Seconds rounded to six decimals, carried into minutes and degrees.
  char t[64];
  // Printing and reading back rounds to what will be shown. 10.9999999999 gives 59 minutes and
  // 59.9999996 seconds, which rounds to 60 and is carried on to 11 degrees instead of appearing as
  // 60 seconds.
  std::snprintf(t, sizeof t, "%lf", p.s);
  std::sscanf(t, "%lf", &p.s);
  if (p.s >= 60.0) {
    p.s = 0.0;
    ++p.m;
  }
  if (p.m >= 60) {
    p.m = 0;
    ++p.d;
  }
  return p;
}

// letter 0: none.
void format_dms(double v, char letter, char* out) {
  const DmsParts p = dms_parts(v);
  char sec[24];
  // Seconds below 10 get a leading zero, because scan_degrees wants exactly two digits before the
  // point.
  std::snprintf(sec, sizeof sec, p.s >= 10.0 ? "%lf" : "0%lf", p.s);
  grass_decimal_trim(sec);
  char l[2] = {letter, '\0'};
  // Trailing parts that are zero are left out: 45.5 with N becomes 45:30N and 45 becomes 45N. The
  // caller's buffer must hold 64 characters.
  if (std::strcmp(sec, "00") != 0 && std::strcmp(sec, "0") != 0)
    std::snprintf(out, 64, "%d:%02d:%s%s", p.d, p.m, sec, l);
  else if (p.m > 0)
    std::snprintf(out, 64, "%d:%02d%s", p.d, p.m, l);
  else if (p.d > 0)
    std::snprintf(out, 64, "%d%s", p.d, l);
  else
    std::snprintf(out, 64, "0");
}

}  // namespace

int grass_scan_int(const char* text, int& out) {
  int v = 0;
  int used = 0;
  // The count of characters used lets the rest be checked, so 12 followed by blanks is accepted
  // and 12abc is not. On failure out keeps its value.
  if (std::sscanf(text, "%d%n", &v, &used) != 1) return 0;
  if (!only_space(text + used)) return 0;
  out = v;
  return 1;
}

int grass_scan_double(const char* text, double& out) {
  // Unlike grass_scan_int, a failed scan leaves 0 in out.
  out = 0.0;
  // strtod stops before a dangling exponent letter ("190E"), which the
  // library's scanf would swallow.
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return 0;
  // Infinities and NaN describe no raster and would break every later step.
  if (!only_space(end) || !std::isfinite(v)) return 0;
  out = v;
  return 1;
}

int grass_scan_northing(const char* text, double& out, int proj) {
  if (proj != 3) return grass_scan_double(text, out);
  // The degree form is tried first. A plain decimal such as 45.5 has no direction letter, fails
  // there and is read as a signed number below.
  if (scan_degrees(text, "sn", out, 90)) return 1;
  double v;
  if (!grass_scan_double(text, v) || v < -90.0 || v > 90.0) return 0;
  out = v;
  return 1;
}

int grass_scan_easting(const char* text, double& out, int proj) {
  if (proj != 3) return grass_scan_double(text, out);
  if (scan_degrees(text, "we", out, 180)) return 1;
  double v;
  // Decimal longitudes outside -180 to 180 are turned by whole circles instead of being refused,
  // so 190 becomes -170.
  if (!grass_scan_double(text, v)) return 0;
  while (v > 180.0) v -= 360.0;
  while (v < -180.0) v += 360.0;
  out = v;
  return 1;
}

int grass_scan_resolution(const char* text, double& out, int proj) {
  double v = 0.0;
  if (proj == 3) {
    const size_t len = std::strlen(text);
    bool ok = false;
    // The three extra characters are the letter added here and the marker and terminating zero
    // that scan_degrees adds.
    if (len + 3 <= DEGREE_BUF) {
      char buf[DEGREE_BUF];
      std::memcpy(buf, text, len);
      // A resolution has no direction, so an e is added to satisfy scan_degrees without changing
      // the sign: 0:30 is read as 0.5. The maximum of 0 lifts the degree limit.
      buf[len] = 'e';
      buf[len + 1] = '\0';
      ok = scan_degrees(buf, "we", v, 0) == 1;
    }
    if (!ok && !grass_scan_double(text, v)) return 0;
  } else if (!grass_scan_double(text, v)) {
    return 0;
  }
  // Zero is refused as well, since resolutions are divisors in img_check_box.
  if (!(v > 0.0)) return 0;
  out = v;
  return 1;
}

void grass_format_latitude(double value, char* out) {
  char letter = 'N';
  if (value < 0) {
    letter = 'S';
    value = -value;
  }
  format_dms(value, letter, out);
}

void grass_format_longitude(double value, char* out) {
  // An infinite value would not change under the loops and would keep them running for ever.
  if (std::isfinite(value)) {
    while (value > 180.0) value -= 360.0;
    while (value < -180.0) value += 360.0;
  }
  char letter = 'E';
  if (value < 0) {
    letter = 'W';
    value = -value;
  }
  format_dms(value, letter, out);
}

void grass_format_resolution(double value, char* out) {
  if (value < 0) value = -value;
  format_dms(value, '\0', out);
}

void grass_decimal_trim(char* text) {
  char* point = std::strchr(text, '.');
  // Without a decimal point nothing is cut, so 100 keeps its zeros, while 12.500 becomes 12.5 and
  // 12.000 becomes 12.
  if (!point) return;
  char* end = text + std::strlen(text);
  while (end > point + 1 && end[-1] == '0') --end;
  if (end == point + 1) end = point;
  *end = '\0';
}

int img_check_box(grass_cellhd& h, int rows_given, int cols_given) {
  // Each axis needs either a positive count or a positive resolution, depending on which one was
  // given. The negated comparison also refuses NaN.
  if (rows_given ? h.rows <= 0 : !(h.ns_res > 0.0)) return 0;
  if (cols_given ? h.cols <= 0 : !(h.ew_res > 0.0)) return 0;
  if (!std::isfinite(h.north) || !std::isfinite(h.south) || !std::isfinite(h.east) || !std::isfinite(h.west))
    return 0;
  // For degrees the east limit is moved up by whole circles until it passes west, so west 170 and
  // east -170 become 170 to 190.
  if (h.proj == 3) {
    if (h.north > 90.0 || h.south < -90.0) return 0;
    while (h.east <= h.west) h.east += 360.0;
  }
  if (!(h.north > h.south) || !(h.east > h.west)) return 0;
  // A count that no 32-bit integer holds describes no raster.
  auto count = [](double extent, double res, int32_t& out) {
    // Rounds the number of cells to the nearest integer: an extent of 10 at resolution 3 gives
    // floor(11.5 / 3) = 3.
    const double n = std::floor((extent + res / 2.0) / res);
    if (!(n < static_cast<double>(std::numeric_limits<int32_t>::max()))) return false;
    out = static_cast<int32_t>(n);
    // An extent of less than half a cell still makes one row or column, which also keeps the
    // divisions below from dividing by 0.
    if (out == 0) out = 1;
    return true;
  };
  if (!rows_given && !count(h.north - h.south, h.ns_res, h.rows)) return 0;
  if (!cols_given && !count(h.east - h.west, h.ew_res, h.cols)) return 0;
  if (h.rows < 0 || h.cols < 0) return 0;
  // The resolution is fitted to the whole count, so the cells fill the extent exactly; in the
  // example above 3 becomes 10 / 3. A given count therefore overrides a resolution read from the
  // file.
  h.ns_res = (h.north - h.south) / h.rows;
  h.ew_res = (h.east - h.west) / h.cols;
  return 1;
}

void grass_text_strip(char* text) {
  char* a = text;
  while (*a == ' ' || *a == '\t') ++a;
  char* end = a + std::strlen(a);
  while (end > a && (end[-1] == ' ' || end[-1] == '\t')) --end;
  const size_t n = static_cast<size_t>(end - a);
  // The regions overlap when blanks were removed in front, which memcpy would not allow.
  std::memmove(text, a, n);
  text[n] = '\0';
}

void grass_text_strip(std::string& text) {
  const size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) {
    text.clear();
    return;
  }
  const size_t b = text.find_last_not_of(" \t");
  text = text.substr(a, b - a + 1);
}

void grass_text_clean(char* text) {
  // The write position cannot overtake the read position, because each character yields at most
  // one, so cleaning in place is possible.
  char* out = text;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\t')
      *out++ = ' ';
    else if (c >= 32 && c <= 126)
      *out++ = static_cast<char>(c);
  }
  *out = '\0';
}

void grass_text_clean(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\t')
      out += ' ';
    else if (c >= 32 && c <= 126)
      out += ch;
  }
  text = std::move(out);
}

char* grass_text_store(const char* text) {
  const size_t n = std::strlen(text);
  // The caller owns the copy, which comes from malloc through G_malloc.
  auto* copy = static_cast<char*>(G_malloc(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

double img_packed_degrees(double value) {
  // Unpacks degrees, minutes and seconds written as one number. Cutting towards zero gives all
  // parts the same sign: -1223015.5 splits into -122, -30 and -15.5, together about -122.504306.
  const double d = std::trunc(value / 10000.0);
  const double m = std::trunc((value - d * 10000.0) / 100.0);
  const double s = value - d * 10000.0 - m * 100.0;
  return d + m / 60.0 + s / 3600.0;
}
