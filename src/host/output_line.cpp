// Output line builder. Items beyond column 128 are cut off.
#include "host/output_line.h"

#include <algorithm>
#include <cstring>

#include "vkbase/chars.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

// Collects items into one 128-column line that OSTLIN or OSTOUT hands to the message routines.
// ostsys.length counts the columns used, and the next item goes right after them; it keeps
// counting beyond 128 although the text is cut there. OSTINI and OSTBCK move only this count: the
// old characters stay until place overwrites or blanks them.
OstSys ostsys = [] {
  OstSys o{};
  std::memset(o.line, ' ', sizeof o.line);
  return o;
}();

namespace {
constexpr int LINE = 128;

// Place n characters after column `length` and blank the rest of the line.
void place(const char* text, int n) {
  const int at = std::clamp(ostsys.length, 0, LINE);
  const int fit = std::clamp(n, 0, LINE - at);
  std::memcpy(ostsys.line + at, text, static_cast<size_t>(fit));
  std::memset(ostsys.line + at + fit, ' ', static_cast<size_t>(LINE - at - fit));
}

void number(double value, int decimals) {
  char field[10];
  CHRNUM(value, decimals, field, 10);
  CHRJST(field, 10);
  OSTSTR(field, 10);
}
}  // namespace

void OSTINI() { ostsys.length = 0; }

// Trailing blanks are dropped and one blank is counted as separator: AB on an empty line gives
// length 3, so the next item starts in column 4.
void OSTSTR(const char* text, int length) {
  const int n = LENCHR(text, length);
  place(text, n);
  ostsys.length += n + 1;
  if (ostsys.length <= LINE) ostsys.line[ostsys.length - 1] = ' ';
}

void OSTINT(const int& value) { number(value, 0); }
void OSTREL(const float& value) { number(value, 3); }
void OSTDBL(const double& value) { number(value, 3); }

void OSTSPC(const int& count) {
  if (count <= 0) return;
  place("", 0);
  ostsys.length += count;
}

void OSTBCK(const int& count) { ostsys.length = std::max(0, ostsys.length - count); }

void OSTSHF(const int& count) {
  if (count < 1 || count > LINE) return;
  // Only blank columns may be shifted out; text in one of them leaves the line as it is.
  for (int i = 0; i < count; ++i)
    if (ostsys.line[i] != ' ') return;
  std::memmove(ostsys.line, ostsys.line + count, static_cast<size_t>(LINE - count));
  std::memset(ostsys.line + LINE - count, ' ', static_cast<size_t>(count));
  ostsys.length = std::max(0, ostsys.length - count);
}

void OSTTAB(const int& column) {
  if (ostsys.length < column) place("", 0);
  ostsys.length = column;
}

void OSTLEN(int& length) { length = ostsys.length; }

void OSTLIN() { MESLIN(ostsys.line, LINE); }

void OSTOUT() { MESSTR(ostsys.line, LINE, 0); }
