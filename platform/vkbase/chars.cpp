// Character routines of the base library.
#include "vkbase/chars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "vkbase/text.h"

namespace {
// Decodes, formats and rearranges text held in fixed-length fields. The decoders first cut the
// blanks off with trimmed, then let parse_number judge the whole remaining text, and they write
// the caller's value only on success. Routines whose result may change length build it in a
// separate string and hand it to c2f77 to fill the field. No state is kept between calls.
std::string trimmed(const char* text, int length) {
  int b = 0, e = LENCHR(text, length);
  while (b < e && text[b] == ' ') ++b;
  return std::string(text + b, static_cast<size_t>(e - b));
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Strict number syntax: [sign] digits [. digits] [(E|D) [sign] digits].
bool parse_number(std::string s, double& value, bool integer_only) {
  // The text is checked by hand before strtod sees it, because strtod alone would also take
  // hexadecimal, "inf" or trailing text.
  if (s.empty()) return false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    if (integer_only) return false;
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "+" fail.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    if (integer_only) return false;
    // strtod does not know the exponent letter D, so "1D3" is turned into "1e3". The string is a
    // copy, so the caller's text stays unchanged.
    s[i] = 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t ed = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++ed; }
    if (ed == 0) return false;
  }
  if (i != s.size()) return false;
  value = std::strtod(s.c_str(), nullptr);
  // An exponent too large for a double, as in "1E999", gives infinity and is refused. The value
  // has been overwritten by then, which is why callers pass a local variable.
  return std::isfinite(value);
}
}  // namespace

void CHRFCS(char* text, int length) {
  for (int i = 0; i < length; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

void CHRCAS(char* text, int length) { CHRFCS(text, length); }

void CHRUPO(const char* name, int length, char* out, int outlen, int& count) {
  std::string caps;
  for (int i = 0; i < LENCHR(name, length); ++i)
    if (is_upper(name[i])) caps += name[i];
  // The number is capped at the field length, so it counts the letters delivered, not those found.
  count = std::min(static_cast<int>(caps.size()), outlen);
  c2f77(caps, out, outlen);
}

int CHRMWD(const char* name, int nlength, const char* words, int wlength) {
  // Runs of blanks and underscores count as one separator because empty parts are not kept.
  // Letters are folded to upper case, so the match ignores case.
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
      if (c == '_' || c == ' ') {
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
  };
  auto n = split(trimmed(name, nlength));
  auto w = split(trimmed(words, wlength));
  // An empty word list matches nothing. The name may have more words than the list: "dr li"
  // matches "DRAW_LINE_TO", but "li" does not, as the first words are compared with each other.
  if (w.empty() || w.size() > n.size()) return 0;
  for (size_t i = 0; i < w.size(); ++i)
    if (n[i].compare(0, w[i].size(), w[i]) != 0) return 0;
  return 1;
}

void CHRUNQ(char* text, int length) {
  std::string s = trimmed(text, length);
  // Text that does not start with a quote is kept, merely moved to the left of the field by the
  // trimming.
  if (s.size() >= 1 && (s[0] == '"' || s[0] == '\'')) {
    const char q = s[0];
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == q) {
        // A doubled quote yields one quote and the scan goes on; a single one ends the text and
        // drops what follows. So 'it''s' x becomes it's. Without a closing quote everything up to
        // the end is taken.
        if (i + 1 < s.size() && s[i + 1] == q) { out += q; ++i; continue; }
        break;
      }
      out += s[i];
    }
    s = out;
  }
  c2f77(s, text, length);
}

void CHRJST(char* text, int length) {
  int b = 0;
  while (b < length && text[b] == ' ') ++b;
  if (b == 0) return;
  // Source and target overlap, so memmove is required. For an all-blank field the length moved is
  // 0 and the fill below rewrites the blanks.
  std::memmove(text, text + b, static_cast<size_t>(length - b));
  std::memset(text + length - b, ' ', static_cast<size_t>(b));
}

void CHREXP(char* text, int length, const char* set, int setlen) {
  std::string_view chars(set, static_cast<size_t>(std::max(setlen, 0)));
  std::string out;
  const int n = LENCHR(text, length);
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    if (chars.find(c) != std::string_view::npos) {
      // A blank is added only where none stands yet, on either side, so "a==b" becomes "a = = b"
      // and "a = b" stays the same. No blank is added before the first or after the last
      // character.
      if (!out.empty() && out.back() != ' ') out += ' ';
      out += c;
      if (i + 1 < n && text[i + 1] != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  c2f77(out, text, length);
}

namespace {
// Tokens split at blanks; with quotes, a quoted token keeps its blanks.
void split_tokens(const char* text, int length, int maxtok, int* starts, int* ends, int& count, int& status,
                  bool quotes) {
  const int limit = std::abs(maxtok);
  const int n = LENCHR(text, length);
  count = 0;
  status = 0;
  int i = 0;
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) break;
    const int b = i;
    // A quote has this effect only at the start of a token; inside one it is an ordinary
    // character.
    char q = quotes && (text[i] == '"' || text[i] == '\'') ? text[i] : 0;
    if (q) {
      ++i;
      while (i < n && text[i] != q) ++i;
      // The closing quote belongs to the token, and so does text directly behind it, up to the
      // next blank. An unclosed quote runs to the end of the text.
      if (i < n) ++i;
    }
    while (i < n && text[i] != ' ') ++i;
    // Checked once a further token has really been found, so exactly the permitted number still
    // gives status 0. It also keeps the writes within the caller's arrays.
    if (count >= limit) {
      status = -1;
      return;
    }
    // The zero-based index just past the token equals its 1-based last position. For ab "c d" the
    // starts are 1 and 4 and the ends 2 and 8, quotes included.
    starts[count] = b + 1;
    ends[count] = i;
    ++count;
  }
}
}  // namespace

