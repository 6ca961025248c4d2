// Font index file: the fonts, their names and variables, the font sets and
// the current selection, read from the index text file at engine start.
#include "fonts/font_index.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "vkbase/messages.h"
#include "vkbase/path_services.h"

namespace {

// Keeps one process-wide index of fonts, font sets and the current selection, filled by two passes
// over the same text file and then queried by name or position. The first pass builds fonts with
// their aliases and variables; the second resolves set members against the finished font list. New
// records go in at the front, so an alias, variable or extra member line attaches to the record at
// the front. Sets, selection and lookup cache hold plain pointers to fonts owned by the font list,
// so they must be dropped before it is. Stored names are normalised by the reading passes, and the
// lookups compare them exactly.
struct FontIndex {
  std::vector<std::unique_ptr<IndexFont>> fonts;  // newest first
  std::vector<std::unique_ptr<FontSet>> sets;     // newest first
  FontSelection selection;
  // Lookup cache: the last font found by name.
  std::string cached_name;
  // Borrowed from fonts, so it is valid only while that font stays in the list; null means the
  // cache is empty.
  IndexFont* cached_font = nullptr;
  int cached_number = 0;
};

// Built on the first call, so the index can be used without an explicit start and every caller
// shares the same one.
FontIndex& index() {
  static FontIndex ix;
  return ix;
}

// The position of a word is its FontType value, because read_font_line stores the loop index as
// the type; keep both in the same order.
constexpr const char* kTypeWords[] = {"INTELLIFONT", "POSTSCRIPT", "TRUETYPE", "IGL"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The comparison is exact, so the caller has to pass a normalised name. Aliases count as well as
// the name from the font line.
IndexFont* font_named(const std::string& name) {
  for (auto& f : index().fonts)
    for (const auto& n : f->names)
      if (n == name) return f.get();
  return nullptr;
}

FontSet* set_named(const std::string& name) {
  for (auto& s : index().sets)
    for (const auto& n : s->names)
      if (n == name) return s.get();
  return nullptr;
}

// The name must be in the form that later lookups compare with, which is the normalised one. The
// number is worked out here once, so a lookup can hand it back without scanning the names again.
void cache(const std::string& name, IndexFont* f) {
  FontIndex& ix = index();
  ix.cached_name = name;
  ix.cached_font = f;
  ix.cached_number = fontindex_number(*f);
}

// A whole token of decimal digits (with an optional sign).
bool decimal(std::string_view t, int& value) {
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  // The wide type and the check after each digit keep the sum from overflowing: 2147483647 passes
  // and 2147483648 is refused, with either sign. On a refusal value is left untouched.
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    if (v > 0x7FFFFFFFLL) return false;
  }
  value = static_cast<int>(t[0] == '-' ? -v : v);
  return true;
}

// First pass: variable and font lines.
void read_font_line(std::string_view line, int number) {
  const size_t special = line.find_first_of("/=");
  // Whichever of '/' and '=' comes first decides. An '=' behind a slash belongs to a path or a
  // comment, so "TRUETYPE A /x=b" is still read as a font line.
  if (special != std::string_view::npos && line[special] == '=') {
    size_t ns, nl, vs, vl;
    line_variable(line, ns, nl, vs, vl);
    // The length tests come first, so a text too long for its field never reaches the index. A
    // variable belongs to the newest font, so one that stands before the first font line is
    // reported as an error.
    if (nl == 0 || vl == 0 || nl > kFontNameMax || vl > kFontValueMax ||
        fontindex_add_variable(std::string(line.substr(ns, nl)), std::string(line.substr(vs, vl))) != 0)
      fontindex_error(0, number, line);
    return;
  }
  const std::vector<LineToken> tok = line_tokens(line);
  // Empty lines, comment lines and lines of a single word are passed over without a message.
  if (tok.size() < 2) return;
  const std::string_view word = tok[0].text(line);
  if (word == "FONTSET") return;
  int type = -1;
  for (int t = 0; t < 4; ++t)
    if (word == kTypeWords[t]) type = t;
  if (type < 0) {
    fontindex_error(1, number, line);
    return;
  }
  std::string name(tok[1].text(line));
  fontname_normalise(name);
  if (name.empty() || name.size() > kFontNameMax) {
    fontindex_error(2, number, line);
    return;
  }
  // A type and a name without a path make the name an alias of the newest font, which must be of
  // the same type.
  if (tok.size() == 2) {
    if (fontindex_add_font(type, name, nullptr, 0) != 0) fontindex_error(2, number, line);
    return;
  }
  int typeface = 0;
  // Only an Intellifont line needs a fourth token, its typeface number; for the other types a
  // fourth token is not looked at.
  if (type == FONT_INTELLIFONT && (tok.size() < 4 || !decimal(tok[3].text(line), typeface))) {
    fontindex_error(2, number, line);
    return;
  }
  // The limit is tested after the environment expansion, because the expanded path is what the
  // index stores.
  const std::string path = sub_env(std::string(tok[2].text(line)));
  if (path.size() > kFontPathMax || fontindex_add_font(type, name, &path, typeface) != 0)
    fontindex_error(2, number, line);
}

// Second pass: font set lines. Set and member names are normalised like
// font names, so sets are found by the names requests are made with.
void read_set_line(std::string_view line, int number) {
  if (line.find('=') != std::string_view::npos) return;
  const std::vector<LineToken> tok = line_tokens(line);
  if (tok.size() < 2 || tok[0].text(line) != "FONTSET") return;
  std::string set(tok[1].text(line));
  fontname_normalise(set);
  const bool set_ok = !set.empty() && set.size() <= kFontNameMax;
  // With no members listed, the name becomes a further name of the newest set.
  if (tok.size() == 2) {
    if (!set_ok || fontindex_add_set(&set, nullptr) != 0) fontindex_error(3, number, line);
    return;
  }
  // The first member goes in together with the set name and so creates the set; later ones pass a
  // null name and are appended. "FONTSET S A B" becomes the calls (S, A) and (null, B). A refused
  // member is reported and the loop goes on.
  for (size_t i = 2; i < tok.size(); ++i) {
    std::string member(tok[i].text(line));
    fontname_normalise(member);
    const bool first = i == 2;
    if ((first && !set_ok) || fontindex_add_set(first ? &set : nullptr, &member) != 0)
      fontindex_error(3, number, line);
  }
}

}  // namespace

