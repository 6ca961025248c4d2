// Environment substitution and path parts; case is kept in every path.
#include "vkbase/path_services.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "vkbase/names.h"

std::string sub_env(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '$' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    size_t j = i + 1;
    std::string var;
    if (s[j] == '{') {
      const size_t end = s.find('}', j);
      if (end == std::string::npos) {
        out += s[i];
        continue;
      }
      var = s.substr(j + 1, end - j - 1);
      i = end;
    } else {
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) var += s[j++];
      if (var.empty()) {
        out += s[i];
        continue;
      }
      i = j - 1;
    }
    if (const char* v = std::getenv(var.c_str())) out += v;
  }
  return out;
}

void part2full(const char* name, char* out) { anameC(name, out, -17); }

void edirC(const char* path, char* out) {
  std::string p = path ? path : "";
  const size_t slash = p.find_last_of('/');
  p = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : p.substr(0, slash);
  std::snprintf(out, 256, "%s", p.c_str());
}
