// Font index: which outline fonts exist, where their files are, the names
// (and so the kernel font numbers) they are reached by, the font sets whose
// members share one text, and the current font selection.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum FontType { FONT_INTELLIFONT = 0, FONT_POSTSCRIPT = 1, FONT_TRUETYPE = 2, FONT_IGL = 3 };

// Field sizes of the index records: longer texts are refused.
constexpr size_t kFontNameMax = 63;
constexpr size_t kFontValueMax = 127;
constexpr size_t kFontPathMax = 255;
constexpr int kFontSetMembers = 8;

struct FontVariable {
  std::string name;
  std::string value;
};

struct IndexFont {
  int type = 0;
  std::vector<std::string> names;          // newest first; the font line's name is last
  std::vector<FontVariable> variables;     // newest first
  std::string path;                        // after environment expansion
  int number = 0;                          // Intellifont typeface number (type 0 only)
  // Intellifont only, filled by the directory builder.
  int32_t directory_offset = 0;
  int16_t directory_size = 0;
  int16_t byte_order = 0;                  // format bits: 0, 0x1000 or 0x2000
  int16_t name_offset = 0;
};

struct FontSet {
  std::vector<std::string> names;          // newest first; the set line's name is last
  std::vector<IndexFont*> members;         // 1..8
  std::vector<std::string> member_names;   // the name each member was given by
};

struct FontSelection {
  std::vector<IndexFont*> members;         // empty: nothing selected
  std::vector<std::string> member_names;
};

// The index's fonts and sets, newest first, and the current selection
// (read by the directory builder and the test driver).
std::vector<std::unique_ptr<IndexFont>>& fontindex_fonts();
const std::vector<std::unique_ptr<FontSet>>& fontindex_sets();
const FontSelection& fontindex_selection();

// Reads the index file in two passes (fonts and variables, then sets); bad
// lines are reported and skipped. 0 read, 2 the file cannot be opened.
int fontindex_read(const std::string& path);
void fontindex_clear();
// 1 name taken; with a path: 5 bad type, 4 no memory; without a path (an
// alias of the newest font): 2 no font, 3 newest font of another type.
int fontindex_add_font(int type, const std::string& name, const std::string* path, int number);
// 1 no font, 2 no memory.
int fontindex_add_variable(const std::string& name, const std::string& value);
// 1 both absent, 2 set name taken, 3 member no font, 4 member an IGL font,
// 5 no memory, 6 no set, 7 newest set full.
int fontindex_add_set(const std::string* set_name, const std::string* member);
// Letters a-z upper-cased and every blank removed, in place.
void fontname_normalise(std::string& name);
// 0 found, 1 not found.
int fontindex_find_font(const std::string& name, int& type, std::string& path, int& number);
// 0 when the name as given is the cached name, a set name or a font name.
int fontindex_known(const std::string& name);
// 0 found, 1 no such font, 2 no such variable.
int fontindex_variable(const std::string& font_name, const std::string& variable, std::string& value);
// The Intellifont typeface number, else the first of the font's names that
// reads as a decimal number, else 0.
int fontindex_number(const IndexFont& font);
// 1 count outside 1..8, 2 a name is no font, 3 a name is an IGL font.
int fontindex_select(int count, const std::vector<std::string>& names);
// 1 m outside 1..8, 2 nothing selected; a member past the count is member 1.
int fontindex_member(int m, int& type, std::string& path, int& number);
// The n-th font (0 newest) with its newest name; 1 when there is none.
int fontindex_font_at(int n, std::string& name, int& type, std::string& path, int& number);
// 1 no n-th font, 2 no such variable (names compared without case).
int fontindex_variable_at(int n, const std::string& variable, std::string& value);
// 0 when equal: length first, then the characters with a-z upper-cased.
int name_compare_nocase(std::string_view a, std::string_view b);

// Tokens of an index or code-set line: separated by blanks and tabs, a
// token opening with a quote runs to the same quote (or the line end)
// without the quotes, and "/*" at the start of a token ends the line.
struct LineToken {
  size_t start = 0;
  size_t length = 0;
  bool quoted = false;
  std::string_view text(std::string_view line) const { return line.substr(start, length); }
};
std::vector<LineToken> line_tokens(std::string_view line);
// Split of "NAME = value"; both lengths stay 0 when the line has no name,
// no '=' after it or nothing after the '='.
void line_variable(std::string_view line, size_t& name_start, size_t& name_length,
                   size_t& value_start, size_t& value_length);
// The message of a kind (0 variable, 1 type, 2 font, 3 font set) and the
// line as "   %4d : %s".
void fontindex_error(int kind, int line_number, std::string_view line);

// Reads a text file line by line in pieces of at most 255 characters, each
// piece counting as one line; the callback gets the piece without its line
// end and its number. False when the file cannot be opened.
bool read_line_pieces(const std::string& path,
                      const std::function<void(std::string_view, int)>& each);
