// Command-line interpreter: the usage table read from a usage file, command
// matching, usage decoding, argument matching and the parsed arguments.
#include "host/command_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/lintrp.h"
#include "host/output_line.h"
#include "host/token_parse.h"
#include "vkbase/chars.h"
#include "vkbase/files.h"
#include "vkbase/lines.h"
#include "vkbase/macro.h"
#include "vkbase/memchannel.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
// These limits depend on each other. The slot list is filled up to MAX_SLOTS by copying the repeat
// group, and the record buffer in fetch is sized from MAX_POLY, so changing one means checking the
// code that uses it.
constexpr int MAX_LINE_TOKENS = 100;
constexpr int MAX_USAGE_TOKENS = 200;
constexpr int MAX_USAGES_PER_COMMAND = 10;
constexpr int NAME_LEN = 16;
constexpr int MAX_SLOTS = 50;
constexpr int MAX_ENTRIES = 300;
constexpr int USAGE_TEXT = 600;
constexpr int TEXT_ARG = 320;
// TEXT_ARG characters packed four to a word: 320 / 4 = 80. The two constants must change together,
// because put_text writes TEXT_WORDS words and the getters read TEXT_ARG characters back.
constexpr int TEXT_WORDS = 80;
constexpr int MAX_POLY = 500;

// The values start at 1 and follow the order of type_names, so decode_usage can turn a name's
// index k into type k + 1. 0 means no type was recognised. These numbers are also word 0 of each
// argument record and reach callers through CLIKND and CLIGET.
enum Type {
  T_INTEGER = 1, T_REAL, T_DOUBLE, T_STRING, T_KEYWORD, T_EOL, T_COVERAGE, T_TIN, T_BOX,
  T_ANGLE, T_XY, T_VALUE, T_QUERY, T_POLYGON
};
// The first letters all differ, so a one-letter abbreviation in a usage text already selects one
// type: "B" matches only BOX, at index 8, and gives type 9. A new name with a shared first letter
// would break that, and the later name would win.
const char* const type_names[] = {"INTEGER", "REAL",  "DOUBLE", "STRING", "KEYWORD",
                                  "EOL",     "COVERAGE", "TIN", "BOX",    "ANGLE",
                                  "XY",      "VALUE", "QUERY",  "POLYGON"};

// Types whose record holds characters. KEYWORD is absent because a matched keyword is stored as
// its integer code, not as its text.
bool is_text_type(int t) {
  return t == T_STRING || t == T_EOL || t == T_COVERAGE || t == T_TIN || t == T_QUERY;
}
// Types for which "*" may be typed instead of coordinates or a value while flags[2] is set.
bool graphic_type(int t) {
  return t == T_BOX || t == T_ANGLE || t == T_XY || t == T_VALUE || t == T_POLYGON;
}

// Usage table (usgcmn): names, codes and texts (texts in a memory channel).
struct UsageEntry {
  // A fixed-width field, written by c2f77 and read with its explicit length, so pass NAME_LEN
  // along and don't treat it as a C string.
  char name[NAME_LEN];
  int code;
  // Length in characters. The memory channel stores whole words, so the exact length has to be
  // kept here to recover the text.
  int text_length;
};
// Entry i of the vector belongs to record i + 1 of the channel, so the two must grow and be
// cleared together; USGRD and USGEND do this.
struct UsgCmn {
  std::vector<UsageEntry> entries;
  int channel = 0;
  // Set by USGABR, USGOPT and USGGRF in that order. flags[0] lets match_command accept
  // abbreviations, flags[1] is just stored and reported by VALUSG, and flags[2] lets "*" stand for
  // a graphic argument.
  int flags[3] = {0, 0, 0};
} usgcmn;

// Parsed arguments.
int arg_channel = 0;
// Number of records in arg_channel, and the upper bound fetch checks. It is set after a line
// matched and its records were stored, so after a failed CLINEXT the getters find no valid
// argument number.
int arg_count = 0;
char current_line[LINTRP_LINE];
bool current_line_set = false;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can have.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string entry_name(const UsageEntry& e) { return f772c(e.name, NAME_LEN); }

// Reads the text of entry index from record index + 1. The buffer has room for the partly filled
// last word and one more: 9 characters give 9 / 4 + 2 = 4 words, while USGRD stored 9 / 4 + 1 = 3.
std::string entry_text(int index) {
  const UsageEntry& e = usgcmn.entries[static_cast<size_t>(index)];
  std::vector<int32_t> words(static_cast<size_t>(e.text_length / 4 + 2));
  int n = 0, st = 0;
  MVGET(usgcmn.channel, index + 1, words.data(), static_cast<int>(words.size()), n, st);
  if (st != 0) return {};
  std::string t(static_cast<size_t>(e.text_length), ' ');
  STRCH(words.data(), e.text_length, t.data(), e.text_length);
  return t;
}

// ---------------------------------------------------------------- usages
struct Slot {
  // One of the Type values; 0 until decode_usage recognises the type name.
  int type = 0;
  bool required = true;
  std::string label;
  bool has_default = false;
  int32_t int_default = 0;
  // Holds the default of every numeric type but INTEGER: one value for REAL, DOUBLE, VALUE and
  // ANGLE, two for XY, four for BOX.
  double num_default[4] = {0, 0, 0, 0};
  std::string text_default;
  // Upper-case words of at most 16 characters with their codes, in the order written. For an
  // optional keyword the first pair supplies the default.
  std::vector<std::pair<std::string, int32_t>> keywords;
  std::string prompt;
};

// Result of decoding one usage text. match_usage walks all the slots, copies included, while
// show_usage stops at base_count so that the repeat group is printed once.
struct Usage {
  int sort = 0;
  std::vector<Slot> slots;  // after the repeat group was copied
  int base_count = 0;       // slots as written
  int repeat_first = -1;    // 0-based slot range of the repeat group
  int repeat_last = -1;
  int longest_label = 0;
};

// CHRTKN returns 1-based, inclusive positions, hence the shifts: start 3 and end 4 become
// substr(2, 2). A nonzero status from it is taken to mean more than limit tokens.
std::vector<std::string> split_tokens(const std::string& text, int limit, bool& too_many) {
  std::vector<int> starts(static_cast<size_t>(limit)), ends(static_cast<size_t>(limit));
  int count = 0, st = 0;
  CHRTKN(text.data(), static_cast<int>(text.size()), -limit, starts.data(), ends.data(), count, st);
  too_many = st != 0;
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(text.substr(static_cast<size_t>(starts[static_cast<size_t>(i)] - 1),
                              static_cast<size_t>(ends[static_cast<size_t>(i)] - starts[static_cast<size_t>(i)] + 1)));
  return out;
}

