// Text-file open, create and close on logical units. The names are expanded
// but keep their case (Linux file names are case-sensitive).
#include "host/text_files.h"

#include <cerrno>

#include "vkbase/files.h"
#include "vkbase/text.h"

namespace {
// Opens, creates and closes text files, keeping three things in step: the logical unit from
// LUNGET, the stream opened on it and an entry under this registry name. Failures after LUNGET
// return the unit with LUNGIV, and the caller's unit is set only on success. ACLOSE undoes all
// three.
constexpr char kRegistry[] = "AFILE";
}

void AOPEN(int& unit, const char* name, int length, int& status) {
  char expanded[128];
  ANAME(name, length, expanded, 128, -17);
  status = -1;
  int exists = 0, isdir = 0;
  MEXIST(expanded, 128, exists);
  DEXIST(expanded, 128, isdir);
  // Both tests answer 0 for yes, so this refuses a missing file and a directory.
  if (exists != 0 || isdir == 0) return;
  int u = -1;
  LUNGET(u);
  if (u < 0) return;
  if (lun_open(u, f772c(expanded, 128), "r") != 0) {
    LUNGIV(u);
    return;
  }
  std::rewind(lun_file(u));
  ISOPENFILE(kRegistry, expanded, 128, 1, 0, u);
  unit = u;
  status = 0;
}

void ACREAT(int& unit, const char* name, int length, int& status) {
  status = -1;
  int u = -1;
  LUNGET(u);
  if (u < 0) return;
  char expanded[128];
  ANAME(name, length, expanded, 128, -17);
  int isdir = 0, exists = 0, st = 0;
  if (LENCHR(expanded, 128) == 0) {
    LUNGIV(u);
    return;
  }
  DEXIST(expanded, 128, isdir);
  if (isdir == 0) {
    LUNGIV(u);
    errno = EISDIR;
    return;
  }
  MEXIST(expanded, 128, exists);
  if (exists == 0) ADELET(expanded, 128, st);
  if (lun_open(u, f772c(expanded, 128), "w") != 0) {
    const int err = errno;  // the caller's reason
    LUNGIV(u);
    errno = err;
    return;
  }
  SETACL(expanded, 128, st);
  if (st != 0) {
    LUNGIV(u);  // closes the stream too
    return;
  }
  ISOPENFILE(kRegistry, expanded, 128, 2, 0, u);
  unit = u;
  status = 0;
}

void ACLOSE(const int& unit) {
  char name[128];
  // The name is read before the stream is closed, because the registry call afterwards needs it.
  c2f77(lun_name(unit), name, 128);
  lun_close(unit);
  ISCLOSEDFILE(kRegistry, name, 128, unit);
  LUNGIV(unit);
}
