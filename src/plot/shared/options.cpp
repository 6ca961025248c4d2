// The hardcopy options table.
#include "plot/shared/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "drawing/colour.h"

namespace {

// Keeps the hardcopy options as keywords, each with the lines given for it and the typed values on
// those lines. Text from standard input, a file or a caller goes through opt_add_line, which
// splits it at spaces, classifies each word and charges the storage to a fixed byte budget. The
// getters look a keyword up without regard to case and convert the stored values to the type asked
// for. All of them share one static table, which also remembers the last pen chosen so that
// opt_get_pen can step through the pens.
constexpr int kRecordBytes = 12;
constexpr size_t kLineLimit = 256;
constexpr int kEnvSlots = 16;
constexpr size_t kEnvSlotChars = 128;

// The type tells which one of text, i and r holds the value; the other two keep their defaults.
struct Value {
  int type = kOptText;
  std::string text;
  int i = 0;
  float r = 0.0f;
};

struct Line {
  std::vector<Value> values;
};

struct Keyword {
  std::string name;  // upper case, at most 15 characters
  std::vector<Line> lines;
};

struct Table {
  std::vector<Keyword> keywords;
  int pool_used = 0;  // bytes the lines, values and texts take of the pool
  int pen_position = -1;
};
Table g_table;

// Callers charge the budget before they store. A refused request leaves the count as it was, so a
// smaller one may still fit.
bool take(int bytes) {
  if (g_table.pool_used + bytes > kOptionPoolBytes) return false;
  g_table.pool_used += bytes;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const Keyword* find(const char* keyword) {
  std::string k = upper(keyword ? keyword : "");
  for (const auto& kw : g_table.keywords)
    if (kw.name == k) return &kw;
  return nullptr;
}

// The type comes from the spelling alone. 12.5 is real because it has only digits and points with
// at least one of each, and -3 is an integer. A lone minus passes the character test but fails the
// scan, so it stays text.
Value classify(const std::string& word) {
  Value v;
  bool digit = false, point = false, only_real = true, only_int = true;
  for (char c : word) {
    bool d = std::isdigit(static_cast<unsigned char>(c)) != 0;
    digit = digit || d;
    point = point || c == '.';
    only_real = only_real && (d || c == '.');
    only_int = only_int && (d || c == '-');
  }
  if (only_real && digit && point) {
    v.type = kOptReal;
    std::sscanf(word.c_str(), "%f", &v.r);
    return v;
  }
  if (only_int && std::sscanf(word.c_str(), "%d", &v.i) == 1) {
    v.type = kOptInt;
    return v;
  }
  v.type = kOptText;
  v.text = word;
  return v;
}

// The original spelling of a number is not kept: 007 comes back as 7 and 12.5 as 12.500000.
std::string as_text(const Value& v) {
  char buf[64];
  if (v.type == kOptInt) std::snprintf(buf, sizeof buf, "%d", v.i);
  else if (v.type == kOptReal) std::snprintf(buf, sizeof buf, "%f", v.r);
  else return v.text;
  return buf;
}

std::optional<int> as_int(const Value& v) {
  if (v.type == kOptInt) return v.i;
  // The fraction is cut off, so 2.9 becomes 2.
  if (v.type == kOptReal) return static_cast<int>(v.r);
  return std::nullopt;
}

std::optional<float> as_real(const Value& v) {
  if (v.type == kOptReal) return v.r;
  if (v.type == kOptInt) return static_cast<float>(v.i);
  return std::nullopt;
}

// A "$NAME=value" line sets the variable (a copy of the text is kept by the
// environment). Past the 16 slots of one read, or longer than a slot, the
// line is skipped.
void set_variable(const std::string& text, int& slot) {
  // The extra 1 counts the terminator, so the text after the dollar sign can have at most 127
  // characters.
  if (slot >= kEnvSlots || text.size() + 1 > kEnvSlotChars) return;
  // The slot is counted before the text is checked, so a line without a name or an equals sign
  // uses one up too.
  ++slot;
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return;
  setenv(text.substr(0, eq).c_str(), text.substr(eq + 1).c_str(), 1);
}

// Stops at the first line that does not fit and returns its code; the lines before it stay in the
// table.
int read_lines(std::istream& in) {
  int slot = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    // Files with CR LF line ends would otherwise carry the CR into the last word and turn a number
    // there into text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The marker counts only at the very start of a line and covers just that line.
    if (line.compare(0, 2, "/*") == 0) continue;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line[0] == '$') {
      set_variable(line.substr(1), slot);
      continue;
    }
    int code = opt_add_line(line.c_str());
    if (code != 0) return code;
  }
  return 0;
}