// Reads the default after "(" and moves i past the tokens it used: four for BOX, two for XY, one
// otherwise. KEYWORD and POLYGON don't get here, since decode_usage handles the first separately
// and rejects a default for the second. On false, i may have advanced over part of a box or point.
bool decode_default(Slot& s, const std::vector<std::string>& tok, size_t& i) {
  auto number = [&](double& v) {
    if (i >= tok.size()) return false;
    int st = 0;
    DECSTR(tok[i].c_str(), static_cast<int>(tok[i].size()), v, st);
    if (st != 0) return false;
    ++i;
    return true;
  };
  switch (s.type) {
    case T_INTEGER: {
      int st = 0, v = 0;
      if (i >= tok.size()) return false;
      DECINT(tok[i].c_str(), static_cast<int>(tok[i].size()), v, st);
      if (st != 0) return false;
      s.int_default = v;
      ++i;
      return true;
    }
    case T_REAL: case T_DOUBLE: case T_VALUE:
      return number(s.num_default[0]);
    case T_ANGLE: {
      if (i >= tok.size()) return false;
      int st = 0;
      CHRSAN(tok[i].c_str(), static_cast<int>(tok[i].size()), s.num_default[0], st);
      if (st != 0) return false;
      ++i;
      return true;
    }
    case T_XY:
      return number(s.num_default[0]) && number(s.num_default[1]);
    case T_BOX:
      return number(s.num_default[0]) && number(s.num_default[1]) && number(s.num_default[2]) &&
             number(s.num_default[3]);
    default: {
      if (i >= tok.size()) return false;
      std::string t = tok[i];
      CHRUNQ(t.data(), static_cast<int>(t.size()));
      s.text_default = f772c(t.data(), static_cast<int>(t.size()));
      ++i;
      return true;
    }
  }
}

// Decode one usage text; 0, or -1 after its messages.
int decode_usage(const std::string& text, Usage& u) {
  bool too_many = false;
  std::vector<std::string> tok = split_tokens(text, MAX_USAGE_TOKENS, too_many);
  u = Usage{};
  size_t i = 0;
  // Reports the argument being decoded, which is one more than the slots finished so far, with up
  // to 20 characters of the offending token. An index past the last token gives an empty string,
  // so the end-of-line failures can pass i as it is.
  auto fail = [&](const char* message, size_t at) {
    nonftlC(message, 0);
    mesintC(static_cast<int>(u.slots.size()) + 1);
    std::string t = at < tok.size() ? tok[at].substr(0, 20) : std::string();
    meschrC(t.c_str(), 0);
    nonftlC("argument: %1%   string: %2%", 0);
    return -1;
  };
  if (too_many) return fail("Too many tokens in usage (more than 200)", tok.size() - 1);
  // An optional leading "( n )" gives the rank by which CLISHW and CLINEXT order a command's
  // usages when printing them. Without it the rank stays 0.
  if (tok.size() >= 3 && tok[0] == "(") {
    int st = 0, v = 0;
    DECINT(tok[1].c_str(), static_cast<int>(tok[1].size()), v, st);
    if (st != 0) return fail("invalid argument default, or incompatible with argument type", 1);
    if (tok[2] != ")") return fail("expecting \")\" delimiter", 2);
    u.sort = v;
    i = 3;
  }
  bool repeat_open = false, repeat_closed = false;
  const char* const eol = "unexpected end of line";
  while (i < tok.size()) {
    const std::string& t = tok[i];
    if (t.size() > 1) return fail("expecting \">\" or \"}\" as first delimiter", i);
    if (t == "[") {
      if (repeat_open || repeat_closed) return fail("only one repeat sequence allowed", i);
      repeat_open = true;
      u.repeat_first = static_cast<int>(u.slots.size());
      ++i;
      continue;
    }
    if (t == "]") {
      if (!repeat_open) return fail("no matching \"[\" delimiter", i);
      // The group has to end the usage. Its copies are appended straight after it, and match_usage
      // finds the position within a repetition by a remainder that holds only if nothing else
      // follows.
      if (i != tok.size() - 1) return fail("expecting \"]\" as last delimiter", i);
      repeat_open = false;
      repeat_closed = true;
      u.repeat_last = static_cast<int>(u.slots.size()) - 1;
      ++i;
      continue;
    }
    if (t != "<" && t != "{") return fail("missing delimiter at beginning of argument", i);
    Slot s;
    s.required = t == "<";
    const std::string close = s.required ? ">" : "}";
    if (++i >= tok.size()) return fail(eol, i);
    const std::string ty = upper(tok[i]);
    for (int k = 0; k < 14; ++k)
      if (!ty.empty() && std::string(type_names[k]).compare(0, ty.size(), ty) == 0) s.type = k + 1;
    if (s.type == 0) return fail("invalid argument type", i);
    if (++i >= tok.size()) return fail(eol, i);
    if (s.type == T_KEYWORD) {
      if (tok[i] == ">" || tok[i] == "}") return fail("no keywords in keyword list", i);
      // An optional prompt between two backslashes comes before the keywords. It becomes the
      // slot's label in place of the fixed "** KEYWORD **".
      if (tok[i] == "\\") {
        if (++i >= tok.size()) return fail(eol, i);
        s.prompt = tok[i];
        if (++i >= tok.size()) return fail(eol, i);
        if (tok[i] != "\\") return fail("expecting \"\\\" delimiter", i);
        if (++i >= tok.size()) return fail(eol, i);
      }
      // Each round reads word ( code ) and then either "|" for another or the closing delimiter.
      // "{K ON (1) | OFF (0)}" yields ON = 1 and OFF = 0, and as the slot is optional its default
      // code becomes 1.
      while (true) {
        std::string word = upper(tok[i]).substr(0, NAME_LEN);
        if (++i >= tok.size()) return fail(eol, i);
        if (tok[i] != "(") return fail("expecting \"(\" delimiter", i);
        if (++i >= tok.size()) return fail(eol, i);
        if (tok[i].find('.') != std::string::npos)
          return fail("invalid non-integer keyword code number", i);
        int st = 0, code = 0;
        DECINT(tok[i].c_str(), static_cast<int>(tok[i].size()), code, st);
        if (st != 0) return fail("unable to decode keyword code number", i);
        if (++i >= tok.size()) return fail(eol, i);
        if (tok[i] != ")") return fail("expecting \")\" delimiter", i);
        s.keywords.emplace_back(word, code);
        if (++i >= tok.size()) return fail(eol, i);
        if (tok[i] == "|") {
          if (++i >= tok.size()) return fail(eol, i);
          continue;
        }
        if (tok[i] == ">" || tok[i] == "}") break;
        return fail("expecting \"|\" as keyword separator", i);
      }
      s.label = s.prompt.empty() ? "** KEYWORD **" : s.prompt;
      if (!s.required) {
        s.has_default = true;
        s.int_default = s.keywords.front().second;
      }
    } else {
      std::string label = tok[i];
      CHRUNQ(label.data(), static_cast<int>(label.size()));
      s.label = f772c(label.data(), static_cast<int>(label.size()));
      if (++i >= tok.size()) return fail(eol, i);
      // Only an optional argument may have a default. For a required one a "(" here is left in
      // place and fails the closing-delimiter check below.
      if (!s.required && tok[i] != "}") {
        if (tok[i].size() > 1) return fail("expecting \"(\" delimiter", i);
        if (tok[i] == "(") {
          if (s.type == T_POLYGON) return fail("polygons may not have default values", i);
          if (++i >= tok.size()) return fail(eol, i);
          // decode_default moves i, so the start of the default is kept to let a failure message
          // show its first token.
          const size_t at = i;
          if (!decode_default(s, tok, i))
            return fail("invalid argument default, or incompatible with argument type", at);
          if (i >= tok.size()) return fail(eol, i);
          if (tok[i] != ")") return fail("expecting \")\" delimiter", i);
          s.has_default = true;
          if (++i >= tok.size()) return fail(eol, i);
        }
      }
    }
    // The closing delimiter must be the partner of the opening one: "<" needs ">" and "{" needs
    // "}".
    if (tok[i] != close) return fail("expecting \">\" or \"}\" as last delimiter", i);
    ++i;
    u.longest_label = std::max(u.longest_label, static_cast<int>(s.label.size()));
    u.slots.push_back(std::move(s));
  }
  if (repeat_open) return fail("expecting \"]\" delimiter", tok.size());
  u.base_count = static_cast<int>(u.slots.size());
  if (u.repeat_first >= 0 && u.repeat_last >= u.repeat_first) {
    const int group = u.repeat_last - u.repeat_first + 1;
    // Whole groups only are appended while they still fit in MAX_SLOTS. With 3 slots written and a
    // group of 2, the list grows 3, 5, 7 up to 49, since 51 would exceed 50. The guard above keeps
    // an empty group out, for which this loop would not end.
    while (static_cast<int>(u.slots.size()) + group <= MAX_SLOTS)
      for (int k = u.repeat_first; k <= u.repeat_last; ++k) u.slots.push_back(u.slots[static_cast<size_t>(k)]);
  }
  return 0;
}

