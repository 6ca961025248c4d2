// Reading MIRREN locator files into the locator record.
#include "host/mirren_locator.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vkbase/settings.h"

namespace {
// Turns a database's locator file into the one static record: mirren_db_locate_in opens the file,
// clears the record and passes each line that is not blank or a comment to apply, which checks it
// and fills the matching field. The first bad line ends the reading with null. Callers get a
// pointer to the record itself, so the next call that opens a file overwrites what they hold.
constexpr const char* kKeywords[] = {"LOCATION", "NODE",     "DATABASE#", "CHARACTER-SET",
                                     "TIMEOUT",  "EXTENDED", "POSIX",     "USER"};
// Same order as kKeywords, since mirren_keyword returns an index into that table and apply
// switches on it.
enum { LOCATION, NODE, DATABASE, CHARSET, TIMEOUT, EXTENDED, POSIX, USER };
constexpr size_t kMaxLine = 1024;

MirrenLocator record;

bool copy_value(const std::string& value, char* out, size_t size) {
  if (value.size() >= size) return false;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return true;
}

bool to_long(const std::string& s, long long& v) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but does not clear it. The test of end refuses trailing
  // characters, so 12x fails.
  errno = 0;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

// Apply one keyword line; false when it makes the file invalid.
bool apply(const std::string& line) {
  std::istringstream in(line);
  std::string word, value;
  in >> word;
  int k = mirren_keyword(word.c_str());
  if (k == USER) return true;
  if (!(in >> value)) return false;
  long long v = 0;
  switch (k) {
    case LOCATION:
      return record.location[0] == '\0' && copy_value(value, record.location, sizeof record.location);
    case NODE:
      return record.node[0] == '\0' && copy_value(value, record.node, sizeof record.node);
    case DATABASE:
      // A second DATABASE# line after a nonzero number makes the file invalid. 0 passes here but
      // still counts as unset, so a file with no other number is refused at the end.
      if (record.number != 0 || !to_long(value, v) || v < 0 || v > 65535) return false;
      record.number = static_cast<uint16_t>(v);
      return true;
    case CHARSET: {
      int c = mirren_keyword(value.c_str());
      if (c != EXTENDED && c != POSIX) return false;
      record.charset = c == EXTENDED ? 1 : 2;
      return true;
    }
    case TIMEOUT:
      if (!to_long(value, v) || v < INT32_MIN || v > INT32_MAX) return false;
      record.timeout = static_cast<int32_t>(v);
      return true;
    default: return false;
  }
}
}  // namespace

int mirren_keyword(const char* word) {
  if (!word || !*word) return -1;
  std::string w(word);
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < 8; ++i)
    if (std::strncmp(kKeywords[i], w.c_str(), w.size()) == 0 && w.size() <= std::strlen(kKeywords[i])) return i;
  return -1;
}

const MirrenLocator* mirren_db_locate(const char* name) { return mirren_db_locate_in(name, nullptr); }

const MirrenLocator* mirren_db_locate_in(const char* name, const char* home) {
  if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..")) return nullptr;
  std::string base = home ? home : KEVO_getenv("QORHOME") ? KEVO_getenv("QORHOME") : product_home();
  std::ifstream in(base + "/mirren/" + name);
  if (!in) return nullptr;
  record = MirrenLocator{};
  // The 17th byte stays 0 from the reset above, which ends a name of 16 or more characters.
  std::strncpy(record.name, name, 16);
  record.charset = 2;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kMaxLine) return nullptr;
    // Otherwise an empty line ending in CR LF would not count as blank, and apply would refuse it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#' || line.rfind("/*", 0) == 0)
      continue;
    if (!apply(line)) return nullptr;
  }
  if (in.bad()) return nullptr;
  return record.location[0] && record.node[0] && record.number != 0 ? &record : nullptr;
}
