/* Loaded into a program before it starts (LD_PRELOAD), for the stop tests:
   posix_spawn returns only $GIS_TEST_SPAWN_PAUSE_MS milliseconds after the
   child has started, as when the parent is slow to be scheduled again on a
   loaded machine. Without the variable it returns at once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <time.h>

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  static int (*real)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                     char* const[], char* const[]) = 0;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "posix_spawn");
  const int rc = real(pid, path, actions, attr, argv, envp);
  const char* pause = getenv("GIS_TEST_SPAWN_PAUSE_MS");
  const long ms = pause ? atol(pause) : 0;
  if (rc == 0 && ms > 0) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  return rc;
}
