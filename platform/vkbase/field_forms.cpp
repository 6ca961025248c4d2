// Extensions of blank-padded names and full-precision number texts.
#include "vkbase/field_forms.h"

#include <charconv>
#include <cstring>
#include <string>

#include "vkbase/file_extensions.h"
#include "vkbase/text.h"

void EEXTSN(const char* name, int length, char* extension, int extlen) {
  std::string n = f772c(name, length);
  char out[256];
  eextsnC(n.c_str(), out);
  c2f77(out, extension, extlen);
}

void CHRDBL(double value, char* text, int length) {
  if (length <= 0) return;
  char buf[64];
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string s(buf, fixed.ec == std::errc() ? fixed.ptr : buf);
  auto shortest = std::to_chars(buf, buf + sizeof buf, value);
  std::string e(buf, shortest.ec == std::errc() ? shortest.ptr : buf);
  if (s.empty() || static_cast<int>(s.size()) > length) s = e;
  if (static_cast<int>(s.size()) > length) s.assign(static_cast<size_t>(length), '*');
  c2f77(s, text, length);
}