void CHRTKN(const char* text, int length, int maxtok, int* starts, int* ends, int& count,
            int& status) {
  split_tokens(text, length, maxtok, starts, ends, count, status, true);
}

void CHRTKN_NOCOMMA(const char* text, int length, int maxtok, int* starts, int* ends, int& count, int& status) {
  split_tokens(text, length, maxtok, starts, ends, count, status, false);
}

void CHRINT(const int& value, char* text, int length, int& count) {
  if (length <= 0) {
    count = 0;
    return;
  }
  const std::string digits = std::to_string(value);
  const int n = static_cast<int>(digits.size());
  // Digits are never cut off, since a shortened number would look valid: 12345 in a field of 4
  // gives "****".
  if (n > length) {
    std::fill(text, text + length, '*');
    count = length;
    return;
  }
  std::copy(digits.begin(), digits.end(), text);
  std::fill(text + n, text + length, ' ');
  count = n;
}

void DECSTR(const char* text, int length, double& value, int& status) {
  double v = 0;
  if (parse_number(trimmed(text, length), v, false)) {
    value = v;
    status = 0;
  } else {
    status = -1;
  }
}

void DECINT(const char* text, int length, int& value, int& status) {
  double v = 0;
  // A double holds each 32-bit integer exactly, so the range can be tested before the cast, which
  // would be undefined for larger values.
  if (parse_number(trimmed(text, length), v, true) && v >= -2147483648.0 && v <= 2147483647.0) {
    value = static_cast<int>(v);
    status = 0;
  } else {
    status = -1;
  }
}

void CHRSAN(const char* text, int length, double& value, int& status) {
  std::string s = trimmed(text, length);
  status = -1;
  if (s.find(':') == std::string::npos) {
    double v = 0;
    if (parse_number(s, v, false)) { value = v; status = 0; }
    return;
  }
  double part[3] = {0, 0, 0};
  int k = 0;
  size_t b = 0;
  while (true) {
    size_t e = s.find(':', b);
    std::string p = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // A fourth part or an empty one, as in "10:", fails here with status still -1 and the value
    // untouched.
    if (k >= 3 || !parse_number(p, part[k], false)) return;
    ++k;
    if (e == std::string::npos) break;
    b = e + 1;
  }
  // The sign is read from the text because the degrees may be zero: "-0:30" must give -0.5, and
  // comparing the parsed degrees with 0 would miss it.
  const bool neg = !s.empty() && s[0] == '-';
  double v = std::fabs(part[0]) + part[1] / 60.0 + part[2] / 3600.0;
  value = neg ? -v : v;
  status = 0;
}

void CHRSDI(const char* text, int length, double& value, int& status) {
  std::string s = trimmed(text, length);
  static const struct { const char* unit; double metres; } units[] = {
      {"KM", 1000.0}, {"CM", 0.01}, {"MM", 0.001}, {"MI", 1609.344}, {"IN", 0.0254},
      {"FT", 0.3048}, {"PT", 0.0254 / 72.0}, {"M", 1.0}};
  double factor = 1.0;
  std::string up = s;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& u : units) {
    const size_t ul = std::strlen(u.unit);
    // The character before the unit must not be a letter, which keeps "M" from matching the end of
    // "5KM". A number must precede the unit, so "M" alone goes on to the parser and fails.
    if (up.size() > ul && up.compare(up.size() - ul, ul, u.unit) == 0 &&
        !std::isalpha(static_cast<unsigned char>(up[up.size() - ul - 1]))) {
      factor = u.metres;
      s.resize(s.size() - ul);
      break;
    }
  }
  double v = 0;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (parse_number(s, v, false)) {
    value = v * factor;
    status = 0;
  } else {
    status = -1;
  }
}

static std::string chrnum_w(double value, int decimals, int width) {
  char buf[64];
  const int d = std::clamp(decimals, 0, 20);
  std::snprintf(buf, sizeof buf, "%.*f", d, value);
  // Width 0 means no limit. The exponent form needs 7 characters besides its decimals: sign,
  // leading digit, point and an exponent such as e+08. So 123456789 with 2 decimals in a field of
  // 10 becomes "1.23e+08".
  if (width > 0 && static_cast<int>(std::strlen(buf)) > width)
    std::snprintf(buf, sizeof buf, "%.*e", std::max(0, std::min(d, width - 7)), value);
  return buf;
}

std::string chrnum(double value, int decimals) { return chrnum_w(value, decimals, 0); }

void CHRNUM(double value, int decimals, char* text, int length) {
  c2f77(chrnum_w(value, decimals, length), text, length);
}

int WCHK(const char* text, int length, int position, const char* chars, int count) {
  if (position < 1 || position > length) return 1;
  // The result is 0 for a match. A negative count is raised to 0, as it would turn into a huge
  // size in the conversion.
  return std::memchr(chars, text[position - 1], static_cast<size_t>(std::max(count, 0))) ? 0 : 1;
}

void BOXEMP(double* box) {
  // Minima start above and maxima below any ordinary coordinate, so extending the box by its first
  // point sets all four to that point.
  const double big = std::numeric_limits<double>::max();
  box[0] = big;
  box[1] = big;
  box[2] = -big;
  box[3] = -big;
}
