// The line interpreter LINTRP and the stored-line splitter DINTRP.
#include "host/lintrp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/vocabulary.h"
#include "vkbase/chars.h"
#include "vkbase/lines.h"
#include "vkbase/text.h"

namespace {
// Cuts input lines into tokens: LINTRP reads and joins physical lines itself, while DINTRP works
// on a line stored by DINSET. Both hand their line, cursor and length to split, which handles
// quotes, commas and blanks and leaves plain tokens to classify. The cursor carries the state
// between calls: it counts from 1, and split sets it to 0 once the line is used up. From then on
// LINTRP reads a new line even in continue mode, while DINTRP repeats TOKEN_EOL until the next
// DINSET.
LintrpLine lin = [] {
  LintrpLine l{};
  std::memset(l.line, ' ', LINTRP_LINE);
  return l;
}();

struct DinLine {
  char line[LINTRP_LINE];
  int cursor = 0;
  int length = 0;
} din;

// Read one physical line into lin.line from index p; false at end of input.
bool read_physical(int p, bool from_file) {
  const int room = LINTRP_LINE - p;
  if (room <= 0) return true;
  int status = 0;
  if (from_file) FILRD(lin.line + p, room, status);
  else if (VOCCUR() == 2) RDLINE2(lin.line + p, room, status);
  else RDLINE(lin.line + p, room, status);
  return status == 0;
}

bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Classify a collected token (not a quoted string).
void classify(const std::string& tok, int all_words, int& code, int& ival, double& rval,
              bool din_limits) {
  if (tok == "#") {
    code = TOKEN_HASH;
    return;
  }
  if (starts_number(tok[0])) {
    const std::string head = tok.substr(0, 48);
    double v = 0;
    int st = 0;
    DECSTR(head.c_str(), static_cast<int>(head.size()), v, st);
    if (st != 0) {
      code = 0;
      return;
    }
    // The dot decides, not the value: 3.0 is a real and 3 an integer, and both set ival to 3.
    code = head.find('.') != std::string::npos ? TOKEN_REAL : TOKEN_INTEGER;
    rval = v;
    const double t = std::trunc(v);
    // Out-of-range doubles must not reach the casts, whose result would be undefined. For LINTRP,
    // 3000000000 leaves ival at the 0 set on entry, and rval alone carries the number.
    if (din_limits) {
      if (v < -2147483648.0) ival = INT32_MIN;
      else if (v < 2147483647.0) ival = static_cast<int>(t);
    } else if (t >= -2147483648.0 && t <= 2147483647.0) {
      ival = static_cast<int>(t);
    }
    return;
  }
  char word[VOC_WORD];
  c2f77(tok.substr(0, VOC_WORD), word, VOC_WORD);
  CHRFCS(word, VOC_WORD);
  int found = 0, st = 0;
  FNDVOC(word, VOC_WORD, all_words, found, st);
  code = st == 0 ? found : st == -2 ? TOKEN_AMBIGUOUS : 0;
}

// Steps shared by both splitters after a line is ready: returns the token.
// `line`, `cursor` and `length` are the splitter's state; `apostrophes`
// selects DINTRP's quoting.
void split(const char* line, int& cursor, int length, int& token_start, int all_words,
           bool dintrp, int& code, char* text, int text_length, int& token_length, int& ival,
           double& rval) {
  while (cursor <= length && line[cursor - 1] == ' ') ++cursor;
  if (cursor > length) {
    code = TOKEN_EOL;
    token_length = 0;
    cursor = 0;
    return;
  }
  token_start = cursor;
  const char c = line[cursor - 1];
  std::string tok;
  bool quoted = false;
  if (dintrp) {
    // Apostrophe quotes; two in a row stand for one; an unterminated string
    // takes the rest of the line.
    if (c == '\'') {
      quoted = true;
      ++cursor;
      while (cursor <= length) {
        const char ch = line[cursor - 1];
        if (ch == '\'') {
          // cursor counts from 1, so line[cursor] is the character after ch. 'it''s' thus yields
          // it's: the pair adds one apostrophe and the last one ends the string.
          if (cursor < length && line[cursor] == '\'') {
            tok += '\'';
            cursor += 2;
            continue;
          }
          ++cursor;
          break;
        }
        tok += ch;
        ++cursor;
      }
      code = TOKEN_STRING;
    }
  } else {
    // Quoted string through the host's quote scanner.
    char state[2];
    AQUOTE(0, ' ', 1, state, 2);
    AQUOTE(1, c, 1, state, 2);
    if (AQUOTE(9, ' ', 1, state, 2) == 1) {
      quoted = true;
      ++cursor;
      while (cursor <= length) {
        const int r = AQUOTE(1, line[cursor - 1], 1, state, 2);
        if (r == 0) break;
        // Text beyond text_length is dropped, but scanning goes on so that the cursor still ends
        // behind the closing quote.
        if (r == 1 && static_cast<int>(tok.size()) < text_length) tok += line[cursor - 1];
        ++cursor;
      }
      ++cursor;
      code = AQUOTE(9, ' ', 1, state, 2) == 1 ? 0 : TOKEN_STRING;
    }
  }
  if (quoted) {
    const int n = static_cast<int>(tok.size());
    token_length = dintrp ? n : std::min(n, text_length);
    c2f77(tok, text, text_length);
    if (code == TOKEN_STRING) {
      while (cursor <= length && line[cursor - 1] == ' ') ++cursor;
      if (cursor <= length && line[cursor - 1] == ',') ++cursor;
    }
    return;
  }
  // A comma met here has no token before it, since the comma after a token is consumed with that
  // token. 5,,6 gives 5, an empty field and 6, but a comma that ends the line after a token adds
  // no empty field.
  if (c == ',') {
    code = TOKEN_EMPTY;
    token_length = 0;
    ++cursor;
    return;
  }
  char sep = 0;
  while (cursor <= length) {
    const char ch = line[cursor - 1];
    ++cursor;
    if (ch == ' ' || ch == ',') {
      sep = ch;
      break;
    }
    if (static_cast<int>(tok.size()) < LINTRP_LINE) tok += ch;
  }
  // Blanks before a comma belong to the same separator: without this step, 5 , 6 would give an
  // empty field between the two numbers.
  if (sep == ' ' && !tok.empty()) {
    const int after_blank = cursor;
    while (cursor <= length && line[cursor - 1] == ' ') ++cursor;
    if (cursor > length) cursor = after_blank;
    else if (line[cursor - 1] == ',') ++cursor;
  }
  const int n = static_cast<int>(tok.size());
  token_length = dintrp ? n : std::min(n, text_length);
  c2f77(tok, text, text_length);
  classify(tok, all_words, code, ival, rval, dintrp);
}
}  // namespace

