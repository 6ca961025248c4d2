// A command run through qor and stopped at a chosen moment: when a watched
// folder sees a given change, the program is held still (SIGSTOP), the stop
// is sent, and the program is let go, so that the stop lands right there
// however slowly the test runs. Also runs under a file-size limit.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

enum class StopBy {
  Nothing,    // run to the end (with `size_limit`, under that file-size limit)
  Interrupt,  // SIGINT to qor's whole process group (Ctrl-C)
  Terminate,  // SIGTERM to qor
  KillProgram // SIGKILL to the program qor started
};

inline const char* stop_by_name(StopBy s) {
  switch (s) {
    case StopBy::Nothing: return "no stop";
    case StopBy::Interrupt: return "an interrupt";
    case StopBy::Terminate: return "a termination request";
    case StopBy::KillProgram: return "kill -9 of the program";
  }
  return "";
}

struct StoppedRun {
  int status = 0;        // qor's wait status
  bool stopped = false;  // the change was seen and the stop sent
  std::string err;       // qor's and the program's standard error
};

namespace stopped_detail {

inline std::string proc_line(pid_t pid, const std::string& key) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return {};
}

inline char state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '\0' : stat[end + 2];
}

inline bool ended(pid_t pid) {
  const char s = state(pid);
  return s == '\0' || s == 'Z' || s == 'X';
}

inline bool pending(pid_t pid, int sig) {
  const unsigned long long bit = 1ull << (sig - 1);
  for (const char* key : {"SigPnd:", "ShdPnd:"})
    if (std::strtoull(proc_line(pid, key).c_str(), nullptr, 16) & bit) return true;
  return false;
}

template <class Done>
bool wait_for(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace stopped_detail

// In a child just forked: lead a process group of its own, run in `cwd`
// with stderr to `errp`, stdin from /dev/null, `tmpenv` (TMPDIR=...) set,
// under a file-size limit when `size_limit` is not 0 and with the library
// `preload` loaded first when given, as `qor args`. Never returns.
[[noreturn]] inline void exec_qor_child(const fs::path& cwd, const fs::path& errp, const std::string& tmpenv,
                                        const std::vector<std::string>& args, rlim_t size_limit = 0,
                                        const std::string& preload = {}) {
  setpgid(0, 0);
  if (chdir(cwd.c_str()) != 0) _exit(127);
  const int fe = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fe, 2);
  const int fi = open("/dev/null", O_RDONLY);
  dup2(fi, 0);
  putenv(const_cast<char*>(tmpenv.c_str()));
  if (!preload.empty()) {
    setenv("LD_PRELOAD", preload.c_str(), 1);
    allow_preload_under_sanitizer();
  }
  if (size_limit > 0) {
    rlimit lim{size_limit, size_limit};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::vector<std::string> all{bin("qor").string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Run qor `args` in `cwd` (TMPDIR `tmp`) as the leader of its
// own process group. With a stop, the first inotify event of `mask` in one
// of the folders `watched` whose name `match` takes triggers it; the run
// ends when qor and its program have ended.
inline StoppedRun run_stopped(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp,
                              const std::vector<fs::path>& watched, uint32_t mask,
                              const std::function<bool(const std::string&)>& match, StopBy how,
                              rlim_t size_limit = 0) {
  using namespace stopped_detail;
  StoppedRun s;
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return s;
  for (const fs::path& w : watched) inotify_add_watch(watch, w.c_str(), mask);
  const fs::path errp = tmp.parent_path() / (tmp.filename().string() + ".stderr");
  const std::string tmpenv = "TMPDIR=" + tmp.string();
  const pid_t pid = fork();
  if (pid == 0) exec_qor_child(cwd, errp, tmpenv, args, size_limit);
  setpgid(pid, pid);
  bool done = false;
  pid_t program = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  alignas(inotify_event) char buf[4096];
  while (how != StopBy::Nothing && !s.stopped && std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      if (waitpid(pid, &s.status, WNOHANG) == pid) {
        done = true;
        break;
      }
      continue;
    }
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t i = 0; i < n && !s.stopped;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0 || !match(e->name)) continue;
      s.stopped = true;
      std::istringstream children(
          read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
      children >> program;
      if (program > 0 && kill(program, SIGSTOP) == 0) wait_for([&] { return state(program) == 'T' || ended(program); });
      int sig = SIGKILL;
      switch (how) {
        case StopBy::Interrupt: kill(-pid, sig = SIGINT); break;
        case StopBy::Terminate: kill(pid, sig = SIGTERM); break;
        case StopBy::KillProgram: kill(program, SIGKILL); break;
        case StopBy::Nothing: break;
      }
      if (program > 0 && sig != SIGKILL) {
        // qor passes the stop on: the program takes it when let go.
        wait_for([&] { return pending(program, sig) || ended(program); });
        kill(program, SIGCONT);
      }
    }
  }
  if (!done) {
    if (how != StopBy::Nothing && !s.stopped) kill(-pid, SIGKILL);
    waitpid(pid, &s.status, 0);
  }
  close(watch);
  if (program > 0) wait_for([&] { return ended(program); });
  s.err = read_file(errp);
  std::error_code ec;
  fs::remove(errp, ec);
  return s;
}

// Every file and folder under `dir` with the files' contents.
inline std::map<std::string, std::string> tree_snapshot(const fs::path& dir) {
  std::map<std::string, std::string> s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    s[rel] = it->is_directory() && !it->is_symlink() ? "<folder>" : read_file(it->path());
  }
  return s;
}

// The names whose content differs between two snapshots (~), or that only
// the first (-) or the second (+) holds.
inline std::string tree_differences(const std::map<std::string, std::string>& a,
                                    const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, content] : a) {
    const auto it = b.find(name);
    if (it == b.end()) out += " -" + name;
    else if (it->second != content) out += " ~" + name;
  }
  for (const auto& [name, content] : b)
    if (!a.count(name)) out += " +" + name;
  return out;
}

}  // namespace testsupport
