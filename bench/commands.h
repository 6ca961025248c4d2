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

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char** environ;

namespace bench {

// One run of a program: wall seconds (-1 when it failed) and its peak
// resident memory in megabytes.
struct Run {
  double seconds = -1;
  double peak_mb = 0;
};

// `out` of measure that sends the output into a pipe read (and dropped) as
// the program writes it.
inline const std::string kIntoPipe = "|";

// Runs argv (no shell) in the folder `cwd` ("" stays here) with its output
// to `out` ("" drops it; kIntoPipe) and its errors dropped, and measures it. The peak memory a process reports
// counts what it shared with its parent before it started the program, so
// the program runs under /usr/bin/time (small) where that is installed,
// which reports the program's own peak.
inline Run measure(const std::vector<std::string>& argv, const std::string& out = "", const std::string& cwd = "") {
  static const std::string peak_file = "/tmp/bench_peak." + std::to_string(getpid());
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  std::vector<std::string> line;
  if (timed) line = {"/usr/bin/time", "-f", "%M", "-o", peak_file};
  line.insert(line.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& a : line) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run r;
  int fds[2] = {-1, -1};
  if (out == kIntoPipe && pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (fds[0] >= 0) {
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  const auto t0 = clock_type::now();
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (fds[0] >= 0) {
    close(fds[1]);
    static char buf[1 << 16];
    while (rc == 0 && read(fds[0], buf, sizeof buf) > 0) {
    }
    close(fds[0]);
  }
  if (rc != 0) return r;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid) return r;
  const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
  long peak_kb = use.ru_maxrss;
  if (timed) {
    if (FILE* f = std::fopen(peak_file.c_str(), "r")) {
      if (std::fscanf(f, "%ld", &peak_kb) != 1) peak_kb = use.ru_maxrss;
      std::fclose(f);
    }
    std::remove(peak_file.c_str());
  }
  r.peak_mb = static_cast<double>(peak_kb) / 1024.0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.seconds = t;
  return r;
}

// The runs of one side: best and median seconds, the largest peak.
struct Side {
  std::vector<double> times;
  double peak_mb = 0;
  bool failed = false;
  void add(const Run& r) {
    if (r.seconds < 0) failed = true;
    times.push_back(r.seconds);
    peak_mb = std::max(peak_mb, r.peak_mb);
  }
  double best() const { return times.empty() ? -1 : *std::min_element(times.begin(), times.end()); }
  double median() const {
    if (times.empty()) return -1;
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
};

// The machine's load when the figures were taken.
inline std::string load() {
  char buf[128] = "";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = '\0';
    std::fclose(f);
  }
  std::string s = buf;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// One line of a side-by-side table: ours, the peer, the ratio of the
// peer's time to ours (above 1: we are faster) and both peaks.
inline void print_sides(const std::string& what, const Side& ours, const Side& peer) {
  std::printf("%-28s ours %8.4f s (median %8.4f, %6.1f MB)  peer %8.4f s (median %8.4f, %6.1f MB)  ratio %.2f "
              "(median %.2f)%s\n",
              what.c_str(), ours.best(), ours.median(), ours.peak_mb, peer.best(), peer.median(), peer.peak_mb,
              peer.best() / ours.best(), peer.median() / ours.median(),
              ours.failed || peer.failed ? "  (a run failed)" : "");
}

}  // namespace bench