// ---------------------------------------------------------------- records
using Record = std::vector<int32_t>;

// A double takes two consecutive words. memcpy keeps the bit pattern without reading an int array
// through a double pointer; get_double reverses it.
void put_double(Record& r, double v) {
  int32_t w[2];
  std::memcpy(w, &v, sizeof v);
  r.push_back(w[0]);
  r.push_back(w[1]);
}
double get_double(const int32_t* w) {
  double v;
  std::memcpy(&v, w, sizeof v);
  return v;
}
// Text is cut or blank-padded to exactly 320 characters, so each text record has the same length
// and STRCH can read TEXT_ARG characters from it without a stored length. The array's spare last
// word isn't copied into the record.
void put_text(Record& r, const std::string& text) {
  std::array<int32_t, TEXT_WORDS + 1> w{};
  std::string t = text.substr(0, TEXT_ARG);
  t.resize(TEXT_ARG, ' ');
  CHRSTR(t.data(), TEXT_ARG, w.data());
  r.insert(r.end(), w.begin(), w.begin() + TEXT_WORDS);
}

// Builds the record for an optional slot that was skipped, in the same layout match_usage uses for
// typed values, so the getters can't tell them apart. Without a written default, numbers are 0,
// text is blank, a box is what BOXEMP sets and a polygon has 0 points.
Record default_record(const Slot& s) {
  Record r{s.type};
  switch (s.type) {
    case T_INTEGER: case T_KEYWORD: r.push_back(s.int_default); break;
    case T_REAL: case T_ANGLE: {
      const float f = static_cast<float>(s.num_default[0]);
      int32_t w;
      std::memcpy(&w, &f, sizeof f);
      r.push_back(w);
      break;
    }
    case T_DOUBLE: case T_VALUE: r.push_back(0); put_double(r, s.num_default[0]); break;
    case T_XY: r.push_back(0); put_double(r, s.num_default[0]); put_double(r, s.num_default[1]); break;
    case T_BOX: {
      r.push_back(0);
      double box[4];
      if (s.has_default) std::copy_n(s.num_default, 4, box);
      else BOXEMP(box);
      for (double b : box) put_double(r, b);
      break;
    }
    case T_POLYGON: r.push_back(0); break;
    default: put_text(r, s.text_default); break;
  }
  return r;
}

// ---------------------------------------------------------------- matching
struct LineTokens {
  std::vector<std::string> text;
  std::vector<int> start;  // 0-based offsets into the line
};

bool decode_number(const std::string& t, double& v) {
  int st = 0;
  DECSTR(t.c_str(), static_cast<int>(t.size()), v, st);
  return st == 0;
}

