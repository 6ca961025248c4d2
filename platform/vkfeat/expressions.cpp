// The element stack, the precedence relation and the operators of the
// feature library's logical expressions.
#include "vkfeat/expressions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace {

// TRNSIN, TRNPSH, TRNPOP and TRNTOP share this one stack, so it serves one expression at a time
// and TRNSIN has to clear what an earlier one left. TRNREL and the operators work only on their
// arguments and do not touch it.
constexpr size_t kStackSize = 160;
std::array<trnelm, kStackSize> g_stack;
// Number of elements in use; the top is at g_depth - 1, and entries from g_depth on are stale.
size_t g_depth = 0;

bool operand(const trnelm& e) { return e.kind >= 4 && e.kind <= 9; }
// LN, WD and NOT take one operand, which follows them, so they may stand where an operand begins.
bool prefix(const trnelm& e) { return (e.kind == 1 && (e.value == 6 || e.value == 7)) || (e.kind == 3 && e.value == 4); }
bool binary(const trnelm& e) { return e.kind >= 1 && e.kind <= 3 && !prefix(e); }

// Binding strength of an operator, tightest highest.
int strength(const trnelm& e) {
  // Only the order of these numbers matters. NOT (3) lies below the relations (4), so "NOT A = B"
  // negates the whole comparison.
  if (e.kind == 1) return e.value >= 6 ? 8 : e.value == 5 ? 7 : e.value >= 3 ? 6 : 5;
  if (e.kind == 2) return 4;
  if (e.kind == 3) return e.value == 4 ? 3 : e.value == 1 ? 2 : 1;
  return 0;
}

std::string_view padded_trim(const char* text, int len, int textlen) {
  // The stated length is held within 0 and the size of the text, so a wrong one cannot lead
  // outside it.
  int n = std::clamp(len, 0, std::max(textlen, 0));
  std::string_view s(text ? text : "", text ? static_cast<size_t>(n) : 0);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Blank-padded comparison of two texts.
int compare_padded(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // A missing character reads as a blank, so "AB" equals "AB  " and sorts before "ABC". The
    // unsigned type puts codes above 127 after the ASCII characters.
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Pattern match with "*"/"%" for any run and "?"/"_" for one character,
// iterative with one back-tracking point (no recursion on long texts).
bool like(std::string_view s, std::string_view p) {
  size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == '_' || p[j] == s[i])) {
      ++i, ++j;
    } else if (j < p.size() && (p[j] == '*' || p[j] == '%')) {
      // The run is first tried as empty; star and mark remember where to resume when the rest does
      // not fit.
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      // Each retry lets the run take one more character, so the loop must end. For "abcbd" and
      // "a*bd", the "b" at index 1 fails at "c"; the run grows to "bc" and the rest matches.
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && (p[j] == '*' || p[j] == '%')) ++j;
  return j == p.size();
}

