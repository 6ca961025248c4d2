// Sorts random 32-bit keys through a key list (KEYLIST_Sort, its 32 KB
// buffer and run files) and prints keys per second, next to `sort -n -S 32K`
// of the same keys as text when sort is installed.
//   keylist_sort [--count N]   (10 000 000 keys by default)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "maplib/core/key_lists.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

int main(int argc, char** argv) {
  long count = 10000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) count = std::atol(argv[++i]);
    else {
      std::fprintf(stderr, "usage: keylist_sort [--count N]\n");
      return 2;
    }
  }
  if (count < 1) return 2;
  std::mt19937 rng(1);
  int c = KEYLIST_Create();
  fs::path dir = fs::temp_directory_path() / ("keylist_sort." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path text = dir / "keys.txt";
  std::FILE* out = std::fopen(text.c_str(), "w");
  if (c < 0 || !out) return 1;
  for (long i = 0; i < count; ++i) {
    int32_t k = static_cast<int32_t>(rng() & 0x7fffffff) + 1;
    KEYLIST_AddKey(c, k == 1 ? 2 : k);  // keep the list unsorted from the start
    std::fprintf(out, "%d\n", k == 1 ? 2 : k);
  }
  std::fclose(out);
  auto t0 = clock_type::now();
  int rc = KEYLIST_Sort(c);
  double own = std::chrono::duration<double>(clock_type::now() - t0).count();
  std::printf("KEYLIST_Sort  %ld keys  %.2f s  %.0f keys/s  (%d distinct)\n", count, own, count / own,
              KEYLIST_Count(c));
  KEYLIST_Term();
  if (rc != 0) {
    fs::remove_all(dir);
    return 1;
  }
  // The peer runs without a shell, its output thrown away.
  std::fflush(stdout);
  t0 = clock_type::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    setenv("LC_ALL", "C", 1);
    execlp("sort", "sort", "-n", "-S", "32K", "-T", dir.c_str(), text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = -1;
  if (pid > 0) waitpid(pid, &st, 0);
  {
    double peer = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (pid > 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0) {
      std::printf("sort -n -S 32K  %ld keys  %.2f s  %.0f keys/s\n", count, peer, count / peer);
      std::printf("ratio (own / peer throughput) %.2f\n", peer / own);
    }
  }
  fs::remove_all(dir);
  return 0;
}