// Only spaces separate words; a tab stays part of the word it touches.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  size_t at = 0;
  while (true) {
    at = s.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    size_t end = s.find(' ', at);
    w.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  return w;
}

const Value* value_at(const Line& l, size_t i) { return i < l.values.size() ? &l.values[i] : nullptr; }

}  // namespace

void opt_reset() { g_table = Table{}; }

// Returns 0, 1 when there is no room for another keyword, or 2 when the byte budget is used up. A
// blank text is accepted and costs nothing. On a 2 in the middle of a line, the values already
// stored remain.
int opt_add_line(const char* text) {
  std::vector<std::string> w = words(text ? text : "");
  if (w.empty()) return 0;
  if (!take(kRecordBytes)) return 2;
  std::string key = upper(w[0]);
  Keyword* kw = nullptr;
  for (auto& k : g_table.keywords)
    if (k.name == key) kw = &k;
  if (kw == nullptr) {
    if (static_cast<int>(g_table.keywords.size()) >= kOptionKeywords) return 1;
    g_table.keywords.push_back({key.substr(0, 15), {}});
    kw = &g_table.keywords.back();
  }
  // A repeated keyword gains another line instead of replacing the earlier one; PEN, FONT and
  // INCLUDE rely on this.
  kw->lines.emplace_back();
  Line& line = kw->lines.back();
  for (size_t i = 1; i < w.size(); ++i) {
    if (!take(kRecordBytes)) return 2;
    Value v = classify(w[i]);
    // A text costs its length plus a terminator, rounded up to a multiple of 4: ABC takes 4 bytes
    // and ABCD takes 8, on top of the 12 for the value.
    if (v.type == kOptText && !take(static_cast<int>((v.text.size() + 1 + 3) / 4 * 4))) return 2;
    line.values.push_back(std::move(v));
  }
  return 0;
}

int opt_read_stdin() {
  // Standard input starts a fresh table, whereas opt_read_file adds to what is already there.
  opt_reset();
  return read_lines(std::cin);
}

int opt_read_file(const char* path) {
  std::ifstream in(path ? path : "");
  if (!in) return 1;
  return read_lines(in);
}

int opt_get_value(const char* keyword, int& line, int& value, int& type, std::string& text,
                  int& int_value, float& real_value) {
  // On a failed lookup, negative line and value numbers are set to 0, so the caller does not get
  // its query code back as an index.
  auto fail = [&](int code) {
    if (line < 0) line = 0;
    if (value < 0) value = 0;
    return code;
  };
  const Keyword* kw = find(keyword);
  if (kw == nullptr) return fail(1);
  // A negative line asks how many lines the keyword has, and a negative value below asks how many
  // values the line has. Otherwise both count from 0.
  if (line < 0) {
    line = static_cast<int>(kw->lines.size());
    return 0;
  }
  if (line >= static_cast<int>(kw->lines.size())) return fail(2);
  const Line& l = kw->lines[static_cast<size_t>(line)];
  if (value < 0) {
    value = static_cast<int>(l.values.size());
    return 0;
  }
  const Value* v = value_at(l, static_cast<size_t>(value));
  if (v == nullptr) return fail(3);
  // A negative type accepts the stored type and reports it back at the end; a type above 2 is
  // treated as 0.
  int want = type < 0 ? v->type : (type > 2 ? 0 : type);
  if (want == kOptInt) {
    auto i = as_int(*v);
    if (!i) return 4;
    int_value = *i;
  } else if (want == kOptReal) {
    auto r = as_real(*v);
    if (!r) return 5;
    real_value = *r;
  } else {
    text = as_text(*v);
  }
  if (type < 0) type = want;
  return 0;
}

