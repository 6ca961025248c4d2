// The current date format and dates written in a format.
#include "vkbase/dates.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vkbase/text.h"

void MESRDF(char* format, int length) { c2f77("MDY/", format, length); }

void DTECHR(const double& date, const char* format, int flen, char* text, int tlen, int& status) {
  status = -1;
  c2f77("", text, tlen);
  if (!format || flen < 3 || !std::isfinite(date) || date < 0 || date > 99991231) return;
  long d = std::lround(date);
  int year = static_cast<int>(d / 10000), month = static_cast<int>(d / 100 % 100), day = static_cast<int>(d % 100);
  if (month < 1 || month > 12 || day < 1 || day > 31) return;
  std::string order(format, 3);
  if (order.find('Y') == std::string::npos || order.find('M') == std::string::npos ||
      order.find('D') == std::string::npos)
    return;
  char sep = flen >= 4 ? format[3] : ' ';
  std::string out;
  for (int i = 0; i < 3; ++i) {
    char part[8];
    if (order[i] == 'Y') std::snprintf(part, sizeof part, "%04d", year);
    else std::snprintf(part, sizeof part, "%02d", order[i] == 'M' ? month : day);
    if (i > 0 && sep != ' ') out += sep;
    out += part;
  }
  if (static_cast<int>(out.size()) > tlen) return;
  c2f77(out, text, tlen);
  status = 0;
}
