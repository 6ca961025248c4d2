// STAND-INS until the text symbols are built: the text-symbol record with
// only its decimals word, and its accessor.
#pragma once

struct CtxCmn {
  int decimals = 0;  // decimals of numbers turned into text (99 full precision)
};
CtxCmn& ctxcmn();
// One item of the text-symbol record: 15 the decimals setting; the other
// items of 1 to 30 give 0 (no symbol is current); any other item is fatal
// "BAD ITYPE " under "VALCTX".
float VALCTX(const int& itype);

// STAND-INS until the symbol windows are built: nothing is done and the
// status is left as the caller set it.
void SYMOPN(const int& kind, const char* list, int length, const int& style, const int& value,
            const int& window, int& status);
// Redraws the symbol window bound to the id from (x, y); none is open here.
void SYMRDW(const double& x, const double& y, const int& window);
void SYMCHS(const int& kind, const char* list, int length, const int& style, const int& value,
            const int& window, int& status);
