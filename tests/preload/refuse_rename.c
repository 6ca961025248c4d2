/* Loaded into a program before it starts (LD_PRELOAD), for tests of a
   write that fails after a command's output is in: a rename whose new name
   ends in $GIS_TEST_REFUSE_RENAME_TO fails as on a failing disk (EIO). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*) = 0;
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const char* refused = getenv("GIS_TEST_REFUSE_RENAME_TO");
  if (refused && *refused && to) {
    const size_t n = strlen(to), k = strlen(refused);
    if (n >= k && strcmp(to + n - k, refused) == 0) {
      errno = EIO;
      return -1;
    }
  }
  return real(from, to);
}
