// File services of the base library: names, existence tests, the command
// line, logical units with their streams, the open-file registry and the
// directory stack.
#include "vkbase/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "vkbase/settings.h"
#include "vkbase/text.h"

namespace fs = std::filesystem;

namespace {
// Serves names, streams and directories, reporting the outcome mostly as a status that is 0 on
// success. A logical unit is free, taken by LUNGET, or open once lun_open or lun_adopt puts a
// stream on it; lun_close takes it back to taken and LUNGIV frees it. The unit table, the
// open-file registry and the directory stack are shared by the whole process.
constexpr int kFirstUnit = 11;
constexpr int kLastUnit = 199;

// A unit with a null stream is still taken: its presence in the map reserves the number, not the
// stream.
struct Unit {
  std::FILE* stream = nullptr;
  std::string name;
};
std::map<int, Unit> units;  // taken units

std::set<std::tuple<std::string, std::string, int>> registry;  // registry, name, unit
std::map<std::tuple<std::string, std::string, int>, int> registry_mode;
std::vector<std::string> dir_stack;

std::string path_of(const char* name, int length) { return f772c(name, length); }

bool stat_ok(const std::string& p, struct stat& st) { return !p.empty() && ::stat(p.c_str(), &st) == 0; }
}  // namespace

void GENSFN(char* argfile, char* statusfile, const char* base) {
  std::string b = f772c(base, 128);
  // The suffix needs 4 characters, so a base of 124 just fills the field, while one of 125 blanks
  // both names.
  if (b.empty() || b.size() + 4 > 128) {
    c2f77("", argfile, 128);
    c2f77("", statusfile, 128);
    return;
  }
  c2f77(b + ".arg", argfile, 128);
  c2f77(b + ".sta", statusfile, 128);
}

void OSLINE(char* text, int length, int& status) {
  status = -1;
  c2f77("", text, length);
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> parts;
  size_t start = 0;
  // Arguments in this file each end in a NUL byte: "prog\0a\0b\0" gives the parts prog, a and b.
  // Stepping past each NUL ends the loop after the last one without adding an empty part.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    parts.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::string line;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!line.empty()) line += ' ';
    line += parts[i];
  }
  // Status is still -1 and the field still blank from the start of the routine.
  if (line.empty()) return;
  c2f77(line, text, length);
  status = 0;
}

void AEXIST(const char* name, int length, int& status) {
  struct stat st;
  status = stat_ok(path_of(name, length), st) ? 0 : -1;
}

void ADELET(const char* name, int length, int& status) {
  std::string p = path_of(name, length);
  status = !p.empty() && std::remove(p.c_str()) == 0 ? 0 : -1;
}

void ANAME(const char* name, int length, char* expanded, int explen, const int& option) {
  std::string n = f772c(name, length);
  size_t lead = n.find_first_not_of(' ');
  n = lead == std::string::npos ? std::string() : n.substr(lead);
  if (n.size() >= 2 && n[0] == '~' && n[1] == '/') {
    // Dropping only the tilde keeps the slash, so "~/a.dat" with a home of "/home/u" becomes
    // "/home/u/a.dat". When the lookup gives null the name stays as written.
    if (const char* home = KEVO_getenv("HOME")) n = std::string(home) + n.substr(1);
  }
  if (option == -7 && !n.empty() && n[0] != '/') n = product_file("templates/" + n);
  if (option == -25 && !n.empty() && n[0] != '/') n = product_file(n);
  if (option == -18 && !n.empty() && n[0] != '/') n = product_file("plot/" + n);
  c2f77(n, expanded, explen);
}

void MEXIST(const char* name, int length, int& status) {
  struct stat st;
  status = stat_ok(path_of(name, length), st) ? 0 : -1;
}

void DEXIST(const char* name, int length, int& status) {
  struct stat st;
  status = stat_ok(path_of(name, length), st) && S_ISDIR(st.st_mode) ? 0 : -1;
}

void SETACL(const char* name, int length, int& status) {
  struct stat st;
  status = stat_ok(path_of(name, length), st) ? 0 : -1;
}

// The key is the whole triple, so recording it again keeps one entry and replaces its mode, while
// the same name on another unit is an entry of its own.
void ISOPENFILE(const char* reg, const char* name, int namelen, const int& mode, const int&,
                const int& unit) {
  auto key = std::make_tuple(std::string(reg ? reg : ""), path_of(name, namelen), unit);
  registry.insert(key);
  registry_mode[key] = mode;
}