int opt_get_text(const char* keyword, std::string& text) {
  const Keyword* kw = find(keyword);
  if (kw == nullptr) return 1;
  // Lines with the bare keyword are passed over, so the value may come from a later line.
  // opt_get_int looks at the first line only.
  for (const auto& l : kw->lines)
    if (!l.values.empty()) {
      text = as_text(l.values[0]);
      return 0;
    }
  return 2;
}

int opt_get_int(const char* keyword, int& value) {
  const Keyword* kw = find(keyword);
  if (kw == nullptr || kw->lines.empty()) return 1;
  const Line& l = kw->lines[0];
  if (l.values.empty()) {
    value = 1;  // a bare keyword is a switch
    return 0;
  }
  auto i = as_int(l.values[0]);
  if (!i) return 2;
  value = *i;
  return 0;
}

int opt_get_real(const char* keyword, float& value) {
  const Keyword* kw = find(keyword);
  if (kw == nullptr) return 1;
  for (const auto& l : kw->lines)
    if (!l.values.empty()) {
      // The first line that has a value decides; if that value is not a number, later lines are
      // not tried.
      auto r = as_real(l.values[0]);
      if (!r) return 3;
      value = *r;
      return 0;
    }
  return 2;
}

int opt_get_pen(int& pen, int& c, int& m, int& y, int& k, float& width, std::string& name) {
  const Keyword* kw = find("PEN");
  int count = kw ? static_cast<int>(kw->lines.size()) : 0;
  if (pen == -3) {
    pen = count;
    return 0;
  }
  int& at = g_table.pen_position;
  int chosen = -1;
  // -1 takes the first pen, other negative numbers the one after the last chosen, and 0 or more
  // searches by pen number. A search moves the position too, so stepping goes on from the pen it
  // found.
  if (pen == -1) {
    chosen = 0;
  } else if (pen < 0) {
    chosen = at + 1;
  } else {
    for (int i = 0; i < count && chosen < 0; ++i) {
      const Value* v = value_at(kw->lines[static_cast<size_t>(i)], 0);
      if (v && as_int(*v) == pen) chosen = i;
    }
    if (chosen < 0) return 1;
  }
  if (chosen < 0 || chosen >= count) return 1;
  // The position moves before the line is checked, so the next step gets past a pen line that
  // turns out malformed.
  at = chosen;
  const Line& l = kw->lines[static_cast<size_t>(chosen)];
  auto int_at = [&](size_t i) -> std::optional<int> {
    const Value* v = value_at(l, i);
    return v ? as_int(*v) : std::nullopt;
  };
  auto number = int_at(0);
  if (!number) return 2;
  const Value* model_value = value_at(l, 1);
  if (model_value == nullptr) return 3;
  std::string model = upper(as_text(*model_value));
  int oc = 0, om = 0, oy = 0, ok = 0;
  // In the line PEN 3 CMYK 0 100 100 0 0.5 RED, value 0 is the pen number, 1 the model, 2 to 5 the
  // components, 6 the width and 7 the name. The three-component models have the width at 5.
  size_t rest = 0;  // index of the width value
  if (model == "CMYK" || model == "CMY") {
    int n = model == "CMYK" ? 4 : 3;
    int got[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
      auto v = int_at(static_cast<size_t>(2 + i));
      // Codes 4 and up tell which component is missing or not a number; 4 is also returned for an
      // unknown model.
      if (!v) return 4 + i;
      got[i] = *v;
    }
    oc = got[0], om = got[1], oy = got[2], ok = got[3];
    rest = static_cast<size_t>(2 + n);
  } else if (model == "RGB") {
    int got[3];
    for (int i = 0; i < 3; ++i) {
      auto v = int_at(static_cast<size_t>(2 + i));
      if (!v) return 4 + i;
      got[i] = *v;
    }
    // Integer arithmetic drops the fraction: a red of 128 gives 12700 / 255, that is 49. K stays
    // 0.
    oc = (255 - got[0]) * 100 / 255;
    om = (255 - got[1]) * 100 / 255;
    oy = (255 - got[2]) * 100 / 255;
    rest = 5;
  } else if (model == "HLS") {
    float got[3];
    for (int i = 0; i < 3; ++i) {
      const Value* v = value_at(l, static_cast<size_t>(2 + i));
      auto r = v ? as_real(*v) : std::nullopt;
      if (!r) return 4 + i;
      got[i] = *r;
    }
    float fc = 0, fm = 0, fy = 0;
    // The second and third values change places in the call and are scaled from percent to 0..1.
    hsvcmyC(got[0], got[2] / 100.0, got[1] / 100.0, &fc, &fm, &fy);
    oc = static_cast<int>(fc * 100.0f);
    om = static_cast<int>(fm * 100.0f);
    oy = static_cast<int>(fy * 100.0f);
    rest = 5;
  } else {
    return 4;
  }
  const Value* w = value_at(l, rest);
  auto wr = w ? as_real(*w) : std::nullopt;
  const Value* nm = value_at(l, rest + 1);
  // The outputs are written only after every check has passed, so a failing line leaves them
  // untouched. A missing or non-numeric width becomes -1.
  pen = *number;
  c = oc, m = om, y = oy, k = ok;
  width = wr ? *wr : -1.0f;
  name = nm ? as_text(*nm) : std::string();
  return 0;
}

