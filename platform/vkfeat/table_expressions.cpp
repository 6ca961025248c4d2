// Logical expressions over the records of TAVO tables: tokens, constants,
// value lists and items, postfix form through the element stack, the type
// check, evaluation of one record, record selection into a bit set, and the
// reduction of an expression to one index lookup.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vkbase/bitsets.h"
#include "vkbase/chars.h"
#include "vkbase/lines.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/expressions.h"
#include "vkfeat/internal.h"
#include "vkfeat/tables.h"

using vkfeat_detail::upper;

namespace {

// classify refuses a token once 79 are held, which leaves room for the end element that parse
// appends.
constexpr int kMaxElements = 80;  // 79 tokens and the end element
constexpr size_t kMaxToken = 320;
constexpr size_t kTextLen = 320;
constexpr size_t kMaxListElements = 20;
constexpr size_t kMaxListText = 80;
constexpr size_t kMaxNumbers = 1000, kMaxStrings = 100, kMaxItems = 100, kMaxLists = 100;

enum Type { T_NONE = 0, T_NUM = 1, T_LOG = 2, T_CHAR = 3, T_NUMLIST = 4, T_STRLIST = 5 };

struct ListElem {
  // Real constants have indexes from 1, so -1 cannot be mistaken for an upper bound.
  int low = 0, high = -1;  // constant indexes; high -1 for a single value
};
struct List {
  bool strings = false;
  std::vector<ListElem> elems;
};
struct Item {
  std::string name;
  tavitm def;
  bool text = false;
};

// Thrown by number and string_const when their constant tables are full, after the message; their
// return value is an index and has no room for this case. parse catches it and returns false.
struct Failed {};

// One parsed expression against one table.
class Expression {
 public:
  Expression(int table, bool messages) : table_(table), messages_(messages) {}

  // Parse into postfix form and find the type; false with the messages.
  bool parse(std::string_view text);
  int type() const { return type_; }
  // Value of the expression for one row: nullopt when the evaluation fails.
  std::optional<double> evaluate(const char* row, int rowlen);
  // "item relation constant" as one index lookup.
  bool lookup(std::string& item, double& value, std::string& text, int& relation) const;

 private:
  // The argument is handed over before the message that refers to it as %1%. Without messages_
  // both calls are skipped, so no argument is left waiting for a later message.
  void say(const char* text, const std::string& arg = "") const {
    if (!messages_) return;
    if (!arg.empty()) meschrC(arg.c_str(), 0);
    nonftlC(text, 0);
  }
  bool next_token(std::string_view s, size_t& pos, std::string& token);
  bool classify(const std::string& token);
  int number(const std::string& text);
  int string_const(std::string text);
  bool list(const std::string& token, int& index);
  bool postfix();
  bool check_types();
  int operand_type(const trnelm& e, const std::vector<int>& results) const;

