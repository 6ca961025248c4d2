// Field forms of the current date format and of dates written in a format.
#include "vkbase/dates.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vkbase/date_format.h"
#include "vkbase/text.h"

void MESRDF(char* format, int length) {
  char out[8] = {};
  mesrdfC(out);
  c2f77(out, format, length);
}

void DTECHR(const double& date, const char* format, int flen, char* text, int tlen, int& status) {
  c2f77("", text, tlen);
  std::string f(format ? format : "", format ? static_cast<size_t>(std::max(flen, 0)) : 0);
  char out[129];
  status = dtechrC(date, f.c_str(), out);
  if (status == 0 && static_cast<int>(std::strlen(out)) > tlen) status = -1;
  if (status == 0) c2f77(out, text, tlen);
}
