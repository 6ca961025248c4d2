/*
 * Turns blank-padded name fields into strings, builds a path or a lower-case name from them, and
 * writes the result back blank-padded. Both entry points read through field and write through put,
 * and keep no state between calls. They differ on overflow: MLNAME reports a path that does not
 * fit, while HSTNAM_F cuts the name.
 */
#include "vkbase/library_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "vkbase/settings.h"
#include "vkbase/text.h"

namespace {

// A blank-padded field as a string, up to a terminator when it has one.
std::string field(const char* text, int length) {
  if (!text || length <= 0) return {};
  return f772c(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
}

// A string longer than the field is refused before anything is written, so out keeps its old
// contents. No terminator is added: "ab" in a field of 4 becomes "ab" and two blanks.
bool put(const std::string& s, char* out, int outlen) {
  if (outlen < 0 || s.size() > static_cast<size_t>(outlen)) return false;
  std::memset(out, ' ', static_cast<size_t>(outlen));
  std::memcpy(out, s.data(), s.size());
  return true;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

void MLNAME(const char* location, int loclen, const char* name, int namelen, const int& kind, char* path,
            int pathlen, int& status) {
  std::string loc = field(location, loclen), n = field(name, namelen), p;
  switch (kind) {
    case 0: p = join(loc, n); break;
    case 1: p = join(loc, "database"); break;
    case 2: p = join(loc, "index"); break;
    case 101: {
      const char* area = KEVO_getenv("QORLIBRARIES");
      // An empty setting counts as unset and falls back to the product home.
      p = area && *area ? std::string(area) : join(product_home(), "library");
      break;
    }
    default: status = -1; return;
  }
  status = put(p, path, pathlen) ? 0 : -1;
}

void HSTNAM_F(const char* name, int namelen, char* out, int outlen) {
  std::string s = field(name, namelen);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  // The cut comes first because put refuses long strings: "ABCDE" in a field of 3 gives "abc". The
  // clamp to 0 keeps a negative outlen from turning into a huge size_t.
  if (!put(s.substr(0, static_cast<size_t>(std::max(outlen, 0))), out, outlen) && outlen > 0)
    std::memset(out, ' ', static_cast<size_t>(outlen));
}