std::vector<std::unique_ptr<IndexFont>>& fontindex_fonts() { return index().fonts; }
const std::vector<std::unique_ptr<FontSet>>& fontindex_sets() { return index().sets; }
const FontSelection& fontindex_selection() { return index().selection; }

bool read_line_pieces(const std::string& path,
                      const std::function<void(std::string_view, int)>& each) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char piece[256];
  int number = 0;
  while (std::fgets(piece, sizeof piece, f)) {
    std::string_view line(piece, std::strlen(piece));
    // The line feed has to go first, since in a CR LF ending the carriage return only becomes the
    // last character after that.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line, ++number);
  }
  std::fclose(f);
  return true;
}

int fontindex_read(const std::string& path) {
  // Clearing comes before the file is opened, so a file that cannot be opened leaves an empty
  // index, not the previous one.
  fontindex_clear();
  if (!read_line_pieces(path, read_font_line)) return 2;
  // Sets are read after the complete first pass, so a set line may name a font that is defined
  // further down in the file.
  if (!read_line_pieces(path, read_set_line)) return 2;
  return 0;
}

void fontindex_clear() {
  FontIndex& ix = index();
  // The selection, the cache and the sets point into the fonts, so they are emptied before the
  // fonts are destroyed.
  ix.selection = {};
  ix.cached_name.clear();
  ix.cached_font = nullptr;
  ix.cached_number = 0;
  ix.sets.clear();
  ix.fonts.clear();
}

int fontindex_add_font(int type, const std::string& name, const std::string* path, int number) {
  FontIndex& ix = index();
  if (font_named(name)) return 1;
  try {
    if (path) {
      if (type < 0 || type > 3) return 5;
      // The font is complete before it enters the list, so running out of memory leaves the index
      // as it was. Inserting moves only the owning pointers, not the fonts, so pointers held by
      // sets, selection and cache stay valid.
      auto f = std::make_unique<IndexFont>();
      f->type = type;
      f->names.push_back(name);
      f->path = *path;
      f->number = type == FONT_INTELLIFONT ? number : 0;
      ix.fonts.insert(ix.fonts.begin(), std::move(f));
      return 0;
    }
    if (ix.fonts.empty()) return 2;
    IndexFont& newest = *ix.fonts.front();
    if (newest.type != type) return 3;
    // Putting the alias in front makes it the name fontindex_font_at reports and the first one
    // fontindex_number tries.
    newest.names.insert(newest.names.begin(), name);
    return 0;
  } catch (const std::bad_alloc&) {
    return 4;
  }
}

