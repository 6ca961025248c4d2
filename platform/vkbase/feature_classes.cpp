// Feature-class codes, the integer clock, and terminated-string bridges.
#include "vkbase/feature_classes.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vkbase/lines.h"
#include "vkbase/messages.h"

namespace {

// Translates feature-class names to codes and back through one table, and offers terminated-string
// forms of the message and line-output routines. Both translations scan the table from the top, so
// its order decides which name a code gives back. Results reach the caller through copy_out, which
// cuts them to the buffer and terminates them.
struct class_name {
  const char* text;
  int code;
};
// The first text of each code is the one given back.
const class_name kClasses[] = {{"POINT", 1},  {"LINE", 2},    {"POLYGON", 3}, {"NODE", 4},   {"TIC", 5},
                               {"ANNO", 6},   {"SECTION", 7}, {"ROUTE", 8},   {"LINK", 9},   {"REGION", 11},
                               {"LABEL", 1},  {"POINTS", 1},  {"ARC", 2},     {"ARCS", 2},   {"LINES", 2},
                               {"POLY", 3},   {"POLYS", 3},   {"POLYGONS", 3}, {"NODES", 4}, {"TICS", 5},
                               {"ANNOTATION", 6}, {"LINKS", 9}};

// One byte is kept for the terminator, so a size of 4 holds three characters. A null or empty
// buffer is skipped, which lets callers leave out a result they do not need.
void copy_out(const std::string& s, char* out, int size) {
  if (!out || size <= 0) return;
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

int fc2codC(const char* text, int& code, char* subclass, int size) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t b = t.find_first_not_of(' ');
  t = b == std::string::npos ? "" : t.substr(b);
  std::string cls = t, sub;
  // The first dot separates class and subclass; later dots stay in the subclass. Only the class is
  // folded to upper case, so "anno.Town" gives code 6 and "Town".
  if (size_t dot = t.find('.'); dot != std::string::npos) {
    cls = t.substr(0, dot);
    sub = t.substr(dot + 1);
  }
  for (char& c : cls) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  code = -1;
  for (const class_name& k : kClasses)
    if (cls == k.text) {
      code = k.code;
      break;
    }
  // An unknown class also empties the subclass, so no part of a rejected name is passed on.
  copy_out(code < 0 ? "" : sub, subclass, size);
  return code;
}

int cod2fcC(int code, const char* subclass, char* text, int size) {
  for (const class_name& k : kClasses)
    if (k.code == code) {
      std::string t = k.text;
      if (subclass && *subclass) t += std::string(".") + subclass;
      copy_out(t, text, size);
      return 0;
    }
  copy_out("", text, size);
  return -1;
}

int ICTIMEF() { return static_cast<int>(std::time(nullptr)); }

void p23iniC() { P23INI(); }
// The writer puts out one line per call: a closing line feed is dropped.
int p23wrtC(const char* text) {
  size_t n = std::strlen(text);
  // One line feed at most is removed; a text of just "\n" becomes an empty line.
  if (n > 0 && text[n - 1] == '\n') --n;
  return P23WRT(text, static_cast<int>(n));
}
void p23endC() { P23END(); }

void messubC(const char* templ, char* out, int size) {
  if (!out || size <= 0) return;
  // MESSUB fills a field without a terminator, so it writes to a temporary one. Its trailing
  // blanks are then stripped, and a completely full field loses its last character to the
  // terminator.
  std::vector<char> field(static_cast<size_t>(size));
  MESSUB(templ, static_cast<int>(std::strlen(templ)), field.data(), size);
  int n = size;
  while (n > 0 && field[static_cast<size_t>(n) - 1] == ' ') --n;
  copy_out(std::string(field.data(), static_cast<size_t>(n)), out, size);
}
