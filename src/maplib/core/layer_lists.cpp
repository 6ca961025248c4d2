/*
 * Turns database.name texts into file paths and walks the "layers" table of a library for the
 * layers a caller asked for. The listing half works in a fixed order: MLLSTA opens the table and
 * stores the wanted names, MLLNXT is called until its status is 1, and MLLEND closes the table.
 * Those calls share one file-wide state, so a single listing can run at a time. mll_layer_coverage
 * runs that whole cycle for one name and therefore replaces a listing already in progress.
 */
#include "maplib/core/layer_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/mirren_locator.h"
#include "vkbase/library_names.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kFieldName = 67;
constexpr size_t kFieldPath = 131;

// The resolved path, or a negative status.
int resolve(const std::string& given, std::string& path) {
  // One leading point is dropped and the split is made at the first remaining point, so later
  // points stay in the file part. With a location of /data, both .Topo.Roads.Old and
  // topo.roads.old give /data/roads.old.
  std::string name = !given.empty() && given[0] == '.' ? given.substr(1) : given;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t dot = name.find('.');
  if (dot == std::string::npos) return -1;
  const MirrenLocator* l = mirren_db_locate(name.substr(0, dot).c_str());
  if (!l) return -2;
  std::string dir = l->location, rest = name.substr(dot + 1);
  path = dir.empty() ? rest : dir + (dir.back() == '/' ? "" : "/") + rest;
  return 0;
}

}  // namespace

int mirren_name_path(const char* name, char* path) {
  std::string p;
  int r = resolve(name ? name : "", p);
  if (r != 0) return r;
  // A length of 256 already fails, because the terminator needs the last byte.
  if (p.size() >= kPathSize) return -3;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return 0;
}

// The name may fill its field without a terminator, so its length is bounded by namelen before
// trailing blanks are dropped.
void MIRREN_NAME_PATH_F(const char* name, int namelen, char* path, int pathlen, int& status) {
  size_t n = name && namelen > 0 ? strnlen(name, static_cast<size_t>(namelen)) : 0;
  std::string given(name ? name : "", n);
  while (!given.empty() && given.back() == ' ') given.pop_back();
  if (given.size() > kFieldName) {
    status = -3;
    return;
  }
  std::string p;
  status = resolve(given, p);
  if (status != 0) return;
  // Both limits are checked before the field is blanked, so the caller's text survives a failure.
  if (p.size() > kFieldPath || p.size() > static_cast<size_t>(std::max(pathlen, 0))) {
    status = -3;
    return;
  }
  std::memset(path, ' ', static_cast<size_t>(pathlen));
  std::memcpy(path, p.data(), p.size());
}