int fontindex_add_variable(const std::string& name, const std::string& value) {
  FontIndex& ix = index();
  if (ix.fonts.empty()) return 1;
  try {
    auto& vars = ix.fonts.front()->variables;
    // The newest value stands first and the lookups stop at the first match, so a repeated
    // variable overrides the earlier one.
    vars.insert(vars.begin(), FontVariable{name, value});
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

int fontindex_add_set(const std::string* set_name, const std::string* member) {
  FontIndex& ix = index();
  if (!set_name && !member) return 1;
  // Name and member are checked before anything is changed, so a refused call leaves the sets
  // untouched.
  if (set_name && set_named(*set_name)) return 2;
  IndexFont* font = nullptr;
  if (member) {
    font = font_named(*member);
    if (!font) return 3;
    if (font->type == FONT_IGL) return 4;
  }
  try {
    // Both arguments start a new set, a set name alone adds a name to the newest set, and a member
    // alone extends that set.
    if (set_name && member) {
      auto s = std::make_unique<FontSet>();
      s->names.push_back(*set_name);
      s->members.push_back(font);
      s->member_names.push_back(*member);
      ix.sets.insert(ix.sets.begin(), std::move(s));
      return 0;
    }
    if (ix.sets.empty()) return 6;
    FontSet& newest = *ix.sets.front();
    if (set_name) {
      newest.names.insert(newest.names.begin(), *set_name);
      return 0;
    }
    if (newest.members.size() >= kFontSetMembers) return 7;
    // members and member_names run in parallel: the same position in both describes the same
    // member.
    newest.members.push_back(font);
    newest.member_names.push_back(*member);
  } catch (const std::bad_alloc&) {
    return 5;
  }
  return 0;
}

// Only the space character is dropped, so a tab stays, and bytes outside a-z are kept: "Times New"
// becomes "TIMESNEW".
void fontname_normalise(std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  name = out;
}

int fontindex_find_font(const std::string& name, int& type, std::string& path, int& number) {
  FontIndex& ix = index();
  std::string n = name;
  fontname_normalise(n);
  // The pointer test is needed because an empty cache has an empty name, which an empty request
  // would otherwise match.
  IndexFont* f = (ix.cached_font && n == ix.cached_name) ? ix.cached_font : font_named(n);
  if (!f) return 1;
  // Storing again after a hit works the number out anew, so an alias added since the last lookup
  // is taken into account.
  cache(n, f);
  type = f->type;
  path = f->path;
  number = ix.cached_number;
  return 0;
}

int fontindex_known(const std::string& name) {
  FontIndex& ix = index();
  if (ix.cached_font && name == ix.cached_name) return 0;
  if (set_named(name)) return 0;
  if (IndexFont* f = font_named(name)) {
    cache(name, f);
    return 0;
  }
  return 1;
}

int fontindex_variable(const std::string& font_name, const std::string& variable, std::string& value) {
  std::string n = font_name;
  fontname_normalise(n);
  const IndexFont* f = font_named(n);
  if (!f) return 1;
  // Variable names are compared with case here, while fontindex_variable_at ignores it.
  for (const auto& v : f->variables)
    if (v.name == variable) {
      value = v.value;
      return 0;
    }
  return 2;
}

int fontindex_number(const IndexFont& font) {
  if (font.type == FONT_INTELLIFONT) return font.number;
  for (const auto& n : font.names) {
    int v = 0;
    // Leading digits are enough for a match, so a name "12ABC" gives 12; names without a leading
    // number are skipped.
    if (std::sscanf(n.c_str(), "%d", &v) == 1) return v;
  }
  return 0;
}

int fontindex_select(int count, const std::vector<std::string>& names) {
  FontIndex& ix = index();
  if (count < 1 || count > kFontSetMembers || names.size() < static_cast<size_t>(count)) return 1;
  // A single name is tried as a set first, so a set wins over a font of the same name.
  if (count == 1) {
    std::string n = names[0];
    fontname_normalise(n);
    if (const FontSet* s = set_named(n)) {
      ix.selection.members = s->members;
      ix.selection.member_names = s->member_names;
      return 0;
    }
  }
  // The choice is collected apart and moved in at the end, so a bad name leaves the previous
  // selection in force.
  FontSelection chosen;
  for (int i = 0; i < count; ++i) {
    std::string n = names[i];
    fontname_normalise(n);
    IndexFont* f = font_named(n);
    if (!f) return 2;
    if (f->type == FONT_IGL) return 3;
    chosen.members.push_back(f);
    chosen.member_names.push_back(n);
  }
  ix.selection = std::move(chosen);
  return 0;
}

int fontindex_member(int m, int& type, std::string& path, int& number) {
  const FontSelection& sel = index().selection;
  if (m < 1 || m > kFontSetMembers) return 1;
  if (sel.members.empty()) return 2;
  const IndexFont* f = static_cast<size_t>(m) <= sel.members.size() ? sel.members[m - 1] : sel.members[0];
  type = f->type;
  path = f->path;
  number = fontindex_number(*f);
  return 0;
}

int fontindex_font_at(int n, std::string& name, int& type, std::string& path, int& number) {
  const auto& fonts = index().fonts;
  if (n < 0 || static_cast<size_t>(n) >= fonts.size()) return 1;
  const IndexFont& f = *fonts[n];
  name = f.names.front();
  type = f.type;
  path = f.path;
  number = fontindex_number(f);
  return 0;
}

int fontindex_variable_at(int n, const std::string& variable, std::string& value) {
  const auto& fonts = index().fonts;
  if (n < 0 || static_cast<size_t>(n) >= fonts.size()) return 1;
  for (const auto& v : fonts[n]->variables)
    if (name_compare_nocase(v.name, variable) == 0) {
      value = v.value;
      return 0;
    }
  return 2;
}

int name_compare_nocase(std::string_view a, std::string_view b) {
  // Length decides before content, so the order is not alphabetical: "B" comes before "AA".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c); };
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]) ? -1 : 1;
  return 0;
}