void ISCLOSEDFILE(const char* reg, const char* name, int namelen, const int& unit) {
  auto key = std::make_tuple(std::string(reg ? reg : ""), path_of(name, namelen), unit);
  registry.erase(key);
  registry_mode.erase(key);
}

// The unit is not part of the question, so this scans for a match and stays true until the name's
// last unit in that registry is removed.
bool file_registered(const std::string& reg, const std::string& name) {
  for (const auto& [r, n, u] : registry)
    if (r == reg && n == name) return true;
  return false;
}

// Hands out the lowest free number from 11 to 199. The entry is made at once, so a second call
// cannot return the same unit before LUNGIV.
void LUNGET(int& unit) {
  for (int u = kFirstUnit; u <= kLastUnit; ++u) {
    if (!units.count(u)) {
      units[u] = Unit{};
      unit = u;
      return;
    }
  }
  unit = -1;
}

void LUNGIV(const int& unit) {
  auto it = units.find(unit);
  if (it == units.end()) return;
  if (it->second.stream) std::fclose(it->second.stream);
  units.erase(it);
}

// The unit owns the stream only after a 0 result, and lun_close or LUNGIV then closes it. After -1
// a non-null stream is still the caller's to close.
int lun_adopt(int unit, std::FILE* stream, const std::string& path) {
  auto it = units.find(unit);
  if (!stream || it == units.end() || it->second.stream) return -1;
  it->second.stream = stream;
  it->second.name = path;
  return 0;
}

int lun_open(int unit, const std::string& path, const char* mode) {
  auto it = units.find(unit);
  // Tested before fopen because a mode such as "w" would already have emptied the file by the time
  // the unit was refused.
  if (it == units.end() || it->second.stream) return -1;
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return -1;
  return lun_adopt(unit, f, path);
}

std::FILE* lun_file(int unit) {
  auto it = units.find(unit);
  return it == units.end() ? nullptr : it->second.stream;
}

std::string lun_name(int unit) {
  auto it = units.find(unit);
  return it == units.end() || !it->second.stream ? std::string() : it->second.name;
}

int lun_close(int unit) {
  auto it = units.find(unit);
  if (it == units.end() || !it->second.stream) return -1;
  // The stream is gone after fclose even if it reports an error, such as a failed final flush, so
  // the unit is cleared in both cases and the error only shows in the result.
  int rc = std::fclose(it->second.stream);
  it->second.stream = nullptr;
  it->second.name.clear();
  return rc == 0 ? 0 : -1;
}

int lun_read_line(int unit, std::string& line) {
  std::FILE* f = lun_file(unit);
  line.clear();
  if (!f) return -1;
  int c;
  // Tells an empty line from the end of the file: a lone newline gives 0 with an empty line, no
  // byte at all gives 1. A last line lacking its newline also gives 0, and the next call gives 1.
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return 1;
  // Lines ending in CR LF read the same as those ending in LF: "abc\r\n" gives "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int lun_write_line(int unit, std::string_view line) {
  std::FILE* f = lun_file(unit);
  if (!f) return -1;
  if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return -1;
  return std::fputc('\n', f) == EOF ? -1 : 0;
}

bool lun_taken(int unit) { return units.count(unit) != 0; }
int lun_taken_count() { return static_cast<int>(units.size()); }

void DGET(char* name, int length) {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  c2f77(ec ? std::string() : p.string(), name, length);
}

void DCREAT(const char* name, int length, int& status) {
  std::string p = path_of(name, length);
  // mkdir makes only the last component and fails if the name already exists; the process umask
  // reduces the 0777.
  status = !p.empty() && ::mkdir(p.c_str(), 0777) == 0 ? 0 : -1;
}

void DPUSH(const char* name, int length, int& status) {
  std::error_code ec;
  // Must be read before chdir, which changes the answer. It is pushed only after a successful
  // change, so a failed DPUSH needs no DPOP.
  fs::path here = fs::current_path(ec);
  std::string p = path_of(name, length);
  if (ec || p.empty() || ::chdir(p.c_str()) != 0) {
    status = -1;
    return;
  }
  dir_stack.push_back(here.string());
  status = 0;
}

void DPOP(int& status) {
  if (dir_stack.empty()) {
    status = -1;
    return;
  }
  std::string p = dir_stack.back();
  // Removed before the change is tried, so a directory that can no longer be entered is dropped
  // and the next DPOP goes on to the one below.
  dir_stack.pop_back();
  status = ::chdir(p.c_str()) == 0 ? 0 : -1;
}
