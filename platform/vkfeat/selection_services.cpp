// Attribute-table names of feature classes, table existence and table data
// files for the selection system.
#include "vkfeat/selection_services.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "vkbase/text.h"
#include "vkfeat/table_internal.h"
#include "vkfeat/tables.h"

namespace fs = std::filesystem;

void TAVCOV(const char* prefix, int prelen, const int& kind, const char* subclass, int sublen, char* name,
            int namelen) {
  char base[64];
  TAVNAM(prefix, prelen, kind, base, 64);
  std::string n = f772c(base, 64);
  // An empty table name stays empty; without this test the subclass alone would pass for a table
  // name.
  if (!n.empty() && (kind == 6 || kind == 7 || kind == 8 || kind == 11)) {
    std::string s = f772c(subclass, sublen);
    // Leading blanks go too, and a subclass of nothing but blanks adds nothing to the name.
    size_t lead = s.find_first_not_of(' ');
    s = lead == std::string::npos ? std::string() : s.substr(lead);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    n += s;
  }
  c2f77(n, name, namelen);
}

void TAVEXF(const char* table, int tablen, const char* dir, int dirlen, const char*, int, int& exists) {
  const std::string name = f772c(table, tablen);
  std::error_code ec;
  // A table counts as existing when its directory holds a regular file items.def; the definition
  // itself is not read here. With the error code passed in, a path that cannot be examined gives 0
  // instead of throwing.
  exists = !name.empty() &&
           fs::is_regular_file(vkfeat_detail::table_dir(f772c(dir, dirlen), name) / "items.def", ec);
}

int tavexfC(const char* table, const char* dir, const char* owner) {
  auto len = [](const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; };
  int exists = 0;
  TAVEXF(table, len(table), dir, len(dir), owner, len(owner), exists);
  return exists;
}

void TAVDFN(const int& table, char* file, int filelen) {
  const vkfeat_detail::Table* t = vkfeat_detail::table_of(table);
  // A handle without a table writes an empty text, so the caller's field does not keep an old
  // path.
  c2f77(t ? (t->dir / "rows.dat").string() : std::string(), file, filelen);
}
