// Scratch-file names and today's date.
#include "vkbase/scratch.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "vkbase/settings.h"
#include "vkbase/text.h"

// The process id and a count that rises with each call keep names apart between and within
// processes; the random part comes on top. A name that exists is dropped and the next count tried.
void SCRNAM(char* name, int length) {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 rng{[] {
    // Seeded through getrandom, which a fuzzing run can hold fixed.
    unsigned seed = 0;
    // A failed or short read falls back to the process id, so the generator still gets a seed.
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed = static_cast<unsigned>(getpid());
    return seed;
  }()};
  const char* tmp = KEVO_getenv("TMPDIR");
  std::filesystem::path dir = tmp && *tmp ? tmp : "/tmp";
  std::error_code ec;
  for (;;) {
    std::string leaf = "vkscr" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                       std::to_string(rng() % 100000);
    std::filesystem::path p = dir / leaf;
    if (!std::filesystem::exists(p, ec)) {
      c2f77(p.string(), name, length);
      return;
    }
  }
}

void IDATEF(int& day, int& month, int& year) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  day = t.tm_mday;
  // The library counts months from 0 and years from 1900: March 2024 arrives as 2 and 124 and
  // leaves as 3 and 2024.
  month = t.tm_mon + 1;
  year = t.tm_year + 1900;
}