// Match the tokens (after the command name) against one usage; 0 for a
// match, else the failing slot number. `records` receives the arguments.
int match_usage(const Usage& u, const LineTokens& lt, const std::string& line,
                std::vector<Record>& records) {
  records.clear();
  size_t k = 1;  // token 0 is the command name
  const bool graphic = usgcmn.flags[2] != 0;
  const int n = static_cast<int>(u.slots.size());
  for (int j = 0; j < n; ++j) {
    const Slot& s = u.slots[static_cast<size_t>(j)];
    const int slotno = j + 1;
    if (k >= lt.text.size()) {
      // Out of tokens: the repeat group may end at the start of a repetition.
      if (u.repeat_first >= 0 && j >= u.repeat_first) {
        const int group = u.repeat_last - u.repeat_first + 1;
        const int pos = (j - u.repeat_first) % group;
        if (pos == 0) break;
        bool rest_optional = true;
        for (int q = j; q < n && (q - u.repeat_first) % group != 0; ++q)
          if (u.slots[static_cast<size_t>(q)].required) rest_optional = false;
        if (!rest_optional) return slotno;
        for (int q = j; q < n && (q - u.repeat_first) % group != 0; ++q)
          records.push_back(default_record(u.slots[static_cast<size_t>(q)]));
        break;
      }
      if (s.required) {
        if (s.type == T_STRING || s.type == T_EOL) nonftlC("String expected", 0);
        else if (s.type == T_COVERAGE) nonftlC("Cover expected", 0);
        else if (s.type == T_TIN) nonftlC("Tin expected", 0);
        else if (s.type == T_QUERY) nonftlC("Equation expected", 0);
        else if (s.type == T_KEYWORD) nonftlC("Keyword expected", 0);
        return slotno;
      }
      records.push_back(default_record(s));
      continue;
    }
    const std::string& t = lt.text[k];
    // "#" asks for the default of an optional argument. EOL and QUERY take the line as typed, so
    // there it is ordinary text.
    if (t == "#" && s.type != T_EOL && s.type != T_QUERY) {
      if (s.required) {
        nonftlC("# invalid with required parameter.", 0);
        return slotno;
      }
      records.push_back(default_record(s));
      ++k;
      continue;
    }
    if (t == "*" && graphic_type(s.type)) {
      if (!graphic) return slotno;
      // A negated type marks a "*" answer. The numeric getters reject such a record, while CLISTR
      // and CLIGET return its text, so a caller can test the sign from CLIKND before choosing a
      // getter.
      Record r{-s.type};
      put_text(r, "*");
      records.push_back(r);
      ++k;
      continue;
    }
    Record r{s.type};
    switch (s.type) {
      case T_INTEGER: {
        int v = 0, st = 0;
        DECINT(t.c_str(), static_cast<int>(t.size()), v, st);
        if (st != 0) return slotno;
        r.push_back(v);
        ++k;
        break;
      }
      case T_REAL: case T_ANGLE: {
        double v = 0;
        int st = 0;
        if (s.type == T_ANGLE) CHRSAN(t.c_str(), static_cast<int>(t.size()), v, st);
        else st = decode_number(t, v) ? 0 : -1;
        if (st != 0) return slotno;
        const float f = static_cast<float>(v);
        int32_t w;
        std::memcpy(&w, &f, sizeof f);
        r.push_back(w);
        ++k;
        break;
      }
      case T_DOUBLE: case T_VALUE: {
        double v = 0;
        if (!decode_number(t, v)) return slotno;
        r.push_back(0);
        put_double(r, v);
        ++k;
        break;
      }
      case T_XY: case T_BOX: {
        const int count = s.type == T_XY ? 2 : 4;
        r.push_back(0);
        for (int q = 0; q < count; ++q) {
          double v = 0;
          // Each coordinate is a token of its own, so the token count is checked again for every
          // one of them.
          if (k >= lt.text.size() || !decode_number(lt.text[k], v)) return slotno;
          put_double(r, v);
          ++k;
        }
        break;
      }
      // Takes number pairs until a token fails to decode, fewer than two tokens are left or 500
      // points are read. 0 0 10 0 10 10 gives three points; the last differs from the first, so
      // the first is appended and the stored count is 4. An open ring that already has 500 points
      // fails, because closing it would exceed MAX_POLY.
      case T_POLYGON: {
        std::vector<double> pts;
        while (k + 1 < lt.text.size() && static_cast<int>(pts.size()) / 2 < MAX_POLY) {
          double x = 0, y = 0;
          if (!decode_number(lt.text[k], x) || !decode_number(lt.text[k + 1], y)) break;
          pts.push_back(x);
          pts.push_back(y);
          k += 2;
        }
        int np = static_cast<int>(pts.size()) / 2;
        if (np < 3) return slotno;
        if (pts[0] != pts[pts.size() - 2] || pts[1] != pts[pts.size() - 1]) {
          if (np >= MAX_POLY) return slotno;
          pts.push_back(pts[0]);
          pts.push_back(pts[1]);
          ++np;
        }
        r.push_back(np);
        for (double v : pts) put_double(r, v);
        break;
      }
      // An exact match wins at once, even if longer keywords begin with it; otherwise the
      // abbreviation must fit just one. With ON and ONLY, "ON" picks ON, "ONL" picks ONLY, and "O"
      // counts two and fails.
      case T_KEYWORD: {
        const std::string w = upper(t);
        int chosen = -1, starts = 0;
        for (size_t q = 0; q < s.keywords.size(); ++q) {
          const std::string& kw = s.keywords[q].first;
          if (kw.compare(0, w.size(), w) != 0) continue;
          if (kw.size() == w.size()) {
            chosen = static_cast<int>(q);
            starts = 1;
            break;
          }
          ++starts;
          chosen = static_cast<int>(q);
        }
        if (starts != 1 || w.empty() || w.size() > static_cast<size_t>(NAME_LEN)) {
          nonftlC("Keyword token expected.", 0);
          return slotno;
        }
        r.push_back(s.keywords[static_cast<size_t>(chosen)].second);
        ++k;
        break;
      }
      // Copies the line from the token's first character on, so inner blanks and quotes stay as
      // typed, which joining the tokens again would lose. Moving k to the end leaves no tokens for
      // later slots.
      case T_EOL: case T_QUERY: {
        std::string rest = line.substr(static_cast<size_t>(lt.start[k]));
        rest = f772c(rest.data(), static_cast<int>(rest.size()));
        put_text(r, rest);
        k = lt.text.size();
        break;
      }
      default: {
        std::string v = t;
        CHRUNQ(v.data(), static_cast<int>(v.size()));
        v = f772c(v.data(), static_cast<int>(v.size()));
        // Quotes around nothing fail a required argument but are accepted for an optional one,
        // which then holds blanks.
        if (v.empty() && s.required) {
          nonftlC(s.type == T_COVERAGE ? "Cover expected" : s.type == T_TIN ? "Tin expected" : "String expected", 0);
          return slotno;
        }
        put_text(r, v);
        ++k;
        break;
      }
    }
    records.push_back(std::move(r));
  }
  // Leftover tokens count as a failure beyond the last slot, so a usage whose slots all matched
  // ranks as the furthest one among usages of equal length.
  if (k < lt.text.size()) {
    nonftlC("Too many arguments entered", 0);
    return n + 1;
  }
  return 0;
}

// ---------------------------------------------------------------- listings
void list_names(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); i += 4) {
    for (size_t q = 0; q < 4; ++q) {
      const std::string n = i + q < names.size() ? names[i + q] : std::string();
      meschrC(n.empty() ? " " : n.c_str(), 0);
    }
    informC("%1,19% %2,19% %3,19% %4,19%", 0);
  }
}

// Rebuilds the usage notation for one slot: "<from>" if required, "{ON|OFF}" if optional. A
// required slot with a single keyword is shown bare, since the user types that word literally.
// While flags[2] is set, graphic types get "* |" in front of the label.
std::string slot_piece(const Usage& u, int j) {
  const Slot& s = u.slots[static_cast<size_t>(j)];
  std::string label;
  if (s.type == T_KEYWORD) {
    for (size_t q = 0; q < s.keywords.size(); ++q) label += (q ? "|" : "") + s.keywords[q].first;
  } else {
    label = s.label;
  }
  if (usgcmn.flags[2] && graphic_type(s.type)) label = "* |" + label;
  std::string piece;
  if (j == u.repeat_first) piece += "[";
  const bool bare = s.type == T_KEYWORD && s.required && s.keywords.size() == 1;
  piece += bare ? label : (s.required ? "<" : "{") + label + (s.required ? ">" : "}");
  if (j == u.repeat_last) piece += "]";
  return piece;
}

