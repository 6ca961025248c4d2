// Outside commands run by the benchmarks, quietly, and timed.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>

namespace bench {

using clock_type = std::chrono::steady_clock;

// True when the shell command exits 0 (its output dropped).
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Seconds the command took, or -1 when it failed.
inline double seconds_of(const std::string& command) {
  auto t0 = clock_type::now();
  if (!run(command)) return -1;
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

}  // namespace bench
