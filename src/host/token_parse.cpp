// Token parse routines: value parsers, keyword parser and look-ahead.
#include "host/token_parse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/lintrp.h"
#include "vkbase/chars.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

// Parses typed values and keywords from tokens that LINTRP writes into this one shared record. The
// held flag links the routines: a look-ahead sets it, and the next call with a continuing mode
// then works on the same token instead of fetching another. Value parsers and PRSTOK clear it once
// they have a token, so a token of the wrong kind is used up too.
PrsCmn prscmn = [] {
  PrsCmn p{};
  std::memset(p.text, ' ', sizeof p.text);
  return p;
}();

namespace {
void next_token(int mode) {
  LINTRP(mode, prscmn.code, prscmn.text, 1024, prscmn.length, prscmn.int_value,
         prscmn.real_value);
}

void notice(const char* text) { nonftlC(text, 0); }

// Steps 1 to 3 of the value parsers; false when the input ended.
bool value_token(int mode, int& status, void (*set_default)()) {
  // Modes 0 and 2 start a new line, so a token held from the old one is dropped.
  if (mode == 0 || mode == 2) prscmn.held = 0;
  // Modes 2 and 3 reach the interpreter as 0 and 1; the default for an empty field is handled
  // here.
  if (!prscmn.held) next_token(mode >= 2 ? mode - 2 : mode);
  if ((mode == 2 || mode == 3) && prscmn.code == TOKEN_EMPTY) set_default();
  // End of input returns before held is cleared, so a held end token is reported again by the next
  // continuing call.
  if (prscmn.code == TOKEN_EOF) {
    status = -10001;
    return false;
  }
  prscmn.held = 0;
  return true;
}

void real_default() {
  prscmn.code = TOKEN_REAL;
  prscmn.real_value = 0.0;
}
void int_default() {
  prscmn.code = TOKEN_INTEGER;
  prscmn.int_value = 0;
  prscmn.real_value = 0.0;
}
void string_default() {
  prscmn.code = TOKEN_STRING;
  std::memset(prscmn.text, ' ', sizeof prscmn.text);
  // Length 1, not 0: a defaulted string comes back as a single blank.
  prscmn.length = 1;
}

// Steps 1 to 3 of the look-ahead routines; false when the line has ended.
bool look_token(int mode) {
  LintrpLine& lin = lintrp_line();
  if (mode == 0) {
    prscmn.held = 0;
    lin.eol = 0;
  }
  // At the end of the line an end token is made up here without calling the interpreter, and held
  // so that a following parser sees it too.
  if (lin.eol) {
    prscmn.code = TOKEN_EOL;
    prscmn.length = 0;
    std::memset(prscmn.text, ' ', sizeof prscmn.text);
    prscmn.held = 1;
    return false;
  }
  if (!prscmn.held) next_token(mode);
  return true;
}
}  // namespace

void PRSDBL(const int& mode, double& value, int& status) {
  status = 0;
  if (!value_token(mode, status, real_default)) return;
  if (prscmn.code == TOKEN_INTEGER || prscmn.code == TOKEN_REAL) {
    // real_value is read for integers as well, so LINTRP must fill it for both kinds.
    value = prscmn.real_value;
  } else {
    notice("Real value expected.");
    status = -1;
  }
}

void PRSRL(const int& mode, float& value, int& status) {
  double v = value;
  PRSDBL(mode, v, status);
  if (status == 0) value = static_cast<float>(v);
}

void PRSINT(const int& mode, int& value, int& status) {
  status = 0;
  if (!value_token(mode, status, int_default)) return;
  if (prscmn.code == TOKEN_INTEGER) {
    // The range is tested on the real value because int_value cannot show an overflow: 3000000000
    // fails here with status -1 and the caller's value is kept.
    if (prscmn.real_value >= -2147483648.0 && prscmn.real_value <= 2147483647.0) {
      value = prscmn.int_value;
    } else {
      notice("Integer overflow.");
      status = -1;
    }
  } else if (prscmn.code == TOKEN_REAL) {
    // Only a notice: status stays 0 and the truncated value is delivered.
    notice("Integer value expected -- truncating");
    value = prscmn.int_value;
  } else {
    notice("Integer value expected.");
    status = -1;
  }
}

void PRSSTR(const int& mode, char* text, int length, const int&, int& out_length, int& status) {
  status = 0;
  if (!value_token(mode, status, string_default)) return;
  if (prscmn.code == TOKEN_EOL || prscmn.code == TOKEN_EMPTY) {
    notice("Character string expected.");
    c2f77("", text, length);
    out_length = 0;
    status = -1;
    return;
  }
  // The result is cut to the caller's field; a negative length is raised to 0 below, before the
  // conversion to size_t would make it huge.
  out_length = std::min(prscmn.length, length);
  c2f77(std::string_view(prscmn.text, static_cast<size_t>(std::max(out_length, 0))), text, length);
}

void PRSTOK(const int& mode, int& code, int& status) {
  status = 0;
  if (mode == 0) prscmn.held = 0;
  if (!prscmn.held) next_token(mode);
  if (prscmn.code == TOKEN_EOF) {
    code = TOKEN_EOF;
    status = -10001;
    return;
  }
  prscmn.held = 0;
  if (prscmn.code == TOKEN_INTEGER || prscmn.code == TOKEN_REAL) {
    notice("Literal token expected.");
    code = 0;
    status = -1;
  } else if (prscmn.code == TOKEN_AMBIGUOUS) {
    MESCHR(prscmn.text, std::max(prscmn.length, 0), 0);
    notice("%1% is ambiguous");
    // Status stays 0 here, so a caller recognises an ambiguous word by code 0.
    code = 0;
  } else {
    code = prscmn.code;
  }
}

void PRSCOD(const int& mode, int& code, int& status) {
  status = 0;
  if (!look_token(mode)) {
    code = TOKEN_EOL;
    return;
  }
  code = prscmn.code;
  if (prscmn.code == TOKEN_EOF) {
    // Unlike PRSPEK and PRSLOK, this returns without holding the end token.
    status = -10001;
    return;
  }
  prscmn.held = 1;
}

void PRSPEK(const int& mode, int& code, char* text, int length, int& out_length, int& status) {
  status = 0;
  look_token(mode);
  code = prscmn.code;
  out_length = std::min(prscmn.length, length);
  c2f77(std::string_view(prscmn.text, static_cast<size_t>(std::max(out_length, 0))), text, length);
  prscmn.held = 1;
}

void PRSLOK(const int& mode, int& code, int& status) {
  status = 0;
  look_token(mode);
  code = prscmn.code;
  if (code == 0) {
    char head[3] = {' ', ' ', ' '};
    for (int i = 0; i < 3 && i < prscmn.length; ++i)
      head[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(prscmn.text[i])));
    // Matches one of the five letters, in either case, then a colon and nothing more: "p:" becomes
    // "P: " and gives 1006, while "p:1" does not.
    const bool prefix = head[1] == ':' && head[2] == ' ' && std::strchr("XPARL", head[0]) != nullptr;
    double v = 0;
    int st = 0;
    if (prefix) {
      code = 1006;
    } else if (CHRSDI(prscmn.text, prscmn.length, v, st), st == 0) {
      code = 1004;
    } else if (CHRSAN(prscmn.text, prscmn.length, v, st), st == 0) {
      code = 1005;
    }
  }
  prscmn.held = 1;
}

void PRSCLK() { prscmn.held = 0; }
void PRSHLD() { prscmn.held = 1; }
