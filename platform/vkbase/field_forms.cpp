// Extensions of blank-padded names and full-precision number texts.
#include "vkbase/field_forms.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "vkbase/file_extensions.h"
#include "vkbase/names.h"
#include "vkbase/text.h"

// Adapts services that work on ordinary strings to blank-padded fields: f772c turns an input field
// into a string, the service works on that, and c2f77 writes the result into the caller's field
// within its length. A listing starts with DOPEN, takes one DENTRY call per entry on the same
// handle, and ends with DCLOSE.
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
  // The plain form of a value such as 1e300 needs more than the 64 bytes of buf; the conversion
  // then fails and leaves s empty, which selects the shorter form below.
  std::string s(buf, fixed.ec == std::errc() ? fixed.ptr : buf);
  auto shortest = std::to_chars(buf, buf + sizeof buf, value);
  std::string e(buf, shortest.ec == std::errc() ? shortest.ptr : buf);
  if (s.empty() || static_cast<int>(s.size()) > length) s = e;
  if (static_cast<int>(s.size()) > length) s.assign(static_cast<size_t>(length), '*');
  c2f77(s, text, length);
}

void EFILE(const char* name, int length, char* file, int filelen) {
  char out[256];
  enameC(f772c(name, length).c_str(), out);
  c2f77(out, file, filelen);
}

void EJOIN(const char* dir, int dirlen, const char* file, int filelen, char* out, int outlen) {
  std::string d = f772c(dir, dirlen), f = f772c(file, filelen);
  // The two extra bytes leave room for a slash and the terminator.
  std::vector<char> joined(d.size() + f.size() + 2);
  ejoinC(d.c_str(), f.c_str(), joined.data(), joined.size());
  c2f77(joined.data(), out, outlen);
}

void DOPEN(const char* dir, int length, int& handle, int& status) {
  handle = dopenC(f772c(dir, length).c_str());
  status = handle > 0 ? 0 : -1;
}

void DENTRY(const int& handle, char* name, int length, int& status) {
  char entry[256];
  int isdir = 0;
  status = dentscC(handle, entry, &isdir);
  c2f77(status == 0 ? entry : "", name, length);
}

void DCLOSE(const int& handle) { dcloseC(handle); }