std::vector<LineToken> line_tokens(std::string_view line) {
  std::vector<LineToken> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    if (line.compare(i, 2, "/*") == 0) break;
    const char c = line[i];
    if (c == '"' || c == '\'') {
      size_t close = line.find(c, i + 1);
      size_t end = close == std::string_view::npos ? line.size() : close;
      out.push_back({i + 1, end - i - 1, true});
      // Reading resumes right behind the closing quote, so text that follows it without a blank
      // starts a new token. Two quotes in a row give a token of length 0.
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !is_blank(line[end])) ++end;
    out.push_back({i, end - i, false});
    i = end;
  }
  return out;
}

void line_variable(std::string_view line, size_t& name_start, size_t& name_length,
                   size_t& value_start, size_t& value_length) {
  // The results stay 0 until the whole line has proved good, so a caller need only test the
  // lengths.
  name_start = name_length = value_start = value_length = 0;
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  size_t end = i;
  while (end < line.size() && !is_blank(line[end]) && line[end] != '=') ++end;
  if (end == i) return;
  // The '=' must follow the name (blanks between allowed).
  size_t eq = end;
  while (eq < line.size() && is_blank(line[eq])) ++eq;
  if (eq >= line.size() || line[eq] != '=') return;
  size_t v = eq + 1;
  while (v < line.size() && is_blank(line[v])) ++v;
  size_t stop = line.find("/*", v);
  if (stop == std::string_view::npos) stop = line.size();
  while (stop > v && is_blank(line[stop - 1])) --stop;
  if (stop == v) return;
  name_start = i;
  name_length = end - i;
  value_start = v;
  value_length = stop - v;
}

void fontindex_error(int kind, int line_number, std::string_view line) {
  static constexpr const char* kTexts[] = {
      "FONTINDEX: INVALID VARIABLE DECLARATION", "FONTINDEX: INVALID FONT TYPE",
      "FONTINDEX: INVALID FONT DEFINITION", "FONTINDEX: INVALID FONT SET DEFINITION"};
  if (kind < 0 || kind > 3) return;
  informC(kTexts[kind], -1);
  char head[32];
  std::snprintf(head, sizeof head, "   %4d : ", line_number);
  const std::string text = head + std::string(line);
  // The line is the user's text: shown as it stands, placeholders untouched.
  prmstrC(text.c_str(), 0);
}