void opt_get_passes(int& pass, std::string& custom, float angles[8], std::string includes[8]) {
  pass = 0;
  custom.clear();
  for (int i = 0; i < 8; ++i) {
    angles[i] = -1.0f;
    includes[i].clear();
  }
  const Keyword* kw = find("PASS");
  if (kw && !kw->lines.empty() && !kw->lines[0].values.empty()) {
    const Line& l = kw->lines[0];
    std::string word = upper(as_text(l.values[0]));
    // Only the first letter of the first value counts, in either case.
    switch (word.empty() ? ' ' : word[0]) {
      case 'A': pass = -1; break;
      case 'C': pass = 1; break;
      case 'M': pass = 2; break;
      case 'Y': pass = 3; break;
      case 'B': pass = 4; break;
      case 'S': pass = 5; break;
      default: pass = 0; break;
    }
    // The values after the S word are joined with single spaces to form the custom name.
    if (pass == 5)
      for (size_t i = 1; i < l.values.size(); ++i) {
        if (i > 1) custom += ' ';
        custom += as_text(l.values[i]);
      }
  }
  if (const Keyword* a = find("ANGLES"); a && !a->lines.empty()) {
    const Line& l = a->lines[0];
    // Values past the eighth are ignored, and one that is not a number leaves its angle at -1.
    for (size_t i = 0; i < l.values.size() && i < 8; ++i)
      if (auto r = as_real(l.values[i])) angles[i] = *r;
  }
  if (const Keyword* inc = find("INCLUDE")) {
    for (const auto& l : inc->lines) {
      const Value* n = value_at(l, 0);
      const Value* f = value_at(l, 1);
      auto i = n ? as_int(*n) : std::nullopt;
      // Numbers 1 to 8 map to fields 0 to 7. A later line for the same number replaces the earlier
      // one.
      if (i && *i >= 1 && *i <= 8 && f) includes[*i - 1] = as_text(*f);
    }
  }
}

int opt_font_kind(int font) {
  const Keyword* kw = find("FONT");
  if (kw == nullptr) return -1;
  for (const auto& l : kw->lines) {
    const Value* n = value_at(l, 0);
    // The first line with this font number settles the answer, even when its kind is missing or
    // unknown and gives -1.
    if (!n || as_int(*n) != font) continue;
    const Value* kind = value_at(l, 1);
    if (!kind) return -1;
    std::string k = upper(as_text(*kind));
    if (k == "CONTOUR") return 0;
    if (k == "BITMAP") return 1;
    if (k == "DOWNLOAD") return 2;
    if (k == "RESIDENT") return 3;
    return -1;
  }
  return -1;
}

int opt_read_number() {
  std::string line;
  if (!std::getline(std::cin, line)) return 2;
  int n = 0;
  // Text after a leading number is ignored, so 12abc gives 12. End of input and a line without a
  // leading number both give 2.
  if (std::sscanf(line.c_str(), "%d", &n) != 1) return 2;
  return n;
}