void emit(const std::string& text) {
  OSTINI();
  OSTSTR(text.c_str(), static_cast<int>(text.size()));
  OSTLIN();
}

// One usage through the output line builder, lines of at most 80.
void show_usage(const std::string& name, const Usage& u, const std::string& lead) {
  constexpr size_t WIDTH = 80;
  // "Usage: " is 7 characters and the blank after the name is 1, so continuation lines start under
  // the first argument when lead is empty: column 12 for a 4-letter name.
  const std::string indent(name.size() + 8, ' ');
  std::string line = lead + "Usage: " + name;
  bool fresh = false;  // a continuation line holding only its indent
  auto add = [&](const std::string& piece) {
    line += fresh ? piece : " " + piece;
    fresh = false;
  };
  for (int j = 0; j < u.base_count; ++j) {
    std::string piece = slot_piece(u, j);
    if (line.size() + (fresh ? 0 : 1) + piece.size() <= WIDTH) {
      add(piece);
      continue;
    }
    if (!fresh) {
      emit(line);
      line = indent;
      fresh = true;
    }
    // A piece longer than the line is cut at a blank, "}", ">" or "_".
    while (line.size() + piece.size() > WIDTH) {
      const size_t room = WIDTH - line.size();
      // The search ends at room - 1, so the cut part, cut + 1 characters, fits the line. With an
      // indent of 12, room is 68 and at most 68 characters are taken. The remainder is not empty,
      // because the loop runs only if the piece is longer than room, and it goes on to a fresh
      // line.
      size_t cut = piece.find_last_of(" }>_", room - 1);
      if (cut == std::string::npos || cut == 0) cut = room - 1;
      add(piece.substr(0, cut + 1));
      emit(line);
      line = indent;
      fresh = true;
      piece = piece.substr(cut + 1);
    }
    add(piece);
  }
  emit(line);
}

// Find a command: index of its first usage entry, or a negative status.
int match_command(const std::string& entered, bool listing) {
  const std::string w = upper(entered.substr(0, NAME_LEN));
  const size_t L = w.size();
  std::vector<int> candidates;
  for (size_t e = 0; e < usgcmn.entries.size(); ++e) {
    const std::string name = entry_name(usgcmn.entries[e]);
    char caps[NAME_LEN];
    int nc = 0;
    CHRUPO(usgcmn.entries[e].name, NAME_LEN, caps, NAME_LEN, nc);
    const std::string shortname = f772c(caps, NAME_LEN);
    const std::string fname = upper(name);
    if ((fname.size() == L && fname == w) || (shortname.size() == L && shortname == w))
      return static_cast<int>(e);
    if (fname.compare(0, L, w) == 0) candidates.push_back(static_cast<int>(e));
  }
  if (usgcmn.flags[0] && !candidates.empty()) {
    const std::string first = upper(entry_name(usgcmn.entries[static_cast<size_t>(candidates[0])]));
    // Several usage lines of one command give several candidates with one name, which is not an
    // ambiguity.
    bool same = true;
    for (int c : candidates)
      if (upper(entry_name(usgcmn.entries[static_cast<size_t>(c)])) != first) same = false;
    if (same) return candidates[0];
    int found = 0;
    SRCFNS(entered.c_str(), static_cast<int>(entered.size()), found);
    if (found != 0 && listing) {
      std::vector<std::string> names;
      for (int c : candidates) {
        const std::string n = entry_name(usgcmn.entries[static_cast<size_t>(c)]);
        if (names.empty() || names.back() != n) names.push_back(n);
      }
      informC("Command abbreviation not unique.  Possibilities:", 0);
      list_names(names);
      return -10;
    }
  }
  return -1;
}

// Collects the adjacent entries with the same name, at most 10. Usages of a command that are
// separated by another command in the usage file are not gathered. The result holds at least first
// itself.
std::vector<int> usages_of(int first) {
  std::vector<int> out;
  const std::string name = entry_name(usgcmn.entries[static_cast<size_t>(first)]);
  for (size_t e = static_cast<size_t>(first);
       e < usgcmn.entries.size() && entry_name(usgcmn.entries[e]) == name &&
       out.size() < static_cast<size_t>(MAX_USAGES_PER_COMMAND);
       ++e)
    out.push_back(static_cast<int>(e));
  return out;
}

// Read an argument record; fatal names the routine.
Record fetch(const int& arg, const char* routine) {
  if (arg < 1 || arg > arg_count) {
    mesrtnC(routine);
    mesintC(arg);
    fatalC("%1% is a bad argument number!", 0);
  }
  // Sized for the largest record, a polygon of 500 points: 2 words, then 4 per point for two
  // doubles, 2002 in all, with 8 spare.
  std::vector<int32_t> w(2 + 4 * MAX_POLY + 8);
  int n = 0, st = 0;
  MVGET(arg_channel, arg, w.data(), static_cast<int>(w.size()), n, st);
  if (st != 0) {
    mesrtnC(routine);
    fatalC("Error fetching argument from memory.", 0);
  }
  w.resize(static_cast<size_t>(std::min(n, static_cast<int>(w.size()))));
  return w;
}

[[noreturn]] void mismatch(const char* routine) {
  mesrtnC(routine);
  fatalC("Argument type mis-match!", 0);
}

// Joins continuation cards in place. If n is 15 and buf[14] is "~", that becomes a blank and the
// next card is read to buf + 15. The length is then measured over the whole buffer, so a "~"
// ending the new card continues again. A failed read just ends the joining, and the text gathered
// so far is kept.
void read_more(char* buf, int pos, int& n, int& status, int unit) {
  // Continuation lines of a usage file: "~" is replaced by a blank.
  while (n > 0 && buf[n - 1] == '~' && pos < LINTRP_LINE) {
    buf[n - 1] = ' ';
    const int at = n;
    if (at >= LINTRP_LINE) break;
    VRXCRD(unit, buf + at, LINTRP_LINE - at, status);
    if (status != 0) {
      status = 0;
      break;
    }
    n = LENCHR(buf, LINTRP_LINE);
    pos = n;
  }
}
}  // namespace

// ================================================================ entries

void USGEND() {
  if (usgcmn.channel) MVDEL(usgcmn.channel);
  usgcmn.channel = 0;
  usgcmn.entries.clear();
}

