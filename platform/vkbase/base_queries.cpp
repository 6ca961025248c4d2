// Program identity and small environment queries of the base library.
#include "vkbase/base_queries.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"

namespace {
int developer_environment = 0;
}

// The result is always terminated: an oversized name is cut to size - 1 bytes, so size 4 still
// holds all of "QOR" only because the name needs exactly 3.
void meswhoC(char* name, int size) {
  if (!name || size <= 0) return;
  std::string who;
  // A program started by the host has selected the argument file it received.
  if (!word_file_selected().empty()) {
    who = "QOR";
  } else {
    std::error_code ec;
    // Passing ec keeps read_symlink from throwing; a failed read yields an empty path, and so an
    // empty name.
    who = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  }
  size_t n = std::min(who.size(), static_cast<size_t>(size - 1));
  std::memcpy(name, who.data(), n);
  name[n] = '\0';
}

int bAm_I_NMX() { return developer_environment; }
void set_am_i_nmx(int on) { developer_environment = on ? 1 : 0; }

namespace {
int code_set_in_force = 0;
}

int ceucchk() { return code_set_in_force; }
void set_ceucchk(int code_set) { code_set_in_force = code_set; }

int aexistC(const char* name) {
  struct stat st;
  // The pointer and the first byte are tested before stat runs. Any stat failure gives 0,
  // including a dangling symbolic link.
  return name && *name && ::stat(name, &st) == 0 ? 1 : 0;
}

void scrnamC(char* name, int size) {
  if (!name || size <= 0) return;
  char field[256];
  SCRNAM(field, sizeof field);
  f772cee(field, sizeof field, name, size);
}

long long kbavailable(const char* dir) {
  struct statvfs st;
  if (!dir || statvfs(dir, &st) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes; both are widened before multiplying. 1000 blocks of
  // 4096 bytes give 4000.
  return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize) / 1024;
}
