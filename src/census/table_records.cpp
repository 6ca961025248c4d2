// Census records copied whole from TAVO tables (types I, A and the copy
// table's 6, H, Z, 9, C, S), and the in-place sort of file 7 by landmark
// identifier through the system's sort utility.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "census/census_files.h"
#include "census/census_internal.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/tables.h"

extern char** environ;

using namespace census;

namespace {

// Copy the first `length` bytes of every row of table TYPE<suffix> to
// file base + type; false after a write failure.
bool copy_rows(int table, int nrec, int unit, int length) {
  std::vector<char> row(TAV_MAXREC);
  for (int n = 1; n <= nrec; ++n) {
    std::memset(row.data(), ' ', row.size());
    int s = 0;
    TAVGET(table, n, row.data(), s);
    if (s != 0 || census_write(unit, row.data(), length) != 0) return false;
  }
  return true;
}

void polygon_table(const char* suffix, char type, int length, const char* inform, const char* create_fail,
                   const char* cover, int coverlen, const char* base, int baselen, int& status) {
  CoverTables ct = cover_tables(cover, coverlen);
  int table = 0, nrec = 0;
  if (open_table(ct, suffix, table, nrec) != 0) {
    status = 0;
    return;
  }
  informC(inform, 0);
  std::string name = census_name(base, baselen, type);
  int unit = 0;
  if (census_create(name, unit) != 0) {
    census_create_failed(create_fail, name);
    TAVCLS(table);
    status = -1;
    return;
  }
  status = copy_rows(table, nrec, unit, length) ? 0 : -1;
  census_close(unit);
  TAVCLS(table);
}

struct CopyType {
  char type;
  int length;
  const char* description;
};
const CopyType kCopyTable[] = {
    {'6', 76, "Address range and zip code data"}, {'H', 62, ""}, {'Z', 26, ""},
    {'9', 88, ""}, {'C', 112, ""}, {'S', 120, ""},
};

}  // namespace

void TIGFLI(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  polygon_table("TYPEI", 'I', 52, "  Creating area boundaries file...", "Error creating %1%", cover, coverlen, base,
                baselen, status);
}

void TIGFLA(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  polygon_table("TYPEA", 'A', 98, "  Creating additional polygon geographic area codes file...",
                "Error creating TIGER file %1%", cover, coverlen, base, baselen, status);
}

void TAVO2TIGFL(const char* type, int typelen, const char* cover, int coverlen, const char* base, int baselen,
                int& status) {
  char t = typelen > 0 && type ? type[0] : ' ';
  const CopyType* ct = nullptr;
  for (const auto& c : kCopyTable)
    if (c.type == t) ct = &c;
  std::string tstr(1, t);
  if (!ct) {
    push(tstr);
    mesrtnC("TAVO2TIGFL");
    informC(" Do not support file Type %1%.", 0);
    status = 0;
    return;
  }
  CoverTables tables = cover_tables(cover, coverlen);
  std::string suffix = "TYPE" + tstr;
  int table = 0, nrec = 0;
  status = open_table(tables, suffix.c_str(), table, nrec);
  bool described = ct->description[0] != '\0';
  if (status == -1) {
    if (described) {
      push(ct->description);
      push(tstr);
      informC("  %1% file (Type %2%) does not exist.", 0);
    } else {
      push(tstr);
      informC("  Record Type %1% file does not exist.", 0);
    }
    return;
  }
  if (status != 0) {
    push(tables.prefix + "." + suffix);
    mesrtnC("TAVO2TIGFL");
    nonftlC("Error opening %1%", 0);
    return;
  }
  push(described ? std::string(ct->description) : tstr);
  informC(described ? "  Creating %1%..." : "  Creating record Type %1%...", 0);
  std::string name = census_name(base, baselen, t);
  int unit = 0;
  if (census_create(name, unit) != 0) {
    mesrtnC("TAVO2TIGFL");
    census_create_failed("Error creating TIGER file %1%", name);
    TAVCLS(table);
    status = -1;
    return;
  }
  std::vector<char> row(TAV_MAXREC);
  int n = 1;
  for (;; ++n) {
    std::memset(row.data(), ' ', row.size());
    int s = 0;
    TAVGET(table, n, row.data(), s);
    if (s != 0 || census_write(unit, row.data(), ct->length) != 0) break;
  }
  census_close(unit);
  if (n == 1) census_delete(name);
  TAVCLS(table);
  status = 0;
}

int sort_landmark_file(const char* name) {
  // The sort utility runs as its own process with the file name as an
  // argument vector entry of its own (no command interpreter), numeric on
  // columns 11-20 of each whole line, stable, in the C locale, writing its
  // temporary files in the working directory and its output over the input.
  // Its buffer is a few megabytes, no more than this program holds: a
  // larger file is sorted in runs merged from those temporary files.
  std::string file = name ? name : "";
  if (file.empty()) return -1;
  std::vector<std::string> args = {"sort", "-s", "-t", "\x1f", "-n", "-k", "1.11,1.20", "-S", "4M", "-T", ".",
                                   "-o", file, "--", file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG=", 5) != 0) envs.emplace_back(*e);
  envs.emplace_back("LC_ALL=C");
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sort", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 ? 0 : -1;
}
