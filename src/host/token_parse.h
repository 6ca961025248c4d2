// Token parse routines over the line interpreter: read a value of one kind
// (with the programs' messages on a wrong kind) or look at the next token
// without consuming it. status 0, -1 wrong kind, -10001 end of input.
#pragma once
#include <cstdint>

// Parser state shared by the parse routines and PRSRST.
struct PrsCmn {
  char text[1024];     // characters of the current token
  double real_value;   // real value (numbers)
  int32_t code;        // token code
  int32_t length;      // characters in text
  int32_t int_value;   // integer value (numbers)
  int32_t held;        // 1: looked at, not consumed
};
extern PrsCmn prscmn;

// mode 0 first token of a new line, 1 next token, 2 and 3 the same with an
// empty field giving the default.
void PRSDBL(const int& mode, double& value, int& status);
void PRSRL(const int& mode, float& value, int& status);
void PRSINT(const int& mode, int& value, int& status);
void PRSSTR(const int& mode, char* text, int length, const int& max_length, int& out_length,
            int& status);
void PRSTOK(const int& mode, int& code, int& status);
void PRSCOD(const int& mode, int& code, int& status);
void PRSPEK(const int& mode, int& code, char* text, int length, int& out_length, int& status);
void PRSLOK(const int& mode, int& code, int& status);
void PRSCLK();
void PRSHLD();
