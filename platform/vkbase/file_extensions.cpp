// File-name extensions over plain strings; case is kept.
#include "vkbase/file_extensions.h"

#include <cstdio>
#include <string>

namespace {
// Results are cut to the 256 bytes of the callers' buffers.
void put(const std::string& s, char* out) { std::snprintf(out, 256, "%s", s.c_str()); }
}  // namespace

void eextsnC(const char* path, char* out) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of('/');
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = leaf.find_last_of('.');
  put(dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot), out);
}

void eextndC(const char* path, const char* extension, char* out) {
  std::string p = path ? path : "";
  std::string e = extension ? extension : "";
  if (!e.empty() && e[0] != '.') p += '.';
  put(p + e, out);
}
