// Environment substitution and path parts; case is kept in every path.
#include "vkbase/path_services.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {
// Expands environment references in names and splits or completes paths. sub_env scans its text
// once from left to right, using this test to find where an unbraced name ends; part2full hands
// its work to anameC, and edirC cuts the text at the last slash.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

std::string sub_env(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '$') {
      out += s[i++];
      continue;
    }
    // The reference: "${NAME}" or "$" and a run of letters, digits and "_".
    size_t begin = i + 1, end = begin, next;
    if (begin < s.size() && s[begin] == '{') {
      const size_t close = s.find('}', begin + 1);
      if (close == std::string::npos) {
        // With no closing brace only the "$" is copied, and the scan goes on at "{", so a later
        // reference is still replaced.
        out += s[i++];
        continue;
      }
      ++begin;
      end = close;
      next = close + 1;
    } else {
      while (end < s.size() && name_char(s[end])) ++end;
      next = end;
    }
    const std::string name = s.substr(begin, end - begin);
    const char* value = name.empty() ? nullptr : KEVO_getenv(name.c_str());
    // The value is not scanned again: if A holds "$B", then "$A/x" gives "$B/x".
    out += value ? std::string(value) : s.substr(i, next - i);
    i = next;
  }
  return out;
}

void part2full(const char* name, char* out) { anameC(name, out, -17); }

void edirC(const char* path, char* out) {
  std::string p = path ? path : "";
  const size_t slash = p.find_last_of('/');
  // "/a/b" gives "/a", "/a" gives "/" and "a" gives an empty text.
  p = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : p.substr(0, slash);
  std::snprintf(out, 256, "%s", p.c_str());
}
