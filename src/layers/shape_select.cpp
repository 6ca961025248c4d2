// Selection of shape-file records by a logical expression over their
// attribute values: tokens, constants, value lists and items entered into
// shared tables, the postfix form and type check over the feature
// library's element stack, and the evaluation for each record.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "layers/shp_driver.h"
#include "vkbase/bitsets.h"
#include "vkbase/chars.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/expressions.h"

namespace {

constexpr int kText = 320;      // string constants and tokens
constexpr int kElements = 80;   // at most 79 tokens and the end element
constexpr int kStrings = 100, kNumbers = 1000, kItems = 100, kLists = 100;
// An accepted list holds at most 20 elements and the entry after them is its terminator, so the
// room must stay larger than kListMax.
constexpr int kListRoom = 30, kListMax = 20, kListElement = 80;

// The order of the values matters. Kinds from K_NUMBER up are operands, kinds 1 to 3 are
// operators, and the negative parentheses are dropped when the postfix form is written, because
// only kinds above 0 are copied out.
enum : int32_t { K_RPAR = -2, K_LPAR = -1, K_END = 0, K_ARITH = 1, K_REL = 2, K_LOGIC = 3, K_NUMBER = 4,
                 K_STRING = 5, K_ITEM = 6, K_LIST = 7, K_LOGICAL = 8, K_RESULT = 9 };
// The two list types exist only as operands of IN. A whole expression must come out as one of the
// first three.
enum : int { T_NUMERIC = 1, T_LOGICAL = 2, T_CHARACTER = 3, T_NUMLIST = 4, T_STRLIST = 5 };

// The text is blank-filled to its full width, so two entries can be compared as whole fields. A
// slot whose use count is 0 is free, and its old text is simply overwritten.
struct string_slot {
  char text[kText];
  int length = 0;
  int use = 0;
};
// Unlike strings and numbers, items are not shared: each mention of a column takes a slot of its
// own.
struct item_slot {
  int name = 0;  // string constant holding the name as written
  int type = 0;  // column type code
  int use = 0;
};
// The constants of a list live in the shared string or number table. The list holds only their
// indexes and one use count for each, which must be given back when the list goes.
struct list_slot {
  bool used = false;
  bool strings = false;
  std::array<std::pair<int, int>, kListRoom> elements{};  // (low, high or -1); low 0 ends
};

// The tables of the run; entries are counted from 1.
struct shptrndat {
  std::array<string_slot, kStrings> strings;
  std::array<double, kNumbers> numbers{};
  std::array<int, kNumbers> number_use{};
  std::array<item_slot, kItems> items;
  std::array<list_slot, kLists> lists;
  bool parsing = false;
  bool messages = true;
};
// One set of tables serves the whole program, and the element stack is shared too, so one
// expression must be parsed, evaluated and released before the next is begun.
shptrndat g;

// What one expression holds in the tables, released when it is done.
std::vector<trnelm> g_held;

void message(const char* text) {
  if (g.messages) nonftlC(text, 0);
}

// The position in the table, counted from 1, is the operator code used in the type check and in
// SHPARI: / is 3, ** is 5, LN is 6. Reordering the words would change their meaning.
const char* const kArith[] = {"+", "-", "/", "*", "**", "LN", "WD"};
const char* const kRelWords[] = {"EQ", "NE", "GE", "LE", "GT", "LT", "CN", "NC", "IN", "LK"};
const char* const kRelSymbols[] = {"=", "<>", ">=", "<=", ">", "<", "^="};
// Gives each symbol the code of its word in kRelWords; both <> and ^= map to 2, the code of NE.
const int kRelSymbolValues[] = {1, 2, 3, 4, 5, 6, 2};
const char* const kLogicWords[] = {"AND", "OR", "XOR", "NOT"};
const char* const kLogicSymbols[] = {"&", "|", "||", "^"};

// Positions count from 1 so that 0 can mean no match, which lets SHPELM test the result directly
// in its if conditions.
template <size_t N>
int position_in(const char* const (&table)[N], const std::string& token) {
  for (size_t i = 0; i < N; ++i)
    if (token == table[i]) return static_cast<int>(i) + 1;
  return 0;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// A numeric constant: its index, 0 when the text is neither a number nor a
// date, -1 when the table is full (reported).
int SHPNUM(const std::string& text) {
  double v = 0;
  int st = 0;
  DECSTR(text.data(), static_cast<int>(text.size()), v, st);
  // A date is tried only after the text has failed as a plain number, and both end up as a double
  // in the same table.
  if (st != 0) TRNDTE(text.data(), static_cast<int>(text.size()), v, st);
  if (st != 0) return 0;
  // Takes the first slot that is free or already holds the value. A constant used twice normally
  // shares one slot with a use count of 2; if an earlier slot has been freed, the value goes there
  // instead and is counted separately.
  for (int i = 0; i < kNumbers; ++i)
    if (g.number_use[static_cast<size_t>(i)] == 0 || g.numbers[static_cast<size_t>(i)] == v) {
      g.numbers[static_cast<size_t>(i)] = v;
      ++g.number_use[static_cast<size_t>(i)];
      return i + 1;
    }
  message("** TOO MANY NUMERICAL CONSTANTS **");
  return -1;
}

// A string constant of a text and length: its index, or -1 (reported).
int enter_string(const char* text, int length) {
  // Longer text is cut to 320 characters, which keeps the copy below inside the field.
  length = std::clamp(length, 0, kText);
  char field[kText];
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, text, static_cast<size_t>(length));
  for (int i = 0; i < kStrings; ++i) {
    string_slot& s = g.strings[static_cast<size_t>(i)];
    // The length is compared as well as the padded text, since texts that differ only in trailing
    // blanks have identical fields.
    if (s.use == 0 || (s.length == length && std::memcmp(s.text, field, sizeof field) == 0)) {
      std::memcpy(s.text, field, sizeof field);
      s.length = length;
      ++s.use;
      return i + 1;
    }
  }
  message("** TOO MANY STRING CONSTANTS **");
  return -1;
}

// A quoted text, its quotes removed.
int SHPSTQ(const std::string& token) {
  char field[kText];
  c2f77(token, field, kText);
  CHRUNQ(field, kText);
  const std::string text = f772c(field, kText);
  return enter_string(text.data(), static_cast<int>(text.size()));
}

// A word as written.
int SHPSTR(const std::string& word) {
  const std::string text = f772c(word.data(), static_cast<int>(std::min<size_t>(word.size(), kText)));
  return enter_string(text.data(), static_cast<int>(text.size()));
}

// An item of the shape file: its index; 0 when the file has no such column
// (reported); -1 when the table is full (reported).
int SHPITM(int cursor, const std::string& upper, const std::string& word) {
  int type = 0;
  SHP_COLUMN_TYPE_F(cursor, upper.data(), static_cast<int>(upper.size()), type);
  // The caller takes 0 as a cue to treat the word as text, so an unquoted word used as a string
  // still brings up this message when messages are on.
  if (type <= 0) {
    meschrC(word.c_str(), 0);
    message("** ITEM \"%1%\" NOT FOUND **");
    return 0;
  }
  for (int i = 0; i < kItems; ++i) {
    item_slot& it = g.items[static_cast<size_t>(i)];
    if (it.use == 0) {
      // The name stays 0 until SHPELM has entered the word as a string; item_value needs it set
      // before it can read the column.
      it = item_slot{0, type, 1};
      return i + 1;
    }
  }
  message("** TOO MANY ITEMS **");
  return -1;
}

// A value list in braces: its index (negative for a list of strings) and
// status 0, or status -1 no free list, -2 unclosed, -3 too many elements,
// -4 a bad element.
int SHPLST(const std::string& token, int& status) {
  status = 0;
  int slot = -1;
  for (int i = 0; i < kLists; ++i)
    if (!g.lists[static_cast<size_t>(i)].used) {
      slot = i;
      break;
    }
  if (slot < 0) {
    message("** TOO MANY LISTS **");
    status = -1;
    return 0;
  }
  list_slot& l = g.lists[static_cast<size_t>(slot)];
  // The slot is cleared but not yet marked used. That happens only after the closing brace, so a
  // list that fails leaves its slot free.
  l = list_slot{};
  // The character right after the brace settles the kind for the whole list, and every element is
  // then entered in that way.
  l.strings = token.size() > 1 && is_quote(token[1]);
  // The constants entered so far, released again when the list fails.
  auto fail = [&](int code) {
    for (const auto& [lo, hi] : l.elements) {
      for (int k : {lo, hi}) {
        // Skips the end mark 0 and the -1 that stands for no upper bound, as neither refers to a
        // table entry.
        if (k <= 0) continue;
        if (l.strings) --g.strings[static_cast<size_t>(k) - 1].use;
        else --g.number_use[static_cast<size_t>(k) - 1];
      }
    }
    l = list_slot{};
    status = code;
    return 0;
  };
  auto enter = [&](const std::string& text) { return l.strings ? SHPSTQ(text) : SHPNUM(text); };
  size_t i = 1;
  int count = 0;
  for (;;) {
    while (i < token.size() && (token[i] == ' ' || token[i] == ',')) ++i;
    if (i >= token.size()) {
      message("** Unclosed List **");
      return fail(-2);
    }
    if (token[i] == '}') break;
    std::string low, high;
    std::string* part = &low;
    char quote = 0;
    // Reads one element up to a blank, comma or brace outside quotes. The first -> outside quotes
    // switches to the upper bound: 5->9 gives low 5 and high 9, while in -5->-1 the minus signs
    // stay in the numbers because no > follows them.
    for (; i < token.size(); ++i) {
      const char c = token[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (is_quote(c)) {
        quote = c;
      } else if (c == ' ' || c == ',' || c == '}') {
        break;
      } else if (c == '-' && i + 1 < token.size() && token[i + 1] == '>' && part == &low) {
        part = &high;
        ++i;
        continue;
      }
      // Characters beyond 80 in either bound are dropped without a message.
      if (part->size() < kListElement) part->push_back(c);
    }
    // The count is tested before the element is written, so the 21st element is refused and the
    // index below never passes 19.
    if (++count > kListMax) {
      message("** More than 20 Elements in a List **");
      return fail(-3);
    }
    auto& e = l.elements[static_cast<size_t>(count) - 1];
    // The element is stored as soon as its low bound is entered, so that a failure in the high
    // bound finds it in the list and releases its use count.
    e = {enter(low), -1};
    if (e.first <= 0) {
      e = {0, -1};
      return fail(-4);
    }
    if (part == &high) {
      e.second = enter(high);
      if (e.second <= 0) {
        e.second = -1;
        return fail(-4);
      }
    }
  }
  l.elements[static_cast<size_t>(count)] = {0, -1};
  l.used = true;
  // The sign carries the kind of list from here on: the third slot gives 3 for numbers and -3 for
  // strings. Code that indexes the table must take the absolute value first.
  return l.strings ? -(slot + 1) : slot + 1;
}

// The next token from position `pos`; false at the end. status -1 when the
// token is too long or ends inside a quote or a brace (reported).
bool SHPTKN(const std::string& expr, size_t& pos, std::string& token, int& status) {
  status = 0;
  // Only blanks outside quotes and braces separate tokens. AREA > 10 is three tokens, but AREA>10
  // is a single one, and parentheses need blanks around them too.
  token.clear();
  while (pos < expr.size() && expr[pos] == ' ') ++pos;
  if (pos >= expr.size()) return false;
  char state[2];
  AQUOTE(0, ' ', 0, state, 2);
  const bool brace = expr[pos] == '{';
  bool open_brace = brace;
  while (pos < expr.size()) {
    const char c = expr[pos];
    // The quote state is asked for before the current character is fed in, so a closing brace
    // inside a quoted list element does not end the list.
    const bool in_quote = AQUOTE(9, ' ', 0, state, 2) == 1;
    if (c == ' ' && !in_quote && !open_brace) break;
    if (token.size() >= kText - 1) {
      message("** Token too long **");
      status = -1;
      // Returns true although the token is bad, since false is reserved for the end of the
      // expression; the caller must look at status first.
      return true;
    }
    token.push_back(c);
    ++pos;
    AQUOTE(1, c, 0, state, 2);
    if (brace && open_brace && c == '}' && !in_quote) open_brace = false;
  }
  if (AQUOTE(9, ' ', 0, state, 2) == 1 || open_brace) {
    message("** Unmatched quote in token **");
    status = -1;
  }
  return true;
}

// Classify a token into element `n`; false when classification fails.
bool SHPELM(int cursor, const std::string& token, int n, std::array<trnelm, kElements>& e) {
  // The last element is never filled, so that an end element always follows the tokens.
  if (n >= kElements - 1) {
    message("** Too many elements in expression **");
    return false;
  }
  char field[128];
  c2f77(std::string_view(token).substr(0, 128), field, 128);
  CHRFCS(field, 128);
  const std::string upper = f772c(field, 128) + token.substr(std::min<size_t>(token.size(), 128));
  trnelm& el = e[static_cast<size_t>(n)];
  // Records elements that own a table entry, so that SHPREL can release them even when parsing
  // fails later. Operators, parentheses and logical constants carry their value in the element
  // itself and are not held.
  auto hold = [&](int32_t kind, int32_t value) {
    el = {kind, value};
    g_held.push_back(el);
    return true;
  };
  // Operators are matched before columns, so a column whose name is an operator word, such as IN
  // or OR, cannot be reached as an item. A lone + or - is also settled here, before the test for
  // numbers.
  if (int v = position_in(kArith, upper)) return el = {K_ARITH, v}, true;
  if (int v = position_in(kRelWords, upper)) return el = {K_REL, v}, true;
  if (int v = position_in(kRelSymbols, token)) return el = {K_REL, kRelSymbolValues[v - 1]}, true;
  if (int v = position_in(kLogicWords, upper)) return el = {K_LOGIC, v}, true;
  if (int v = position_in(kLogicSymbols, upper)) return el = {K_LOGIC, v}, true;
  if (token == "(") return el = {K_LPAR, 0}, true;
  if (token == ")") return el = {K_RPAR, 0}, true;
  if (upper == ".FALSE." || upper == ".TRUE.") return el = {K_LOGICAL, upper == ".TRUE." ? 1 : 0}, true;
  if (std::strchr("0123456789-.+", token[0]) && token.find(',') == std::string::npos && token != ".") {
    const int k = SHPNUM(token);
    if (k < 0) return false;
    // A result of 0 falls through, so a word that merely starts with a digit or sign can still be
    // a column name or text.
    if (k > 0) return hold(K_NUMBER, k);
  }
  if (is_quote(token[0])) {
    const int k = SHPSTQ(token);
    return k > 0 && hold(K_STRING, k);
  }
  if (token[0] == '{') {
    int st = 0;
    const int k = SHPLST(token, st);
    return st == 0 && hold(K_LIST, k);
  }
  const int item = SHPITM(cursor, upper, token);
  if (item < 0) return false;
  if (item > 0) {
    const int name = SHPSTR(token);
    if (name < 0) {
      // The item is not in g_held yet, so SHPREL would not find it and its slot has to be freed
      // here.
      g.items[static_cast<size_t>(item) - 1].use = 0;
      return false;
    }
    g.items[static_cast<size_t>(item) - 1].name = name;
    return hold(K_ITEM, item);
  }
  const int k = SHPSTR(token);  // an unquoted word that names no column is text
  return k > 0 && hold(K_STRING, k);
}

// The postfix form, written over the elements from their start.
bool SHPPFX(std::array<trnelm, kElements>& e) {
  // Operator-precedence parsing: TRNREL compares the top of the stack with the next element, where
  // 1 means reduce, 99 a syntax error and anything else push. X GT 5 comes out as X 5 GT.
  TRNSIN();
  int st = 0;
  // An end element at the bottom of the stack pairs with the one after the tokens; meeting both at
  // once means the expression is complete.
  TRNPSH(trnelm{}, st);
  size_t in = 0, out = 0;
  for (;;) {
    trnelm top, cur = e[in];
    TRNTOP(top);
    if (top.kind == K_END && cur.kind == K_END) {
      e[out] = trnelm{};
      return true;
    }
    int r = TRNREL(top, cur);
    if (r == 99) break;
    if (r == 1) {
      for (;;) {
        trnelm popped;
        TRNPOP(popped);
        // Writing over the input works because only elements already read and pushed can be
        // popped, so out never gets ahead of in. Parentheses have negative kinds and vanish here.
        if (popped.kind > 0) e[out++] = popped;
        TRNTOP(top);
        r = TRNREL(top, popped);
        if (r == 99) {
          message("** SYNTAX ERROR **");
          return false;
        }
        if (r == -1) break;
      }
      // The input element has not been consumed; it is compared again with the new top of the
      // stack.
      continue;
    }
    TRNPSH(cur, st);
    if (st != 0 || ++in >= e.size()) break;
  }
  message("** SYNTAX ERROR **");
  return false;
}

// The one-operand operators are LN, WD and NOT. The type check and the evaluation both rely on
// this test to pop the right number of operands.
bool unary(const trnelm& op) {
  return (op.kind == K_ARITH && (op.value == 6 || op.value == 7)) || (op.kind == K_LOGIC && op.value == 4);
}

int operand_type(const trnelm& e) {
  switch (e.kind) {
    case K_NUMBER: return T_NUMERIC;
    case K_STRING: return T_CHARACTER;
    // Every column that is not COL_STRING counts as numeric.
    case K_ITEM: return g.items[static_cast<size_t>(e.value) - 1].type == COL_STRING ? T_CHARACTER : T_NUMERIC;
    case K_LIST: return e.value > 0 ? T_NUMLIST : T_STRLIST;
    case K_LOGICAL: return T_LOGICAL;
    default: return 0;
  }
}

// The type of the postfix form: 1 to 5, 0 for none, -1 wrong item type,
// -2 bad IN (both reported).
int SHPTYP(const std::array<trnelm, kElements>& e) {
  std::vector<int> types;
  int last = 0;
  for (const trnelm& el : e) {
    if (el.kind == K_END) break;
    if (el.kind >= K_NUMBER) {
      types.push_back(operand_type(el));
      continue;
    }
    const size_t need = unary(el) ? 1 : 2;
    if (types.size() < need) return 0;
    // The right operand lies on top of the stack and the left one beneath it; for a unary operator
    // only r is meaningful.
    const int r = types.back();
    types.pop_back();
    const int l = need == 2 ? types.back() : 0;
    if (need == 2) types.pop_back();
    int result = 0;
    const int op = el.value;
    if (el.kind == K_ARITH) {
      if (op == 6) result = r == T_NUMERIC ? T_NUMERIC : 0;
      else if (op == 7) result = r == T_CHARACTER ? T_NUMERIC : 0;
      else result = r == T_NUMERIC && l == T_NUMERIC ? T_NUMERIC : 0;
    } else if (el.kind == K_REL) {
      // EQ and NE accept any two operands of the same type, logical ones included; the four
      // ordering relations below refuse logical operands.
      if (op == 1 || op == 2) {
        result = r == l ? T_LOGICAL : 0;
      } else if (op >= 3 && op <= 6) {
        result = r == l && r != T_LOGICAL ? T_LOGICAL : 0;
      } else if (op == 9) {
        // Catches the operands written the wrong way round, as in {1,2} IN AREA; the list belongs
        // on the right.
        if ((r == T_NUMERIC && l == T_NUMLIST) || (r == T_CHARACTER && l == T_STRLIST)) {
          message("** Bad IN Syntax **");
          return -2;
        }
        const bool known = r == T_NUMERIC || r == T_CHARACTER || r == T_NUMLIST || r == T_STRLIST;
        result = !known || (r == T_NUMLIST && l == T_NUMERIC) || (r == T_STRLIST && l == T_CHARACTER) ? T_LOGICAL : 0;
      } else {
        // The remaining relations, CN, NC and LK, work on text only.
        result = r == T_CHARACTER && l == T_CHARACTER ? T_LOGICAL : 0;
      }
    } else if (el.kind == K_LOGIC) {
      result = r == T_LOGICAL && (op == 4 || l == T_LOGICAL) ? T_LOGICAL : 0;
    }
    if (result == 0) {
      message("** ERROR - Wrong Item Type. Cannot perform operation. **");
      return -1;
    }
    types.push_back(last = result);
  }
  // A complete expression leaves exactly one type. An empty expression leaves none, and two
  // operands without an operator leave two; both give 0, which SHPPRS reports as not an
  // expression.
  return types.size() == 1 ? types.back() : 0;
}

// Parse an expression into postfix form: status 0 and its type, or -1
// (-999 for an expression refused without a message).
void SHPPRS(int cursor, const std::string& expression, std::array<trnelm, kElements>& e, int& type, int& status) {
  std::string expr = expression;
  while (!expr.empty() && expr.back() == ' ') expr.pop_back();
  // Filling with end elements also supplies the terminator behind the last token.
  e.fill(trnelm{});
  type = 0;
  status = -1;
  if (expr.size() >= 2 && expr[0] == '^' && expr[1] != ' ') {
    status = -999;
    return;
  }
  g.parsing = true;
  size_t pos = 0;
  int n = 0, st = 0;
  std::string token;
  bool ok = true;
  while (ok && SHPTKN(expr, pos, token, st)) {
    if (st != 0) {
      message("** Unable to evaluate expression **");
      ok = false;
    } else {
      ok = SHPELM(cursor, token, n++, e);
    }
  }
  if (ok && (ok = SHPPFX(e))) {
    type = SHPTYP(e);
    if (type < 0) {
      // SHPTYP has already reported a negative type, so no second message is given. A list
      // standing alone passes the type check as type 4 or 5 and is refused in the next branch.
      ok = false;
    } else if (type != T_NUMERIC && type != T_LOGICAL && type != T_CHARACTER) {
      message("** NOT AN EXPRESSION **");
      ok = false;
    }
  }
  g.parsing = false;
  if (ok) status = 0;
}

// Arithmetic of number 2 (left) and number 1 (right); false on failure
// (reported).
bool SHPARI(int op, double n1, double n2, double& result) {
  switch (op) {
    // The right operand was popped first and is n1: for 10 - 3, n1 is 3 and n2 is 10, giving 7.
    case 2: result = n2 - n1; return true;
    case 3:
      if (n1 == 0) {
        message("** ATTEMPTED DIVIDE BY ZERO **");
        return false;
      }
      result = n2 / n1;
      return true;
    case 4: result = n2 * n1; return true;
    case 5:
      // A negative base is allowed with a whole exponent, so -2 to the power 3 gives -8, but with
      // exponent 0.5 there is no real result.
      if (n2 < 0 && n1 != std::floor(n1)) {
        message("** ATTEMPTED EXPONENTIATION OF A NEGATIVE NUMBER TO A FRACTIONAL POWER **");
        return false;
      }
      result = std::pow(n2, n1);
      return true;
    case 6:
      if (n1 <= 0) {
        message("** ATTEMPTED LOG OF A NON-POSITIVE NUMBER **");
        return false;
      }
      result = std::log(n1);
      return true;
    default: result = n2 + n1; return true;
  }
}

// Compares as if the shorter text were filled with blanks: AB equals AB followed by blanks, and
// sorts before ABC because a blank is below C. Bytes are compared unsigned, so codes above 127
// sort after ASCII.
int compare_padded(const char* a, int la, const char* b, int lb) {
  const int n = std::max(la, lb);
  for (int i = 0; i < n; ++i) {
    const unsigned char x = i < la ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char y = i < lb ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// 1.0 when the number or the text is in the list, else 0.0.
double SHPIN(int list, double number, const char* text, int length) {
  const list_slot& l = g.lists[static_cast<size_t>(std::abs(list)) - 1];
  for (int i = 0; i < kListMax; ++i) {
    const int lo = l.elements[static_cast<size_t>(i)].first, hi = l.elements[static_cast<size_t>(i)].second;
    if (lo == 0) break;
    if (l.strings) {
      const string_slot& a = g.strings[static_cast<size_t>(lo) - 1];
      const int c1 = compare_padded(text, length, a.text, a.length);
      // Ranges include both ends. The upper string is looked up only when there is one and the
      // text has reached the lower bound, since hi is -1 for a single value.
      if (hi < 0 ? c1 == 0 : c1 >= 0 && [&] {
            const string_slot& b = g.strings[static_cast<size_t>(hi) - 1];
            return compare_padded(text, length, b.text, b.length) <= 0;
          }())
        return 1.0;
    } else {
      const double a = g.numbers[static_cast<size_t>(lo) - 1];
      if (hi < 0 ? number == a : a <= number && number <= g.numbers[static_cast<size_t>(hi) - 1]) return 1.0;
    }
  }
  return 0.0;
}

struct text_value {
  char text[kText];
  int length = 0;
};

// An item's value for the current record; false when it cannot be read
// (-2 or -3 quietly; anything else ends the run).
bool item_value(int cursor, const trnelm& e, double& number, text_value* text) {
  const item_slot& it = g.items[static_cast<size_t>(e.value) - 1];
  const string_slot& name = g.strings[static_cast<size_t>(it.name) - 1];
  int type = 0, status = 0, got = 0;
  char buffer[kText];
  SHP_VALUE_F(cursor, name.text, name.length, type, number, buffer, kText, got, status);
  // The false travels up through SHPEVL to SHPSEL, so a record whose value gives one of these two
  // statuses is left unselected and the run goes on.
  if (status == -2 || status == -3) return false;
  if (status != 0) {
    mesrtnC("TAVEVL");
    fatalC("Illegal item type.", 0);
  }
  if (text) {
    std::memcpy(text->text, buffer, sizeof buffer);
    text->length = got;
  }
  return true;
}

// The value of the postfix form for the current record; false when the
// evaluation fails.
bool SHPEVL(int cursor, const std::array<trnelm, kElements>& e, double& value) {
  TRNSIN();
  int st = 0;
  TRNPSH(trnelm{}, st);
  // Stack elements hold only integers, so intermediate values are kept here and the stack carries
  // their index, counted from 0, in a K_RESULT element.
  std::vector<double> results;
  for (const trnelm& el : e) {
    if (el.kind == K_END) break;
    if (el.kind >= K_NUMBER) {
      TRNPSH(el, st);
      continue;
    }
    const int n = unary(el) ? 1 : 2;
    trnelm top;
    TRNTOP(top);
    // The right operand alone decides between the text and the numeric path. An operator's result
    // is a number, so K_RESULT takes the numeric path.
    const bool text_path = top.kind == K_STRING || (top.kind == K_LIST && top.value < 0) ||
                           (top.kind == K_ITEM && g.items[static_cast<size_t>(top.value) - 1].type == COL_STRING);
    double result = 0;
    if (text_path) {
      text_value t[2];
      int list = 0;
      // Operands come off in reverse, so t[0] is the right one and t[1] the left. For IN that
      // makes the list t[0], of which only the index is kept, and the tested text t[1].
      for (int k = 0; k < n; ++k) {
        trnelm p;
        TRNPOP(p);
        std::memset(t[k].text, ' ', kText);
        if (p.kind == K_STRING) {
          const string_slot& s = g.strings[static_cast<size_t>(p.value) - 1];
          std::memcpy(t[k].text, s.text, kText);
          t[k].length = s.length;
        } else if (p.kind == K_ITEM) {
          double unused = 0;
          if (!item_value(cursor, p, unused, &t[k])) return false;
        } else if (p.kind == K_LIST) {
          list = p.value;
        }
      }
      if (el.kind == K_REL && el.value == 9) {
        result = list < 0 ? SHPIN(list, 0, t[1].text, t[1].length) : 0.0;
      } else {
        TRNSTR(el.kind, el.value, t[0].text, t[1].text, kText, t[0].length, t[1].length, result, st);
        if (st != 0) return false;
      }
    } else {
      double num[2] = {};
      for (int k = 0; k < n; ++k) {
        trnelm p;
        TRNPOP(p);
        switch (p.kind) {
          case K_NUMBER: num[k] = g.numbers[static_cast<size_t>(p.value) - 1]; break;
          case K_ITEM:
            if (!item_value(cursor, p, num[k], nullptr)) return false;
            break;
          case K_RESULT: num[k] = results[static_cast<size_t>(p.value)]; break;
          // Logical constants give their 0 or 1, and a number list gives its index, which the IN
          // branch below takes from num[0].
          default: num[k] = p.value; break;
        }
      }
      if (el.kind == K_ARITH) {
        if (!SHPARI(el.value, num[0], num[1], result)) return false;
      } else if (el.kind == K_REL && el.value == 9) {
        result = num[0] > 0 ? SHPIN(static_cast<int>(num[0]), num[1], nullptr, 0) : 0.0;
      } else if (el.kind == K_REL) {
        TRNRLO(el.value, num[0], num[1], result, st);
        if (st != 0) return false;
      } else {
        TRNLOG(el.value, num[0], num[1], result, st);
        if (st != 0) return false;
      }
    }
    results.push_back(result);
    TRNPSH(trnelm{K_RESULT, static_cast<int32_t>(results.size() - 1)}, st);
  }
  trnelm last;
  // With operators, this is the last result; for an expression of a single operand, it is that
  // operand itself, still unevaluated.
  TRNPOP(last);
  // SHPONE: the value of an expression of one operand.
  switch (last.kind) {
    case K_RESULT: value = results[static_cast<size_t>(last.value)]; return true;
    case K_NUMBER: value = g.numbers[static_cast<size_t>(last.value) - 1]; return true;
    case K_ITEM: {
      text_value t;
      double number = 0;
      if (!item_value(cursor, last, number, &t)) return false;
      if (g.items[static_cast<size_t>(last.value) - 1].type != COL_STRING) {
        value = number;
        return true;
      }
      // A text cannot be returned as a double, so it is entered as a string constant and its index
      // becomes the value. Holding it lets SHPREL release it with the rest.
      const int k = enter_string(t.text, t.length);
      if (k < 0) return false;
      g_held.push_back(trnelm{K_STRING, k});
      value = k;
      return true;
    }
    case K_STRING:
    case K_LOGICAL:
    default: value = last.value; return true;
  }
}

// 1 when the current record is selected.
int SHPSEL(int cursor, int layer_cursor, const std::array<trnelm, kElements>& e) {
  double value = 0;
  if (!SHPEVL(cursor, e, value)) return 0;
  // The fraction is cut off before the test, so a value between 0 and 1 counts as not selected.
  const int v = static_cast<int>(static_cast<float>(value));
  if (v == 0) return 0;
  if (v != 1) {
    mesrtnC("TAVSEL");
    fatalC("EXPRESSION NOT OF TYPE LOGICAL", 0);
  }
  // A negative layer cursor means there is no search shape to apply and the expression alone
  // decides.
  if (layer_cursor < 0) return 1;
  int passes = 0;
  SHP_PASSES_SEARCH_F(cursor, layer_cursor, passes);
  return passes == 1 ? 1 : 0;
}

// Release what the expression holds in the tables.
void SHPREL() {
  for (const trnelm& el : g_held) {
    // List values may be negative, hence the absolute value. Every held element has a non-zero
    // index, so the subtraction does not wrap.
    const size_t k = static_cast<size_t>(std::abs(el.value)) - 1;
    if (el.kind == K_NUMBER) {
      --g.number_use[k];
    } else if (el.kind == K_STRING) {
      --g.strings[k].use;
    } else if (el.kind == K_ITEM) {
      item_slot& it = g.items[k];
      // An item owns a second entry, the string with its name, which is released along with it.
      if (it.name > 0) --g.strings[static_cast<size_t>(it.name) - 1].use;
      it = item_slot{};
    } else if (el.kind == K_LIST) {
      list_slot& l = g.lists[k];
      for (const auto& [lo, hi] : l.elements) {
        // Stops at the terminator; the entries behind it hold no constants.
        if (lo == 0) break;
        for (int c : {lo, hi}) {
          if (c <= 0) continue;
          if (l.strings) --g.strings[static_cast<size_t>(c) - 1].use;
          else --g.number_use[static_cast<size_t>(c) - 1];
        }
      }
      l = list_slot{};
    }
  }
  g_held.clear();
}

}  // namespace

void SHPINI() {
  // Drops all constants, items and lists at once without counting uses down, so elements parsed
  // earlier must not be evaluated afterwards.
  g = shptrndat{};
  g_held.clear();
  g.messages = true;
}

namespace {

// Open the shape file and parse the expression on its columns: status 0,
// -1 not parsed, -2 not logical, or the open's status. False when the file
// could not be opened; otherwise `close_parsed` ends the work.
bool open_and_parse(const char* name, int namelen, const char* expression, int exprlen, int& cursor,
                    std::array<trnelm, kElements>& e, int& status) {
  cursor = -1;
  SHP_OPEN_FILE_F(name, namelen, cursor, status);
  if (status != 0) {
    meschrC(f772c(name, namelen).c_str(), 0);
    informC("Cannot open shape file %1%", 0);
    return false;
  }
  int type = 0, st = 0;
  SHPPRS(cursor, std::string(expression, static_cast<size_t>(std::max(exprlen, 0))), e, type, st);
  // The -999 of a refused expression is folded into -1 here, so callers do not see it.
  status = st != 0 ? -1 : type != T_LOGICAL ? -2 : 0;
  return true;
}

void close_parsed(int cursor) {
  int closed = 0;
  SHP_CLOSE_F(cursor, closed);
  // Must come after the last evaluation, because the parsed elements refer to table entries that
  // may be reused once released.
  SHPREL();
}

}  // namespace

int shape_query_check(const char* name, const char* expression) {
  // Null arguments are treated as empty strings.
  const std::string file = name ? name : "", text = expression ? expression : "";
  int cursor = -1, status = 0;
  std::array<trnelm, kElements> e;
  if (open_and_parse(file.c_str(), static_cast<int>(file.size()), text.c_str(), static_cast<int>(text.size()),
                     cursor, e, status))
    close_parsed(cursor);
  // Gives 0 only for a file that opens and an expression that is logical on its columns; no record
  // is evaluated.
  return status;
}

void SHAPESELECT(const char* name, int namelen, const int& layer_cursor, const char* expression, int exprlen,
                 const int& bitmap, int& status) {
  int cursor = -1;
  std::array<trnelm, kElements> e;
  if (!open_and_parse(name, namelen, expression, exprlen, cursor, e, status)) return;
  if (status == 0) {
    int st = 0;
    int feature = 0;
    SHP_FIRST_F(cursor, feature, st);
    while (st == 0) {
      // The expression is parsed once and evaluated for each record. Bits are only set, so
      // whatever the bitmap held before the call remains for records that are not selected.
      if (SHPSEL(cursor, layer_cursor, e) == 1) BITSET(bitmap, feature, 1);
      SHP_NEXT_F(cursor, feature, st);
    }
  }
  close_parsed(cursor);
}