  int table_;
  bool messages_;
  // Kinds: 1 arithmetic, 2 relation, 3 logical operator, 4 number, 5 text, 6 item, 7 list, 8
  // logical constant, -1 and -2 parentheses, 0 the end. The value is the operator's number, the
  // truth value of a logical constant, or an index into the vectors below. check_types adds kind
  // 9, the result of an operator, on its own stack only.
  std::vector<trnelm> elems_;  // tokens, then the postfix form
  std::vector<double> numbers_{0.0};  // index 0 unused
  std::vector<std::string> strings_{""};
  std::vector<Item> items_{Item{}};
  // The empty list at index 0 is used: evaluate ends up there when the right operand of IN is no
  // list.
  std::vector<List> lists_{List{}};
  int type_ = T_NONE;
};

// Tokens are parted by blanks alone: "A > 5" gives three tokens, "A>5" a single one, and
// parentheses need blanks around them as well. True with an empty token means the end of the text.
// AQUOTE keeps the quote state: 0 resets it, 1 feeds it a character, 9 asks whether a quote is
// open.
bool Expression::next_token(std::string_view s, size_t& pos, std::string& token) {
  token.clear();
  while (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos >= s.size()) return true;
  char state[2];
  AQUOTE(0, ' ', 0, state, 2);
  bool brace = s[pos] == '{';
  while (pos < s.size()) {
    char c = s[pos];
    bool quoted = AQUOTE(9, ' ', 0, state, 2) == 1;
    if (!brace && !quoted && c == ' ') break;
    if (token.size() >= kMaxToken - 1) {
      say("** Token too long **");
      return false;
    }
    token += c;
    ++pos;
    // A list is one token up to its closing brace, blanks included, and ends right there without
    // needing a blank after it.
    if (brace) {
      if (c == '}' && token.size() > 1) {
        brace = false;
        break;
      }
    } else {
      AQUOTE(1, c, 0, state, 2);
    }
  }
  // The text ran out inside a list or a quote.
  if (brace || AQUOTE(9, ' ', 0, state, 2) == 1) {
    say("** Unmatched quote in token **");
    return false;
  }
  return true;
}

// Index of the constant, or 0 when neither routine can read the text as a number; callers test for
// that 0. Equal values share one entry, so 5 and 5.0 use up one place of the thousand.
int Expression::number(const std::string& text) {
  double v = 0;
  int st = 0;
  DECSTR(text.c_str(), static_cast<int>(text.size()), v, st);
  if (st != 0) TRNDTE(text.c_str(), static_cast<int>(text.size()), v, st);
  if (st != 0) return 0;
  for (size_t i = 1; i < numbers_.size(); ++i)
    if (numbers_[i] == v) return static_cast<int>(i);
  if (numbers_.size() > kMaxNumbers) {
    say("** TOO MANY NUMERICAL CONSTANTS **");
    throw Failed{};
  }
  numbers_.push_back(v);
  return static_cast<int>(numbers_.size() - 1);
}

int Expression::string_const(std::string text) {
  // Cut before the search, so long texts that agree in their first 320 characters share one entry.
  if (text.size() > kTextLen) text.resize(kTextLen);
  for (size_t i = 1; i < strings_.size(); ++i)
    if (strings_[i] == text) return static_cast<int>(i);
  if (strings_.size() > kMaxStrings) {
    say("** TOO MANY STRING CONSTANTS **");
    throw Failed{};
  }
  strings_.push_back(std::move(text));
  return static_cast<int>(strings_.size() - 1);
}

// Trailing blanks are cut here just as evaluate cuts them from item values; otherwise a constant
// 'AB ' would not equal a field holding AB.
std::string unquoted(std::string t) {
  CHRUNQ(t.data(), static_cast<int>(t.size()));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Parses a whole {...} token into a List and hands back its signed index. Blanks and commas both
// separate elements, and each element is a single value or a range low->high.
bool Expression::list(const std::string& token, int& index) {
  if (lists_.size() > kMaxLists) {
    say("** TOO MANY LISTS **");
    return false;
  }
  List l;
  // The character right after the brace settles the kind for the whole list; elements are then all
  // read as texts or all as numbers.
  l.strings = token.size() > 1 && (token[1] == '\'' || token[1] == '"');
  size_t i = 1;
  for (;;) {
    while (i < token.size() && (token[i] == ' ' || token[i] == ',')) ++i;
    if (i >= token.size()) {
      say("** Unclosed List **");
      return false;
    }
    if (token[i] == '}') break;
    std::string elem;
    char state[2];
    AQUOTE(0, ' ', 0, state, 2);
    while (i < token.size()) {
      char c = token[i];
      if (AQUOTE(9, ' ', 0, state, 2) == 0 && (c == ' ' || c == ',' || c == '}')) break;
      AQUOTE(1, c, 0, state, 2);
      // Characters beyond 80 are dropped, but the scan still runs to the end of the element so
      // that the next one starts in the right place.
      if (elem.size() < kMaxListText) elem += c;
      ++i;
    }
    if (l.elems.size() == kMaxListElements) {
      say("** More than 20 Elements in a List **");
      return false;
    }
    // "->" outside quotes splits a range.
    size_t arrow = std::string::npos;
    // A range is split at the first arrow outside quotes. In -3->-1 the leading minus is not
    // followed by >, so the cut falls at position 2 and the bounds are -3 and -1.
    AQUOTE(0, ' ', 0, state, 2);
    for (size_t k = 0; k + 1 < elem.size(); ++k) {
      if (AQUOTE(9, ' ', 0, state, 2) == 0 && elem[k] == '-' && elem[k + 1] == '>') {
        arrow = k;
        break;
      }
      AQUOTE(1, elem[k], 0, state, 2);
    }
    std::string low = arrow == std::string::npos ? elem : elem.substr(0, arrow);
    ListElem e;
    e.low = l.strings ? string_const(unquoted(low)) : number(low);
    if (arrow != std::string::npos) {
      std::string high = elem.substr(arrow + 2);
      e.high = l.strings ? string_const(unquoted(high)) : number(high);
      if (e.high == 0) return false;
    }
    // Index 0 means that the bound is not a number; the whole list is refused rather than the
    // element skipped.
    if (e.low == 0) return false;
    l.elems.push_back(e);
  }
  lists_.push_back(std::move(l));
  int n = static_cast<int>(lists_.size() - 1);
  // The sign carries the kind: the third list is 3 when numeric and -3 when it holds texts. This
  // works because index 0 is taken by the dummy entry. operand_type and evaluate both read the
  // sign.
  index = lists_.back().strings ? -n : n;
  return true;
}

// Appends one element for the token. The order of the tests matters: operator words win over items
// of the same name, and a lone - or + is an operator before the number test can see it, while -5
// passes on to become a constant.
bool Expression::classify(const std::string& token) {
  if (static_cast<int>(elems_.size()) >= kMaxElements - 1) {
    say("** Too many elements in expression **");
    return false;
  }
  // The position in these tables plus one is the operator's value. takes_one, check_types,
  // evaluate and lookup test for these numbers, so the order must not change: LN is 6, WD 7, IN 9,
  // NOT 4.
  static const char* const arith[] = {"+", "-", "/", "*", "**", "LN", "WD"};
  static const char* const rel_words[] = {"EQ", "NE", "GE", "LE", "GT", "LT", "CN", "NC", "IN", "LK"};
  static const std::pair<const char*, int> rel_syms[] = {{"=", 1},  {"<>", 2}, {">=", 3}, {"<=", 4},
                                                         {">", 5},  {"<", 6},  {"^=", 2}};
  static const char* const log_words[] = {"AND", "OR", "XOR", "NOT"};
  static const char* const log_syms[] = {"&", "|", "||", "^"};
  std::string up = upper(token.substr(0, 128));
  auto add = [&](int kind, int value) {
    elems_.push_back({kind, value});
    return true;
  };
  for (int i = 0; i < 7; ++i)
    if (up == arith[i]) return add(1, i + 1);
  for (int i = 0; i < 10; ++i)
    if (up == rel_words[i]) return add(2, i + 1);
  for (const auto& [sym, v] : rel_syms)
    if (token == sym) return add(2, v);
  for (int i = 0; i < 4; ++i)
    if (up == log_words[i]) return add(3, i + 1);
  for (int i = 0; i < 4; ++i)
    if (up == log_syms[i]) return add(3, i + 1);
  if (token == "(") return add(-1, 0);
  if (token == ")") return add(-2, 0);
  if (up == ".FALSE.") return add(8, 0);
  if (up == ".TRUE.") return add(8, 1);
  if (std::strchr("0123456789-.+", token[0]) && token.find(',') == std::string::npos && token != ".") {
    // A token that starts like a number but cannot be read as one falls through to the item lookup
    // below.
    if (int n = number(token)) return add(4, n);
  } else if (token[0] == '\'' || token[0] == '"') {
    return add(5, string_const(unquoted(token)));
  } else if (token[0] == '{') {
    int index = 0;
    return list(token, index) && add(7, index);
  }
  // A word: an item of the table, else a text as written.
  tavitm def;
  int found = 0;
  // A word longer than an item name can be is not looked up at all.
  if (up.size() <= TAV_ITEMLEN) TAVEXI(table_, up.c_str(), static_cast<int>(up.size()), def, found);
  if (found) {
    if (items_.size() > kMaxItems) {
      say("** TOO MANY ITEMS **");
      return false;
    }
    // The definition is copied, so evaluating a row needs no further search for the item.
    items_.push_back({up, def, def.type == TAV_CHAR});
    return add(6, static_cast<int>(items_.size() - 1));
  }
  say("** ITEM \"%1%\" NOT FOUND **", token);
  // A missing item is reported but does not end the parse: the word becomes a text constant in the
  // case it was written, which lets a text value stand without quotes.
  return add(5, string_const(token));
}

// Operator precedence parsing over the element stack, with TRNREL judging the stack top against
// the next token. "A > 5" leaves as A, 5, >. An end element lies at the bottom of the stack, and
// the work is done when it meets the end element of the input.
bool Expression::postfix() {
  TRNSIN();
  int st = 0;
  TRNPSH(trnelm{}, st);
  std::vector<trnelm> out;
  size_t cur = 0;
  for (;;) {
    trnelm top, c = elems_[cur];
    TRNTOP(top);
    if (top.kind == 0 && c.kind == 0) break;
    int r = TRNREL(top, c);
    if (r == 99) {
      say("** SYNTAX ERROR **");
      return false;
    }
    if (r == 1) {
      // Pops until the new top ranks below the element popped last (-1), which takes off one
      // complete group. Only positive kinds are output, so parentheses vanish here.
      for (;;) {
        trnelm popped;
        TRNPOP(popped);
        if (popped.kind > 0) out.push_back(popped);
        TRNTOP(top);
        int again = TRNREL(top, popped);
        if (again == 99) {
          say("** SYNTAX ERROR **");
          return false;
        }
        if (again == -1) break;
      }
      // The current token has not been used yet; it is compared again with the new stack top.
      continue;
    }
    TRNPSH(c, st);
    if (st != 0) {
      say("** SYNTAX ERROR **");
      return false;
    }
    ++cur;
  }
  // check_types and evaluate stop at this end element, and lookup counts it in its length test.
  out.push_back(trnelm{});
  elems_ = std::move(out);
  return true;
}

// LN, WD and NOT take one operand. check_types and evaluate both ask here, so they pop the same
// number of values.
bool takes_one(const trnelm& e) { return (e.kind == 1 && e.value >= 6) || (e.kind == 3 && e.value == 4); }

int Expression::operand_type(const trnelm& e, const std::vector<int>& results) const {
  switch (e.kind) {
    case 4: return T_NUM;
    case 5: return T_CHAR;
    case 6: return items_[static_cast<size_t>(e.value)].text ? T_CHAR : T_NUM;
    case 7: return e.value > 0 ? T_NUMLIST : T_STRLIST;
    case 8: return T_LOG;
    case 9: return results[static_cast<size_t>(e.value)];
    default: return T_NONE;
  }
}

// Runs the postfix form with types in place of values. evaluate pops its stack without looking
// whether anything is there and relies on this pass having refused expressions with too few
// operands.
bool Expression::check_types() {
  std::vector<trnelm> stack;
  std::vector<int> results;
  int last = T_NONE;
  size_t operators = 0;
  auto wrong = [&]() {
    say("** ERROR - Wrong Item Type. Cannot perform operation. **");
    return false;
  };
  for (const trnelm& e : elems_) {
    if (e.kind == 0) break;
    if (e.kind >= 4) {
      stack.push_back(e);
      continue;
    }
    size_t need = takes_one(e) ? 1 : 2;
    if (stack.size() < need) {
      say("** NOT AN EXPRESSION **");
      return false;
    }
    // The right operand was pushed last and so comes off first.
    int r = operand_type(stack.back(), results);
    stack.pop_back();
    int l = T_NONE;
    if (need == 2) {
      l = operand_type(stack.back(), results);
      stack.pop_back();
    }
    int result = T_LOG;
    if (e.kind == 1) {
      result = T_NUM;
      // WD wants a text; the other arithmetic operators want numbers on each side they use.
      if (e.value == 7 ? r != T_CHAR : (r != T_NUM || (need == 2 && l != T_NUM))) return wrong();
    } else if (e.kind == 2 && e.value == 9) {
      // A list on the left of IN gets its own message, as the operands are merely the wrong way
      // round.
      if ((r == T_NUM && l == T_NUMLIST) || (r == T_CHAR && l == T_STRLIST)) {
        say("** Bad IN Syntax **");
        return false;
      }
      // A right operand that is no list passes; it matches nothing.
      if ((r == T_NUMLIST && l != T_NUM) || (r == T_STRLIST && l != T_CHAR)) return wrong();
    } else if (e.kind == 2 && (e.value == 7 || e.value == 8 || e.value == 10)) {
      // CN, NC and LK compare texts only.
      if (r != T_CHAR || l != T_CHAR) return wrong();
    } else if (e.kind == 2) {
      // Both sides must be of one type and no list; logical values can only be tested with = and
      // <>, not ordered.
      if (r != l || r == T_NUMLIST || r == T_STRLIST || (e.value >= 3 && r == T_LOG)) return wrong();
    } else if (r != T_LOG || (need == 2 && l != T_LOG)) {
      return wrong();
    }
    results.push_back(result);
    stack.push_back({9, static_cast<int>(results.size() - 1)});
    last = result;
    ++operators;
  }
  if (stack.size() != 1) {
    type_ = T_NONE;
  } else {
    // Without operators the expression is a single operand and takes that operand's type; a lone
    // list is then refused below.
    type_ = operators ? last : operand_type(stack.back(), results);
  }
  if (type_ != T_NUM && type_ != T_LOG && type_ != T_CHAR) {
    say("** NOT AN EXPRESSION **");
    return false;
  }
  return true;
}

// Meant for one call per object, since the tokens are appended to elems_, which afterwards holds
// the postfix form. An empty text gets as far as check_types and is refused there as no
// expression.
bool Expression::parse(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // A leading ^ passes only as a token of its own, followed by a blank; otherwise the text is
  // refused without a message.
  if (text.size() >= 2 && text[0] == '^' && text[1] != ' ') return false;
  try {
    size_t pos = 0;
    std::string token;
    for (;;) {
      if (!next_token(text, pos, token)) {
        say("** Unable to evaluate expression **");
        return false;
      }
      if (token.empty()) break;
      if (!classify(token)) return false;
    }
  } catch (const Failed&) {
    return false;
  }
  elems_.push_back(trnelm{});
  return postfix() && check_types();
}

// An operand's value during evaluation.
struct Value {
  bool text = false;
  double number = 0;
  std::string str;
  int list = 0;
};

// Works through the postfix form with a value stack. nullopt means that no value could be had for
// this row, such as an item that cannot be decoded or a division by zero; TAVRES treats such a row
// as not matching.
std::optional<double> Expression::evaluate(const char* row, int rowlen) {
  std::vector<Value> stack;
  auto value_of = [&](const trnelm& e, Value& v) -> bool {
    switch (e.kind) {
      case 4: v.number = numbers_[static_cast<size_t>(e.value)]; return true;
      case 5: v.text = true, v.str = strings_[static_cast<size_t>(e.value)]; return true;
      case 7: v.list = e.value, v.text = e.value < 0; return true;
      case 8: v.number = e.value; return true;
      case 6: {
        const Item& it = items_[static_cast<size_t>(e.value)];
        char buf[kTextLen];
        int st = 0;
        TAVDEC(row, rowlen, it.def, v.number, buf, static_cast<int>(kTextLen), st);
        if (st == -1) {
          MESRTN("TAVEVL", 6);
          static const char msg[] = "Illegal item type.";
          FATAL(msg, sizeof msg - 1, 0);
        }
        // Any other decoding failure concerns this row only and ends its evaluation.
        if (st != 0) return false;
        v.text = it.text;
        if (it.text) {
          size_t n = std::min(kTextLen, static_cast<size_t>(std::max(it.def.width, 0)));
          v.str.assign(buf, n);
          while (!v.str.empty() && v.str.back() == ' ') v.str.pop_back();
        }
        return true;
      }
      default: return false;
    }
  };
  for (const trnelm& e : elems_) {
    if (e.kind == 0) break;
    if (e.kind >= 4) {
      Value v;
      if (!value_of(e, v)) return std::nullopt;
      stack.push_back(std::move(v));
      continue;
    }
    bool one = takes_one(e);
    Value r = std::move(stack.back());
    stack.pop_back();
    Value l;
    if (!one) {
      l = std::move(stack.back());
      stack.pop_back();
    }
    Value out;
    int st = 0;
    if (e.kind == 2 && e.value == 9) {
      // An operand that is no list still has list 0 and so reaches the empty entry at index 0,
      // where nothing matches.
      const List& list = lists_[static_cast<size_t>(std::abs(r.list))];
      for (const ListElem& m : list.elems) {
        bool hit;
        if (list.strings) {
          const std::string& lo = strings_[static_cast<size_t>(m.low)];
          // Both bounds belong to the range. 'B'->'D' takes C and D but not DA, which sorts after
          // D.
          hit = m.high < 0 ? l.str == lo
                           : l.str.compare(lo) >= 0 && l.str.compare(strings_[static_cast<size_t>(m.high)]) <= 0;
          // Blank-padded comparison: trailing blanks were cut on both sides.
        } else {
          double lo = numbers_[static_cast<size_t>(m.low)];
          hit = m.high < 0 ? l.number == lo : lo <= l.number && l.number <= numbers_[static_cast<size_t>(m.high)];
        }
        if (hit) {
          out.number = 1.0;
          break;
        }
      }
    } else if (r.text || (e.kind == 1 && e.value == 7)) {
      TRNSTR(e.kind, e.value, r.str.c_str(), l.str.c_str(), static_cast<int>(kTextLen),
             static_cast<int>(r.str.size()), static_cast<int>(l.str.size()), out.number, st);
    } else if (e.kind == 1) {
      // n1 is the right operand and n2 the left: for A - 2 with A = 10, n1 is 2 and n2 is 10,
      // giving 8.
      double n1 = r.number, n2 = l.number;
      switch (e.value) {
        case 1: out.number = n2 + n1; break;
        case 2: out.number = n2 - n1; break;
        case 3:
          if (n1 == 0.0) {
            say("** ATTEMPTED DIVIDE BY ZERO **");
            return std::nullopt;
          }
          out.number = n2 / n1;
          break;
        case 4: out.number = n2 * n1; break;
        case 5:
          // A whole exponent is allowed for a negative base, as in -2 ** 3 = -8; with 0.5 std::pow
          // would return NaN, so that case ends here.
          if (n2 < 0 && n1 != std::floor(n1)) {
            say("** ATTEMPTED EXPONENTIATION OF A NEGATIVE NUMBER TO A FRACTIONAL POWER **");
            return std::nullopt;
          }
          out.number = std::pow(n2, n1);
          break;
        case 6:
          if (n1 <= 0.0) {
            say("** ATTEMPTED LOG OF A NON-POSITIVE NUMBER **");
            return std::nullopt;
          }
          out.number = std::log(n1);
          break;
        default: out.number = n2 + n1;
      }
    } else if (e.kind == 2) {
      TRNRLO(e.value, r.number, l.number, out.number, st);
    } else {
      TRNLOG(e.value, r.number, l.number, out.number, st);
    }
    if (st != 0) return std::nullopt;
    stack.push_back(std::move(out));
  }
  // A result that is text has no number and counts as 0.0; an empty stack counts as a failure.
  if (stack.size() != 1 || stack.back().text) return stack.empty() ? std::nullopt : std::optional<double>(0.0);
  return stack.back().number;
}

// Succeeds only for four elements, namely two operands, one of the relations 1 to 6 and the end
// element. The output arguments are left alone when it returns false.
bool Expression::lookup(std::string& item, double& value, std::string& text, int& relation) const {
  if (elems_.size() != 4 || elems_[2].kind != 2 || elems_[2].value < 1 || elems_[2].value > 6) return false;
  const trnelm *it = &elems_[0], *k = &elems_[1];
  int rel = elems_[2].value;
  if (it->kind != 6) {
    std::swap(it, k);
    // With the constant first, the relation is mirrored so that the item stands on the left: 5 < A
    // has relation 6 and becomes A > 5, relation 5. Equal and unequal stay as they are.
    static constexpr int turned[7] = {0, 1, 2, 4, 3, 6, 5};
    rel = turned[rel];
  }
  if (it->kind != 6 || (k->kind != 4 && k->kind != 5)) return false;
  const Item& m = items_[static_cast<size_t>(it->value)];
  if (m.text != (k->kind == 5)) return false;
  item = m.name;
  value = k->kind == 4 ? numbers_[static_cast<size_t>(k->value)] : 0.0;
  text = k->kind == 5 ? strings_[static_cast<size_t>(k->value)] : std::string();
  relation = rel;
  return true;
}

// The one translation held between calls: TRNXPR sets it, TRNIXL reads it, TRNCLR drops it. TAVRES
// works with an expression of its own and leaves this one alone.
std::optional<Expression> g_translation;

}  // namespace

// Mode 1 sets each bit by the match, 2 keeps only matching records of the selection, 3 adds
// matching ones, 4 takes matching ones out. Status -1 stands for bad arguments or a failed read,
// -2 for an expression that does not parse or is not logical.
void TAVRES(const int& table, const char* expression, int length, const int& mode, const int& nrec,
            const int& bitmap, int& selected, int& status) {
  selected = 0;
  int reclen = 0, nitems = 0;
  TAVFTI(table, nitems, reclen);
  if (reclen <= 0 || mode < 1 || mode > 4 || nrec < 0 || bitmap <= 0) {
    status = -1;
    return;
  }
  Expression e(table, true);
  if (!e.parse(std::string_view(expression ? expression : "", expression ? static_cast<size_t>(std::max(length, 0)) : 0))) {
    status = -2;
    return;
  }
  if (e.type() != T_LOG) {
    status = -2;
    return;
  }
  std::vector<char> row(static_cast<size_t>(reclen));
  status = 0;
  for (int r = 1; r <= nrec; ++r) {
    bool set = BITGET(bitmap, r) != 0;
    // Records the mode cannot change are not read.
    if ((mode == 3 && set) || ((mode == 2 || mode == 4) && !set)) continue;
    int st = 0;
    TAVGET(table, r, row.data(), st);
    if (st != 0) {
      // The bits changed before the failed read stay changed, and the count below includes them.
      status = -1;
      break;
    }
    std::optional<double> v = e.evaluate(row.data(), reclen);
    // A row whose evaluation failed is no match: modes 1 and 2 clear its bit, modes 3 and 4 leave
    // it as it was.
    bool match = v && static_cast<int>(static_cast<float>(*v)) == 1;
    if (mode == 1 || mode == 3) BITSET(bitmap, r, match ? 1 : (mode == 1 ? 0 : set));
    else if (mode == 2 && !match) BITSET(bitmap, r, 0);
    else if (mode == 4 && match) BITSET(bitmap, r, 0);
  }
  selected = BITCNT(bitmap, nrec);
}

// Hands back the status only; a caller that wants the number selected has to use TAVRES or count
// the bits.
int tavresC(int table, const char* expression, int mode, int nrec, int bitmap) {
  std::string e = expression ? expression : "";
  int selected = 0, status = 0;
  TAVRES(table, e.c_str(), static_cast<int>(e.size()), mode, nrec, bitmap, selected, status);
  return status;
}

void TRNXPR(const int& table, const char* expression, int length, const int& messages, int& type, int& status) {
  // Dropped before parsing, so after a failed translation TRNIXL finds nothing instead of the
  // previous expression.
  g_translation.reset();
  type = T_NONE;
  Expression e(table, messages == 1);
  if (!e.parse(std::string_view(expression ? expression : "", expression ? static_cast<size_t>(std::max(length, 0)) : 0))) {
    status = -1;
    return;
  }
  type = e.type();
  g_translation = std::move(e);
  status = 0;
}

void TRNIXL(char* item, int itemlen, double& value, char* text, int textlen, int& relation, int& status) {
  std::string name, t;
  status = g_translation && g_translation->lookup(name, value, t, relation) ? 0 : -1;
  // lookup writes nothing when it fails, so the outputs are cleared here and a caller does not see
  // leftovers.
  if (status != 0) name.clear(), t.clear(), value = 0, relation = 0;
  c2f77(name, item, itemlen);
  c2f77(t, text, textlen);
}

void TRNCLR() { g_translation.reset(); }