// c is the sign of the left operand compared with the right one, so both texts and numbers can use
// this table.
bool relation_holds(int op, int c) {
  switch (op) {
    case 1: return c == 0;
    case 2: return c != 0;
    case 3: return c >= 0;
    case 4: return c <= 0;
    case 5: return c > 0;
    case 6: return c < 0;
    default: return false;
  }
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Digits of a date part: exactly `n` digits from `s` at `pos`.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

void TRNSIN() { g_depth = 0; }

void TRNPSH(const trnelm& element, int& status) {
  if (g_depth >= kStackSize) {
    status = -1;
    return;
  }
  g_stack[g_depth++] = element;
  status = 0;
}

void TRNPOP(trnelm& element) {
  // An empty stack yields a default element, whose kind 0 is the end mark, so TRNREL can take it
  // as the top without a separate test.
  element = g_depth ? g_stack[--g_depth] : trnelm{};
}

void TRNTOP(trnelm& element) { element = g_depth ? g_stack[g_depth - 1] : trnelm{}; }

int TRNREL(const trnelm& top, const trnelm& cur) {
  bool cur_starts = operand(cur) || prefix(cur) || cur.kind == -1;  // begins an operand
  bool cur_ends = binary(cur) || cur.kind == -2 || cur.kind == 0;   // follows an operand
  if (!cur_starts && !cur_ends) return 99;
  if (operand(top) || top.kind == -2) return cur_ends ? 1 : 99;
  // "(" pairs with ")"; reaching the end of the list here means the parenthesis was never closed.
  if (top.kind == -1) return cur.kind == -2 ? 0 : cur.kind == 0 ? 99 : -1;
  // The end mark meeting the end of the list gives 0, while a ")" here has no opening partner.
  if (top.kind == 0) return cur.kind == -2 ? 99 : cur.kind == 0 ? 0 : -1;
  if (top.kind < 1 || top.kind > 3) return 99;
  // An operator still waits for its operand, so anything that begins one is shifted whatever the
  // strengths; this lets "NOT NOT" nest.
  if (cur_starts) return -1;
  if (!binary(cur)) return 1;  // ")" or the end closes the operator
  int a = strength(top), b = strength(cur);
  // With "+" on top and "*" next, 5 against 6 gives -1, so the product is built first; the other
  // way round gives 1.
  if (a != b) return a > b ? 1 : -1;
  // Equal strength groups to the left, except "**", which groups to the right.
  return top.kind == 1 && top.value == 5 ? -1 : 1;
}

void TRNSTR(const int& kind, const int& op, const char* text1, const char* text2, const int& textlen,
            const int& len1, const int& len2, double& result, int& status) {
  std::string_view a = padded_trim(text1, len1, textlen), b = padded_trim(text2, len2, textlen);
  status = 0;
  result = 0.0;
  if (kind == 1 && op == 7) {
    result = static_cast<double>(a.size());
    return;
  }
  if (kind != 2) {
    status = -1;
    return;
  }
  if (op >= 1 && op <= 6) {
    // The left operand b goes first, so the sign reads left to right: left "A" and right "B" give
    // -1, which makes LT true.
    result = relation_holds(op, compare_padded(b, a)) ? 1.0 : 0.0;
  } else if (op == 7 || op == 8) {
    // A blank right operand is trimmed to nothing and is found in every text, so CN is then true
    // and NC false.
    bool has = b.find(a) != std::string_view::npos;
    result = (op == 7) == has ? 1.0 : 0.0;
  } else if (op == 10) {
    result = like(b, a) ? 1.0 : 0.0;
  } else {
    status = -1;
  }
}

void TRNRLO(const int& op, const double& number1, const double& number2, double& result, int& status) {
  status = op >= 1 && op <= 6 ? 0 : -1;
  int c = number2 < number1 ? -1 : number2 > number1 ? 1 : 0;
  result = status == 0 && relation_holds(op, c) ? 1.0 : 0.0;
}

void TRNLOG(const int& op, const double& number1, const double& number2, double& result, int& status) {
  bool r = number1 != 0.0, l = number2 != 0.0;
  status = 0;
  switch (op) {
    case 1: result = l && r; break;
    case 2: result = l || r; break;
    case 3: result = l != r; break;
    case 4: result = !r; break;
    default: result = 0.0, status = -1;
  }
}

void TRNDTE(const char* text, int length, double& value, int& status) {
  std::string_view s = padded_trim(text, length, length);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int y = 0, m = 0, d = 0;
  bool ok = false;
  // The places of the separators decide the layout, and both must be the same character.
  if (s.size() == 10 && (s[4] == '-' || s[4] == '/') && s[7] == s[4])
    ok = digits(s, 0, 4, y) && digits(s, 5, 2, m) && digits(s, 8, 2, d);
  else if (s.size() == 10 && s[2] == '/' && s[5] == '/')
    ok = digits(s, 0, 2, m) && digits(s, 3, 2, d) && digits(s, 6, 4, y);
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes days, which keeps the index within 0 to 11.
  ok = ok && y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1] + (m == 2 && leap(y) ? 1 : 0);
  status = ok ? 0 : -1;
  // For 2024-02-29 this is 20240000 + 200 + 29 = 20240229, so dates compare in calendar order as
  // plain numbers.
  value = ok ? y * 10000.0 + m * 100.0 + d : 0.0;
}