LintrpLine& lintrp_line() { return lin; }

void LINTRP(const int& mode, int& code, char* text, int text_length, int& token_length,
            int& int_value, double& real_value) {
  int_value = 0;
  real_value = 0.0;
  token_length = 0;
  if (text_length > 0) std::memset(text, ' ', static_cast<size_t>(text_length));
  int from_file = 0;
  char fname[128];
  // Asked anew on every call, so a command file opened or closed between calls takes effect at the
  // next line read.
  FILINQ(from_file, fname, 128);

  if (!(mode % 10 == 1 && lin.cursor != 0)) {
    int p = 0;
    std::memset(lin.line, ' ', LINTRP_LINE);
    int n = 0;
    while (true) {
      if (!read_physical(p, from_file != 0)) {
        code = TOKEN_EOF;
        token_length = 0;
        lin.cursor = 0;
        lin.eol = 1;
        return;
      }
      lin.eol = 0;
      n = LENCHR(lin.line, LINTRP_LINE);
      // The carriage return has to go first, or a backslash before it would not be seen as the
      // last character.
      if (n > 0 && lin.line[n - 1] == '\r') {
        lin.line[n - 1] = ' ';
        --n;
      }
      // n == p means the latest read added nothing visible. If the line ended in two backslashes,
      // the first is now at the end, and stopping here keeps it from asking for yet another line.
      if (n == 0 || lin.line[n - 1] != '\\' || n == p) break;
      // Continuation: the next physical line replaces the backslash.
      lin.line[n - 1] = ' ';
      p = n - 1;
      PRMSTR("/&", 2, 0);
    }
    lin.cursor = 1;
    lin.length = n;
    lin.token_start = 0;
  }
  const int all = (mode >= 10 && mode <= 19) ? 0 : 1;
  split(lin.line, lin.cursor, lin.length, lin.token_start, all, false, code, text, text_length,
        token_length, int_value, real_value);
  if (code == TOKEN_EOL) lin.eol = 1;
}

// Text is cut at LINTRP_LINE characters and a negative length counts as 0. A blank line is still
// held, and the first DINTRP call on it gives TOKEN_EOL.
int DINSET(const char* text, int length) {
  const int n = std::clamp(length, 0, LINTRP_LINE);
  std::memset(din.line, ' ', LINTRP_LINE);
  std::memcpy(din.line, text, static_cast<size_t>(n));
  din.cursor = 1;
  din.length = LENCHR(din.line, n);
  return din.length;
}

void DINTRP(int& code, char* text, int text_length, int& token_length, int& int_value,
            double& real_value) {
  int_value = 0;
  real_value = 0.0;
  token_length = 0;
  if (text_length > 0) std::memset(text, ' ', static_cast<size_t>(text_length));
  if (din.cursor == 0) {
    code = TOKEN_EOL;
    return;
  }
  int start = 0;
  split(din.line, din.cursor, din.length, start, 1, true, code, text, text_length, token_length,
        int_value, real_value);
}

// Hands over everything not yet split, with separators and quotes untouched, then puts the cursor
// past the end: the next DINTRP gives TOKEN_EOL, and another DINRST gives status 1.
void DINRST(char* text, int text_length, int& rest_length, int& status) {
  if (din.cursor == 0 || din.cursor > din.length) {
    c2f77("", text, text_length);
    rest_length = 0;
    din.cursor = 0;
    status = 1;
    return;
  }
  const std::string rest(din.line + din.cursor - 1, static_cast<size_t>(din.length - din.cursor + 1));
  c2f77(rest, text, text_length);
  rest_length = std::min(LENCHR(rest.data(), static_cast<int>(rest.size())), text_length);
  din.cursor = din.length + 1;
  status = 0;
}
