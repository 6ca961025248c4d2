// STAND-INS until the text symbols are built: the decimals word of the
// text-symbol record and its accessor.
#include "symbols/symbols_stubs.h"

#include "vkbase/messages.h"

CtxCmn& ctxcmn() {
  static CtxCmn r;
  return r;
}

float VALCTX(const int& itype) {
  if (itype < 1 || itype > 30) {
    static const char routine[] = "VALCTX";
    static const char text[] = "BAD ITYPE ";
    MESRTN(routine, sizeof routine - 1);
    FATAL(text, sizeof text - 1, -1);
  }
  return itype == 15 ? static_cast<float>(ctxcmn().decimals) : 0.0f;
}

// STAND-INS until the symbol windows are built.
void SYMOPN(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMCHS(const int&, const char*, int, const int&, const int&, const int&, int&) {}
void SYMRDW(const double&, const double&, const int&) {}
