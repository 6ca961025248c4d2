// Line interpreter: reads input lines (command file or the host's line
// reader), joins continuation lines and returns one token per call; DINTRP
// splits a stored line the same way. Token codes:
//   1000 quoted string, 1001 integer, 1002 real, 1003 "#", -1 empty field,
//   9999 end of line, 10001 end of input, 0 unknown word or bad number,
//   -2 ambiguous abbreviation, otherwise a keyword code.
#pragma once
#include <cstdint>

constexpr int TOKEN_STRING = 1000;
constexpr int TOKEN_INTEGER = 1001;
constexpr int TOKEN_REAL = 1002;
constexpr int TOKEN_HASH = 1003;
constexpr int TOKEN_EMPTY = -1;
constexpr int TOKEN_AMBIGUOUS = -2;
constexpr int TOKEN_EOL = 9999;
constexpr int TOKEN_EOF = 10001;

constexpr int LINTRP_LINE = 1024;

// Line state of LINTRP, shared with the command-line routines (LINRST).
struct LintrpLine {
  char line[LINTRP_LINE];
  int32_t cursor;       // 1-based position of the next character; 0: no line held
  int32_t length;       // line length without trailing blanks
  int32_t token_start;  // start of the last token (0 when none)
  int32_t eol;          // set when a line ended (9999 or 10001)
};
LintrpLine& lintrp_line();

// mode: last digit 1 continues the current line, any other reads a new one;
// 10 to 19 restrict the keyword lookup to command words.
void LINTRP(const int& mode, int& code, char* text, int text_length, int& token_length,
            int& int_value, double& real_value);

// Stored-line splitter.
int DINSET(const char* text, int length);
void DINTRP(int& code, char* text, int text_length, int& token_length, int& int_value,
            double& real_value);
void DINRST(char* text, int text_length, int& rest_length, int& status);

// Command files read by LINTRP.
void FILOPN(const char* name, int length, int& status);
void FILCLS();
void FILOFF();
void FILFGT();
void FILSWT(const int& on);
void FILINQ(int& on, char* name, int length);
void FILRD(char* buffer, int length, int& status);
