// The interrupt watcher: a thread that waits for the stop signals (blocked
// in every other thread) and removes the command's outputs before the
// process ends by the signal.
#include "vkbase/run_outputs.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Outputs {
  std::mutex lock;
  std::vector<std::string> paths;
  bool watching = false;
  bool kept = false;
  std::string program;
};

Outputs& outputs() {
  static Outputs o;
  return o;
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Remove one noted path while the command may still be writing into it:
// it is first moved aside, so that nothing new can be made under its name,
// then removed with whatever was made in it meanwhile.
bool remove_path(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return false;
  const std::string aside = path + ".removed-" + std::to_string(getpid());
  const std::string& gone = ::rename(path.c_str(), aside.c_str()) == 0 ? aside : path;
  for (int attempt = 0; attempt < 10 && fs::remove_all(gone, ec) == static_cast<std::uintmax_t>(-1); ++attempt) {
  }
  return true;
}

// Remove what was noted, newest first; the caller holds the lock.
size_t remove_noted(Outputs& o) {
  size_t removed = 0;
  if (!o.kept)
    for (auto it = o.paths.rbegin(); it != o.paths.rend(); ++it)
      if (remove_path(*it)) ++removed;
  o.kept = true;
  return removed;
}

void note(const std::string& path) {
  Outputs& o = outputs();
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  std::lock_guard<std::mutex> g(o.lock);
  o.paths.push_back(ec ? path : full.string());
}

[[noreturn]] void stop(int sig) {
  Outputs& o = outputs();
  // Held to the end: the command can begin nothing new meanwhile.
  o.lock.lock();
  const bool ended = o.kept;
  const size_t removed = remove_noted(o);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: stopped by %s; %s\n", o.program.c_str(), sig == SIGINT    ? "an interrupt"
               : sig == SIGTERM ? "a termination request"
                                : "a hang-up",
               ended          ? "the command had ended"
               : removed > 0 ? "what the command had begun to write is removed"
                             : "it had written nothing");
  std::fflush(stderr);
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}

}  // namespace

void watch_interrupts(const char* program) {
  Outputs& o = outputs();
  if (o.watching) return;
  o.watching = true;
  o.program = program;
  sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    stop(sig);
  }).detach();
}

void output_begun(const std::string& path) {
  Outputs& o = outputs();
  if (!o.watching || path.empty()) return;
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) return;
  note(path);
}

void output_made(const std::string& path) {
  if (outputs().watching && !path.empty()) note(path);
}

void outputs_kept() {
  Outputs& o = outputs();
  std::lock_guard<std::mutex> g(o.lock);
  o.kept = true;
}

void outputs_discard() {
  Outputs& o = outputs();
  std::lock_guard<std::mutex> g(o.lock);
  remove_noted(o);
}
