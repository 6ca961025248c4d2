// Numbers as text by the decimals setting of the text-symbol record, and
// the setting itself.
#include <string>

#include "symbols/text_symbols.h"
#include "vkbase/chars.h"
#include "vkbase/field_forms.h"
#include "vkbase/text.h"

void CTXPRE(const int& decimals) { ctxcmn().decimals = decimals; }

void CTXNUM(const double& value, char* text, int length) {
  int setting = ctxcmn().decimals;
  if (setting == 99) {
    CHRDBL(value, text, length);
    return;
  }
  if (setting >= 0) {
    CHRNUM(value, setting, text, length);
    return;
  }
  std::string s = chrnum(value, 0);
  size_t start = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  size_t keep = static_cast<size_t>(-static_cast<long>(setting));
  for (size_t i = start; i < s.size(); ++i)
    if (i - start >= keep && s[i] >= '0' && s[i] <= '9') s[i] = 'x';
  c2f77(s + ".", text, length);
}