namespace {

constexpr int kNameLen = 16;

// State of the one running listing. cursor holds the number of the last record tried, counting
// from 1, and table is 0 when nothing is open.
struct mllcom {
  std::vector<std::string> names;  // requested names, upper case
  std::string library;
  int table = 0;
  int cursor = 0;
  int nrec = 0;
  int reclen = 0;
  tavitm name_def, cover_def;
} list;

std::string upper16(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Requested and stored names are both cut to 16 characters here, so names that differ only
  // beyond that match each other.
  if (s.size() > kNameLen) s.resize(kNameLen);
  chrcasC(s.data());
  return s;
}

std::string decode(const char* row, const tavitm& def) {
  char text[TAV_MAXREC + 1] = {};
  double v = 0;
  int st = 0;
  // A width outside 1 to TAV_MAXREC is passed as 0, so the decoder is never told of more room than
  // text has.
  TAVDEC(row, list.reclen, def, v, text, def.width > 0 && def.width <= TAV_MAXREC ? def.width : 0, st);
  std::string s(text, strnlen(text, static_cast<size_t>(std::max(def.width, 0))));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string field(const char* text, size_t length) {
  std::string s(text, strnlen(text, length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Writes a blank-padded field without a terminator; longer text is cut to len, and a null or empty
// field is skipped.
void put_field(const std::string& s, char* out, int len) {
  if (!out || len <= 0) return;
  std::memset(out, ' ', static_cast<size_t>(len));
  std::memcpy(out, s.data(), std::min(s.size(), static_cast<size_t>(len)));
}

std::string host_form(const std::string& s) {
  std::string out(s.size(), ' ');
  HSTNAM_F(s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

void MLOPEN(const char* library, int liblen, const int& code, int& table, int& nrec, tavinf& defs, int& status) {
  char path[256];
  int st = 0;
  if (code == 1) {
    MLNAME(library, liblen, "", 0, 2, path, sizeof path, st);
    char dir[128], owner[8], prefix[32], name[32];
    // A failed MLNAME shows only as a path length of 0; the caller sees just the status of the
    // table open.
    TAVARC(path, st == 0 ? sizeof path : 0, dir, sizeof dir, owner, sizeof owner, prefix, sizeof prefix);
    TAVNAM(prefix, sizeof prefix, 1, name, sizeof name);
    TAVOPN(name, sizeof name, dir, sizeof dir, owner, sizeof owner, 1, table, nrec, defs, status);
  } else if (code == 2) {
    MLNAME(library, liblen, "", 0, 1, path, sizeof path, st);
    TAVOPN("layers", 6, path, st == 0 ? sizeof path : 0, "qor", 3, 1, table, nrec, defs, status);
  } else {
    MESRTN("MLOPEN", 6);
    FATAL("Illegal code", 12, 0);
  }
}

// Call MLLEND before starting another listing, since the handle of the new table overwrites the
// old one.
void MLLSTA(const char* library, int liblen, const char* names, int elemlen, const int& count, int& status) {
  list.cursor = 0;
  tavinf defs;
  MLOPEN(library, liblen, 2, list.table, list.nrec, defs, status);
  if (status != 0) {
    status = -1;
    return;
  }
  list.reclen = defs.reclen;
  int found = 0;
  TAVEXI(list.table, "NAME", 4, list.name_def, found);
  // A missing item leaves a cleared definition, and MLLNXT treats a width of 0 or less as absent:
  // without NAME no row can match, without COVERAGE the coverage comes back empty.
  if (!found) list.name_def = tavitm{};
  TAVEXI(list.table, "COVERAGE", 8, list.cover_def, found);
  if (!found) list.cover_def = tavitm{};
  int n = std::max(count, 0);
  if (n > MLL_MAXNAMES) {
    mesintC(n);
    mesintC(MLL_MAXNAMES);
    informC("%1% layers exceeds the allowed maximum of %2%", 0);
    mesintC(MLL_MAXNAMES);
    warnC("Only the first %1% will be processed", 0);
    n = MLL_MAXNAMES;
  }
  list.names.clear();
  for (int i = 0; i < n && names && elemlen > 0; ++i) {
    // Names lie end to end in fixed elements: with elemlen 16, the third starts at byte 32.
    const char* e = names + static_cast<size_t>(i) * static_cast<size_t>(elemlen);
    list.names.push_back(upper16(std::string(e, strnlen(e, static_cast<size_t>(elemlen)))));
  }
  // Copied because MLLNXT needs the location later to build coverage paths.
  list.library.assign(library ? library : "", library && liblen > 0 ? strnlen(library, static_cast<size_t>(liblen)) : 0);
  status = 0;
}

// Results come in table order, not in the order requested. Unreadable rows are skipped, and a
// requested name that is not in the table gives no message.
void MLLNXT(char* layer, int laylen, char* cover, int covlen, int& kind, int& status) {
  std::vector<char> row(TAV_MAXREC + 1, '\0');
  while (++list.cursor <= list.nrec) {
    int st = 0;
    TAVGET(list.table, list.cursor, row.data(), st);
    if (st != 0 || list.name_def.width <= 0) continue;
    std::string stored = decode(row.data(), list.name_def);
    // A stored name can match as written or in its host form. The form that matched decides how
    // both name and coverage are returned.
    std::string plain = upper16(stored), host = upper16(host_form(stored));
    bool in_host = false, hit = false;
    for (const std::string& want : list.names) {
      if (want == plain) {
        hit = true;
        break;
      }
      if (want == host) {
        hit = in_host = true;
        break;
      }
    }
    if (!hit) continue;
    std::string name = stored, coverage = list.cover_def.width > 0 ? decode(row.data(), list.cover_def) : "";
    if (in_host) name = host_form(name), coverage = host_form(coverage);
    put_field(name, layer, laylen);
    put_field(coverage, cover, covlen);
    char path[256];
    MLNAME(list.library.data(), static_cast<int>(list.library.size()), coverage.data(),
           static_cast<int>(coverage.size()), 0, path, sizeof path, st);
    // The kind stays 0, with status still 0, when no coverage path can be built.
    kind = 0;
    if (st == 0) {
      std::string p = field(path, sizeof path);
      auto has = [&](int cls) {
        int r = 0;
        CFCEXI(p.c_str(), static_cast<int>(p.size()), cls, "", 0, r);
        return r == 2;
      };
      if (has(1)) kind += 3;
      if (has(2)) kind += 2;
      // Must come last, as it scales the sum so far in whole numbers. Class 3 alone gives 0 * 3 /
      // 2 + 1 = 1, classes 2 and 3 give 4, classes 1 and 3 give 5, and all three give 5 * 3 / 2 +
      // 1 = 8.
      if (has(3)) kind = kind * 3 / 2 + 1;
    }
    status = 0;
    return;
  }
  status = 1;
}

void MLLEND() {
  if (list.table > 0) TAVCLS(list.table);
  // Clearing the handle makes a second call do nothing.
  list.table = 0;
}

int mll_layer_coverage(const std::string& location, const std::string& layer, std::string& cover) {
  std::string want = layer.substr(0, kNameLen);
  // Padding to a full element lets MLLSTA read 16 characters whatever the length of the layer
  // name.
  want.resize(kNameLen, ' ');
  int st = 0;
  MLLSTA(location.c_str(), static_cast<int>(location.size()), want.c_str(), kNameLen, 1, st);
  if (st != 0) return -1;
  char found[kNameLen], name[128];
  int kind = 0;
  MLLNXT(found, sizeof found, name, sizeof name, kind, st);
  // Closes the table before the status is tested, so a layer that is not found leaves nothing
  // open.
  MLLEND();
  if (st != 0) return -2;
  cover = field(name, sizeof name);
  return 0;
}