// Column 1 of a line holds a one-digit code or a blank for 0, then come the name and the usage
// text. Status -1 does not mean an empty table: after a line is skipped for its length or count,
// the remaining usable lines are still loaded.
void USGRD(const char* name, int length, int& status) {
  int unit = 0;
  VRXCOP(name, length, unit, status);
  if (status != 0) {
    status = -1;
    return;
  }
  // The old table is dropped only once the new file is open, so a name that can't be opened leaves
  // the previous commands in place.
  USGEND();
  MVCREAT(usgcmn.channel, status);
  if (status != 0) {
    VRXCCL(unit);
    status = -1;
    return;
  }
  status = 0;
  char buf[LINTRP_LINE];
  int st = 0;
  int run = 0;
  std::string last_name;
  while (true) {
    VRXCRD(unit, buf, LINTRP_LINE, st);
    if (st != 0) break;
    int n = LENCHR(buf, LINTRP_LINE);
    read_more(buf, n, n, st, unit);
    if (n == 0 || buf[0] == '#') continue;
    int code = 0;
    if (buf[0] == ' ') {
      code = 0;
    } else {
      int dst = 0;
      DECINT(buf, 1, code, dst);
      if (dst != 0) {
        VRXCCL(unit);
        fatalC("Cannot parse command name (USGRD)", 0);
      }
    }
    std::string rest(buf + 1, static_cast<size_t>(std::max(n - 1, 0)));
    if (static_cast<int>(f772c(rest.data(), static_cast<int>(rest.size())).size()) > USAGE_TEXT) {
      nonftlC("Usage text longer than 600 characters skipped (USGRD)", 0);
      status = -1;
      continue;
    }
    rest.resize(USAGE_TEXT, ' ');
    CHRJST(rest.data(), USAGE_TEXT);
    // The name ends at the first blank; the rest is the usage text.
    const size_t blank = rest.find(' ');
    std::string cmd = rest.substr(0, blank);
    std::string text = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    text.resize(USAGE_TEXT, ' ');
    // decode_usage compares delimiters as whole tokens, so they are processed here before the text
    // is stored. The 11 is the number of characters in the list and must change with it.
    CHREXP(text.data(), USAGE_TEXT, "[]<>{}()|/&", 11);
    const std::string t = f772c(text.data(), USAGE_TEXT);
    if (cmd.empty()) continue;
    if (static_cast<int>(usgcmn.entries.size()) >= MAX_ENTRIES) {
      nonftlC("More than 300 usage lines: the rest of the usage file is ignored (USGRD)", 0);
      status = -1;
      break;
    }
    // Counts lines in a row with the same name. The 11th and later ones are dropped, in step with
    // the limit in usages_of.
    run = cmd == last_name ? run + 1 : 1;
    last_name = cmd;
    if (run > MAX_USAGES_PER_COMMAND) {
      meschrC(cmd.c_str(), 0);
      nonftlC("More than 10 usages for %1%: usage ignored (USGRD)", 0);
      status = -1;
      continue;
    }
    UsageEntry e{};
    c2f77(cmd, e.name, NAME_LEN);
    e.code = code;
    e.text_length = static_cast<int>(t.size());
    std::vector<int32_t> words(t.size() / 4 + 1);
    CHRSTR(t.data(), static_cast<int>(t.size()), words.data());
    int pst = 0;
    // The record number is taken before push_back, so the entry that lands at index i owns record
    // i + 1, as entry_text expects. Skipped lines use up no number.
    MVPUT(usgcmn.channel, static_cast<int>(usgcmn.entries.size()) + 1, words.data(),
          static_cast<int>(words.size()), pst);
    usgcmn.entries.push_back(e);
  }
  VRXCCL(unit);
}

// Discards the arguments of the last line in each case. A blank name stops there with status 0 and
// leaves the loaded usage table alone.
void CLIUSG(const char* name, int length, int& status) {
  status = 0;
  if (arg_channel) MVDEL(arg_channel);
  arg_channel = 0;
  arg_count = 0;
  if (LENCHR(name, length) == 0) return;
  USGRD(name, length, status);
  int exists = 0;
  MEXIST(name, length, exists);
  if (status == 0 || exists == 0) return;  // only a name that opened nothing is expanded
  char expanded[128];
  ANAME(name, length, expanded, 128, -2);
  USGRD(expanded, 128, status);
}

// Source 0 reads a new line, source 1 takes what PRSRST returns of the interpreter's current line.
// Status is 0 for a match, -10 if no line could be had or an abbreviation is ambiguous, -1 for an
// unknown command and -20 for arguments that fit no usage. On -20 after a known command, name and
// usage_code are already set, but sort is not.
void CLINEXT(const int& source, char* name, int length, int& sort, int& nargs, int& usage_code,
             int& status) {
  if (arg_channel) MVDEL(arg_channel);
  arg_channel = 0;
  arg_count = 0;
  nargs = 0;
  if (source != 0 && source != 1) {
    mesrtnC("CLINEXT");
    fatalC("Bad IOPT code.", 0);
  }
  // Read until a line holds a token.
  LineTokens lt;
  std::string line;
  while (true) {
    int st = 0;
    if (source == 0) {
      RDLINE(current_line, LINTRP_LINE, st);
      if (st != 0) {
        status = -10;
        return;
      }
    } else {
      int n = 0;
      PRSRST(1, current_line, LINTRP_LINE, n, st);
      if (st != 0 || n == 0) {
        status = -10;
        return;
      }
    }
    current_line_set = true;
    // The full width is copied, so the token offsets from CHRTKN index this string directly and
    // match_usage can cut the rest of the line from it.
    line = std::string(current_line, LINTRP_LINE);
    bool too_many = false;
    std::vector<int> starts(MAX_LINE_TOKENS), ends(MAX_LINE_TOKENS);
    int count = 0;
    CHRTKN(current_line, LINTRP_LINE, -MAX_LINE_TOKENS, starts.data(), ends.data(), count, st);
    too_many = st != 0;
    if (too_many) {
      nonftlC("Too many arguments entered (more than 100 tokens)", 0);
      status = -20;
      return;
    }
    for (int i = 0; i < count; ++i) {
      lt.start.push_back(starts[static_cast<size_t>(i)] - 1);
      lt.text.push_back(line.substr(static_cast<size_t>(starts[static_cast<size_t>(i)] - 1),
                                    static_cast<size_t>(ends[static_cast<size_t>(i)] - starts[static_cast<size_t>(i)] + 1)));
    }
    if (count > 0) break;
  }
  const int first = match_command(lt.text[0].substr(0, NAME_LEN), true);
  if (first < 0) {
    status = first;
    return;
  }
  char cname[NAME_LEN];
  std::memcpy(cname, usgcmn.entries[static_cast<size_t>(first)].name, NAME_LEN);
  CHRCAS(cname, NAME_LEN);
  const std::string command = f772c(cname, NAME_LEN);
  c2f77(command, name, length);
  usage_code = usgcmn.entries[static_cast<size_t>(first)].code;

  // Usages are tried with messages turned down, as failing one is normal while another may fit.
  // Each way out below hands the saved level back to MESOFF.
  const int saved_level = VALMES(4);
  MESOFF(2);
  MESCLR();
  int cst = 0;
  MVCREAT(arg_channel, cst);

  const std::vector<int> ids = usages_of(first);
  std::vector<Usage> usages(ids.size());
  int best = -1, best_fail = -1;
  for (size_t q = 0; q < ids.size(); ++q) {
    if (decode_usage(entry_text(ids[q]), usages[q]) != 0) {
      MESOFF(saved_level);
      MESLST();
      meschrC(command.c_str(), 0);
      fatalC("Cannot decode usage for %1%", 0);
    }
    std::vector<Record> records;
    // The first usage in file order that matches wins; the sort rank affects only the printed
    // order.
    const int r = match_usage(usages[q], lt, line, records);
    if (r == 0) {
      MESOFF(saved_level);
      MESCLR();
      // Copying the repeat group stops at 50 slots, so this triggers only for a usage written with
      // more than 50 arguments.
      if (static_cast<int>(usages[q].slots.size()) > MAX_SLOTS) {
        mesrtnC("CLINEXT");
        mesintC(MAX_SLOTS);
        fatalC("More arguments in usage than array limit %1%", 0);
      }
      for (size_t a = 0; a < records.size(); ++a) {
        int pst = 0;
        MVPUT(arg_channel, static_cast<int>(a) + 1, records[a].data(),
              static_cast<int>(records[a].size()), pst);
      }
      arg_count = static_cast<int>(records.size());
      nargs = arg_count;
      sort = usages[q].sort;
      status = 0;
      return;
    }
    // A strict comparison keeps the earlier usage on a tie. Slot numbers start at 1 and ids is not
    // empty, so best is a valid index once the loop ends without a match.
    if (r > best_fail) {
      best_fail = r;
      best = static_cast<int>(q);
    }
  }
  MVDEL(arg_channel);
  arg_channel = 0;
  MESOFF(saved_level);
  MESCLR();
  // Show the messages of the usage that got furthest by matching it again.
  std::vector<Record> scratch;
  match_usage(usages[static_cast<size_t>(best)], lt, line, scratch);
  if (usages.size() == 1) {
    show_usage(command, usages[0], "");
  } else {
    std::vector<size_t> order(usages.size());
    for (size_t q = 0; q < order.size(); ++q) order[q] = q;
    // A stable sort on indices: usages of equal rank stay in file order, and q still names the
    // original usage, so ">" marks the one that got furthest.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return usages[a].sort < usages[b].sort; });
    for (size_t q : order) show_usage(command, usages[q], static_cast<int>(q) == best ? ">" : " ");
  }
  status = -20;
}

// Runs CLINEXT and spreads the arguments over parallel arrays at index argument - 1, filling only
// the array that suits the type. At most 50 arguments can come back, so arrays of that size
// suffice. XY, BOX and POLYGON show up in types alone; their values need CLIPNT, CLIBOX or CLIPLY.
void CLIGET(const int& source, char* name, int length, int& nargs, int32_t* types, char* texts,
            int text_length, int32_t* ints, float* reals, double* doubles, int& usage_code, int& sort,
            int& status) {
  CLINEXT(source, name, length, sort, nargs, usage_code, status);
  if (status != 0) return;
  for (int a = 1; a <= nargs; ++a) {
    const size_t i = static_cast<size_t>(a - 1);
    const Record r = fetch(a, "CLIGET");
    types[i] = r[0];
    const int t = r[0];
    if (t == T_INTEGER || t == T_KEYWORD) {
      ints[i] = r[1];
    } else if (t == T_REAL || t == T_ANGLE) {
      std::memcpy(&reals[i], &r[1], sizeof(float));
    } else if (t == T_DOUBLE || t == T_VALUE) {
      doubles[i] = get_double(&r[2]);
    } else if (is_text_type(t) || t < 0) {
      // texts is one block of fields text_length wide: argument 3 with a width of 20 starts at
      // offset 40.
      STRCH(&r[1], TEXT_ARG, texts + i * static_cast<size_t>(text_length), text_length);
    }
  }
}

// Returns word 0 as stored, so a "*" answer shows as the negated type, for example -9 for a box.
void CLIKND(const int& arg, int& type) { type = fetch(arg, "CLIKND")[0]; }

void CLIINT(const int& arg, int& value) {
  const Record r = fetch(arg, "CLIINT");
  if (r[0] != T_INTEGER && r[0] != T_KEYWORD) mismatch("CLIINT");
  value = r[1];
}

// ANGLE shares this getter because both types are stored as a float; CLIDBL rejects them.
void CLIREL(const int& arg, float& value) {
  const Record r = fetch(arg, "CLIREL");
  if (r[0] != T_REAL && r[0] != T_ANGLE) mismatch("CLIREL");
  std::memcpy(&value, &r[1], sizeof value);
}

void CLIDBL(const int& arg, double& value) {
  const Record r = fetch(arg, "CLIDBL");
  if (r[0] != T_DOUBLE && r[0] != T_VALUE) mismatch("CLIDBL");
  value = get_double(&r[2]);
}

void CLISTR(const int& arg, char* text, int length) {
  const Record r = fetch(arg, "CLISTR");
  // A negative type is let through because a "*" answer is stored as text whatever the slot's type
  // was.
  if (!is_text_type(r[0]) && r[0] >= 0) mismatch("CLISTR");
  STRCH(&r[1], TEXT_ARG, text, length);
}

void CLIBOX(const int& arg, double* box) {
  const Record r = fetch(arg, "CLIBOX");
  if (r[0] != T_BOX) {
    mesrtnC("CLIBOX");
    mesintC(arg);
    mesintC(r[0]);
    fatalC("Argument type mis-match on %1%: got %2%, expected 9.", 0);
  }
  for (int q = 0; q < 4; ++q) box[q] = get_double(&r[2 + 2 * static_cast<size_t>(q)]);
}

void CLIPNT(const int& arg, double* xy) {
  const Record r = fetch(arg, "CLIPOINT");
  if (r[0] != T_XY) mismatch("CLIPNT");
  xy[0] = get_double(&r[2]);
  xy[1] = get_double(&r[4]);
}

// count includes the closing point, so a triangle typed with three points returns 4. points must
// hold 2 * count doubles, up to 1000, as nothing is checked here; a skipped optional polygon
// returns 0 and writes none.
void CLIPLY(const int& arg, int& count, double* points) {
  const Record r = fetch(arg, "CLIPLY");
  if (r[0] != T_POLYGON) mismatch("CLIPLY");
  count = r[1];
  for (int q = 0; q < 2 * count; ++q) points[q] = get_double(&r[2 + 2 * static_cast<size_t>(q)]);
}

// Looks the name up without listing, so an ambiguous abbreviation is reported as not found. If one
// usage fails to decode, nothing is printed beyond that failure's messages.
void CLISHW(const char* name, int length) {
  const std::string n = f772c(name, length);
  const int first = n.empty() ? -1 : match_command(n, false);
  if (first < 0) {
    meschrC(n.c_str(), 0);
    nonftlC("%1% not found", 0);
    return;
  }
  const std::string command = upper(entry_name(usgcmn.entries[static_cast<size_t>(first)]));
  const std::vector<int> ids = usages_of(first);
  std::vector<Usage> usages(ids.size());
  for (size_t q = 0; q < ids.size(); ++q)
    if (decode_usage(entry_text(ids[q]), usages[q]) != 0) return;
  std::vector<size_t> order(usages.size());
  for (size_t q = 0; q < order.size(); ++q) order[q] = q;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return usages[a].sort < usages[b].sort; });
  for (size_t q : order) show_usage(command, usages[q], "");
}

// Lists names that start with the prefix or that CHRMWD accepts; a blank prefix lists them all.
// Usages of one command are adjacent, so comparing with the last name kept is enough to show it
// once.
void USGLST(const char* prefix, int length) {
  const std::string p = upper(f772c(prefix, length));
  std::vector<std::string> names;
  for (const UsageEntry& e : usgcmn.entries) {
    const std::string n = entry_name(e);
    if (!names.empty() && names.back() == n) continue;
    if (!p.empty() && upper(n).compare(0, p.size(), p) != 0 &&
        !CHRMWD(n.c_str(), static_cast<int>(n.size()), p.c_str(), static_cast<int>(p.size())))
      continue;
    names.push_back(n);
  }
  if (names.empty() && !p.empty()) {
    meschrC(p.c_str(), 0);
    informC("No commands are available which match with %1%.", 0);
    return;
  }
  list_names(names);
}

void CLILIN(char* text, int length) {
  // Before the first CLINEXT the buffer holds zero bytes; filling it makes the caller get blanks.
  if (!current_line_set) std::memset(current_line, ' ', LINTRP_LINE);
  c2f77(std::string_view(current_line, LINTRP_LINE), text, length);
}

void CLIEND() {
  if (arg_channel) MVDEL(arg_channel);
  arg_channel = 0;
  arg_count = 0;
  USGEND();
}

// Codes 1, 2 and 3 report the settings of USGABR, USGOPT and USGGRF as 0 or 1, whatever nonzero
// value was stored.
int VALUSG(const int& code) {
  if (code < 1 || code > 3) fatalC("Invalid ICODE (VALUSG)", 0);
  return usgcmn.flags[code - 1] != 0 ? 1 : 0;
}

void USGABR(const int& value) { usgcmn.flags[0] = value; }
void USGOPT(const int& value) { usgcmn.flags[1] = value; }
void USGGRF(const int& value) { usgcmn.flags[2] = value; }

void PRSRST(const int& mode, char* text, int length, int& text_length, int& status) {
  int m = mode;
  if (m == 0) prscmn.held = 0;
  // With a token held, the rest of the line must begin with that token, so mode 1 becomes 2 and
  // LINRST starts at token_start instead of the cursor.
  if (prscmn.held && m == 1) m = 2;
  char line[LINTRP_LINE];
  int n = 0;
  LINRST(m, line, LINTRP_LINE, n, status);
  if (status != 0) {
    nonftlC("End of line encountered.", 0);
    status = -1;
    text_length = 0;
    return;
  }
  // The whole rest of the line has been handed out, so the token state is put at end of line.
  prscmn.code = TOKEN_EOL;
  text_length = std::min(n, length);
  c2f77(std::string_view(line, static_cast<size_t>(std::max(n, 0))), text, length);
}

// Mode 1 returns the line from the cursor and mode 2 from the start of the last token; any other
// mode reads a new line. Positions are 1-based: a cursor of 0 means no line is loaded, which makes
// modes 1 and 2 read one too, and LINTRP_LINE + 1 means it is used up, reported as status 1.
void LINRST(const int& mode, char* line, int length, int& line_length, int& status) {
  LintrpLine& lin = lintrp_line();
  status = 0;
  const int pos = mode == 2 ? lin.token_start : lin.cursor;
  if ((mode == 1 || mode == 2) && pos > LINTRP_LINE) {
    status = 1;
    line_length = 0;
    return;
  }
  if ((mode == 1 || mode == 2) && lin.cursor != 0 && pos >= 1) {
    const std::string rest(lin.line + pos - 1, static_cast<size_t>(LINTRP_LINE - pos + 1));
    line_length = std::min(LENCHR(rest.data(), static_cast<int>(rest.size())), length);
    c2f77(rest, line, length);
    lin.cursor = LINTRP_LINE + 1;
    lin.token_start = LINTRP_LINE + 1;
    return;
  }
  std::memset(lin.line, ' ', LINTRP_LINE);
  int st = 0;
  RDLINE(lin.line, LINTRP_LINE, st);
  if (st != 0) fatalC("END OF COMMAND FILE (LINRST)", 0);
  int n = LENCHR(lin.line, LINTRP_LINE);
  int p = 0;
  // The next line is read over the trailing backslash. The n != p test matters when that line is
  // blank: for "AB" and two backslashes, n is 4 and p becomes 3, a blank line leaves n at 3, and
  // the loop stops rather than take the first backslash for another continuation.
  while (n > 0 && lin.line[n - 1] == '\\' && n != p) {
    lin.line[n - 1] = ' ';
    p = n - 1;
    PRMSTR("/&", 2, 0);
    RDLINE(lin.line + p, LINTRP_LINE - p, st);
    // End of input inside a continuation is not fatal, unlike on the first read; the part already
    // gathered is returned.
    if (st != 0) break;
    n = LENCHR(lin.line, LINTRP_LINE);
  }
  lin.length = n;
  line_length = std::min(n, length);
  c2f77(std::string_view(lin.line, static_cast<size_t>(n)), line, length);
  // The caller received the complete line, so both positions go past its end and a following mode
  // 1 or 2 call reports that nothing is left.
  lin.cursor = LINTRP_LINE + 1;
  lin.token_start = LINTRP_LINE + 1;
}
